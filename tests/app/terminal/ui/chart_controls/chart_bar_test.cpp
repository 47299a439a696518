/*
 * Checks the chart toolbar in its desktop and compact layouts, its interval chips, and the
 * controls that bring a scrolled chart back to the newest bar. Each test opens the desk first,
 * since the widgets are built on it, then puts them in a window of a chosen width and lets events
 * settle. Clicks are judged by their effect on the desk, the chart's viewport or the calls the
 * fake exchange records.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "../../symbol_desk_fixture.h"
#include "app/terminal/ui/chart_controls/chart_bar.h"
#include "app/terminal/ui/chart_controls/interval_menu.h"
#include "app/terminal/ui/chart_controls/snap_back.h"
#include "support/run_task.h"
#include "support/timeframes.h"
#include "support/widget_probes.h"

namespace pm::test {
namespace {

using app::terminal::ui::ChartBar;
using app::terminal::ui::ChartControls;
using app::terminal::ui::IndicatorsButton;
using app::terminal::ui::IntervalMenu;
using app::terminal::ui::LiveChip;
using app::terminal::ui::SnapBackButtons;
using market::IntervalUnit;
using market::Timeframe;

using pm::test::minutes;

using pm::test::settle;

class ChartBarTest : public SymbolDeskTest {
  protected:
    // Takes the widgets down while the base fixture's desk, which they refer to, still exists.
    ~ChartBarTest() override { window.reset(); }
    QWidget& makeWindow(int width) {
        window = std::make_unique<QWidget>();
        window->resize(width, 500);
        return *window;
    }
    // Needs enough history to pan into, so callers load 300 bars first and assert that the chart
    // really came loose from the newest bar.
    void scrollBack() {
        desk->chart().panBy(400);
        clock.settle();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(ChartBarTest, DesktopHasDividersAndFavouritesCompactHasNeither) {
    open();
    QWidget& w = makeWindow(1200);
    auto* bar = new ChartBar(*desk, &w);
    w.show();
    settle();
    EXPECT_EQ(bar->height(), ChartBar::kHeight);
    auto* controls = bar->findChild<ChartControls*>();
    ASSERT_NE(controls, nullptr);
    EXPECT_FALSE(controls->compactLayout());
    EXPECT_EQ(bar->findChildren<QWidget*>(QStringLiteral("chart-toolbar-divider")).size(), 2);
    EXPECT_NE(bar->findChild<QWidget*>(QStringLiteral("interval-quick-1")), nullptr);
    EXPECT_NE(bar->findChild<QWidget*>(QStringLiteral("chart-type-button")), nullptr);
    auto* studies = bar->findChild<IndicatorsButton*>(QStringLiteral("indicators-button"));
    ASSERT_NE(studies, nullptr);
    EXPECT_TRUE(studies->showsLabel());
    EXPECT_EQ(studies->toolTip(), QStringLiteral("Add an indicator to the chart"));

    w.resize(700, 500);
    settle();
    EXPECT_TRUE(controls->compactLayout());
    // Looked up again, so the check doesn't depend on the old button surviving the switch of
    // layout.
    studies = bar->findChild<IndicatorsButton*>(QStringLiteral("indicators-button"));
    ASSERT_NE(studies, nullptr);
    EXPECT_FALSE(studies->showsLabel()) << "the compact button is its icon alone";
    EXPECT_GE(studies->width(), IndicatorsButton::kCompactMinWidth);
    // findChildren also returns hidden widgets, so an empty result means that the dividers are
    // gone from the tree and not merely invisible.
    EXPECT_TRUE(bar->findChildren<QWidget*>(QStringLiteral("chart-toolbar-divider")).isEmpty());
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("interval-quick-1")), nullptr);
    // In the compact layout one button labelled with the current interval stands in for the row of
    // favourites.
    auto* anchor = bar->findChild<QAbstractButton*>(QStringLiteral("interval-button"));
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->text(), desk->timeframe().label());
}

TEST_F(ChartBarTest, TheCurrentIntervalDoesNotSwitchAndAnotherDoes) {
    open();
    // History requests are now recorded but left unanswered, so a reload shows up as one more call
    // and no data arrives to disturb the count.
    exchange.holding.insert("exchange/history");
    QWidget& w = makeWindow(1200);
    new ChartBar(*desk, &w);
    w.show();
    settle();
    // Counted after the bar has settled, so that requests made by opening the desk don't blur the
    // comparison.
    const std::size_t calls = exchange.callsTo("exchange/history").size();
    QTest::mouseClick(w.findChild<QAbstractButton*>(QStringLiteral("interval-quick-1")),
                      Qt::LeftButton);
    clock.settle();
    EXPECT_EQ(exchange.callsTo("exchange/history").size(), calls) << "no reload for 1 minute";
    QTest::mouseClick(w.findChild<QAbstractButton*>(QStringLiteral("interval-quick-15")),
                      Qt::LeftButton);
    clock.settle();
    settle();
    // The desk reports the new interval although its history is still held back.
    EXPECT_EQ(desk->timeframe(), minutes(15));
    auto* chip = w.findChild<QAbstractButton*>(QStringLiteral("interval-quick-15"));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isChecked());
}

TEST_F(ChartBarTest, SnapBackIsClickThroughWhileFollowingAndLitWhenScrolledBack) {
    // Set before open(), so that the desk loads these bars as its history.
    historyBars = bars(300, clock.nowMilliseconds());
    open();
    QWidget& w = makeWindow(1200);
    desk->chart().scrollToRealtime();
    core::Observable<bool> hover(false);
    auto* snap = new SnapBackButtons({.desk = desk.get(), .fitWidth = 640, .hover = &hover}, &w);
    auto* live = new LiveChip(*desk, &w);
    w.show();
    settle();
    EXPECT_FALSE(snap->shown());
    // While hidden, the buttons must let the mouse through to the chart beneath them.
    EXPECT_TRUE(snap->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(snap->buttons()[0]->active());
    EXPECT_FALSE(live->isVisible());

    // Hovering alone brings the buttons up and makes them clickable, even though the chart still
    // follows the newest bar.
    hover.set(true);
    EXPECT_TRUE(snap->shown());
    EXPECT_FALSE(snap->testAttribute(Qt::WA_TransparentForMouseEvents));
    hover.set(false);

    scrollBack();
    ASSERT_TRUE(desk->chart().isDetachedFromRealtime());
    EXPECT_TRUE(snap->shown());
    EXPECT_TRUE(snap->buttons()[0]->active());
    // Only the first button depends on being scrolled back; the others stay unlit.
    for (std::size_t i = 1; i < snap->buttons().size(); ++i)
        EXPECT_FALSE(snap->buttons()[i]->active());
    EXPECT_TRUE(live->isVisible());
    EXPECT_EQ(live->objectName(), QStringLiteral("chart-live"));
    EXPECT_EQ(live->accessibleName(), QStringLiteral("Scroll to the newest bar"));

    // Fit all uses the caller's width: 300 bars + 8 in 640 px.
    QTest::mouseClick(snap->buttons()[1], Qt::LeftButton);
    // With 300 bars loaded this is 640 / 308, about 2.08 pixels a bar.
    EXPECT_DOUBLE_EQ(desk->chart().viewport().barWidth, 640.0 / (desk->series()->length() + 8));

    scrollBack();
    ASSERT_TRUE(live->isVisible());
    QTest::mouseClick(live, Qt::LeftButton);
    EXPECT_FALSE(desk->chart().isDetachedFromRealtime());
    EXPECT_FALSE(live->isVisible());
    // Hover was switched off earlier, so once the chart follows again nothing keeps the buttons
    // up.
    EXPECT_FALSE(snap->shown());
}

}  // namespace
}  // namespace pm::test
