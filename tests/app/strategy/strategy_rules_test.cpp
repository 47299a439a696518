#include "app/strategy/strategy_rules.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <random>

#include "app/strategy/strategy_catalog.h"
#include "core/json.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"

namespace pm::app::strategy {
namespace strategy_rules_test {

namespace sl = strategy_language;
using namespace Qt::StringLiterals;

std::int64_t utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

TEST(RulesOf, RecordsOfTheRenderedRulesWithArgumentsInOrder) {
    const sl::StrategyProgram program = sl::parseStrategy(
        u"rebalance hourly\npick top 3\nscore close\nuniverse all\nstrategy \"s\"\n"
        "input lookback = 14 (5..50)\nscore ta.roc(close, lookback) on 4h"_s);
    const std::vector<api::StrategyRuleWire> rules = rulesOf(program);
    const struct {
        const char* section;
        const char* key;
        const char* args;
        std::optional<int64_t> line;
    } expected[] = {
        {"setup", "strategy", R"({"name":"s"})", 5},
        {"setup", "capAllMargin", "{}", std::nullopt},
        {"setup", "universe",
         R"({"all":true,"categories":[],"symbols":[],"exceptCategories":[],"exceptSymbols":[]})",
         4},
        {"inputs", "input", R"({"name":"lookback","value":14.0,"min":5.0,"max":50.0})", 6},
        {"ranking", "score",
         R"({"expr":{"text":"close","names":[]},"timeframe":"1h","bars":"all"})", 3},
        {"ranking", "score",
         R"x({"expr":{"text":"ta.roc(close, lookback = 14)","names":[{"name":"ta.roc","start":0,)x"
         R"x("end":6,"builtIn":true}]},"timeframe":"4h","bars":"all"})x",
         7},
        {"ranking", "pickTop", R"({"top":3.0})", 2},
        {"ranking", "weightEqual", "{}", std::nullopt},
        {"ranking", "rebalanceHourly", "{}", 1},
    };
    ASSERT_EQ(rules.size(), std::size(expected));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rules[i].section, expected[i].section);
        EXPECT_EQ(rules[i].key, expected[i].key);
        EXPECT_EQ(rules[i].args, expected[i].args);
        EXPECT_EQ(rules[i].line, expected[i].line);
    }
}

TEST(RulesOf, ArgumentsReadAsTheRenderersJson) {
    const QString text =
        u"strategy \"Ünïcode 📈 name\"\ncap 10000\nuniverse all except energy, XYZ, ai\n"
        "input fast = 12 (2..50)\ninput band = 2.5 (1..4)\n"
        "let trend = ta.ema(close, fast) > ta.ema(close, 26)\nlet rel(x, y) = (x - y) / y\n"
        "skip if not trend\nscore ta.roc(close, 168) / ta.stdev(close, 20) on 4h\n"
        "pick top 5, short bottom 2\nweight 1 / ta.atr(14)\n"
        "rebalance weekly on monday at 09:30 UTC\nkeep while rank <= 8\n"
        "enter only if ta.rsi(close, 14) > 50 and close > ta.sma(close, 20)@1d\n"
        "exit if rel(close, ta.sma(close, 200)) < -0.3\nexit after 500 bars on 1h\n"
        "add if position.profit_percent > 5, up to 2 times, 50% each\n"
        "stop ta.atr(14) * 2.5\ntarget ta.atr(14) * 3, sell 30%\nmove stop to entry after first "
        "target\ntrail after 3 atr by 1.5 atr on 1h, breakeven\nafter exit wait 2 rebalances\n"
        "kill at drawdown 25%\n"
        "calc\n  s = \"a \\\"quoted\\\" \\\\ path\"\t# tab\n  t = '\u0001'\n"_s;
    const sl::StrategyProgram program = sl::parseStrategy(text);
    ASSERT_TRUE(program.errors.empty()) << program.errors.front().toString().toStdString();
    const std::vector<sl::RenderedRule> rendered = sl::renderStrategy(program);
    const std::vector<api::StrategyRuleWire> rules = rulesOf(program);
    ASSERT_EQ(rules.size(), rendered.size());
    ASSERT_GT(rules.size(), 20u);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].key.toStdString());
        const core::Json json = rendered[i].toJson();
        EXPECT_EQ(rules[i].args, core::writeJsonQString(json["args"]));
        EXPECT_EQ(core::parseJson(rules[i].args), json["args"]);
    }
}

TEST(NextRebalanceAfter, FirstMinuteStrictlyAfterNowAndAWeekAtMost) {
    const sl::RebalanceSchedule hourly{.kind = sl::RebalanceKind::hourly};
    EXPECT_EQ(nextRebalanceAfter(hourly, utc("2026-03-02T12:00:00.000Z")),
              utc("2026-03-02T13:00:00.000Z"))
        << "12:00 itself is not after 12:00";
    const sl::RebalanceSchedule daily{.kind = sl::RebalanceKind::daily, .hour = 12, .minute = 1};
    EXPECT_EQ(nextRebalanceAfter(daily, utc("2026-03-02T12:00:00.000Z")),
              utc("2026-03-02T12:01:00.000Z"))
        << "12:01 is the first minute tested";
    EXPECT_EQ(nextRebalanceAfter(daily, utc("2026-03-02T12:01:00.000Z")),
              utc("2026-03-03T12:01:00.000Z"));
    EXPECT_EQ(nextRebalanceAfter(daily, utc("2026-03-02T12:00:59.999Z")),
              utc("2026-03-02T12:01:00.000Z"));
    const sl::RebalanceSchedule never{.kind = sl::RebalanceKind::everyHours, .periodHours = 0};
    EXPECT_EQ(nextRebalanceAfter(never, utc("2026-03-02T12:00:30.000Z")),
              utc("2026-03-02T12:01:00.000Z") + 10'080LL * 60'000)
        << "never due: the start minute plus one week";
}

// Walks forward in steps of 15 seconds from just after `now` and takes the first step whose
// minute lies after now's minute and is due.
std::int64_t bruteForceNext(const sl::RebalanceSchedule& schedule, std::int64_t now) {
    const std::int64_t nowMinute = now - (now % 60'000);
    for (std::int64_t t = now + 1; t <= now + 8LL * 86'400'000; t += 15'000) {
        const std::int64_t minute = t - (t % 60'000);
        if (minute > nowMinute && schedule.isDue(minute)) {
            return minute;
        }
    }
    return nowMinute + 60'000 + 10'080LL * 60'000;
}

TEST(NextRebalanceAfter, AgreesWithABruteForceSearch) {
    std::mt19937_64 random(20260302);
    const std::int64_t from = utc("2026-01-01T00:00:00.000Z");
    for (int i = 0; i < 24; ++i) {
        sl::RebalanceSchedule schedule;
        schedule.kind = static_cast<sl::RebalanceKind>(random() % 4);
        schedule.periodHours = int(random() % 25);  // 0 is never due
        schedule.hour = int(random() % 24);
        schedule.minute = int(random() % 60);
        schedule.weekday = int(random() % 7) + 1;
        std::int64_t now = from + std::int64_t(random() % (365LL * 86'400'000));
        if (i % 3 == 0) {
            now -= now % 60'000;  // on a whole minute
        }
        SCOPED_TRACE(::testing::Message() << "kind " << int(schedule.kind) << " now " << now);
        EXPECT_EQ(nextRebalanceAfter(schedule, now), bruteForceNext(schedule, now));
    }
}

TEST(InputSpelling, WholeDigitsElseFourDecimalsCanonical) {
    const struct {
        double value;
        std::optional<QString> spelled;
    } cases[] = {{20.0, "20"},
                 {3.0, "3"},
                 {0.12345, "0.1235"},
                 {2.5, "2.5"},
                 {-0.5, "-0.5"},
                 {-3.0, "-3"},
                 {0.125, "0.125"},
                 {1e6, "1000000"},
                 {0.00004, "0"},
                 {std::nan(""), std::nullopt},
                 {INFINITY, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(inputSpelling(c.value), c.spelled) << c.value;
    }
}

TEST(WithInputLiteral, ReplacesTheLiteralAsWritten) {
    const struct {
        QString text;
        QString spelling;
        std::optional<QString> result;
    } cases[] = {
        {"input lookback = 14 (5..50)", "20", "input lookback = 20 (5..50)"},
        {"input lookback = 014 (5..50)", "20", "input lookback = 20 (5..50)"},
        {"input lookback = 14.50 (5..50)", "7", "input lookback = 7 (5..50)"},
        {"input x = - 5 (-10..10)", "-3", "input x = -3 (-10..10)"},
        {"input x = -5 (-10..10)", "2.5", "input x = 2.5 (-10..10)"},
        {"score close\ninput x = 1 (0..2)  # keep\nscore x", "2",
         "score close\ninput x = 2 (0..2)  # keep\nscore x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const sl::StrategyProgram program = sl::parseStrategy(c.text);
        const sl::InputStatement* input = nullptr;
        for (const auto& statement : program.statements) {
            if (statement->kind == sl::StatementKind::input) {
                input = static_cast<const sl::InputStatement*>(statement.get());
            }
        }
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(withInputLiteral(c.text, *input, c.spelling), c.result);
        // The literal of another text (shorter than the line it points at) is not there.
        EXPECT_EQ(withInputLiteral(u"score close"_s, *input, c.spelling), std::nullopt);
    }
}

}  // namespace strategy_rules_test
}  // namespace pm::app::strategy
