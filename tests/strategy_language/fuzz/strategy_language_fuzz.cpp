// Lexes, parses, formats and renders any UTF-16 text (lone surrogates included) and checks that
// formatting is stable: the formatted text parses without errors and formats to itself.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"
#include "strategy_language/tokens.h"

using namespace pm::strategy_language;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * 2);

    int offset = 0;
    int line = 1;
    for (QStringView part : QStringView(text).split(u'\n')) {
        for (const StrategyToken& token : lexLine(part, line, {.offset = offset})) {
            if (token.text.isEmpty() || token.offset < offset)
                std::abort();
        }
        offset += int(part.size()) + 1;
        ++line;
    }

    const StrategyProgram program = parseStrategy(text);
    const QString once = formatStrategy(program);
    const StrategyProgram again = parseStrategy(once);
    if (!again.errors.empty())
        std::abort();
    if (formatStrategy(again) != once)
        std::abort();
    for (const RenderedRule& rule : renderStrategy(program)) {
        (void)rule.toJson().dump();
    }
    return 0;
}
