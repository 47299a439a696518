// Lexes, parses, formats, renders and checks any UTF-16 text (lone surrogates included), and
// checks that formatting is stable (the formatted text parses without errors and formats to
// itself) and that a check has a strategy exactly when it has no errors, sorted by position.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "strategy_language/checker.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"
#include "strategy_language/tokens.h"
#include "support/fuzz_check.h"

using namespace pm::strategy_language;

namespace {

// Decides from the text alone, so a run depends on nothing but the input bytes, and both answers
// can occur: "BTC" is a symbol, "defi" a category, "dog" both and "ABCD" neither.
class FuzzCatalog : public StrategyCatalog {
  public:
    bool isSymbol(const QString& symbol) const override { return symbol.size() <= 3; }
    bool isCategory(const QString& id) const override { return id.startsWith(u'd'); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An odd last byte is dropped: 7 bytes give 3 code units. The copy below fills exactly this
    // many units, so no uninitialised one is read.
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * 2);

    int offset = 0;
    int line = 1;
    for (QStringView part : QStringView(text).split(u'\n')) {
        for (const StrategyToken& token : lexLine(part, line, {.offset = offset})) {
            pm::test::fuzzCheck(!token.text.isEmpty() && token.offset >= offset,
                                "a token has text and stands on its line");
        }
        // The split took the newline away, so it is counted back here: in "ab\nc" the second line
        // starts at offset 3.
        offset += int(part.size()) + 1;
        ++line;
    }

    const StrategyProgram program = parseStrategy(text);
    const QString once = formatStrategy(program);
    const StrategyProgram again = parseStrategy(once);
    pm::test::fuzzCheck(again.errors.empty(), "the formatted text parses without errors");
    pm::test::fuzzCheck(formatStrategy(again) == once, "the formatted text formats to itself");
    // The rendered JSON is thrown away; writing it out only has to finish without crashing, even
    // for a program with errors.
    for (const RenderedRule& rule : renderStrategy(program)) {
        (void)rule.toJson().dump();
    }
    const StrategyCheck check = checkProgram(program, FuzzCatalog());
    pm::test::fuzzCheck(check.strategy.has_value() == check.errors.empty(),
                        "a check has a strategy exactly when it has no errors");
    // Starting at 1 leaves nothing to compare for an empty or one-error list. Two errors may share
    // a position.
    for (std::size_t i = 1; i < check.errors.size(); ++i) {
        const SourcePos a = check.errors[i - 1].pos;
        const SourcePos b = check.errors[i].pos;
        pm::test::fuzzCheck(a.line < b.line || (a.line == b.line && a.column <= b.column),
                            "the errors are sorted by position");
    }
    if (check.strategy) {
        for (const StrategyLine& line : check.strategy->skips)
            (void)line.lookback.toString();
        (void)check.strategy->schedule.isDue(0);
    }
    return 0;
}
