/*
 * Paints ChartView through grab(), which runs a paint at once without an event loop, then checks
 * the image, the log, the renderer behind the view and the countdown timer. Each view uses the
 * controller and clock of a TestChart declared before it, so they outlive the view. The countdown
 * text is read after a grab, and its timer is checked on a shown view and again once it is hidden.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "chart/renderer/chart_view.h"
#include "render_support.h"
#include "support/log_capture.h"

using namespace pm::chart;
using namespace pm::chart::test;

namespace {

// Both sides of the image comparison go through Format_RGB32, so a difference in pixel format
// alone cannot make equal pictures unequal.
QImage grabbed(ChartView& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(ChartView, GrabEqualsTheRenderersImage) {
    TestChart chart;
    ChartView view(&chart.controller, chart.clock);
    view.resize(640, 400);
    const QImage shown = grabbed(view);
    ChartRenderer renderer(chart.controller);
    const QImage direct = render(renderer, QSize(640, 400)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), direct.size());
    EXPECT_TRUE(shown == direct);
    EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(view.layoutDirection(), Qt::LeftToRight);
}

TEST(ChartView, AThrowingObjectIsLoggedOnceAndTheViewStillPaints) {
    class Thrower : public ChartObject {
      public:
        using ChartObject::ChartObject;
        void paint(const ChartPaintContext&) override { throw std::runtime_error("object broke"); }
    };
    TestChart chart;
    chart.controller.addObject(std::make_shared<Thrower>(QStringLiteral("bad")));
    ChartView view(&chart.controller, chart.clock);
    view.resize(640, 400);
    pm::test::LogCapture log;
    const QImage first = grabbed(view);
    // Moving the crosshair changes the chart before the second grab, so the object gets another
    // chance to throw; the log must still hold one entry.
    chart.controller.setCrosshair(QPointF(50, 50));
    grabbed(view);
    EXPECT_EQ(log.lines().filter(QStringLiteral("object broke")).size(), 1);
    int coloured = 0;
    // Samples 260 columns by 126 rows of the frame in which the object threw, and asks for more
    // than 50 pixels that are not white.
    for (int x = 300; x < 560; ++x) {
        for (int y = 0; y < 378; y += 3) {
            coloured += first.pixel(x, y) != QColor(Qt::white).rgb();
        }
    }
    EXPECT_GT(coloured, 50) << "the candles are there";
}

TEST(ChartView, NewControllerGetsANewRenderer) {
    TestChart one;
    TestChart two(5);
    ChartView view(&one.controller, one.clock);
    ChartRenderer* first = view.renderer();
    view.setController(&one.controller);
    EXPECT_EQ(view.renderer(), first);
    view.setController(&two.controller);
    ASSERT_NE(view.renderer(), nullptr);
    // Compares controllers rather than renderer addresses, because a new renderer may be allocated
    // where the old one was.
    EXPECT_EQ(&view.renderer()->controller(), &two.controller);
}

TEST(ChartView, CountdownMovesWithTheClock) {
    TestChart chart(0);
    ChartController& c = chart.controller;
    // The newest bar opened 15 s ago.
    c.setSeries(risingBars(50, 100, chart.clock.nowMilliseconds() - 49 * kMinute - 15'000));
    // The 50th bar starts 49 minutes after the first, so it opened 15 s ago and a one-minute bar
    // has 45 s left.
    c.setInterval({.unit = pm::market::IntervalUnit::minute, .count = 1});
    ChartView view(&c, chart.clock);
    view.resize(640, 400);
    view.show();
    grabbed(view);
    ASSERT_TRUE(view.renderer()->countdownText());
    EXPECT_EQ(*view.renderer()->countdownText(), QStringLiteral("00:45"));
    EXPECT_TRUE(view.countdownTimerActive());
    // A tick records the axis's pills again (with the objects), not the bars under them.
    const auto series = view.renderer()->recordCount(ChartLayer::series);
    const auto objects = view.renderer()->recordCount(ChartLayer::objects);
    chart.clock.advance(std::chrono::seconds(1));
    grabbed(view);
    EXPECT_EQ(view.renderer()->recordCount(ChartLayer::series), series);
    EXPECT_EQ(view.renderer()->recordCount(ChartLayer::objects), objects + 1);
    EXPECT_EQ(*view.renderer()->countdownText(), QStringLiteral("00:44"));
    // Hiding must cancel the timer in the clock too, not just clear the view's own flag.
    view.hide();
    EXPECT_FALSE(view.countdownTimerActive());
    EXPECT_EQ(chart.clock.pendingTimerCount(), 0);
}

TEST(ChartView, NoTimerWithoutACountdown) {
    TestChart chart;
    // With daily bars there is no countdown text, so even a shown and painted view must not start
    // the timer.
    chart.controller.setInterval({.unit = pm::market::IntervalUnit::day, .count = 1});
    ChartView view(&chart.controller, chart.clock);
    view.resize(640, 400);
    view.show();
    grabbed(view);
    EXPECT_FALSE(view.renderer()->countdownText());
    EXPECT_FALSE(view.countdownTimerActive());
}
