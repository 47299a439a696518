/*
 * Checks how picking a date range zooms the chart, and how the exchange clock ticks. A range may
 * need another bar interval: if the desk already has it, the fit happens at once, otherwise it
 * waits for the history pages and gives up after thirty seconds. The tests steer this by holding
 * the fake exchange's history answers and completing them by hand, then compare the viewport's bar
 * width with the plot width divided by the bars that should fit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QTest>

#include "../../symbol_desk_fixture.h"
#include "app/terminal/chart_controls/chart_range.h"
#include "app/terminal/ui/chart_controls/chart_range_bar.h"
#include "support/run_task.h"
#include "support/timeframes.h"

namespace pm::test {
namespace {

using app::terminal::chart_controls::barsIn;
using app::terminal::chart_controls::ChartRange;
using app::terminal::ui::ChartRangeBar;
using app::terminal::ui::ExchangeClock;
using market::IntervalUnit;
using market::Timeframe;
using namespace std::chrono_literals;

// The bar gets this from its callback in place of a real plot, so expected widths are simple
// quotients: 12 bars give 600 / 12 = 50 pixels each.
constexpr double kPlot = 600.0;

using pm::test::minutes;

class ChartRangeBarTest : public SymbolDeskTest {
  protected:
    // Call after open(), because it dereferences the desk. The bar has no Qt parent; the fixture
    // owns it.
    ChartRangeBar& make() {
        bar = std::make_unique<ChartRangeBar>(*desk, [] { return kPlot; });
        bar->resize(900, ChartRangeBar::kHeight);
        return *bar;
    }
    // The bar goes before the base fixture takes down the desk it refers to.
    ~ChartRangeBarTest() override { bar.reset(); }
    double barWidth() const { return desk->chart().viewport().barWidth; }

    std::unique_ptr<ChartRangeBar> bar;
};

TEST_F(ChartRangeBarTest, SameIntervalFitsAtOnce) {
    historyBars = bars(600, clock.nowMilliseconds());
    auto& d = open();
    // Five minutes is the interval that the d5 range uses, so applyRange has nothing to load and
    // can fit straight away.
    runTask(d.setTimeframe(minutes(5)));
    clock.settle();
    ASSERT_GT(d.series()->length(), 100);
    auto& b = make();
    b.applyRange(ChartRange::d5);
    EXPECT_EQ(b.selected(), ChartRange::d5);
    EXPECT_FALSE(b.fitPending());
    EXPECT_DOUBLE_EQ(barWidth(), kPlot / barsIn(ChartRange::d5, *d.series()));

    // An interval changed elsewhere, with no fit waiting, clears the chip.
    runTask(d.setTimeframe(minutes(15)));
    clock.settle();
    EXPECT_EQ(b.selected(), std::nullopt);
}

TEST_F(ChartRangeBarTest, OtherIntervalFitsWhenThePagesArriveButNotOnALiveBar) {
    historyBars = bars(600, clock.nowMilliseconds());
    auto& d = open();
    auto& b = make();
    // With history held, the switch to 30 minutes can't finish, which keeps the fit pending long
    // enough to observe it.
    exchange.holding.insert("exchange/history");
    const double before = barWidth();
    b.applyRange(ChartRange::m1);
    clock.settle();
    EXPECT_EQ(b.selected(), ChartRange::m1) << "highlighted at once";
    EXPECT_EQ(d.timeframe(), minutes(30));
    EXPECT_TRUE(b.fitPending());
    EXPECT_DOUBLE_EQ(barWidth(), before) << "no fit before the bars arrive";

    ASSERT_FALSE(exchange.held.empty());
    exchange.holding.clear();
    api::ExchangeHistoryResponse page;
    page.value = bars(3000, clock.nowMilliseconds());
    // The last held request is the one answered, now with enough bars for the fit.
    exchange.held.back().complete(page.writeToBuffer());
    clock.settle();
    const int n = barsIn(ChartRange::m1, *d.series());
    ASSERT_GT(n, 1);
    // If fewer bars are loaded than the range covers, the loaded ones fill the plot.
    EXPECT_DOUBLE_EQ(barWidth(), kPlot / std::min(n, d.series()->length()));

    // Moves the zoom away from the fitted width, so that an unwanted second fit would show.
    d.chart().resetZoom();
    const double zoomed = barWidth();
    auto live = marketFrame();
    // The start of the next 30-minute bar: the division drops the remainder, so minute 47 gives 47
    // / 30 = 1, plus 1, times 30 = minute 60. The clock is moved there so that the live bar opens
    // a new bar.
    const std::int64_t next = (clock.nowMilliseconds() / (30 * kMinute) + 1) * 30 * kMinute;
    clock.advance(std::chrono::milliseconds(next - clock.nowMilliseconds()));
    live.timeMs = clock.nowMilliseconds();
    live.bars = {
        {.symbol = "CLD", .timeMs = next, .open = 1, .high = 2, .low = 1, .close = 2, .volume = 3}};
    sendMarket(live);
    EXPECT_DOUBLE_EQ(barWidth(), zoomed) << "a single live bar does not refit";
}

TEST_F(ChartRangeBarTest, GivesUpAfterThirtySeconds) {
    historyBars = bars(600, clock.nowMilliseconds());
    open();
    auto& b = make();
    exchange.holding.insert("exchange/history");
    b.applyRange(ChartRange::m3);
    clock.settle();
    const double before = barWidth();
    // One second past the limit. The pages answered below come too late and must leave the zoom
    // alone.
    clock.advance(31s);
    exchange.holding.clear();
    api::ExchangeHistoryResponse page;
    page.value = bars(3000, clock.nowMilliseconds());
    for (auto& held : exchange.held)
        held.complete(page.writeToBuffer());
    clock.settle();
    EXPECT_FALSE(b.fitPending());
    EXPECT_DOUBLE_EQ(barWidth(), before);
}

TEST_F(ChartRangeBarTest, GoToDateAnchorsAndShortSeriesDoNotFail) {
    historyBars = bars(12, clock.nowMilliseconds());
    auto& d = open();
    auto& b = make();
    const auto bounds = b.dateBounds();
    ASSERT_TRUE(bounds);
    // Picks a range first, so that focusDate has a selection to clear.
    b.applyRange(ChartRange::d1);
    b.focusDate(bounds->first);
    EXPECT_EQ(b.selected(), std::nullopt);
    EXPECT_FALSE(b.fitPending());
    EXPECT_DOUBLE_EQ(barWidth(), kPlot / 12) << "12 bars: all of them";
    // The oldest bar has index 0, and the right edge is placed 8 bars beyond it.
    EXPECT_DOUBLE_EQ(d.chart().viewport().rightEdge, 0 + 8.0) << "anchored at the oldest bar";
}

TEST(ExchangeClock, ReadsTwoDigitsAndTicksEachSecond) {
    const std::int64_t at =
        QDateTime(QDate(2026, 9, 1), QTime(9, 5, 3), Qt::UTC).toMSecsSinceEpoch();
    core::FakeClock clock(at);
    const chart::ChartDisplayTime utc = chart::ChartDisplayTime::utc();
    ExchangeClock view([&] { return utc.at(clock.nowMilliseconds()); }, clock);
    EXPECT_EQ(view.text(), QStringLiteral("09:05:03 UTC"));
    // The start time has no milliseconds, so 999 ms stay within the same second and one more
    // completes it.
    clock.advance(999ms);
    EXPECT_EQ(view.text(), QStringLiteral("09:05:03 UTC"));
    clock.advance(1ms);
    EXPECT_EQ(view.text(), QStringLiteral("09:05:04 UTC"));
    clock.advance(60s);
    EXPECT_EQ(view.text(), QStringLiteral("09:06:04 UTC"));
}

}  // namespace
}  // namespace pm::test
