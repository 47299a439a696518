// The backtest card's figures from the floor's real backtest: a holding that rises, gives back
// some of it before the held-back days and more within them. The earlier history's drawdown is
// its own, from its start and running peak; the held-back days', where the test's deepest fall
// came, is that fall from the test's highest equity, as the equity curve of the same reply
// measures it independently. So the card's figure, the larger of the two, is the whole test's
// largest fall, which the kill switch measures too: a card whose kill switch paused the bot
// shows a drawdown of at least its kill line's.
#include "app/strategy/backtest_text.h"
#include "bot_floor_fixture.h"

namespace pm::test {
namespace backtest_card_test {

constexpr std::int64_t kDay = 24 * kHourMs;
constexpr int kHours = 32 * 24;

// LNX at 1,000 through the warm-up, up to 1,100 by the eighth day of the test, down to 1,040 at
// the split (day 16) and to 900 at the end: a fall from 1,100 that spans the split.
std::map<QString, std::vector<double>> closes() {
    std::vector<double> lnx(kHours);
    const auto at = [](double day) { return static_cast<int>(day * 24); };
    for (int h = 0; h < kHours; ++h) {
        const double day = (h - at(2)) / 24.0;  // the test's days (it starts two days in)
        lnx[h] = day < 0    ? 1000
                 : day < 8  ? 1000 + 100 * day / 8
                 : day < 16 ? 1100 - 60 * (day - 8) / 8
                            : 1040 - 140 * (day - 16) / 14;
    }
    return {{"LNX", lnx}};
}

class BacktestCard : public BotOnTheFloor {
  protected:
    BacktestCard() : BotOnTheFloor(closes()) {}
};

// The largest fall of the curve from its highest point so far, in percent.
double curveDrawdown(const std::vector<api::EquityPointWire>& curve, double start) {
    double peak = start, largest = 0;
    for (const api::EquityPointWire& point : curve) {
        peak = std::max(peak, point.equity);
        largest = std::max(largest, (1 - point.equity / peak) * 100);
    }
    return largest;
}

// A plain hold of 10 LNX (never resized: never half off its share).
const QString kHold = QStringLiteral(
    "strategy \"Hold\"\nuniverse LNX\ncap 10000\nscore close\npick top 1\n"
    "rebalance daily at 00:00 UTC\nresize when off by 50%\n");

TEST_F(BacktestCard, TheCardsDrawdownIsTheWholeTestsLargestFall) {
    const api::BacktestReportWire report =
        runTask(client.strategy.backtest(kHold, {}), std::chrono::seconds(30));
    ASSERT_EQ(report.toMs - report.splitMs, 14 * kDay);
    ASSERT_FALSE(report.equity.empty());
    EXPECT_GT(report.earlier.returnPercent, 0);
    EXPECT_LT(report.heldBack.returnPercent, -10);
    // The curve in its two periods. The split falls inside an hour whose bars are flat, so the
    // equity at the split is that of the first point after it: the end of the earlier history
    // and the start of the held-back days.
    std::vector<api::EquityPointWire> earlier, heldBack;
    for (const api::EquityPointWire& point : report.equity) {
        (point.timeMs <= report.splitMs ? earlier : heldBack).push_back(point);
    }
    ASSERT_FALSE(heldBack.empty());
    earlier.push_back(heldBack.front());
    const double earlierDrawdown = curveDrawdown(earlier, report.startEquity);
    const double whole = curveDrawdown(report.equity, report.startEquity);
    EXPECT_NEAR(report.earlier.maxDrawdownPercent, earlierDrawdown, 1e-6);
    // The fall from the peak spans the split and went deepest in the held-back days: theirs is
    // the whole fall, more than their own from their first equity.
    EXPECT_NEAR(report.heldBack.maxDrawdownPercent, whole, 1e-6);
    EXPECT_GT(whole, curveDrawdown(heldBack, heldBack.front().equity) + 3);

    const std::vector<app::strategy::FigureRow> rows =
        app::strategy::figureRows(texts, fmt, report);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].label, "Max drawdown");
    EXPECT_EQ(rows[1].value, fmt.percent(-whole, {.decimals = 1}));
    EXPECT_EQ(rows[1].tip,
              "The largest fall from the highest equity over the whole test, as the "
              "kill switch measures it");
}

// The same hold with a kill switch at 15%: the fall from 10,998 reaches it at 935 on the 26th day,
// in the held-back days, whose own fall from their first equity is only some 10% by then. The
// card says the kill switch paused it and shows the drawdown it measured, past 15%.
TEST_F(BacktestCard, ACardWhoseKillSwitchFiredShowsTheDrawdownItMeasured) {
    const api::BacktestReportWire report =
        runTask(client.strategy.backtest(kHold + QStringLiteral("kill at drawdown 15%\n"), {}),
                std::chrono::seconds(30));
    ASSERT_TRUE(report.killedAtMs);
    EXPECT_GT(*report.killedAtMs, report.splitMs);
    const double whole = curveDrawdown(report.equity, report.startEquity);
    EXPECT_GE(whole, 15.0);
    const std::vector<app::strategy::FigureRow> rows =
        app::strategy::figureRows(texts, fmt, report);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].value, fmt.percent(-whole, {.decimals = 1}));
    EXPECT_GE(std::max(report.earlier.maxDrawdownPercent, report.heldBack.maxDrawdownPercent),
              15.0);
}

}  // namespace backtest_card_test
}  // namespace pm::test
