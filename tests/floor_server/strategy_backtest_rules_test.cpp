// A backtest does what the bot would have done, figure by figure, on histories of minute bars
// made for each rule: the levels of a stop measured from the fill, a stop that fills at an exact
// touch, an exit that cancels the rest of its entry before it sells, each target selling its own
// line's share, a rebalance due at the first minute, the margin check with the order's fees, and
// an ATR trail that moves at the closes of its timeframe by the ATR of its completed bars.
#include "strategy_bot_fixture.h"

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::MinuteHistory;
using pm::test::MinuteRow;
using pm::test::runTask;

namespace strategy_backtest_rules_test {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 24 * kHourMs;
// The span's first day: the floor starts on 2026-01-05 at 09:59:30, the span 30 days before
// the last closed minute, from 2025-12-06 09:59.
constexpr std::int64_t kDayOne = kTenMs - 30 * kDay - 10 * kHourMs;  // 2025-12-06 00:00
constexpr std::int64_t kSplit = kTenMs - kMinute - 14 * kDay;

struct Case {
    const char* name;
    std::function<MinuteHistory()> history;
    const char* text;
    std::int64_t startMs = test::kBotStartMs;
    // The figures by hand.
    double finalEquity = 0;
    std::int64_t earlierTrades = 0, heldBackTrades = 0;
    double earlierFees = 0, heldBackFees = 0;
    // An hourly point that shows the rule at work, when there is one.
    std::optional<std::pair<std::int64_t, double>> point;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

MinuteHistory one(const QString& symbol, std::function<MinuteRow(std::int64_t)> bars) {
    return MinuteHistory{{symbol, std::move(bars)}};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        // GLD flat at 2,000 opens at 2,005 at the 11:00 rebalance and dips to 1,992 at 12:00:
        // 50 bought at 2,005, the stop 10 below the fill at 1,995 fills in the dip: 500 lost
        // and 60 of fees. The next day buys 49 at 2,005 (a fee of 29.40) and holds them.
        Case{.name = "TheStopIsMeasuredFromTheFill",
             .history =
                 [] {
                     return one("GLD", [](std::int64_t t) {
                         if (t == kDayOne + 12 * kHourMs)
                             return MinuteRow{2005, 2005, 1992, 2005, 1000};
                         return MinuteRow::flat(t < kDayOne + 11 * kHourMs ? 2000 : 2005, 1000);
                     });
                 },
             .text = "strategy \"Gap\"\nuniverse GLD\nscore close\npick top 1\n"
                     "rebalance daily at 11:00 UTC\nstop 10\n",
             .finalEquity = 100000 - 500 - 60 - 29.4,
             .earlierTrades = 1,
             .earlierFees = 60 + 29.4,
             .point = std::pair{kDayOne + 13 * kHourMs, 100000 - 500 - 60.0}},
        // GLD flat at 2,048.1 (20,481 ticks of 0.1) with one minute whose low is 2,038.1: the
        // stop 10 below the fill is touched exactly and fills there. 48 bought: 480 lost, 57.60
        // of fees; the next day 48 again (a fee of 28.80).
        Case{.name = "AStopFillsAtAnExactTouch",
             .history =
                 [] {
                     return one("GLD", [](std::int64_t t) {
                         if (t == kDayOne + 12 * kHourMs)
                             return MinuteRow{2048.1, 2048.1, 2038.1, 2048.1, 1000};
                         return MinuteRow::flat(2048.1, 1000);
                     });
                 },
             .text = "strategy \"Touch\"\nuniverse GLD\nscore close\npick top 1\n"
                     "rebalance daily at 11:00 UTC\nstop 10\n",
             .finalEquity = 100000 - 480 - 57.6 - 28.8,
             .earlierTrades = 1,
             .earlierFees = 57.6 + 28.8,
             .point = std::pair{kDayOne + 13 * kHourMs, 100000 - 480 - 57.6}},
        // WHT flat at 1,000 with 10 contracts a minute, a tenth of which may fill: bought at
        // 11:00 (the last closed hour is 10's), 60 of the 100 filled by 12:00, where the rule
        // sells. The exit cancels the other 40 and sells the 60: 120 contracts a day at 0.40,
        // 48 a day, one trade a day; 16 days before the split and 14 after it.
        Case{.name = "AnExitCancelsTheRestOfItsEntryAndSellsWhatFilled",
             .history =
                 [] { return one("WHT", [](std::int64_t) { return MinuteRow::flat(1000, 10); }); },
             .text = "strategy \"Thin\"\nuniverse WHT\nskip if hour != 10\nscore close\n"
                     "pick top 1\nrebalance hourly\n",
             .finalEquity = 100000 - 30 * 48.0,
             .earlierTrades = 16,
             .heldBackTrades = 14,
             .earlierFees = 16 * 48.0,
             .heldBackFees = 14 * 48.0},
        // GLD at 2,000, bought on Monday 2025-12-08 at 00:00 (50), closes 00:30 at 2,025: the
        // +20 line, written second and without a share, closes all 50 at the next open, 2,025
        // (1,250 made, 60 of fees); the +40 line never fills. The next Monday buys 49 at 2,025.
        Case{.name = "EachTargetSellsItsOwnLinesShare",
             .history =
                 [] {
                     return one("GLD", [](std::int64_t t) {
                         const std::int64_t monday = kDayOne + 2 * kDay;
                         if (t == monday + 30 * kMinute)
                             return MinuteRow{2000, 2025, 2000, 2025, 1000};
                         return MinuteRow::flat(t < monday + 30 * kMinute ? 2000 : 2025, 1000);
                     });
                 },
             .text = "strategy \"Targets\"\nuniverse GLD\nscore close\npick top 1\n"
                     "rebalance weekly on monday at 00:00 UTC\ntarget 40, sell 50%\ntarget 20\n",
             .finalEquity = 100000 + 1250 - 60 - 29.4,
             .earlierTrades = 1,
             .earlierFees = 60 + 29.4,
             .point = std::pair{kDayOne + 2 * kDay + kHourMs, 100000 + 1250 - 60.0}},
        // A floor started at 10:00:30 backtests from 10:00 thirty days back, when the daily
        // rebalance is due: 50 GLD bought at 2,000 on day one, worth 2,030 at the end (never 10%
        // off their share, so never resized).
        Case{.name = "ARebalanceDueAtTheFirstMinuteTrades",
             .history =
                 [] {
                     return one("GLD", [](std::int64_t t) {
                         const std::int64_t days = (t - kDayOne + 100 * kDay) / kDay - 100;
                         return MinuteRow::flat(2000 + static_cast<double>(days), 1000);
                     });
                 },
             .text = "strategy \"First\"\nuniverse GLD\nscore close\npick top 1\n"
                     "rebalance daily at 10:00 UTC\nresize when off by 10%\n",
             .startMs = kTenMs + 30'000,
             .finalEquity = 100000 + 50 * 30 - 30,
             .earlierFees = 30,
             .point = std::pair{kDayOne + 11 * kHourMs, 100000 - 30.0}},
        // LNX at 300 with a cap of 300, the simulated account's equity: one contract's margin of
        // 300 and its fee of 0.20 are more than that, so the bot has no room for one and nothing
        // trades.
        Case{.name = "TheMarginCheckCountsTheOrdersFees",
             .history =
                 [] { return one("LNX", [](std::int64_t) { return MinuteRow::flat(300, 1000); }); },
             .text = "strategy \"Margin\"\nuniverse LNX\ncap 300\nscore close\npick top 1\n"
                     "rebalance daily at 11:00 UTC\n",
             .finalEquity = 300},
        // GLD's minutes range 2 (1,999 to 2,001), so every completed hour's true range is 2 and
        // so is the ATR; at 12:10 the price steps to 2,010 (ranging 2,009 to 2,011). The trail
        // moves at hour closes only: at 12:59 the 12:00 hour's true range of 12 makes the ATR
        // (2 x 13 + 12) / 14, 27 ticks; the best price 2,011 less 27 ticks puts the stop at
        // 2,008.3, which the 14:30 minute's low of 2,008 fills: 415 made on 50, 60 of fees. The
        // next day buys 49 at 2,010 (29.40), and the trail never arms again.
        Case{.name = "AnAtrTrailMovesAtItsBarClosesByTheAtrOfCompletedBars",
             .history =
                 [] {
                     return one("GLD", [](std::int64_t t) {
                         if (t == kDayOne + 14 * kHourMs + 30 * kMinute)
                             return MinuteRow{2010, 2010, 2008, 2010, 1000};
                         const double p = t < kDayOne + 12 * kHourMs + 10 * kMinute ? 2000 : 2010;
                         return MinuteRow{p, p + 1, p - 1, p, 1000};
                     });
                 },
             .text = "strategy \"Trail\"\nuniverse GLD\nscore close\npick top 1\n"
                     "rebalance daily at 11:00 UTC\nstop 20\ntrail after 2 atr by 1 atr\n",
             .finalEquity = 100000 + 415 - 60 - 29.4,
             .earlierTrades = 1,
             .earlierFees = 60 + 29.4,
             .point = std::pair{kDayOne + 15 * kHourMs, 100000 + 415 - 60.0}},
    };
    return all;
}

// Made before the floor, which reads the history at start.
class FloorBacktestRule : public test::BotFloorTest, public ::testing::WithParamInterface<Case> {
  protected:
    FloorBacktestRule() : BotFloorTest(GetParam().history(), 32, GetParam().startMs) {}
};

TEST_P(FloorBacktestRule, FollowsTheHandComputedFigures) {
    const Case& c = GetParam();
    signIn();
    const BacktestReportWire r =
        runTask(client.strategy.backtest(QString::fromUtf8(c.text), {}), std::chrono::seconds(30));
    EXPECT_EQ(r.splitMs, c.startMs == test::kBotStartMs ? kSplit : r.toMs - 14 * kDay);
    ASSERT_FALSE(r.equity.empty());
    EXPECT_NEAR(r.equity.back().equity, c.finalEquity, 1e-6);
    EXPECT_EQ(r.earlier.trades, c.earlierTrades);
    EXPECT_EQ(r.heldBack.trades, c.heldBackTrades);
    EXPECT_NEAR(r.earlier.fees, c.earlierFees, 1e-6);
    EXPECT_NEAR(r.heldBack.fees, c.heldBackFees, 1e-6);
    if (c.point) {
        const auto at = std::find_if(r.equity.begin(), r.equity.end(),
                                     [&](const auto& p) { return p.timeMs == c.point->first; });
        ASSERT_NE(at, r.equity.end());
        EXPECT_NEAR(at->equity, c.point->second, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FloorBacktestRule, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace strategy_backtest_rules_test
