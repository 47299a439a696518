#include <gtest/gtest.h>

#include "qstring_printer.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"

namespace pm::strategy_language {
namespace {

using namespace Qt::StringLiterals;

std::vector<RenderedRule> render(const QString& text) {
    const StrategyProgram program = parseStrategy(text);
    EXPECT_TRUE(program.errors.empty()) << text.toStdString();
    return renderStrategy(program);
}

QStringList keys(const std::vector<RenderedRule>& rules) {
    QStringList out;
    for (const RenderedRule& r : rules)
        out.append(r.key);
    return out;
}

// The base program with its lines in reverse order.
const QString kOutOfOrderBase =
    u"rebalance hourly\npick top 3\nscore close\nuniverse all\nstrategy \"s\"\n"_s;

TEST(RuleRenderer, AddedRulesAndJson) {
    const auto rules = render(kOutOfOrderBase);
    EXPECT_EQ(keys(rules), (QStringList{u"strategy"_s, u"capAllMargin"_s, u"universe"_s, u"score"_s,
                                        u"pickTop"_s, u"weightEqual"_s, u"rebalanceHourly"_s}));
    EXPECT_EQ(core::writeJson(rules[1].toJson()),
              R"({"section":"setup","key":"capAllMargin","args":{},"line":null})");
    EXPECT_EQ(core::writeJson(rules[4].toJson()),
              R"({"section":"ranking","key":"pickTop","args":{"top":3.0},"line":2})");
    EXPECT_EQ(core::writeJson(rules[3].toJson()),
              R"({"section":"ranking","key":"score","args":{"expr":{"text":"close","names":[]},)"
              R"("timeframe":"1h","bars":"all"},"line":3})");

    EXPECT_EQ(keys(render(kOutOfOrderBase + u"cap 100\nweight equal"_s)),
              (QStringList{u"strategy"_s, u"cap"_s, u"universe"_s, u"score"_s, u"pickTop"_s,
                           u"weightEqual"_s, u"rebalanceHourly"_s}));
    EXPECT_EQ(render(kOutOfOrderBase + u"cap 100\nweight equal"_s)[5].line, 7);
    EXPECT_FALSE(
        keys(render(kOutOfOrderBase + u"size risk 1% per position"_s)).contains(u"weightEqual"_s));
    EXPECT_EQ(keys(render(u"score close"_s)), QStringList{u"score"_s});
}

TEST(RuleRenderer, BarsTimeframesAndInputs) {
    const auto arg = [](const RenderedRule& r, const char16_t* name) { return *r.arg(name); };
    const auto barsOf = [&](const QString& text) {
        const auto rules = render(text);
        return std::get<QString>(arg(rules.back(), u"bars"));
    };
    EXPECT_EQ(barsOf(u"score ta.roc(close, 168)"_s), u"all"_s);
    EXPECT_EQ(barsOf(u"score ta.sma(close, 50)@1d"_s), u"none"_s);
    EXPECT_EQ(barsOf(u"score ta.sma(close, 50)@1d - close[5]"_s), u"rest"_s);
    EXPECT_EQ(barsOf(u"let d = close@1d\nscore d"_s), u"all"_s);
    EXPECT_EQ(barsOf(u"let d = close\nscore d@1d + d"_s), u"rest"_s);
    EXPECT_EQ(barsOf(u"let f(x) = x * 2\nscore f(close@1d) + 1@1d"_s), u"none"_s);
    EXPECT_EQ(barsOf(u"let a = b\nlet b = a\nscore a + close@1d"_s), u"rest"_s);
    EXPECT_EQ(barsOf(u"input n = 1 (0..2)\nscore n + close@4h + math.abs(n)"_s), u"none"_s);
    EXPECT_EQ(barsOf(u"score ta.vwap + close@4h"_s), u"rest"_s);

    EXPECT_EQ(std::get<QString>(arg(render(u"score close"_s)[0], u"timeframe")), u"1h"_s);
    EXPECT_EQ(std::get<QString>(arg(render(u"score close on 4h"_s)[0], u"timeframe")), u"4h"_s);

    auto rules = render(
        u"input fast = 10 (2..50)\nscore ta.ema(close, fast)\n"
        "let g(fast) = ta.ema(close, fast)"_s);
    const auto score = std::get<RenderedExpression>(arg(rules[2], u"expr"));
    EXPECT_EQ(score.text, u"ta.ema(close, fast = 10)"_s);
    ASSERT_EQ(score.names.size(), 1u);
    EXPECT_EQ(rules[1].key, u"function"_s);
    EXPECT_EQ(std::get<RenderedExpression>(arg(rules[1], u"expr")).text, u"ta.ema(close, fast)"_s);
    EXPECT_EQ(std::get<QStringList>(arg(rules[1], u"params")), QStringList{u"fast"_s});
}

TEST(RuleRenderer, StatementArguments) {
    auto rules = render(u"universe BTC, defi, all except ETH, layer-2"_s);
    EXPECT_EQ(core::writeJson(rules[0].toJson()["args"]),
              R"({"all":true,"categories":["defi"],"symbols":["BTC"],)"
              R"("exceptCategories":["layer-2"],"exceptSymbols":["ETH"]})");
    EXPECT_FALSE(parseStrategy(u"rebalance weekly on monday at 9:05 UTC"_s).errors.empty());
    rules = render(u"rebalance weekly on monday at 09:05 UTC"_s);
    EXPECT_EQ(core::writeJson(rules[0].toJson()["args"]), R"({"day":"monday","time":"09:05"})");
    rules = render(u"rebalance every 4h"_s);
    EXPECT_EQ(core::writeJson(rules[0].toJson()["args"]), R"({"hours":4})");
    rules = render(u"calc\n  x = 1"_s);
    EXPECT_EQ(rules[0].section, RenderSection::inputs);
    EXPECT_EQ(std::get<QString>(*rules[0].arg(u"code")), u"calc\n  x = 1"_s);
    rules = render(
        u"trail after 2 atr by 1 atr\ntrail after 4 ticks by 2 tick, breakeven\n"
        "exit after 3 bars\nexit after 2 days\ntarget 5, sell 50%\nadd if x, up to 2 times, 20% each"_s);
    EXPECT_EQ(core::writeJson(rules[0].toJson()["args"]), R"({"count":3.0,"timeframe":"1h"})");
    EXPECT_EQ(rules[1].key, u"exitAfterDays"_s);
    EXPECT_EQ(
        core::writeJson(rules[2].toJson()["args"]),
        R"({"expr":{"text":"x","names":[]},"timeframe":"1h","bars":"all","times":2.0,"percent":20.0})");
    EXPECT_EQ(rules[3].key, u"targetSell"_s);
    EXPECT_EQ(core::writeJson(rules[4].toJson()["args"]),
              R"({"after":2.0,"by":1.0,"timeframe":"1h","breakeven":false})");
    EXPECT_EQ(core::writeJson(rules[5].toJson()["args"]),
              R"({"after":4.0,"by":2.0,"breakeven":true})");
}

TEST(RuleRenderer, LongLetChainsStayBounded) {
    QString text = u"let f0 = close\n"_s;
    for (int i = 1; i < 3000; ++i)
        text += u"let f%1 = f%2 + 1\n"_s.arg(i).arg(i - 1);
    text += u"score f2999 + close@1d"_s;
    const auto rules = renderStrategy(parseStrategy(text));
    EXPECT_EQ(std::get<QString>(*rules.back().arg(u"bars")), u"rest"_s);
}

}  // namespace
}  // namespace pm::strategy_language
