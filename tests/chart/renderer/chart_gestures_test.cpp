// The gesture machine over a real controller and renderer: the renderer's recording of the
// objects layer places the hit regions, the machine is fed pointer records, time is a fake
// clock. No widget.

#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_gestures.h"
#include "chart/indicator_legend.h"
#include "chart/indicators_plugin.h"
#include "chart/order_line_object.h"
#include "core/event_loop.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;
using namespace std::chrono_literals;
using Mode = ChartGestureMachine::DragMode;

namespace {

// A subpane study with a fixed id, so pane weights have a key.
class PaneStudy final : public Indicator {
  public:
    explicit PaneStudy(QString id) : id_(std::move(id)) {}
    QString id() const override { return id_; }
    QString label() const override { return id_; }
    IndicatorPlacement placement() const override { return IndicatorPlacement::subpane; }
    pm::core::Json params() const override { return {{"type", "probe"}}; }
    std::vector<LinePlot> compute(const pm::market::BarSeries& s) const override {
        return inner.compute(s);
    }
    std::vector<LinePlot> update(const pm::market::BarSeries& s, const std::vector<LinePlot>& p,
                                 int from) const override {
        return inner.update(s, p, from);
    }

  private:
    // Both compute and update hand over to this one SMA, so an incremental update continues plots
    // that came from the same calculation.
    SmaIndicator inner{5};
    QString id_;
};

// The usual route of a test: paint() records the hit regions, pointer records go into the machine,
// the machine changes the controller, and intents() collects what the controller sent. A test that
// changes what is on the chart has to paint again before it presses there.
class GestureMachineTest : public ::testing::Test {
  protected:
    static constexpr double kTick = 0.25;

    GestureMachineTest() {
        c().setTickSize(kTick);
        paint();
        subscription = c().intents().listen([this](const ChartIntent& i) { seen.push_back(i); });
    }

    ChartController& c() { return chart.controller; }
    // Records the layers, and with them the objects' hit regions.
    void paint() { render(renderer, size); }

    PlotGeometry plot() const { return PlotGeometry(QSizeF(size), *chart.controller.theme()); }
    // The main pane comes first in the layout. yOf and priceAt convert through the viewport of the
    // moment, so a y taken before a scroll no longer stands for the same price after it.
    PaneGeometry mainPane() { return renderer.paneLayout(plot()).front(); }
    double yOf(double price) { return mainPane().valueToY(price); }
    double priceAt(double y) { return mainPane().yToValue(y); }
    // With a tick of 0.25, 101.3 becomes round(405.2) = 405 ticks, which is 101.25.
    double snapped(double price) { return std::round(price / kTick) * kTick; }
    // A price on the tick grid in the middle of the shown range.
    double midPrice() {
        const ChartViewport& v = c().viewport();
        return snapped((v.priceLow + v.priceHigh) / 2);
    }
    double plotRight() { return plot().plot.right(); }
    double plotBottom() { return plot().plot.bottom(); }

    // A release forces the buttons to 0 whatever was passed. The default of a held primary button
    // makes a move a drag; the hover and cancel calls pass 0 themselves.
    void mouse(PointerPhase phase, QPointF at, int buttons = pointer_button::primary) {
        machine.handle({.device = PointerDevice::mouse,
                        .pointer = 0,
                        .buttons = phase == PointerPhase::up ? 0 : buttons,
                        .phase = phase,
                        .position = at});
    }
    void press(QPointF at) { mouse(PointerPhase::down, at); }
    void drag(QPointF at) { mouse(PointerPhase::move, at); }
    void release(QPointF at) { mouse(PointerPhase::up, at); }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    void touch(PointerPhase phase, int id, QPointF at) {
        machine.handle({.device = PointerDevice::touch,
                        .pointer = id,
                        .buttons = phase == PointerPhase::up || phase == PointerPhase::cancel
                                       ? 0
                                       : pointer_button::primary,
                        .phase = phase,
                        .position = at});
    }
    // The clock stands still between down and up, so a tap cannot turn into a long press.
    void tap(QPointF at, int id = 1) {
        touch(PointerPhase::down, id, at);
        touch(PointerPhase::up, id, at);
    }

    // Intents arrive through posted work, so that has to run before the list is read. The exchange
    // empties the list, so each call returns just what was sent since the last one, and a check
    // for emptiness also clears the way for the next step.
    std::vector<ChartIntent> intents() {
        pm::core::runPostedWork();
        return std::exchange(seen, {});
    }

    // The line is shared with the controller, so a test sees the machine's changes through the
    // returned pointer. The paint at the end is needed because the line has no hit region until
    // its layer is recorded.
    std::shared_ptr<OrderLineObject> addOrder(double price, std::optional<double> tp = {},
                                              std::optional<double> sl = {}) {
        auto line = std::make_shared<OrderLineObject>(
            QStringLiteral("order:7"), OrderLineArgs{.price = price,
                                                     .side = OrderSideLabel::buy,
                                                     .takeProfit = tp,
                                                     .stopLoss = sl,
                                                     .quantity = 2,
                                                     .orderType = QStringLiteral("limit")});
        c().addObject(line);
        paint();
        return line;
    }

    // A point on the bare line, well left of its tag and buttons.
    QPointF onLine(double price) { return {100, yOf(price)}; }

    TestChart chart;
    QSize size{800, 500};
    ChartRenderer renderer{chart.controller};
    // When set, these panes replace the renderer's layout. The machine asks through its callback,
    // so a test can swap them without building a new machine.
    std::optional<std::vector<PaneGeometry>> panes;
    ChartGestureMachine machine{
        chart.controller, chart.clock,
        ChartGestureMachine::Layout{
            .size = [this] { return std::optional(QSizeF(size)); },
            .panes =
                [this](const PlotGeometry& g) { return panes ? *panes : renderer.paneLayout(g); },
        }};
    std::vector<ChartIntent> seen;
    // Declared after seen, so it is destroyed first and the listener cannot write into a list that
    // is gone.
    pm::core::StreamSubscription subscription;
};

// --- Object drags -----------------------------------------------------------------------------

TEST_F(GestureMachineTest, AClickOnAnOrderLineMovesNothing) {
    const double price = midPrice() + 0.1;  // off the tick grid: a commit would snap it
    const auto line = addOrder(price);
    const QPointF at = onLine(price);
    press(at);
    EXPECT_EQ(machine.mode(), Mode::object);
    drag(at + QPointF(0, 3));  // under the 4 px that make a drag
    release(at + QPointF(0, 3));
    EXPECT_TRUE(intents().empty());
    // Compared exactly: the price lies 0.1 above a tick, so even a commit at the same place would
    // show up as a snap to the grid.
    EXPECT_EQ(line->price, price);
    EXPECT_EQ(c().dragObject(), nullptr);
    EXPECT_EQ(c().dragPart(), -1);
    EXPECT_EQ(machine.mode(), Mode::none);
}

TEST_F(GestureMachineTest, ATenPixelDragMovesTheLineAndItsLegsAlike) {
    const double price = midPrice();
    const auto line = addOrder(price, price + 2, price - 1);
    const QPointF at = onLine(price);
    press(at);
    drag(at + QPointF(0, 5));
    drag(at + QPointF(0, 10));
    EXPECT_EQ(c().hover()->part, order_part::line);
    EXPECT_TRUE(c().hover()->isHandle);
    release(at + QPointF(0, 10));
    const double expected = snapped(priceAt(at.y() + 10));
    // Guards the test itself: if 10 px were worth less than half a tick, the snapped price would
    // equal the old one and the checks below would prove nothing.
    ASSERT_NE(expected, price);
    const auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              ChartIntent(LineDragged{.id = QStringLiteral("order:7"), .price = expected}));
    EXPECT_DOUBLE_EQ(line->price, expected);
    // Both legs shift by the same amount as the line, so their distances hold: when the line goes
    // from 100 to 99.25, a leg at 102 goes to 101.25 and one at 99 to 98.25.
    EXPECT_DOUBLE_EQ(*line->takeProfit, price + 2 + (expected - price));
    EXPECT_DOUBLE_EQ(*line->stopLoss, price - 1 + (expected - price));
}

TEST_F(GestureMachineTest, ADragBackToTheStartSendsNothing) {
    const double price = midPrice();
    const auto line = addOrder(price);
    const QPointF at = onLine(price);
    press(at);
    drag(at + QPointF(0, 10));
    drag(at + QPointF(6, 0));  // back on the price, 6 px along the line
    // The 6 px to the side keep the pointer beyond the 4 px that make a drag, so this is no click;
    // no intent is sent because the price is the old one again.
    release(at + QPointF(6, 0));
    EXPECT_TRUE(intents().empty());
    EXPECT_EQ(line->price, price);
}

TEST_F(GestureMachineTest, ACancelEndsADragOrAGhostWithoutTrading) {
    const double price = midPrice();
    const auto line = addOrder(price);
    struct Case {
        const char* name;
        bool ghost;
        bool viaCancelAll;
    };
    // All four cases run on one chart and one line, so each cancel must leave no mode, ghost or
    // changed price behind, or the next case starts from the wrong state.
    for (const Case& k :
         {Case{"pointer cancel mid-drag", false, false}, Case{"view gone mid-drag", false, true},
          Case{"pointer cancel mid-ghost", true, false}, Case{"view gone mid-ghost", true, true}}) {
        SCOPED_TRACE(k.name);
        chart.clock.advance(1s);  // no double press on the axis
        QPointF end;
        if (k.ghost) {
            // An axis order starts with a press in the price axis, 20 px right of the plot, and a
            // drag to 60 px inside it, well past the 24 px where the ghost appears.
            press({plotRight() + 20, yOf(price + 3)});
            end = {plotRight() - 60, yOf(price + 3)};
            drag(end);
            ASSERT_EQ(machine.mode(), Mode::axisOrder);
            ASSERT_TRUE(c().axisGhostPrice());
        } else {
            press(onLine(price));
            end = onLine(price) + QPointF(0, 20);
            drag(end);
            ASSERT_EQ(c().dragObject(), line);
        }
        if (k.viaCancelAll) {
            machine.cancelAll();
        } else {
            mouse(PointerPhase::cancel, end, 0);
        }
        EXPECT_TRUE(intents().empty());
        EXPECT_EQ(line->price, price);
        EXPECT_EQ(c().dragObject(), nullptr) << "the line is back in the objects layer";
        EXPECT_FALSE(c().axisGhostPrice());
        EXPECT_EQ(machine.mode(), Mode::none);
    }
}

TEST_F(GestureMachineTest, AMouseDragOfALegMovesOnlyThatLeg) {
    const double price = midPrice();
    const auto line = addOrder(price, price + 4, std::nullopt);
    const QPointF at = onLine(price + 4);
    press(at);
    ASSERT_EQ(c().dragPart(), order_part::takeProfitLeg);
    drag(at + QPointF(0, -12));
    release(at + QPointF(0, -12));
    const auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    const auto* moved = std::get_if<OrderBracketDragged>(&sent[0]);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->kind, BracketKind::takeProfit);
    EXPECT_EQ(line->price, price);
}

// --- Price axis -------------------------------------------------------------------------------

TEST_F(GestureMachineTest, AxisPressesWithin350MsResetThePriceScale) {
    const QPointF axis(plotRight() + 20, 200);
    // Scroll the prices by hand first, so auto-fit is off.
    press(axis);
    drag(axis + QPointF(0, 30));
    release(axis + QPointF(0, 30));
    ASSERT_FALSE(c().viewport().autoFit);

    chart.clock.advance(1000ms);
    press(axis);
    release(axis);
    // The interval is counted from press to press and 350 ms itself is too late: 349 ms resets the
    // scale here, 350 ms further down does not.
    chart.clock.advance(349ms);
    press(axis);
    EXPECT_TRUE(c().viewport().autoFit);
    EXPECT_EQ(machine.mode(), Mode::none) << "the second press neither scrolls nor ghosts";
    const double low = c().viewport().priceLow;
    // Going 200 px to the left would start a ghost and 40 px down would scroll, but the mode is
    // none, so the rest of this press has no effect.
    drag(axis + QPointF(-200, 40));
    EXPECT_EQ(c().viewport().priceLow, low);
    EXPECT_FALSE(c().axisGhostPrice());
    release(axis + QPointF(-200, 40));

    machine.scroll({.position = axis, .dy = 100});  // no press: turns auto-fit off again
    ASSERT_FALSE(c().viewport().autoFit);
    // Each press becomes the new reference, so the third is compared with the second, 200 ms ago,
    // and not with the first, 549 ms ago.
    chart.clock.advance(200ms);
    press(axis);  // a third press within 350 ms of the one before resets again
    EXPECT_TRUE(c().viewport().autoFit);
    EXPECT_EQ(machine.mode(), Mode::none);
    release(axis);

    chart.clock.advance(350ms);
    press(axis);
    EXPECT_EQ(machine.mode(), Mode::priceAxis) << "350 ms apart is no double press";
    release(axis);
}

TEST_F(GestureMachineTest, TheGhostStartsOnly24PxInsideThePlot) {
    const double price = midPrice();
    const double y = yOf(price + 2);
    press({plotRight() + 30, y});
    // The bound is exclusive: at 24 px inside the plot the drag still scrolls, at 25 px it becomes
    // an order.
    drag({plotRight() - 24, y + 8});
    EXPECT_EQ(machine.mode(), Mode::priceAxis);
    EXPECT_FALSE(c().axisGhostPrice());
    EXPECT_FALSE(c().viewport().autoFit) << "until then the drag scrolls the prices";
    drag({plotRight() - 25, y});
    EXPECT_EQ(machine.mode(), Mode::axisOrder);
    ASSERT_TRUE(c().axisGhostPrice());
    drag({plotRight() - 40, y - 2});
    // Read before the release, so that the intent can be compared with the ghost price that was
    // last shown.
    const double at = *c().axisGhostPrice();
    EXPECT_EQ(at, snapped(at));
    release({plotRight() - 40, y - 2});
    const auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    const auto* ghost = std::get_if<OrderGhostCommitted>(&sent[0]);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->price, at);
    const double lastClose = chart.series->close(chart.series->length() - 1);
    // An order at or above the last close is a sell, one below it a buy: with a last close of 100,
    // a ghost at 100 or 102 sells and one at 99.75 buys.
    EXPECT_EQ(ghost->side, at >= lastClose ? OrderSideLabel::sell : OrderSideLabel::buy);
}

TEST_F(GestureMachineTest, BelowTheTimeAxisLineTheGhostDoesNotStart) {
    press({plotRight() + 30, 200});
    // 100 px inside is far enough sideways, so the y 5 px below the plot's bottom is what holds
    // the ghost back.
    drag({plotRight() - 100, plotBottom() + 5});
    EXPECT_EQ(machine.mode(), Mode::priceAxis);
    EXPECT_FALSE(c().axisGhostPrice());
    release({plotRight() - 100, plotBottom() + 5});
    EXPECT_TRUE(intents().empty());
}

TEST_F(GestureMachineTest, WithoutATickNoGhostStartsAndTheDragKeepsScrolling) {
    for (const std::optional<double> tick : {std::optional<double>(), std::optional(0.0)}) {
        // Neither a missing tick nor 0 gives a grid to snap a price to. The reset scale and the
        // second that passes let each round start afresh, with auto-fit on and no double press.
        c().setTickSize(tick);
        c().resetPriceScale();
        chart.clock.advance(1s);
        press({plotRight() + 30, 200});
        drag({plotRight() - 100, 200});
        const double low = c().viewport().priceLow;
        drag({plotRight() - 120, 230});
        EXPECT_EQ(machine.mode(), Mode::priceAxis);
        EXPECT_FALSE(c().axisGhostPrice());
        EXPECT_NE(c().viewport().priceLow, low);
        release({plotRight() - 120, 230});
        EXPECT_TRUE(intents().empty());
    }
}

// --- Panning ----------------------------------------------------------------------------------

TEST_F(GestureMachineTest, VerticalWobbleUpTo4PxDoesNotScrollThePrices) {
    c().setObjectHover(std::nullopt);
    const QPointF at(300, 200);
    press(at);
    EXPECT_EQ(machine.mode(), Mode::pan);
    EXPECT_TRUE(c().panning());
    const double low = c().viewport().priceLow;
    // Offsets count from the press and are not added up: the pointer wanders 3 + 2 + 3 = 8 px up
    // and down in total, but is at most 4 px away, so the prices hold still.
    drag(at + QPointF(-5, 3));
    drag(at + QPointF(-10, 1));
    drag(at + QPointF(-15, 4));
    EXPECT_EQ(c().viewport().priceLow, low);
    EXPECT_TRUE(c().viewport().autoFit);
    drag(at + QPointF(-20, 5));
    EXPECT_NE(c().viewport().priceLow, low);
    const double after = c().viewport().priceLow;
    // This is just 1 px lower than the move before. Once the 4 px have been passed, the threshold
    // is over for the rest of the drag.
    drag(at + QPointF(-25, 6));
    EXPECT_NE(c().viewport().priceLow, after) << "every later move scrolls too";
    release(at + QPointF(-25, 6));
    EXPECT_FALSE(c().panning());
}

TEST_F(GestureMachineTest, TheWheelZoomsTimeInThePlotAndPricesOnTheAxis) {
    const double width = c().viewport().barWidth;
    machine.scroll({.position = QPointF(300, 200), .dy = -50});  // up: zoom in
    // A dy of -50 gives the factor exp(0.25), about 1.28. On the axis the same sign widens the
    // price range, and -1000 stops at the exponent 1, a factor of about 2.72.
    EXPECT_NEAR(c().viewport().barWidth, width * std::exp(0.25), 1e-9);
    EXPECT_TRUE(c().skipPriceAutoFit());
    const double range = c().viewport().priceHigh - c().viewport().priceLow;
    machine.scroll({.position = QPointF(plotRight() + 10, 200), .dy = -1000});
    EXPECT_NEAR(c().viewport().priceHigh - c().viewport().priceLow, range * std::exp(1.0),
                range * 1e-9)
        << "clamped to one step";
}

// --- Touch ------------------------------------------------------------------------------------

TEST_F(GestureMachineTest, TouchSelectsFirstAndActsOnTheSecondTap) {
    const double price = midPrice();
    const auto line = addOrder(price);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Nothing on this image is looked at; the painter is needed to build the paint context from
    // which closeRect works out where the button lies.
    QPainter painter(&image);
    const ChartPaintContext ctx = renderer.objectContext(painter, plot(), std::nullopt);
    const QPointF closeButton = line->closeRect(ctx, yOf(price)).center();
    painter.end();

    // The first tap lands right on the close button and still just selects, so a single stray
    // touch does not close an order.
    tap(closeButton);
    EXPECT_EQ(c().selectedObject(), QStringLiteral("order:7"));
    EXPECT_TRUE(c().touchInput());
    EXPECT_TRUE(intents().empty());
    paint();  // the selected line registers again, with touch targets
    tap(closeButton);
    const auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], ChartIntent(OrderClose{.id = QStringLiteral("order:7")}));
}

TEST_F(GestureMachineTest, TouchOnTheLegendChipsActsAtOnce) {
    c().setQuickQty(3);
    c().addObject(std::make_shared<LegendTradeChips>());
    paint();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const auto chips = legendChipRects(renderer.objectContext(painter, plot(), std::nullopt));
    painter.end();
    ASSERT_TRUE(chips);
    tap(chips->buy.center());
    auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], ChartIntent(QuickMarket::buy));
    click(chips->sell.center());
    sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], ChartIntent(QuickMarket::sell));
}

TEST_F(GestureMachineTest, ATouchHeld400MsShowsTheCrosshairAndALateTimerDoesNothing) {
    const QPointF at(300, 200);
    touch(PointerPhase::down, 1, at);
    EXPECT_TRUE(machine.longPressPending());
    // Advancing the clock fires the timer by itself: at 399 ms nothing shows, at 400 ms the mode
    // changes with no pointer record in between.
    chart.clock.advance(399ms);
    EXPECT_FALSE(c().crosshair());
    chart.clock.advance(1ms);
    EXPECT_EQ(machine.mode(), Mode::crosshair);
    EXPECT_EQ(c().crosshair(), at);
    touch(PointerPhase::move, 1, at + QPointF(30, 10));
    EXPECT_EQ(c().crosshair(), at + QPointF(30, 10));
    touch(PointerPhase::move, 1, {plotRight() + 10, 200});
    EXPECT_FALSE(c().crosshair()) << "outside the plot it hides";
    touch(PointerPhase::up, 1, {plotRight() + 10, 200});
    EXPECT_FALSE(c().crosshair());
    EXPECT_TRUE(intents().empty());

    // Past the slop the press pans; the timer is gone and a late one would change nothing.
    touch(PointerPhase::down, 2, at);
    // 19 px is one more than the 18 px slop, so the press becomes a pan and its timer is dropped.
    touch(PointerPhase::move, 2, at + QPointF(19, 0));
    EXPECT_FALSE(machine.longPressPending());
    chart.clock.advance(1s);
    EXPECT_EQ(machine.mode(), Mode::pan);
    EXPECT_FALSE(c().crosshair());
    touch(PointerPhase::up, 2, at + QPointF(19, 0));
    EXPECT_EQ(machine.mode(), Mode::none);
}

TEST_F(GestureMachineTest, TheFirst18PxOfATouchDoNotPan) {
    const double edge = c().viewport().rightEdge;
    touch(PointerPhase::down, 1, {300, 200});
    touch(PointerPhase::move, 1, {318, 200});
    EXPECT_EQ(c().viewport().rightEdge, edge);
    EXPECT_FALSE(c().panning());
    touch(PointerPhase::move, 1, {319, 200});
    EXPECT_TRUE(c().panning());
    touch(PointerPhase::move, 1, {359, 200});
    EXPECT_LT(c().viewport().rightEdge, edge) << "dragged right: older bars";
    touch(PointerPhase::up, 1, {359, 200});
    EXPECT_TRUE(intents().empty()) << "a pan is no tap";
}

TEST_F(GestureMachineTest, ASecondFingerPinchesAndOneLeftNeitherPansNorZooms) {
    touch(PointerPhase::down, 1, {300, 200});
    touch(PointerPhase::down, 2, {400, 200});
    EXPECT_EQ(machine.mode(), Mode::pinch);
    EXPECT_FALSE(machine.longPressPending());
    const double width = c().viewport().barWidth;
    touch(PointerPhase::move, 2, {500, 200});
    EXPECT_NEAR(c().viewport().barWidth, width * 2, 1e-9) << "the spread doubled";
    touch(PointerPhase::up, 1, {300, 200});
    EXPECT_EQ(machine.mode(), Mode::pinch);
    const ChartViewport before = c().viewport();
    // The finger that stays goes 200 px left and 60 px down, enough to shift or zoom the chart if
    // the pinch had turned into a pan. The pinch mode holds until the last finger lifts.
    touch(PointerPhase::move, 2, {300, 260});
    EXPECT_EQ(c().viewport().barWidth, before.barWidth);
    EXPECT_EQ(c().viewport().rightEdge, before.rightEdge);
    touch(PointerPhase::up, 2, {300, 260});
    EXPECT_EQ(machine.mode(), Mode::none);
    EXPECT_FALSE(c().panning());
    EXPECT_TRUE(intents().empty()) << "a pinch never ends in a tap";
}

TEST_F(GestureMachineTest, ATouchDragOfTheSelectedLineStartsPastTheSlop) {
    const double price = midPrice();
    const auto line = addOrder(price);
    const QPointF at = onLine(price);
    tap(at);  // selects
    ASSERT_EQ(c().selectedObject(), QStringLiteral("order:7"));
    paint();
    int haptics = 0;
    machine.onHaptic = [&] { ++haptics; };
    touch(PointerPhase::down, 3, at);
    touch(PointerPhase::move, 3, at + QPointF(0, 18));
    EXPECT_EQ(c().dragObject(), nullptr);
    touch(PointerPhase::move, 3, at + QPointF(0, 30));
    EXPECT_EQ(c().dragObject(), line);
    EXPECT_EQ(haptics, 1);
    touch(PointerPhase::up, 3, at + QPointF(0, 30));
    const auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    // The price follows the full 30 px from the press; the 18 px slop delays the drag but is not
    // subtracted.
    EXPECT_EQ(sent[0], ChartIntent(LineDragged{.id = QStringLiteral("order:7"),
                                               .price = snapped(priceAt(at.y() + 30))}));
    EXPECT_FALSE(c().hover());
}

// --- Dividers ---------------------------------------------------------------------------------

TEST_F(GestureMachineTest, DividersKeepEachPaneAt30Px) {
    c().addIndicator(std::make_shared<PaneStudy>(QStringLiteral("probe")));
    struct Case {
        double upper;
        double lower;
        double dy;
        std::optional<double> movedBy;  // none: nothing set
    };
    // The minimum of 30 px decides: 100/40 by 25 stops at 110/30, so 10 is moved, and by -90 at
    // 30/110, so -70. With 25/30 the total of 55 cannot hold two panes of 30, so neither direction
    // sets a weight.
    for (const Case& k : {Case{25, 30, 5, std::nullopt}, Case{25, 30, -5, std::nullopt},
                          Case{100, 40, 25, 10}, Case{100, 40, 4, 4}, Case{100, 40, -90, -70}}) {
        SCOPED_TRACE(testing::Message() << k.upper << "/" << k.lower << " by " << k.dy);
        c().setPaneWeights({});
        panes = std::vector<PaneGeometry>{
            {QRectF(0, 0, 700, k.upper), 0, 1},
            {QRectF(0, k.upper, 700, k.lower), 0, 1},
        };
        // A press 2 px below the border still grabs the divider; the pointer need not be on the
        // line itself.
        const QPointF edge(200, k.upper + 2);
        press(edge);
        ASSERT_EQ(machine.mode(), Mode::paneDivider);
        drag(edge + QPointF(0, k.dy));
        EXPECT_EQ(machine.cursor(), CursorShape::rowResize);
        release(edge + QPointF(0, k.dy));
        const double* weight = c().paneWeights().find(QStringLiteral("probe"));
        if (!k.movedBy) {
            EXPECT_EQ(weight, nullptr);
        } else {
            ASSERT_NE(weight, nullptr);
            // The weight relates to 3 as the lower height relates to the upper one: moved by 10,
            // the panes are 110 and 30, and 30 * 3 / 110 is about 0.82.
            EXPECT_NEAR(*weight, (k.lower - *k.movedBy) * 3 / (k.upper + *k.movedBy), 1e-9);
        }
    }
}

// --- Legend -----------------------------------------------------------------------------------

TEST_F(GestureMachineTest, ARowDoubleClickWithin400MsOpensTheSettings) {
    const QRectF row(10, 60, 200, 18);
    c().setLegendHits({std::make_shared<const IndicatorLegendHit>(
        IndicatorLegendHit{.rect = row, .uid = QStringLiteral("sma(20)")})});
    const QPointF at = row.center();
    click(at);
    EXPECT_TRUE(intents().empty());
    chart.clock.advance(399ms);
    click(at);
    auto sent = intents();
    ASSERT_EQ(sent.size(), 1u);
    const auto* request = std::get_if<IndicatorSettingsRequested>(&sent[0]);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->uid(), QStringLiteral("sma(20)"));

    // This click comes 0 ms after the one that completed the pair and opens nothing, so the end of
    // a double click does not count as the start of another.
    click(at);
    chart.clock.advance(400ms);
    click(at);
    EXPECT_TRUE(intents().empty()) << "400 ms apart is two clicks";

    // A touch on a row reveals its buttons; the next tap elsewhere only hides them.
    tap(at);
    EXPECT_EQ(c().legendHover(), QStringLiteral("sma(20)"));
    tap({400, 300});
    EXPECT_FALSE(c().legendHover());
    EXPECT_TRUE(intents().empty());
}

// --- Hover and cursor -------------------------------------------------------------------------

TEST_F(GestureMachineTest, HoverFollowsThePointerAndTheAxisKeepsTheCrosshair) {
    const double price = midPrice();
    addOrder(price);
    std::vector<CursorShape> shapes;
    machine.onCursorChanged = [&](CursorShape s) { shapes.push_back(s); };
    mouse(PointerPhase::hover, onLine(price), 0);
    ASSERT_TRUE(c().hover());
    EXPECT_EQ(c().hover()->id, QStringLiteral("order:7"));
    EXPECT_EQ(c().crosshair(), onLine(price));
    EXPECT_EQ(machine.cursor(), CursorShape::openHand);
    mouse(PointerPhase::hover, {300, yOf(price) + 60}, 0);
    EXPECT_FALSE(c().hover());
    EXPECT_EQ(machine.cursor(), CursorShape::basic);
    // On the axis the crosshair stays where it last was in the plot and does not follow the
    // pointer, so its x is still 300.
    mouse(PointerPhase::hover, {plotRight() + 10, 100}, 0);
    EXPECT_EQ(c().crosshair(), QPointF(300, yOf(price) + 60));
    EXPECT_EQ(machine.cursor(), CursorShape::openHand);
    machine.exit();
    EXPECT_FALSE(c().crosshair());
    EXPECT_EQ(shapes,
              (std::vector{CursorShape::openHand, CursorShape::basic, CursorShape::openHand}));
}

TEST_F(GestureMachineTest, BeforeTheFirstLayoutPressesPanOrScrollAndFindNothing) {
    // A second machine on the same controller, whose layout gives no size. The order line is
    // painted and a tick is set, so the absent drag and ghost come from the missing size and not
    // from a chart without targets.
    ChartGestureMachine bare(c(), chart.clock,
                             {.size = [] { return std::optional<QSizeF>(); }, .panes = {}});
    const double price = midPrice();
    addOrder(price);
    bare.handle({.device = PointerDevice::mouse,
                 .buttons = pointer_button::primary,
                 .phase = PointerPhase::down,
                 .position = onLine(price)});
    EXPECT_EQ(bare.mode(), Mode::priceAxis) << "every x is right of a plot of width 0";
    bare.handle({.device = PointerDevice::mouse,
                 .buttons = pointer_button::primary,
                 .phase = PointerPhase::move,
                 .position = onLine(price) + QPointF(-50, 20)});
    EXPECT_EQ(c().dragObject(), nullptr);
    EXPECT_FALSE(c().axisGhostPrice());
    bare.handle({.device = PointerDevice::mouse,
                 .phase = PointerPhase::up,
                 .position = onLine(price) + QPointF(-50, 20)});
    EXPECT_TRUE(intents().empty());
}

}  // namespace
