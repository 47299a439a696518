// The gesture view offscreen: Qt's mouse, wheel and touch events reach the controller.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "chart/order_line_object.h"
#include "chart/renderer/chart_gestures_view.h"
#include "core/event_loop.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;
using Mode = ChartGestureMachine::DragMode;

namespace {

// Drives a ChartGestures widget with synthetic Qt events and reads back the controller's state,
// the machine's mode and the intents sent. Objects can be hit only where the last paint placed
// them, so a test paints, or adds its order through addOrder, before it aims at a line.
class ChartGesturesViewTest : public ::testing::Test {
  protected:
    ChartGesturesViewTest() {
        chart.controller.setTickSize(0.25);
        view.resize(800, 500);
        subscription =
            chart.controller.intents().listen([this](const ChartIntent& i) { seen.push_back(i); });
    }

    ChartController& c() { return chart.controller; }
    // Paints once, which also places the objects' hit regions.
    void paint() { (void)view.grab(); }
    PaneGeometry mainPane() {
        const PlotGeometry plot(QSizeF(view.size()), *c().theme());
        return view.renderer()->paneLayout(plot).front();
    }
    double plotRight() { return view.width() - c().theme()->priceAxisWidth; }
    // Middle of the visible range, rounded to the 0.25 tick set in the constructor: for 100 to
    // 201.3 the middle is 150.65, or 602.6 ticks, which rounds to 603 ticks, 150.75.
    double midPrice() {
        const ChartViewport& v = c().viewport();
        return std::round((v.priceLow + v.priceHigh) / 2 / 0.25) * 0.25;
    }
    // Intents arrive as posted work, so the queue is run first; without that a sent intent would
    // look missing. The exchange empties `seen`, so a call returns only what came since the
    // previous one.
    std::vector<ChartIntent> intents() {
        pm::core::runPostedWork();
        return std::exchange(seen, {});
    }
    // Paints before it returns, so the line can be hit at once.
    std::shared_ptr<OrderLineObject> addOrder(double price) {
        auto line = std::make_shared<OrderLineObject>(
            QStringLiteral("order:1"),
            OrderLineArgs{.price = price, .quantity = 1, .orderType = QStringLiteral("limit")});
        c().addObject(line);
        paint();
        return line;
    }
    // sendEvent delivers the event before it returns, so the viewport can be checked straight
    // after.
    void wheel(QPoint at, QPoint angle, QPoint pixels = {}) {
        QWheelEvent event(at, view.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    }

    // Members are destroyed in reverse order: the subscription goes before the vector its callback
    // fills, and the view before the controller and clock it was given.
    TestChart chart;
    ChartGestures view{&chart.controller, chart.clock};
    std::vector<ChartIntent> seen;
    pm::core::StreamSubscription subscription;
};

TEST_F(ChartGesturesViewTest, ADraggedLineEmitsOnTheIntentStream) {
    paint();
    const double price = midPrice();
    const auto line = addOrder(price);
    const QPoint at(100, static_cast<int>(std::lround(mainPane().valueToY(price))));
    QTest::mousePress(&view, Qt::LeftButton, {}, at);
    QTest::mouseMove(&view, at + QPoint(0, 20));
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(0, 20));
    const auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    const auto* dragged = std::get_if<LineDragged>(&sent[0]);
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->id, QStringLiteral("order:1"));
    // y grows downwards, so a drag of 20 px down ends at a lower price.
    EXPECT_LT(dragged->price, price);
    EXPECT_EQ(line->price, dragged->price);

    // The line has moved; painting again places its hit region at the new price for the click.
    paint();
    QTest::mouseClick(&view, Qt::LeftButton, {},
                      QPoint(100, static_cast<int>(std::lround(mainPane().valueToY(line->price)))));
    EXPECT_TRUE(intents().empty()) << "a click moves nothing";
}

TEST_F(ChartGesturesViewTest, HidingTheViewMidDragSendsNothing) {
    // Qt sends a hide event only to a widget that was visible, so without this hide() would not
    // interrupt the drag.
    view.show();
    paint();
    const double price = midPrice();
    const auto line = addOrder(price);
    const QPoint at(100, static_cast<int>(std::lround(mainPane().valueToY(price))));
    QTest::mousePress(&view, Qt::LeftButton, {}, at);
    QTest::mouseMove(&view, at + QPoint(0, 20));
    ASSERT_EQ(c().dragObject(), line);
    view.hide();
    EXPECT_EQ(c().dragObject(), nullptr);
    // The button comes up after the drag has been dropped; this late release must neither send an
    // intent nor move the line.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(0, 20));
    EXPECT_TRUE(intents().empty());
    EXPECT_EQ(line->price, price);
}

TEST_F(ChartGesturesViewTest, WheelUpZoomsIn) {
    paint();
    const double width = c().viewport().barWidth;
    wheel({300, 200}, {0, 120});
    // The zoom is exponential in the delta: 120 units of angle widen a bar exp(0.25), about 1.284
    // times.
    EXPECT_NEAR(c().viewport().barWidth, width * std::exp(0.25), 1e-9);
    const double zoomed = c().viewport().barWidth;
    wheel({300, 200}, {0, 120}, {0, -40});  // pixels win over angles: 40 px down zooms out
    // 40 px at 0.005 each give exp(-0.2), about 0.819, so both events together leave exp(0.05),
    // about 1.051 times the first width.
    EXPECT_NEAR(c().viewport().barWidth, zoomed * std::exp(-0.2), 1e-9);
}

TEST_F(ChartGesturesViewTest, ADoubleClickOnThePriceAxisResetsTheScale) {
    paint();
    const QPoint axis(static_cast<int>(plotRight()) + 20, 200);
    QTest::mousePress(&view, Qt::LeftButton, {}, axis);
    QTest::mouseMove(&view, axis + QPoint(0, 40));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, axis + QPoint(0, 40));
    // Dragging the axis turns automatic fitting off, which gives the double click something to
    // restore.
    ASSERT_FALSE(c().viewport().autoFit);
    chart.clock.advance(std::chrono::seconds(1));
    QTest::mouseClick(&view, Qt::LeftButton, {}, axis);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, axis);
    // Checked before the last release: the double click itself resets the scale.
    EXPECT_TRUE(c().viewport().autoFit);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, axis);
    EXPECT_EQ(view.machine()->mode(), Mode::none);
}

TEST_F(ChartGesturesViewTest, TouchTapsSelectThenAct) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    paint();
    static QPointingDevice* screen = QTest::createTouchDevice();
    const double price = midPrice();
    addOrder(price);
    const QPoint at(100, static_cast<int>(std::lround(mainPane().valueToY(price))));
    // The temporary sequence sends its event when it is destroyed at the end of the statement, so
    // chained presses, as in the pinch below, arrive as one event.
    QTest::touchEvent(&view, screen).press(0, at);
    QTest::touchEvent(&view, screen).release(0, at);
    EXPECT_TRUE(c().touchInput());
    EXPECT_EQ(c().selectedObject(), QStringLiteral("order:1"));
    EXPECT_FALSE(c().panning());
    EXPECT_TRUE(intents().empty());

    // Two fingers pinch; the press of the first does not pan.
    const double width = c().viewport().barWidth;
    QTest::touchEvent(&view, screen).press(0, QPoint(300, 300)).press(1, QPoint(400, 300));
    QTest::touchEvent(&view, screen).move(0, QPoint(300, 300)).move(1, QPoint(500, 300));
    EXPECT_EQ(view.machine()->mode(), Mode::pinch);
    // The fingers go from 100 px apart to 200, which doubles the bar width.
    EXPECT_NEAR(c().viewport().barWidth, width * 2, 1e-6);
    QTest::touchEvent(&view, screen).release(0, QPoint(300, 300)).release(1, QPoint(500, 300));
    EXPECT_EQ(view.machine()->mode(), Mode::none);
}

TEST_F(ChartGesturesViewTest, AnotherControllerStartsAFreshMachine) {
    TestChart other(20);
    paint();
    const QPoint axis(static_cast<int>(plotRight()) + 20, 200);
    QTest::mousePress(&view, Qt::LeftButton, {}, axis);
    EXPECT_EQ(view.machine()->mode(), Mode::priceAxis);
    // Swapped with the button still down: the new machine starts at none and then gets a release
    // whose press it never saw.
    view.setController(&other.controller);
    ASSERT_NE(view.machine(), nullptr);
    EXPECT_EQ(view.machine()->mode(), Mode::none);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, axis);
    // `other` is a local and dies before the fixture's view, so the view also has to let go of its
    // controller here.
    view.setController(nullptr);
    EXPECT_EQ(view.machine(), nullptr);
    wheel({300, 200}, {0, 120});  // nothing to drive, nothing breaks
}

}  // namespace
