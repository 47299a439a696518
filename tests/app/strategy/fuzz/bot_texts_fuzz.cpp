// The JSON texts inside the bot's records, as the server sends them: a rule's arguments and a
// report event's detail. The input's first line is the rule key or event kind, the rest the text.
// Any text gives a sentence without failing; a plain sentence holds no expression marker; an
// expression's runs rebuild its text exactly; a fill and an event give one or two rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/own_catalog.h"
#include "app/strategy/rule_sentences.h"
#include "support/fuzz_check.h"

namespace {

using namespace pm::app;
namespace api = pm::api;

using pm::test::fuzzCheck;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const i18n::Translations texts;
    static const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    static pm::test::OwnCatalog own;
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf(u'\n');
    const QString head = lineEnd < 0 ? input : input.left(lineEnd);
    const QString body = lineEnd < 0 ? QString() : input.mid(lineEnd + 1);

    const api::StrategyRuleWire rule{.section = "setup", .key = head, .args = body, .line = {}};
    strategy::ruleSentence(texts, rule, fmt, own.catalog);
    fuzzCheck(!strategy::plainRuleSentence(texts, rule, fmt, own.catalog)
                   .contains(QChar(strategy::kExpressionMarker)),
              "a plain rule sentence holds no expression marker");
    if (const auto expression = strategy::ruleExpression(rule)) {
        QString rebuilt;
        for (const strategy::ExpressionSpan& span : strategy::exprSpans(texts, *expression))
            rebuilt += span.text;
        fuzzCheck(rebuilt == expression->text, "an expression's spans make up its text");
    }

    const api::StrategyEventWire event{.atMs = 1000, .version = 1, .kind = head, .detail = body};
    strategy::eventSentence(texts, event);
    const std::vector<api::StrategyEventWire> events{event};
    const std::vector<strategy::BotFill> fills{
        {.buy = true, .price = 1.5, .quantity = 2, .symbol = "AAA", .timeMs = 0}};
    const auto rows = strategy::eventRows({.texts = texts,
                                           .fmt = fmt,
                                           .theme = terminal::TerminalTheme::builtInDark(),
                                           .catalog = own.catalog,
                                           .events = events,
                                           .fills = fills,
                                           .limit = std::nullopt});
    fuzzCheck(rows.size() == 1 || rows.size() == 2, "an event with a fill gives one or two rows");
    return 0;
}
