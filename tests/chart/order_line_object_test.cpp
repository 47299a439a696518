/*
 * Checks how order lines, fill markers and the legend's trade chips are laid out, painted,
 * hit-tested and dragged on a chart. Tests that need a chart build an ObjectScene, ask the object
 * for its geometry through the scene's context, then paint or register it and probe pixels or hit
 * regions at those places. The context is the shared state: hover, selection, touch mode, price
 * overrides and trade settings must be set on it before the call that is to see them. Between two
 * paints clear() empties the image, while registerHits starts from an empty region list on each
 * call.
 */
#include <gtest/gtest.h>

#include <limits>

#include "chart/legend_chips.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "object_scene.h"

using namespace pm::chart;
using pm::chart::test::ObjectScene;

namespace {

// Fills in a quantity of 1 and the type "limit" where a test leaves them out, so a test names just
// the fields it is about. A zero quantity or an empty type therefore can't be tested through this
// helper. Each order gets the same id, "order:7".
OrderLineObject order(OrderLineArgs args) {
    if (args.quantity == 0) {
        args.quantity = 1;
    }
    if (args.orderType.isEmpty()) {
        args.orderType = QStringLiteral("limit");
    }
    return OrderLineObject(QStringLiteral("order:7"), args);
}

}  // namespace

TEST(ChartStringsTest, OrderTypeTexts) {
    const ChartStrings& en = *ChartStrings::defaults();
    EXPECT_EQ(en.orderType(QStringLiteral("market")), QStringLiteral("Market"));
    EXPECT_EQ(en.orderType(QStringLiteral("limit")), QStringLiteral("Limit"));
    EXPECT_EQ(en.orderType(QStringLiteral("stop")), QStringLiteral("Stop"));
    // Without an entry of its own in the table the key still gives a readable text; the German
    // case below shows that an entry in orderTypes takes its place.
    EXPECT_EQ(en.orderType(QStringLiteral("tp")), QStringLiteral("Tp"));
    EXPECT_EQ(en.orderType(QString()), QString());
    ChartStrings de;
    de.orderTypes[QStringLiteral("tp")] = QStringLiteral("Gewinnziel");
    EXPECT_EQ(de.orderType(QStringLiteral("tp")), QStringLiteral("Gewinnziel"));
}

TEST(OrderLineObjectTest, ColourBySideAndWarning) {
    const ChartTheme& theme = *ChartTheme::defaults();
    EXPECT_EQ(order({.side = OrderSideLabel::sell}).lineColor(theme), theme.down);
    EXPECT_EQ(order({.side = OrderSideLabel::buy}).lineColor(theme), theme.orderLine);
    // A warning outranks the side: a buy and a sell both turn the same opaque amber.
    EXPECT_EQ(order({.side = OrderSideLabel::buy, .warning = QStringLiteral("x")}).lineColor(theme),
              0xFFFFA000u);
    EXPECT_EQ(
        order({.side = OrderSideLabel::sell, .warning = QStringLiteral("x")}).lineColor(theme),
        0xFFFFA000u);

    ObjectScene s;
    auto sell = order({.price = 100, .side = OrderSideLabel::sell});
    // The row's rectangles depend on the y passed in, so this has to be the y at which paint draws
    // the price. The pixel read below lies 3 px under the pill's top, well above the line, which
    // runs through the middle of the 20 px row, so the colour comes from the pill itself.
    const QRectF side = sell.sideRect(s.ctx, s.y(100));
    s.paint(sell);
    EXPECT_EQ(s.pixel(side.left() + 10, side.top() + 3), s.theme->down);
}

TEST(OrderLineObjectTest, TagLabelsInOrder) {
    const ChartTheme& theme = *ChartTheme::defaults();
    // The last tag is a fixed word that says there is a warning; the warning's own text is not in
    // the row. Tags that don't apply are left out, as the second order shows with two tags instead
    // of four.
    auto bot = order({.botPlaced = true, .warning = QStringLiteral("third exit"), .quantity = 3});
    EXPECT_EQ(bot.tagTexts(theme), (QStringList{"BOT", "3", "Limit", "Extra"}));
    EXPECT_EQ(order({.quantity = 0.5, .orderType = "tp"}).tagTexts(theme),
              (QStringList{"0.5", "Tp"}));
}

TEST(OrderLineObjectTest, RowGeometryRightToLeft) {
    ObjectScene s;
    auto o = order({.price = 100});
    const double y = s.y(100);
    const QRectF body = o.labelRect(s.ctx, y);
    // The row is built from the right: the tag ends 8 px short of an anchor 64 px inside the pane,
    // and the side pill and the close button follow to its left with gaps of 5 px. With the pane's
    // right edge at 724 the anchor is at 660 and the tag ends at 652. A wider tag thus pushes the
    // other two further left.
    EXPECT_EQ(body.right() + 8, s.ctx.mainPane.rect.right() - 64);
    const QRectF side = o.sideRect(s.ctx, y);
    EXPECT_EQ(side.right(), body.left() - 5);
    EXPECT_EQ(side.top(), body.top());
    EXPECT_EQ(side.height(), 20);
    const QRectF close = o.closeRect(s.ctx, y);
    EXPECT_EQ(close.right(), side.left() - 5);
    EXPECT_EQ(close.size(), QSizeF(20, 20));
}

TEST(OrderLineObjectTest, EdgeToleranceForDrawingAndRegions) {
    // A pane starting at y = 100 so the rows above it stay on the image.
    ObjectScene s(QRectF(QPointF(0, 100), QPointF(724, 378)));
    const double top = s.ctx.mainPane.rect.top();
    const std::uint32_t blue = s.theme->orderLine;

    // One pixel outside the pane still counts as inside for drawing, but the tag, side pill and
    // close button get no regions there. The price is worked back from the y, so the test holds
    // for any price scale.
    auto near = order({.price = s.ctx.mainPane.yToValue(top - 1)});
    s.paint(near);
    const QRectF side = near.sideRect(s.ctx, top - 1);
    EXPECT_EQ(s.pixel(side.left() + 10, side.top() + 3), blue);  // drawn in full
    s.registerHits(near);
    EXPECT_EQ(s.tester.size(), 1);  // its line only

    s.clear();
    // Three pixels out is past the tolerance: the row is not drawn, and a marker at the pane's
    // edge stands for the order instead.
    auto off = order({.price = s.ctx.mainPane.yToValue(top - 3)});
    s.paint(off);
    EXPECT_FALSE(s.anyPixel(off.sideRect(s.ctx, top - 3), blue));
    EXPECT_EQ(s.pixel(10, top + 2), blue);  // the edge marker
    // The price pill is clamped into the pane's top.
    const double pitch = badgePitch(s.labels, *s.theme);
    // (its border, at the pill's left end)
    EXPECT_TRUE(s.anyPixel(QRectF(736, top + pitch / 2 - 1, 4, 2), blue));
    // Unclamped, the pill would be centred 3 px above the pane and would leave ink in this strip
    // of the axis.
    EXPECT_FALSE(s.anyPixel(QRectF(724, top - 12, 76, 10), blue));
}

TEST(OrderLineObjectTest, TouchShowsButtonsOnlyWhenSelected) {
    struct Case {
        bool touch;
        bool selected;
        int regions;  // line, tag, side pill, close button
    };
    // With a mouse the close button is there without a selection; with touch it needs one. Four
    // regions means the button is registered, so the same number also tells whether its ring must
    // be painted.
    for (const Case c : {Case{false, false, 4}, Case{true, false, 3}, Case{true, true, 4}}) {
        ObjectScene s;
        auto o = order({.price = 100});
        s.ctx.touchInput = c.touch;
        if (c.selected) {
            s.ctx.selectedObject = o.id();
        }
        // closeRect gives the button's place even while the button is hidden, which lets all three
        // cases probe the same spot.
        const QRectF close = o.closeRect(s.ctx, s.y(100));
        s.registerHits(o);
        EXPECT_EQ(s.tester.size(), c.regions) << c.touch << c.selected;
        s.paint(o);
        // The button's ring above the line through it.
        EXPECT_EQ(s.anyPixel(QRectF(close.left() + 4, close.top(), 12, 4), s.theme->orderLine),
                  c.regions == 4);
    }
}

TEST(OrderLineObjectTest, LegsRegisterAsHandlesAndTravelWithTheLine) {
    ObjectScene s;
    auto o = order({.price = 100, .takeProfit = 104, .stopLoss = 97});
    s.registerHits(o);
    // line, tag, side, close; each leg its line, tag and clear button
    EXPECT_EQ(s.tester.size(), 10);
    // x = 300 is far left of the tags, so the hit must come from the leg's line itself.
    const auto hit = s.hitAt(QPointF(300, s.y(104)));
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, (HitTarget{o.id(), true, order_part::takeProfitLeg}));
    // While the line is dragged to 101 the legs show a point higher.
    s.ctx.priceOverrides = std::map<int, double>{{order_part::line, 101}};
    EXPECT_EQ(o.shownTakeProfit(s.ctx), 105);
    EXPECT_EQ(o.shownStopLoss(s.ctx), 98);
    // A leg dragged alone shows at its own price; a new one appears from its override.
    s.ctx.priceOverrides = std::map<int, double>{{order_part::stopLossLeg, 95}};
    // Back at 104 and not 105: an override changes what is shown and leaves the order's stored
    // legs alone.
    EXPECT_EQ(o.shownTakeProfit(s.ctx), 104);
    EXPECT_EQ(o.shownStopLoss(s.ctx), 95);
    auto bare = order({.price = 100});
    s.ctx.priceOverrides = std::map<int, double>{{order_part::takeProfitLeg, 103}};
    // The override alone is enough to show a leg the order doesn't have, which is how a new leg is
    // dragged out. The other leg stays absent.
    EXPECT_EQ(bare.shownTakeProfit(s.ctx), 103);
    EXPECT_FALSE(bare.shownStopLoss(s.ctx));
    // Profit of a leg by side.
    EXPECT_EQ(order({.price = 100, .quantity = 2}).pnlAt(104), 8);
    EXPECT_EQ(order({.price = 100, .side = OrderSideLabel::sell, .quantity = 2}).pnlAt(104), -8);
}

TEST(OrderLineObjectTest, LineDragMovesTheLegsAlike) {
    auto o = order({.price = 100, .takeProfit = 104});
    // Unlike an override, a committed drag is stored in the order before the intent is looked at.
    // The legs move by the line's distance, 104 + 1 = 105, though the intent carries just the
    // line's new price. A leg that isn't set stays unset.
    EXPECT_EQ(o.commitDrag(order_part::line, 101), ChartIntent(LineDragged{o.id(), 101}));
    EXPECT_EQ(o.price, 101);
    EXPECT_EQ(o.takeProfit, 105);
    EXPECT_FALSE(o.stopLoss);
    // Dragging a leg creates it if need be and leaves the line and the other leg where they are.
    EXPECT_EQ(o.commitDrag(order_part::stopLossLeg, 99),
              ChartIntent(OrderBracketDragged{o.id(), BracketKind::stopLoss, 99}));
    EXPECT_EQ(o.commitDrag(order_part::takeProfitLeg, 106),
              ChartIntent(OrderBracketDragged{o.id(), BracketKind::takeProfit, 106}));
    EXPECT_EQ(o.price, 101);
    EXPECT_EQ(o.partPrice(order_part::line), 101);
    EXPECT_EQ(o.partPrice(order_part::stopLossLeg), 99);
    // A button has no price, so asking for one gives an empty value and not zero.
    EXPECT_FALSE(o.partPrice(order_part::cancel));
}

TEST(OrderLineObjectTest, WarningBoxOnHover) {
    ObjectScene s;
    auto o = order({.price = 100, .warning = QStringLiteral("Exceeds the position")});
    const QRectF close = o.closeRect(s.ctx, s.y(100));
    // The warning makes the order's line amber as well, so the probed area ends 4 px above the
    // close button, clear of the row and the line. Amber in it can then come from the box alone.
    const QRectF above(close.left(), close.top() - 30, 120, 26);
    const std::uint32_t amber = 0xFFFFA000;
    s.paint(o);
    EXPECT_FALSE(s.anyPixel(above, amber));
    s.clear();
    // Hovering the line is enough; the pointer need not be on the close button under the box.
    s.ctx.hover = HitTarget{o.id(), true, order_part::line};
    s.paint(o);
    EXPECT_TRUE(s.anyPixel(above, amber));
}

TEST(TradeMarkerTest, SizeLabelOnlyAboveOne) {
    const ChartFormat& f = *ChartFormat::defaults();
    const auto marker = [](double q) {
        return TradeMarkerObject(QStringLiteral("fill"), {.quantity = q});
    };
    // The label depends on the size without its sign: 1 and -1 give none, and -3 reads "3" because
    // the chevron already tells the side.
    EXPECT_FALSE(marker(1).sizeLabel(f));
    EXPECT_FALSE(marker(-1).sizeLabel(f));
    EXPECT_EQ(marker(1.5).sizeLabel(f), QStringLiteral("1.5"));
    EXPECT_EQ(marker(-3).sizeLabel(f), QStringLiteral("3"));
    // The side follows from the quantity's sign, with zero taken as a buy, unless isBuy is given:
    // then it wins even over a negative quantity.
    EXPECT_TRUE(marker(0).isBuy);
    EXPECT_FALSE(marker(-2).isBuy);
    EXPECT_TRUE(TradeMarkerObject(QStringLiteral("f"), {.quantity = -2, .isBuy = true}).isBuy);
}

TEST(TradeMarkerTest, ChevronUnderABuyOverASell) {
    ObjectScene s;
    // The extra 5 puts the fill inside the bar rather than on its start, so the lookup must find
    // the bar that covers the time, not one with an equal time.
    const std::int64_t t = pm::chart::test::kSceneStart + 90 * pm::chart::test::kSceneMinute + 5;
    TradeMarkerObject buy(QStringLiteral("b"), {.time = t, .price = 100, .quantity = 2});
    const auto tip = buy.tipAt(s.ctx);
    ASSERT_TRUE(tip);
    EXPECT_EQ(buy.barIn(s.ctx), 90);
    // Bar 90 lies 9 columns of 8 px left of the pane's right edge: 724 - 72 = 652.
    EXPECT_EQ(tip->x(), 724 - 9 * 8);
    EXPECT_DOUBLE_EQ(tip->y(), s.y(99) + 3);  // under the bar's low
    const QPainterPath up = buy.chevronPath(50, 60);
    // The arms end 5.5 px to each side and 4.5 px below the tip, so a buy points up at the bar. A
    // sell has its arms above the tip and points down.
    EXPECT_EQ(up.elementAt(0), QPointF(44.5, 64.5));
    EXPECT_EQ(up.elementAt(1), QPointF(50, 60));
    EXPECT_EQ(up.elementAt(2), QPointF(55.5, 64.5));
    TradeMarkerObject sell(QStringLiteral("s"), {.time = t, .price = 102, .quantity = -1});
    // The fill at 102 is above the bar's high, so the marker starts from the fill. For the buy
    // above, the low at 99 is beyond the fill at 100, so it starts from the low. Either way it
    // covers neither the bar nor the fill.
    EXPECT_DOUBLE_EQ(sell.tipAt(s.ctx)->y(), s.y(102) - 3);  // over the fill above the high
    EXPECT_EQ(sell.chevronPath(50, 60).elementAt(0), QPointF(44.5, 55.5));
    s.paint(buy);
    EXPECT_TRUE(
        s.anyPixel(QRectF(tip->x() - 3, tip->y(), 6, 4), s.theme->buyMarker.value_or(s.theme->up)));
}

TEST(TradeMarkerTest, NothingWithoutABar) {
    for (const std::optional<std::int64_t> time :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(1000)}) {
        ObjectScene s;
        TradeMarkerObject m(QStringLiteral("m"), {.time = time, .price = 100, .quantity = 2});
        // A missing time and a time that no bar covers end the same way: no bar, and so no ink.
        EXPECT_FALSE(m.barIn(s.ctx));
        s.paint(m);
        EXPECT_TRUE(s.blank());
    }
    // Off screen: half a bar of slack on either side.
    ChartViewport v;
    v.barWidth = 10;
    v.rightEdge = 50;
    // Columns 10 to 50 are on screen, so 9.5 to 50.5 pass. The x counts back from the pane's right
    // edge: 500 - (50 - 9.5) * 10 = 95. The two calls below are a tenth of a column too far on
    // either side.
    EXPECT_EQ(TradeMarkerObject::visibleColumnX(v, 9.5, 500, 10, 50), 500 - 40.5 * 10);
    EXPECT_FALSE(TradeMarkerObject::visibleColumnX(v, 9.4, 500, 10, 50));
    EXPECT_FALSE(TradeMarkerObject::visibleColumnX(v, 50.6, 500, 10, 50));
}

TEST(TradeMarkerTest, DerivedDisplayMapsThroughTheSourceBars) {
    ObjectScene s;
    // Ten shown bars of ten source bars each.
    auto shown = std::make_shared<pm::market::BarSeries>();
    pm::market::DisplaySeries display{shown.get()};
    // Both index lists are optional and have to be set before the loop can push into them.
    display.from = std::vector<std::int32_t>{};
    display.to = std::vector<std::int32_t>{};
    for (int i = 0; i < 10; ++i) {
        shown->append(i + 1, {.open = 100, .high = 101, .low = 99, .close = 100, .volume = 1});
        display.from->push_back(i * 10);
        display.to->push_back(i * 10 + 9);
    }
    // The context and the display hold plain pointers to the shown bars, so shown must stay alive
    // for as long as they are read.
    s.ctx.bars = shown.get();
    s.ctx.display = std::make_shared<pm::market::DisplaySeries>(display);
    TradeMarkerObject m(QStringLiteral("m"),
                        {.time = pm::chart::test::kSceneStart + 57 * pm::chart::test::kSceneMinute,
                         .price = 100,
                         .quantity = 1});
    // Minute 57 is source bar 57, and shown bar 5 covers source bars 50 to 59. The result is an
    // index into the shown bars, not the source bars.
    EXPECT_EQ(m.barIn(s.ctx), 5);
}

TEST(LegendChipsTest, PlacementWithAndWithoutQuickQuantity) {
    ObjectScene s;
    s.ctx.legendWrap = 6;
    const double l = 8;
    // The wrap height of the legend pushes the chips down: 40 + 4 + 6 + 22 = 72. Without a quick
    // quantity the gap is a fixed 40 px, with the spread centred in it at 8 + 96 + 20 = 124.
    const double t = 40 + 4 + 6 + 22;
    auto rects = legendChipRects(s.ctx);
    ASSERT_TRUE(rects);
    EXPECT_EQ(rects->sell, QRectF(l, t, 96, 34));
    EXPECT_EQ(rects->buy, QRectF(l + 96 + 40, t, 96, 34));
    EXPECT_FALSE(rects->quantity);
    EXPECT_EQ(rects->spreadAnchor, QPointF(l + 96 + 20, t + 17));

    // A narrow label keeps the 26 px chip and the 40 px gap.
    s.ctx.quickQty = 1;
    // Guards the case itself: with a font that makes this label wider, the minimum width would no
    // longer be what is tested.
    ASSERT_LT(legendQtyLabel(s.labels, *s.theme, 1).width() + 14, 26);
    rects = legendChipRects(s.ctx);
    ASSERT_TRUE(rects && rects->quantity);
    EXPECT_EQ(rects->quantity->width(), 26);
    EXPECT_EQ(rects->buy.left(), rects->sell.right() + 40);
    EXPECT_EQ(rects->quantity->top(), t + 14);
    EXPECT_EQ(rects->quantity->bottom(), t + 34);
    // A wide one grows the chip and the gap with it.
    s.ctx.quickQty = 1234567.5;
    const double w = legendQtyLabel(s.labels, *s.theme, 1234567.5).width();
    // Makes sure the label is wide enough that the gap must grow too. The chip takes the label
    // plus 14 px and the gap another 12, so a 50 px label gives a 64 px chip in a 76 px gap, with
    // 6 px free on each side.
    ASSERT_GT(w + 14, 40);
    rects = legendChipRects(s.ctx);
    EXPECT_DOUBLE_EQ(rects->quantity->width(), w + 14);
    EXPECT_DOUBLE_EQ(rects->buy.left() - rects->sell.right(), w + 26);
    EXPECT_DOUBLE_EQ(rects->quantity->center().x(), rects->sell.right() + (w + 26) / 2);
}

TEST(LegendChipsTest, NoChipsTable) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(pm::chart::ChartPaintContext&);
    };
    const Case cases[] = {
        {"collapsed", [](auto& c) { c.legendCollapsed = true; }},
        {"off", [](auto& c) { c.showTradeChips = false; }},
        {"no tick", [](auto& c) { c.tickSize.reset(); }},
        {"zero tick", [](auto& c) { c.tickSize = 0.0; }},
        {"no bars", [](auto& c) { c.bars = nullptr; }},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case, so each change has to remove the chips by itself. A tick
        // size of zero counts as none.
        ObjectScene s;
        c.change(s.ctx);
        EXPECT_FALSE(legendChipRects(s.ctx)) << c.name;
    }
}

TEST(LegendChipsTest, RegionsAndTradeLock) {
    ObjectScene s;
    s.ctx.quickQty = 2;
    LegendTradeChips chips;
    s.registerHits(chips);
    const auto rects = legendChipRects(s.ctx);
    EXPECT_EQ(s.tester.size(), 3);
    // quantityRect is filled in by registering, so it has to be read after registerHits.
    EXPECT_EQ(chips.quantityRect, rects->quantity);
    EXPECT_EQ(s.hitAt(rects->sell.center()), (HitTarget{chips.id(), true, chip_part::sell}));
    EXPECT_EQ(s.hitAt(rects->buy.center()), (HitTarget{chips.id(), true, chip_part::buy}));
    EXPECT_EQ(s.hitAt(rects->quantity->center()),
              (HitTarget{chips.id(), true, chip_part::quantity}));
    // A trade lock takes away all three regions and also empties quantityRect, so the place from
    // the earlier call is not kept.
    s.ctx.tradeLock = QStringLiteral("Market closed");
    s.registerHits(chips);
    EXPECT_EQ(s.tester.size(), 0);
    EXPECT_FALSE(chips.quantityRect);
}

TEST(TradeObjectsTest, PricesThatAreNotNumbersDrawAndRegisterNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf}) {
        ObjectScene s;
        auto line = order({.price = bad});
        s.paint(line);
        EXPECT_TRUE(s.blank());
        s.registerHits(line);
        EXPECT_EQ(s.tester.size(), 0);

        // Bad legs are left out; the line itself stays.
        auto legs = order({.price = 100, .takeProfit = bad, .stopLoss = bad});
        // Four regions are those of an order without legs: line, tag, side pill and close button.
        s.registerHits(legs);
        EXPECT_EQ(s.tester.size(), 4);

        PositionObject p(QStringLiteral("position:ZED"), {.symbol = QStringLiteral("ZED"),
                                                          .entryPrice = 100,
                                                          .quantity = 1,
                                                          .takeProfit = bad,
                                                          .stopLoss = bad});
        // The stop loss comes first in the pair; swapped names would still compile.
        const auto [sl, tp] = p.shownLegs(s.ctx);
        EXPECT_FALSE(sl || tp);
        s.registerHits(p);
        EXPECT_EQ(s.tester.size(), 2);  // the entry line and the bar

        // A fill at no price has no anchor; an infinite one sits at its bar.
        s.clear();
        TradeMarkerObject fill(QStringLiteral("f"), {.time = pm::chart::test::kSceneStart +
                                                             90 * pm::chart::test::kSceneMinute,
                                                     .price = bad,
                                                     .quantity = 1});
        // NaN equals nothing, so this expects an anchor for infinity alone. A buy starts from the
        // bar's low when its fill is above it, as an infinite price is, so the anchor stays
        // finite.
        EXPECT_EQ(fill.tipAt(s.ctx).has_value(), bad == inf);
        s.paint(fill);
        EXPECT_EQ(s.blank(), bad != inf);
    }
}

// A working order's tag on a line through the legend's trade chips stands past their end.
TEST(OrderLineObjectTest, ATagOnALineThroughTheTradeChipsStandsPastThem) {
    // The pane is narrow on purpose: the chips end at 8 + 96 + 40 + 96 = 240 and the usual anchor
    // is at 400 - 64 = 336, which leaves 96 px between them.
    ObjectScene s(QRectF(QPointF(0, 40), QPointF(400, 378)));
    const std::optional<LegendChipRects> chips = legendChipRects(s.ctx);
    ASSERT_TRUE(chips.has_value());
    const QRectF taken = chips->sell.united(chips->buy);
    const OrderLineObject o = order({.price = 100, .side = OrderSideLabel::buy});
    // The y passed in decides whether the tag must give way, not the order's price, so the test
    // can place the line right through the chips.
    EXPECT_FALSE(o.labelRect(s.ctx, taken.center().y()).intersects(taken));
    EXPECT_EQ(o.labelRect(s.ctx, taken.bottom() + 40).right() + 8,
              s.ctx.mainPane.rect.right() - PositionObject::kAnchorInset)
        << "clear of the chips, at its anchor";
}
