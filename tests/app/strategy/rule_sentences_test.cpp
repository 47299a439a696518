#include "app/strategy/rule_sentences.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "own_catalog.h"

namespace pm::app::strategy {
namespace {

api::StrategyRuleWire rule(QString key, QString args, QString section = QStringLiteral("setup")) {
    return {
        .section = std::move(section), .key = std::move(key), .args = std::move(args), .line = {}};
}

// Shows where the expression goes.
QString marked(QString sentence) {
    return sentence.replace(QChar(kExpressionMarker), QStringLiteral("<e>"));
}

class RuleSentences : public ::testing::Test {
  protected:
    void SetUp() override { own.install({}, {{.code = "devTools", .name = "Developer tools"}}); }

    QString english(const api::StrategyRuleWire& wire) const {
        return marked(
            ruleSentence(englishTexts, wire, i18n::Fmt::forLocale(i18n::AppLocale::en), catalog));
    }
    QString german(const api::StrategyRuleWire& wire) const {
        return marked(
            ruleSentence(germanTexts, wire, i18n::Fmt::forLocale(i18n::AppLocale::de), catalog));
    }

    const i18n::Translations englishTexts;
    const i18n::Translations germanTexts{i18n::AppLocale::de,
                                         i18n::builtInTable(i18n::AppLocale::de)};
    pm::test::OwnCatalog own;
    const terminal::ContractCatalog& catalog = own.catalog;
};

TEST_F(RuleSentences, EveryRuleKeyReadsAsItsEnglishSentence) {
    struct Case {
        const char* key;
        const char* args;
        const char* sentence;
    };
    const Case cases[] = {
        {"strategy", R"({"name":"Momentum"})", "Named “Momentum”"},
        // The budget's sentence says what a share is measured in and what caps it.
        {"cap", R"({"amount":10000})",
         "Buys up to 10,000 ZLD of contracts at their prices, as far as the account's available "
         "margin pays"},
        {"capAllMargin", "{}",
         "Buys up to the bot's equity in contracts at their prices, as far as the account's "
         "available margin pays"},
        {"input", R"({"name":"lookback","value":0.25,"min":0.1,"max":1})",
         "lookback is 0.25, from 0.1 to 1"},
        {"input", R"({"name":"lookback","value":14,"min":5,"max":50})",
         "lookback is 14, from 5 to 50"},
        {"let", R"({"name":"fast"})", "fast means <e>"},
        {"function", R"({"name":"band","params":["x","k"]})", "band(x, k) means <e>"},
        {"calc", "{}", "Runs a script:"},
        {"skip", R"({"timeframe":"1h","bars":"all"})", "Leaves out contracts where <e> (1h bars)"},
        {"skip", R"({"timeframe":"1h","bars":"rest"})",
         "Leaves out contracts where <e> (otherwise 1h bars)"},
        {"skip", R"({"timeframe":"1h","bars":"none"})", "Leaves out contracts where <e>"},
        {"score", R"({"timeframe":"4h"})", "Ranks them by <e>, highest first (4h bars)"},
        {"score", R"({"timeframe":"1h","bars":"rest"})",
         "Ranks them by <e>, highest first (otherwise 1h bars)"},
        {"score", R"({"timeframe":"1h","bars":"none"})", "Ranks them by <e>, highest first"},
        {"scoreAscending", R"({"timeframe":"1d"})", "Ranks them by <e>, lowest first (1d bars)"},
        {"pickTop", R"({"top":1})", "Holds the best-ranked contract"},
        {"pickTop", R"({"top":3})", "Holds the 3 best-ranked contracts"},
        {"pickTopShortBottom", R"({"top":3,"bottom":2})",
         "Holds the 3 best-ranked and shorts the 2 worst-ranked"},
        {"weightEqual", "{}", "Gives each holding an equal share"},
        {"weight", R"({"timeframe":"1h","bars":"none"})",
         "Gives each holding a share in proportion to <e>"},
        {"sizeRisk", R"({"percent":1.5})",
         "Sizes each position so its stop would lose 1.5% of the bot's equity"},
        {"rebalanceHourly", "{}", "Ranks and rebalances every hour"},
        {"rebalanceEvery", R"({"hours":4})", "Ranks and rebalances every 4 hours"},
        {"rebalanceDaily", R"({"time":"14:00"})", "Ranks and rebalances every day at 14:00 UTC"},
        {"rebalanceWeekly", R"({"day":"friday","time":"09:30"})",
         "Ranks and rebalances every Friday at 09:30 UTC"},
        {"rebalanceWeekly", R"({"day":"payday","time":"09:30"})",
         "Ranks and rebalances every payday at 09:30 UTC"},
        {"keep", R"({"rank":5})", "Keeps a holding while it ranks 5 or better"},
        {"resize", R"({"percent":20})",
         "Resizes a holding only when it is more than 20% off its target"},
        {"enter", R"({"timeframe":"1h"})", "Buys a pick only once <e> (1h bars)"},
        {"exitIf", R"({"timeframe":"1h","bars":"rest"})",
         "Sells a holding when <e> (otherwise 1h bars)"},
        {"exitAfterBars", R"({"count":12,"timeframe":"1h"})", "Sells a holding after 12 bars (1h)"},
        {"exitAfterHours", R"({"count":6})", "Sells a holding after 6 hours"},
        {"exitAfterDays", R"({"count":2})", "Sells a holding after 2 days"},
        {"add", R"({"percent":50,"times":2,"timeframe":"1h"})",
         "Adds 50% when <e> (1h bars), up to 2 times"},
        {"add", R"({"percent":50,"times":2,"bars":"none"})", "Adds 50% when <e>, up to 2 times"},
        {"stop", R"({"timeframe":"1h"})", "Stop-loss <e> below the entry (1h bars)"},
        {"target", R"({"bars":"rest","timeframe":"1h"})",
         "Takes profit on the rest <e> above the entry (otherwise 1h bars)"},
        {"targetSell", R"({"percent":50,"timeframe":"1h"})",
         "Takes profit on 50% <e> above the entry (1h bars)"},
        {"moveStopToEntry", "{}", "Moves the stop to the entry once the first target fills"},
        {"trailAtr", R"({"after":1,"by":2,"timeframe":"1h"})",
         "Trails the stop by 2 ATR once 1 ATR in profit (1h bars)"},
        {"trailAtr", R"({"after":1,"by":2,"timeframe":"1h","breakeven":true})",
         "Trails the stop by 2 ATR once 1 ATR in profit, first to the entry (1h bars)"},
        {"trailTicks", R"({"after":10,"by":4,"breakeven":"yes"})",
         "Trails the stop by 4 ticks once 10 ticks in profit"},
        {"afterExitWait", R"({"rebalances":1})",
         "A contract it closed sits out the next rebalance"},
        {"afterExitWait", R"({"rebalances":2})",
         "A contract it closed sits out the next 2 rebalances"},
        {"killAtDrawdown", R"({"percent":10})",
         "Closes everything and pauses after a 10% drawdown"},
        {"somethingNew", R"({"x":1})", "somethingNew"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(english(rule(c.key, c.args)), QString::fromUtf8(c.sentence)) << c.key << c.args;
}

TEST_F(RuleSentences, GermanSentencesUseGermanGroupingAndWeekdays) {
    EXPECT_EQ(german(rule("cap", R"({"amount":10000})")),
              germanTexts.strategy.rules.cap({.amount = "10.000"}));
    const QString weekly = german(rule("rebalanceWeekly", R"({"day":"Friday","time":"09:30"})"));
    EXPECT_TRUE(weekly.contains(u"Freitag")) << weekly.toStdString();
    EXPECT_EQ(
        german(rule("input", R"({"name":"k","value":0.25,"min":0.1,"max":1})")),
        germanTexts.strategy.rules.input({.max = "1", .min = "0,1", .name = "k", .value = "0,25"}));
}

TEST_F(RuleSentences, ArgumentsThatAreNoJsonObjectStillGiveTheSentence) {
    for (const char* args : {"not json", "[1,2]", "", "{\"top\":"}) {
        EXPECT_EQ(english(rule("input", args)), " is null, from null to null") << args;
        EXPECT_EQ(english(rule("pickTop", args)), "Holds the null best-ranked contracts") << args;
        EXPECT_EQ(english(rule("strategy", args)), "Named “”") << args;
        EXPECT_FALSE(ruleExpression(rule("score", args))) << args;
    }
    // A number of the wrong kind is quoted as its text, an absent one as "null".
    EXPECT_EQ(english(rule("keep", R"({"rank":"top"})")),
              "Keeps a holding while it ranks top or better");
    EXPECT_EQ(english(rule("cap", R"({"amount":"all"})")),
              "Buys up to all ZLD of contracts at their prices, as far as the account's available "
              "margin pays");
}

TEST_F(RuleSentences, TheUniverseListsAllThenCategoriesByTheirNamesThenSymbols) {
    EXPECT_EQ(english(rule("universe",
                           R"({"all":true,"categories":["dev-tools","no-such"],"symbols":["BTC"],)"
                           R"("exceptSymbols":["ETH"]})")),
              "Chooses from every live contract, Developer tools, no-such, BTC, except ETH");
    EXPECT_EQ(english(rule("universe", R"({"symbols":["A","B"]})")), "Chooses from A, B");
    EXPECT_EQ(english(rule("universe", R"({"exceptCategories":["dev-tools"]})")),
              "Chooses from , except Developer tools");
}

TEST(RuleSentenceParts, DecimalsAndCategoryCodes) {
    const std::pair<double, int> decimals[] = {{0.5, 1},       {0.25, 2},       {0.125, 3},
                                               {0.0625, 4},    {1.0 / 3.0, 4},  {-2.75, 2},
                                               {0.1 + 0.2, 1}, {1e16 + 0.5, 4}, {std::nan(""), 4}};
    for (const auto& [value, expected] : decimals)
        EXPECT_EQ(sentenceDecimals(value), expected) << value;

    const std::pair<const char*, const char*> codes[] = {{"dev-tools", "devTools"},
                                                         {"ai", "ai"},
                                                         {"a-b-c", "aBC"},
                                                         {"x-", "x-"},
                                                         {"x-1", "x-1"},
                                                         {"x-Y", "x-Y"}};
    for (const auto& [id, code] : codes)
        EXPECT_EQ(categoryCode(id), code) << id;
}

TEST_F(RuleSentences, ExpressionSpansDescribeKnownBuiltInsAndSkipBadSpans) {
    const i18n::Translations& texts = englishTexts;
    const api::StrategyRuleWire score =
        rule("score", R"({"expr":{"text":"ta.sma(close, n) - fast","names":[)"
                      R"({"start":19,"end":23,"name":"fast","builtIn":false},)"
                      R"({"start":0,"end":6,"name":"ta.sma","builtIn":true},)"
                      R"({"start":3,"end":8,"name":"overlap","builtIn":true},)"
                      R"({"start":14,"end":99,"name":"past","builtIn":true},)"
                      R"({"start":"7","end":12,"name":"typed","builtIn":true}]}})");
    const std::optional<RuleExpression> expression = ruleExpression(score);
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->text, "ta.sma(close, n) - fast");
    ASSERT_EQ(expression->names.size(), 4u);  // the span with a text offset is dropped

    const std::vector<ExpressionSpan> spans = exprSpans(texts, *expression);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].text, "ta.sma");
    EXPECT_EQ(spans[0].description, texts[u"strategy.functions.ta_sma"]->text());
    EXPECT_EQ(spans[1], (ExpressionSpan{.text = "(close, n) - ", .description = std::nullopt}));
    EXPECT_EQ(spans[2], (ExpressionSpan{.text = "fast", .description = std::nullopt}));

    // A built-in the texts don't describe is plain code; the rest of the text follows.
    const RuleExpression unknown{
        .text = "zz.q + 1", .names = {{.start = 0, .end = 4, .name = "zz.q", .builtIn = true}}};
    EXPECT_EQ(exprSpans(texts, unknown),
              (std::vector<ExpressionSpan>{{.text = "zz.q", .description = std::nullopt},
                                           {.text = " + 1", .description = std::nullopt}}));

    EXPECT_EQ(plainRuleSentence(texts, score, i18n::Fmt::forLocale(i18n::AppLocale::en), catalog),
              "Ranks them by ta.sma(close, n) - fast, highest first ( bars)");
}

TEST(RuleSentenceParts, SectionsComeInDisplayOrder) {
    const i18n::Translations texts;
    const auto sections = ruleSections(texts);
    ASSERT_EQ(sections.size(), 5u);
    const char* ids[] = {"setup", "inputs", "ranking", "entries", "brackets"};
    for (std::size_t i = 0; i < sections.size(); ++i)
        EXPECT_EQ(sections[i].first, ids[i]);
    EXPECT_EQ(sections[1].second, "Inputs and names");
}

}  // namespace
}  // namespace pm::app::strategy
