/*
 * Drives a ChartController the way pointer input does and checks stored prices, intents, repaint
 * layers, epochs and notifications. A drag or an axis ghost runs as begin, update, then end or
 * cancel; prices snap to the tick on the way, and a commit comes from the end. A committed intent
 * is returned at once but reaches the stream's listeners later, as posted work, so the tests pump
 * that work before they read what was delivered. The last tables cover taps and the plain setters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "chart/chart_controller.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "core/event_loop.h"

using namespace pm::chart;
using pm::market::BarSeries;

namespace {

constexpr std::int64_t kStart = 1'700'000'000'000;
// Bar times are in milliseconds, so the bars stand one minute apart.
constexpr std::int64_t kMinute = 60'000;

// With any count above zero the last close is the given one, which matters because a ghost's side
// is chosen against it.
std::shared_ptr<BarSeries> flatBars(int count, double close) {
    auto s = std::make_shared<BarSeries>();
    for (int i = 0; i < count; ++i) {
        s->append(
            kStart + i * kMinute,
            {.open = close, .high = close + 1, .low = close - 1, .close = close, .volume = 1});
    }
    return s;
}

// A controller with bars closing at 100, a 0.25 tick, an order line, a position and the chips,
// and the intents it emitted.
struct DragChart {
    // The order counts: the dirty layers are taken and the listeners attached after all objects
    // are in, so a test starts with notified at 0 and no layers left from the setup. Both
    // callbacks capture this, so the fixture must stay where it was built and not be copied or
    // moved.
    DragChart() {
        c.setSeries(flatBars(20, 100));
        c.setTickSize(0.25);
        order = std::make_shared<OrderLineObject>(
            QStringLiteral("order:1"),
            OrderLineArgs{.price = 99, .takeProfit = 103, .quantity = 1, .orderType = "limit"});
        position = std::make_shared<PositionObject>(
            QStringLiteral("position:ZED"), PositionObjectArgs{.symbol = QStringLiteral("ZED"),
                                                               .entryPrice = 100,
                                                               .quantity = 2,
                                                               .takeProfit = 104});
        chips = std::make_shared<LegendTradeChips>();
        marker = std::make_shared<TradeMarkerObject>(QStringLiteral("fill:1"),
                                                     TradeMarkerArgs{.price = 100, .quantity = 1});
        c.addObject(order);
        c.addObject(position);
        c.addObject(chips);
        c.addObject(marker);
        c.takeDirtyLayers();
        subscription = c.intents().listen([this](const ChartIntent& i) { intents.push_back(i); });
        listener = c.addListener([this] { ++notified; });
    }
    // Intents delivered so far.
    const std::vector<ChartIntent>& delivered() {
        // Intents wait in the event loop until this runs; a test that reads intents directly sees
        // only what was pumped earlier. The returned reference is to the live vector, so later
        // deliveries show through it.
        pm::core::runPostedWork();
        return intents;
    }
    // A part number means something only with its kind of object: pass order_part values with the
    // order and position_part values with the position.
    HitTarget target(const ChartObject& object, int part) const {
        return {object.id(), true, part};
    }

    ChartController c;
    std::shared_ptr<OrderLineObject> order;
    std::shared_ptr<PositionObject> position;
    std::shared_ptr<LegendTradeChips> chips;
    std::shared_ptr<TradeMarkerObject> marker;
    std::vector<ChartIntent> intents;
    int notified = 0;
    // Declared after the controller, the intents and the counter, so the two handles are destroyed
    // before the things their callbacks touch.
    pm::core::StreamSubscription subscription;
    pm::core::ListenerList<>::Handle listener;
};

using L = ChartLayer;

}  // namespace

TEST(ChartControllerDrag, SnapHalvesAwayFromZero) {
    struct Case {
        std::optional<double> tick;
        double price;
        double snapped;
    };
    const Case cases[] = {
        {0.25, 101.13, 101.25},         {0.25, 101.12, 101.0}, {0.25, 101.125, 101.25},
        {0.25, -101.125, -101.25},      {0.5, 0.25, 0.5},      {0.5, -0.25, -0.5},
        {std::nullopt, 101.13, 101.13}, {0.0, 101.13, 101.13}, {-1.0, 101.13, 101.13},
    };
    for (const Case& k : cases) {
        DragChart d;
        d.c.setTickSize(k.tick);
        // The begin snaps its own price, so dragPrice can be checked before any update.
        ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.order, order_part::line), k.price));
        EXPECT_DOUBLE_EQ(*d.c.dragPrice(), k.snapped) << k.price;
        // A hair further from zero snaps the same.
        d.c.updateObjectDrag(k.price * 1.000001);
        // Without a usable tick the update has nothing to snap to, so the moved price itself is
        // expected.
        EXPECT_DOUBLE_EQ(*d.c.dragPrice(), k.tick && *k.tick > 0 ? k.snapped : k.price * 1.000001);
    }
}

TEST(ChartControllerDrag, DraggablePartsOnly) {
    DragChart d;
    // Cancels after each attempt so that an accepted drag can't still be running when the next
    // part is tried; after a refused begin the cancel does nothing.
    const auto begins = [&](const ChartObject& o, int part) {
        const bool ok = d.c.beginObjectDrag(d.target(o, part), 100);
        d.c.cancelObjectDrag();
        return ok;
    };
    EXPECT_TRUE(begins(*d.order, order_part::line));
    EXPECT_TRUE(begins(*d.order, order_part::takeProfitLeg));
    EXPECT_TRUE(begins(*d.order, order_part::stopLossLeg));
    // The cancel and clear parts act on a tap, so a press on them must not start a drag; the same
    // goes for the position's close and the buy chip below.
    EXPECT_FALSE(begins(*d.order, order_part::cancel));
    EXPECT_FALSE(begins(*d.order, order_part::clearTakeProfit));
    EXPECT_TRUE(begins(*d.position, position_part::takeProfit));
    EXPECT_TRUE(begins(*d.position, position_part::stopLoss));
    EXPECT_FALSE(begins(*d.position, position_part::body));
    EXPECT_FALSE(begins(*d.position, position_part::close));
    EXPECT_FALSE(begins(*d.chips, chip_part::buy));
    EXPECT_FALSE(begins(*d.marker, 0));
    EXPECT_FALSE(d.c.beginObjectDrag({QStringLiteral("order:missing"), true, 0}, 100));
    // Beginning and cancelling drags on all those parts has emitted nothing.
    EXPECT_TRUE(d.delivered().empty());
}

TEST(ChartControllerDrag, DragBackToThePartsPriceCommitsNothing) {
    DragChart d;
    const auto epoch = d.c.dragEpoch();
    ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.order, order_part::line), 99.1));
    d.c.updateObjectDrag(100.4);
    d.c.updateObjectDrag(98.9);  // snaps back to 99
    // Takes the layers marked by the begin and the updates, so the check below sees those of the
    // end alone.
    d.c.takeDirtyLayers();
    const int before = d.notified;
    // The snapped price equals the stored 99, so there is no intent to return. The end still
    // notifies and marks layers, since the drag itself has gone from the screen.
    EXPECT_FALSE(d.c.endObjectDrag());
    EXPECT_EQ(d.notified, before + 1);
    EXPECT_EQ(d.c.takeDirtyLayers(), (std::vector{L::objects, L::interaction}));
    // One step each for the begin, the update to 100.5, the update back to 99 and the end.
    EXPECT_EQ(d.c.dragEpoch(), epoch + 4);
    EXPECT_FALSE(d.c.dragObject());
    EXPECT_EQ(d.order->price, 99);
    EXPECT_EQ(d.order->takeProfit, 103);
    EXPECT_TRUE(d.delivered().empty());
}

// 100.1 snaps to 100, which is 1 above the old 99, and the take profit shifts by the same 1, from
// 103 to 104. The intent names only the order and its new line price, not the moved leg.
TEST(ChartControllerDrag, LineDragCommitsAndMovesTheLegs) {
    DragChart d;
    ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.order, order_part::line), 99));
    d.c.updateObjectDrag(100.1);
    const auto intent = d.c.endObjectDrag();
    EXPECT_EQ(intent, ChartIntent(LineDragged{QStringLiteral("order:1"), 100}));
    EXPECT_EQ(d.order->price, 100);
    EXPECT_EQ(d.order->takeProfit, 104);
    EXPECT_TRUE(d.intents.empty());  // delivered after the call
    EXPECT_EQ(d.delivered(), std::vector{*intent});
}

TEST(ChartControllerDrag, CancelNeverTrades) {
    DragChart d;
    ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.position, position_part::takeProfit), 104));
    d.c.updateObjectDrag(107);
    // Taken after the begin and the update, so that the layers, epoch and count compared below
    // belong to the cancel alone.
    d.c.takeDirtyLayers();
    const auto epoch = d.c.dragEpoch();
    const int before = d.notified;
    d.c.cancelObjectDrag();
    EXPECT_EQ(d.notified, before + 1);
    EXPECT_EQ(d.c.dragEpoch(), epoch + 1);
    EXPECT_EQ(d.c.takeDirtyLayers(), (std::vector{L::objects, L::interaction}));
    EXPECT_FALSE(d.c.dragObject());
    // -1 stands for no part, because 0 is a number that a target can carry.
    EXPECT_EQ(d.c.dragPart(), -1);
    EXPECT_FALSE(d.c.dragPrice());
    // The dragged 107 went away with the drag; the position holds the price it had before.
    EXPECT_EQ(d.position->takeProfit, 104);
    // Nothing running: nothing happens, and a late end commits nothing.
    d.c.cancelObjectDrag();
    EXPECT_EQ(d.notified, before + 1);
    EXPECT_FALSE(d.c.endObjectDrag());

    // The dragged order goes away mid-drag (filled): the drag ends without a commit.
    ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.order, order_part::line), 99));
    d.c.updateObjectDrag(101);
    // The fixture's own shared_ptr keeps the order alive after the controller drops it, so its
    // price can still be read below.
    d.c.removeObject(d.order->id());
    EXPECT_FALSE(d.c.dragObject());
    EXPECT_FALSE(d.c.endObjectDrag());
    EXPECT_EQ(d.order->price, 99);
    EXPECT_TRUE(d.delivered().empty());
}

TEST(ChartControllerDrag, PositionBracketIsStoredBeforeTheHostHears) {
    DragChart d;
    bool intentSeenAtNotify = false;
    // The flag is overwritten at each notification, so it tells of the last one, from the end of
    // the drag: false means the listeners ran before any intent had been delivered.
    const auto probe = d.c.addListener([&] { intentSeenAtNotify = !d.intents.empty(); });
    ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.position, position_part::takeProfit), 104));
    d.c.updateObjectDrag(105.3);
    d.c.endObjectDrag();
    // Read before delivered() pumps the loop, so the position must already hold 105.3 snapped to
    // 105.25 by the time the host gets the intent.
    EXPECT_EQ(d.position->takeProfit, 105.25);
    EXPECT_FALSE(intentSeenAtNotify);
    EXPECT_EQ(d.delivered(),
              std::vector{ChartIntent(BracketDragged{BracketKind::takeProfit, 105.25})});
    // A stop loss dragged out of its offer tag: no price yet, so any price commits.
    ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.position, position_part::stopLoss), 98.6));
    // 98.6 snaps to 98.5 and commits without an update in between. An order line released at its
    // own price commits nothing, but here there is no stored price for it to match.
    EXPECT_EQ(d.c.endObjectDrag(), ChartIntent(BracketDragged{BracketKind::stopLoss, 98.5}));
    EXPECT_EQ(d.position->stopLoss, 98.5);
}

TEST(ChartControllerDrag, GhostNeedsATick) {
    for (const std::optional<double> tick : {std::optional<double>(), std::optional<double>(0.0)}) {
        DragChart d;
        d.c.setTickSize(tick);
        const auto epoch = d.c.axisGhostEpoch();
        // Counted from after setTickSize, so a notification caused by the tick change can't hide
        // one from the ghost.
        const int before = d.notified;
        // A refused begin leaves the epoch and the listeners alone, and the update and end that
        // follow it find no ghost to work on.
        EXPECT_FALSE(d.c.beginAxisGhost(101));
        EXPECT_FALSE(d.c.axisGhostPrice());
        EXPECT_EQ(d.c.axisGhostEpoch(), epoch);
        EXPECT_EQ(d.notified, before);
        d.c.updateAxisGhost(102);
        EXPECT_FALSE(d.c.axisGhostPrice());
        EXPECT_FALSE(d.c.endAxisGhost());
        EXPECT_TRUE(d.delivered().empty());
    }
    // The tick taken away while a ghost runs: no order.
    DragChart d;
    ASSERT_TRUE(d.c.beginAxisGhost(101));
    d.c.setTickSize(std::nullopt);
    // The tick is needed at the end as well as at the begin: a ghost that started properly is
    // still dropped without an order.
    EXPECT_FALSE(d.c.endAxisGhost());
    EXPECT_FALSE(d.c.axisGhostPrice());
    EXPECT_TRUE(d.delivered().empty());
}

// At or above the close of 100 the ghost sells, with its take profit below and its stop above;
// under it, the reverse. With a tick of 0.25 the defaults are 40 and 20 ticks, so a sell at 100
// gets 100 - 10 = 90 and 100 + 5 = 105. Host counts of 8 and 4 give 2 and 1 instead. Each count
// falls back on its own: with 8 and none, a buy at 99 gets 101 from the host's count and 94 from
// the default.
TEST(ChartControllerDrag, GhostSideAndBrackets) {
    struct Case {
        const char* name;
        double tick;
        double price;
        std::optional<std::int64_t> tpTicks;
        std::optional<std::int64_t> slTicks;
        OrderGhostCommitted expected;
    };
    const Case cases[] = {
        {"at the close is a sell", 0.25, 100, {}, {}, {OrderSideLabel::sell, 100, 90, 105}},
        {"below is a buy", 0.25, 99.4, {}, {}, {OrderSideLabel::buy, 99.5, 109.5, 94.5}},
        {"fine tick scales", 0.01, 101.5, {}, {}, {OrderSideLabel::sell, 101.5, 99.5, 102.5}},
        {"host's ticks", 0.25, 101.5, 8, 4, {OrderSideLabel::sell, 101.5, 99.5, 102.5}},
        {"one host count", 0.25, 99, 8, {}, {OrderSideLabel::buy, 99, 101, 94}},
        {"non-positive count is none", 0.25, 99, 0, -3, {OrderSideLabel::buy, 99, 109, 94}},
    };
    for (const Case& k : cases) {
        DragChart d;
        d.c.setTickSize(k.tick);
        d.c.setAxisGhostTicks(k.tpTicks, k.slTicks);
        ASSERT_TRUE(d.c.beginAxisGhost(k.price)) << k.name;
        // Has to be read while the ghost runs, since there is no side once it has ended.
        EXPECT_EQ(d.c.axisGhostSide(), k.expected.side) << k.name;
        const auto ghost = d.c.endAxisGhost();
        ASSERT_TRUE(ghost) << k.name;
        EXPECT_EQ(ghost->side, k.expected.side) << k.name;
        EXPECT_DOUBLE_EQ(ghost->price, k.expected.price) << k.name;
        // Near rather than equal, because 0.01 has no exact double and the offsets are multiples
        // of the tick.
        EXPECT_NEAR(ghost->tp, k.expected.tp, 1e-9) << k.name;
        EXPECT_NEAR(ghost->sl, k.expected.sl, 1e-9) << k.name;
        EXPECT_EQ(d.delivered(), std::vector{ChartIntent(*ghost)}) << k.name;
    }
}

// With a close of 100, a tick of 0.01 gives five times the counts of a 0.25 tick, 200 and 100
// against 40 and 20. That puts the brackets 2 and 1 away in price, where unscaled counts would
// give 0.4 and 0.2.
TEST(ChartControllerDrag, GhostTickCounts) {
    DragChart d;
    d.c.setTickSize(0.01);
    EXPECT_EQ(d.c.axisGhostTpTicks(), 200);
    EXPECT_EQ(d.c.axisGhostSlTicks(), 100);
    d.c.setTickSize(0.25);
    EXPECT_EQ(d.c.axisGhostTpTicks(), 40);
    EXPECT_EQ(d.c.axisGhostSlTicks(), 20);
    d.c.takeDirtyLayers();
    const int before = d.notified;
    d.c.setAxisGhostTicks(12, 6);
    EXPECT_EQ(d.notified, before + 1);
    EXPECT_EQ(d.c.takeDirtyLayers(), std::vector{L::interaction});
    EXPECT_EQ(d.c.axisGhostTpTicks(), 12);
    EXPECT_EQ(d.c.axisGhostSlTicks(), 6);
    // The same counts again change nothing, so nobody is notified.
    d.c.setAxisGhostTicks(12, 6);
    EXPECT_EQ(d.notified, before + 1);
    // Clearing the host's counts brings back the defaults for the current tick.
    d.c.setAxisGhostTicks(std::nullopt, std::nullopt);
    EXPECT_EQ(d.c.axisGhostTpTicks(), 40);
    // Without bars the scale is 1 and nothing commits.
    ChartController bare;
    bare.setTickSize(0.01);
    EXPECT_EQ(bare.axisGhostTpTicks(), 40);
    ASSERT_TRUE(bare.beginAxisGhost(100));
    // The begin needs only a tick, but without a close there is no side to give the order, so the
    // end returns nothing.
    EXPECT_FALSE(bare.endAxisGhost());
}

TEST(ChartControllerDrag, GhostCancelAndSteps) {
    DragChart d;
    const auto epoch = d.c.axisGhostEpoch();
    ASSERT_TRUE(d.c.beginAxisGhost(101.13));
    EXPECT_EQ(d.c.axisGhostPrice(), 101.25);
    d.c.updateAxisGhost(102.01);
    EXPECT_EQ(d.c.axisGhostPrice(), 102.0);
    const int before = d.notified;
    // 101.9 is 407.6 ticks and snaps to 408, which is the 102 already shown.
    d.c.updateAxisGhost(101.9);  // the same snapped price: nothing
    EXPECT_EQ(d.notified, before);
    d.c.takeDirtyLayers();
    d.c.cancelAxisGhost();
    EXPECT_EQ(d.notified, before + 1);
    // The begin, the one update that moved the price and the cancel make three; the update to the
    // same price adds none.
    EXPECT_EQ(d.c.axisGhostEpoch(), epoch + 3);
    EXPECT_EQ(d.c.takeDirtyLayers(), std::vector{L::interaction});
    EXPECT_FALSE(d.c.axisGhostPrice());
    // Unlike an end, a cancel without a ghost is no event at all: the epoch below shows that only
    // the end stepped it.
    d.c.cancelAxisGhost();
    EXPECT_EQ(d.notified, before + 1);
    EXPECT_FALSE(d.c.endAxisGhost());  // still bumps and repaints, emits nothing
    EXPECT_EQ(d.c.axisGhostEpoch(), epoch + 4);
    EXPECT_TRUE(d.delivered().empty());
}

// The limit between the sides belongs to the sell: 100 on a close of 100 sells and 99.99 buys.
// Folding in a mark of 98 lowers the close compared against, so the same 99.99 is then above it
// and sells.
TEST(ChartControllerDrag, GhostSideFollowsTheSourceClose) {
    DragChart d;
    EXPECT_EQ(d.c.axisGhostSideAt(100), OrderSideLabel::sell);
    EXPECT_EQ(d.c.axisGhostSideAt(99.99), OrderSideLabel::buy);
    d.c.foldLastMark(98);
    EXPECT_EQ(d.c.axisGhostSideAt(99.99), OrderSideLabel::sell);
    EXPECT_FALSE(d.c.axisGhostSide());  // no ghost
    ChartController bare;
    // Without bars there is no close to compare with, so the side is empty rather than a default
    // one.
    EXPECT_FALSE(bare.axisGhostSideAt(100));
}

TEST(ChartControllerDrag, ObjectTapTable) {
    struct Case {
        const char* name;
        // A function rather than a ready target, because each row gets its own chart and the id is
        // read from that chart's objects.
        std::function<HitTarget(DragChart&)> target;
        std::optional<ChartIntent> intent;
        // Checked in every row, so a tap that emits an intent must also leave no bracket selected.
        // 1 is the take profit and 2 the stop loss.
        std::optional<int> bracket;
    };
    // member is a pointer to one of the fixture's shared_ptr members, which lets one helper serve
    // the chips, the order, the position and the marker.
    const auto on = [](auto member, int part) {
        return [member, part](DragChart& d) { return HitTarget{(d.*member)->id(), true, part}; };
    };
    const QString orderId = QStringLiteral("order:1");
    const QString symbol = QStringLiteral("ZED");
    const Case cases[] = {
        {"buy chip", on(&DragChart::chips, chip_part::buy), QuickMarket::buy, {}},
        {"sell chip", on(&DragChart::chips, chip_part::sell), QuickMarket::sell, {}},
        {"quantity chip unplaced", on(&DragChart::chips, chip_part::quantity), {}, {}},
        {"order close", on(&DragChart::order, order_part::cancel), OrderClose{orderId}, {}},
        {"order clear tp",
         on(&DragChart::order, order_part::clearTakeProfit),
         OrderBracketCleared{orderId, BracketKind::takeProfit},
         {}},
        {"order clear sl",
         on(&DragChart::order, order_part::clearStopLoss),
         OrderBracketCleared{orderId, BracketKind::stopLoss},
         {}},
        {"order line", on(&DragChart::order, order_part::line), {}, {}},
        {"position close",
         on(&DragChart::position, position_part::close),
         PositionClose{symbol},
         {}},
        {"position reverse",
         on(&DragChart::position, position_part::reverse),
         PositionReverse{symbol},
         {}},
        {"position clear tp",
         on(&DragChart::position, position_part::clearTakeProfit),
         BracketCleared::takeProfit,
         {}},
        {"position clear sl",
         on(&DragChart::position, position_part::clearStopLoss),
         BracketCleared::stopLoss,
         {}},
        {"position tp selects", on(&DragChart::position, position_part::takeProfit), {}, 1},
        {"position sl selects", on(&DragChart::position, position_part::stopLoss), {}, 2},
        {"position body", on(&DragChart::position, position_part::body), {}, {}},
        {"marker", on(&DragChart::marker, 0), {}, {}},
        {"unknown id",
         [](DragChart&) {
             // An id the chart doesn't hold must be ignored, even with a part number that other
             // objects use.
             return HitTarget{QStringLiteral("nope"), true, 2};
         },
         {},
         {}},
    };
    for (const Case& k : cases) {
        DragChart d;
        d.c.objectTap(k.target(d));
        const auto& got = d.delivered();
        if (k.intent) {
            EXPECT_EQ(got, std::vector{*k.intent}) << k.name;
        } else {
            EXPECT_TRUE(got.empty()) << k.name;
        }
        EXPECT_EQ(d.c.selectedBracket(), k.bracket) << k.name;
    }
    // The quantity chip once the objects layer placed it.
    DragChart d;
    // The intent carries the chip's rectangle, so the same tap emits nothing in the table, where
    // no rectangle has been set.
    d.chips->quantityRect = QRectF(120, 80, 26, 20);
    d.c.objectTap({d.chips->id(), true, chip_part::quantity});
    EXPECT_EQ(d.delivered(), std::vector{ChartIntent(QuickQtyTapped{QRectF(120, 80, 26, 20)})});
}

TEST(ChartControllerDrag, IntentsAfterDisposeAreDropped) {
    DragChart d;
    ASSERT_TRUE(d.c.beginObjectDrag(d.target(*d.order, order_part::line), 99));
    d.c.updateObjectDrag(101);
    // Disposes with a moved drag still running. Both calls below would otherwise emit an intent;
    // here they must neither throw nor reach the listener.
    d.c.dispose();
    EXPECT_NO_THROW(d.c.endObjectDrag());
    EXPECT_NO_THROW(d.c.objectTap({d.order->id(), true, order_part::cancel}));
    EXPECT_TRUE(d.delivered().empty());
}

TEST(ChartControllerPointer, InteractionSettersTable) {
    struct Case {
        const char* name;
        std::function<void(ChartController&)> setup;
        std::function<void(ChartController&)> act;
        // Compared as a whole vector, so a row must list its layers in the order takeDirtyLayers
        // returns them.
        std::vector<L> layers;
        int notifications;
    };
    const auto none = [](ChartController&) {};
    // A call that changes nothing, such as setting the value already held, zooming with a zero
    // pane or scrolling by NaN, marks no layer and notifies nobody. Starting to pan with a
    // crosshair up changes two things but still notifies once.
    const Case cases[] = {
        {"legend hover",
         none,
         [](auto& c) { c.setLegendHover(QStringLiteral("rsi")); },
         {L::interaction},
         1},
        {"legend hover unchanged", none, [](auto& c) { c.setLegendHover(std::nullopt); }, {}, 0},
        {"panning", none, [](auto& c) { c.setPanning(true); }, {L::interaction}, 1},
        {"panning with a crosshair",
         [](auto& c) { c.setCrosshair(QPointF(1, 2)); },
         [](auto& c) { c.setPanning(true); },
         {L::interaction},
         1},
        {"touch", none, [](auto& c) { c.setTouchInput(true); }, {L::objects, L::interaction}, 1},
        {"touch unchanged", none, [](auto& c) { c.setTouchInput(false); }, {}, 0},
        {"select",
         none,
         [](auto& c) { c.selectObject(QStringLiteral("order:1")); },
         {L::objects, L::interaction},
         1},
        {"bracket", none, [](auto& c) { c.selectBracket(2); }, {L::objects, L::interaction}, 1},
        {"bracket unchanged",
         [](auto& c) { c.selectBracket(2); },
         [](auto& c) { c.selectBracket(2); },
         {},
         0},
        {"collapse",
         none,
         [](auto& c) { c.setLegendCollapsed(true); },
         {L::objects, L::interaction},
         1},
        {"price zoom",
         none,
         [](auto& c) { c.zoomPriceAt(100, 0, 300, 1.5); },
         {L::grid, L::series, L::interaction},
         1},
        {"price zoom without a pane", none, [](auto& c) { c.zoomPriceAt(100, 0, 0, 1.5); }, {}, 0},
        {"price scroll",
         none,
         [](auto& c) { c.scrollPrice(0.5); },
         {L::grid, L::series, L::interaction},
         1},
        {"price scroll by NaN", none, [](auto& c) { c.scrollPrice(std::nan("")); }, {}, 0},
    };
    for (const Case& k : cases) {
        ChartController c;
        k.setup(c);
        // The layers from setup are taken and the listener is attached after it, so only what act
        // does is measured.
        c.takeDirtyLayers();
        int count = 0;
        const auto handle = c.addListener([&] { ++count; });
        k.act(c);
        EXPECT_EQ(c.takeDirtyLayers(), k.layers) << k.name;
        EXPECT_EQ(count, k.notifications) << k.name;
    }
}

TEST(ChartControllerPointer, PanningTouchAndCollapseSideEffects) {
    ChartController c;
    c.setCrosshair(QPointF(5, 5));
    const auto epoch = c.crosshairEpoch();
    // Starting a pan drops the crosshair and steps its epoch once; ending the pan doesn't bring
    // the crosshair back.
    c.setPanning(true);
    EXPECT_FALSE(c.crosshair());
    EXPECT_EQ(c.crosshairEpoch(), epoch + 1);
    c.setPanning(false);
    EXPECT_FALSE(c.crosshair());
    c.setTouchInput(true);
    c.selectObject(QStringLiteral("order:1"));
    // A selection made under touch input doesn't outlive it: switching touch off clears the
    // selected object.
    c.setTouchInput(false);
    EXPECT_FALSE(c.selectedObject());
    const auto legend = c.legendEpoch();
    c.setLegendCollapsed(true);
    EXPECT_TRUE(c.legendCollapsed());
    EXPECT_EQ(c.legendEpoch(), legend + 1);
}
