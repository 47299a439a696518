#include <gtest/gtest.h>

#include "chart/legend_chips.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "object_scene.h"

using namespace pm::chart;
using pm::chart::test::ObjectScene;

namespace {

PositionObject longPosition(PositionObjectArgs extra = {}) {
    extra.symbol = QStringLiteral("ZED");
    if (!(extra.entryPrice > 0)) {
        extra.entryPrice = 100;
    }
    if (extra.quantity == 0) {
        extra.quantity = 2;
    }
    return PositionObject(QStringLiteral("position:ZED"), extra);
}

void hover(ObjectScene& s, int part = position_part::body) {
    s.ctx.hover = HitTarget{QStringLiteral("position:ZED"), false, part};
}

}  // namespace

TEST(PositionObjectTest, NoEntryPriceDrawsAndRegistersNothing) {
    ObjectScene s;
    PositionObject p(QStringLiteral("position:ZED"), {.symbol = QStringLiteral("ZED"),
                                                      .entryPrice = 0,
                                                      .quantity = 1,
                                                      .takeProfit = 104,
                                                      .stopLoss = 98});
    hover(s);
    s.paint(p);
    EXPECT_TRUE(s.blank());
    s.registerHits(p);
    EXPECT_EQ(s.tester.size(), 0);
}

TEST(PositionObjectTest, LongWithoutBracketsShowsOffersOnlyWhenActive) {
    ObjectScene s;
    auto p = longPosition();
    const double ye = s.y(100);
    const auto layout = p.barLayout(s.ctx, ye);
    const double anchor = s.ctx.mainPane.rect.right() - 64;
    EXPECT_EQ(layout.pill.rect.right(), anchor);
    EXPECT_EQ(layout.pill.rect.top(), ye - 10);
    EXPECT_EQ(layout.closeCircle, QRectF(QPointF(layout.pill.rect.left() - 26, ye - 10),
                                         QPointF(layout.pill.rect.left() - 6, ye + 10)));
    EXPECT_EQ(layout.reverseCircle.right(), layout.closeCircle.left() - 6);
    ASSERT_TRUE(layout.takeProfitOffer && layout.stopLossOffer);
    EXPECT_EQ(layout.takeProfitOffer->rect.center().y(), ye - 24);
    EXPECT_EQ(layout.stopLossOffer->rect.center().y(), ye + 24);
    EXPECT_EQ(layout.takeProfitOffer->rect.left(), layout.pill.rect.left());
    EXPECT_EQ(layout.stopLossOffer->rect.left(), layout.pill.rect.left());
    EXPECT_EQ(layout.stopLossOffer->color, s.theme->addStopLoss);

    // Not hovered: the line, the pill and the entry pill; the buttons and offers are not there.
    s.paint(p);
    const std::uint32_t ink = s.theme->buyMarker.value_or(s.theme->up);
    EXPECT_EQ(s.pixel(100, ye), ink);
    const QRectF ringTop(layout.closeCircle.left() + 4, layout.closeCircle.top(), 12, 4);
    EXPECT_FALSE(s.anyPixel(ringTop, ink));
    EXPECT_FALSE(s.anyPixel(layout.takeProfitOffer->rect, s.theme->takeProfit));
    // The entry pill on the axis, just above the last price's pill at the same price.
    const double pitch = badgePitch(*s.ctx.labels, *s.theme);
    const double entryY = ye - (20 + pitch) / 2;
    EXPECT_TRUE(s.anyPixel(QRectF(730, entryY - 5, 60, 10), ink));
    EXPECT_FALSE(s.anyPixel(QRectF(730, ye + 2, 60, 6), ink)) << "the last price's place";
    s.registerHits(p);
    EXPECT_EQ(s.hitAt(layout.closeCircle.center())->part, position_part::body);
    EXPECT_FALSE(s.hitAt(layout.takeProfitOffer->rect.center()));

    // Hovered: buttons left of the pill, the offers above and below.
    hover(s);
    s.clear();
    s.paint(p);
    EXPECT_TRUE(s.anyPixel(ringTop, ink));
    EXPECT_TRUE(s.anyPixel(layout.reverseCircle, ink));
    EXPECT_TRUE(s.anyPixel(layout.takeProfitOffer->rect, s.theme->takeProfit));
    EXPECT_TRUE(s.anyPixel(layout.stopLossOffer->rect, s.theme->addStopLoss));
    s.registerHits(p);
    EXPECT_EQ(s.hitAt(layout.closeCircle.center())->part, position_part::close);
    EXPECT_EQ(s.hitAt(layout.reverseCircle.center())->part, position_part::reverse);
    EXPECT_EQ(s.hitAt(layout.takeProfitOffer->rect.center())->part, position_part::takeProfit);
    EXPECT_EQ(s.hitAt(layout.stopLossOffer->rect.center())->part, position_part::stopLoss);
}

TEST(PositionObjectTest, ShortPutsTheTakeProfitOfferBelow) {
    ObjectScene s;
    auto p = longPosition({.quantity = -2});
    const double ye = s.y(100);
    const auto layout = p.barLayout(s.ctx, ye);
    ASSERT_TRUE(layout.takeProfitOffer && layout.stopLossOffer);
    EXPECT_EQ(layout.takeProfitOffer->rect.center().y(), ye + 24);
    EXPECT_EQ(layout.stopLossOffer->rect.center().y(), ye - 24);
    EXPECT_EQ(p.positionColor(*s.theme), s.theme->sellMarker.value_or(s.theme->down));
}

TEST(PositionObjectTest, BracketFarAboveThePaneGetsAnEdgeLevelAndNoBarRegion) {
    ObjectScene s;
    const double top = s.ctx.mainPane.rect.top();
    // 300 px above the top: 300 / 16.9 price units above 110.
    const double tp = s.ctx.mainPane.yToValue(top - 300);
    auto p = longPosition({.takeProfit = tp});
    s.paint(p);
    const std::uint32_t green = s.theme->takeProfit;
    // The edge marker's triangle at the top-left corner, the text from 26 px.
    EXPECT_EQ(s.pixel(10, top + 2), green);
    EXPECT_TRUE(s.anyPixel(QRectF(26, top + 2, 60, 14), green));
    EXPECT_FALSE(s.anyPixel(QRectF(0, top, 20, 0.9), 0));  // nothing but the marker at the edge
    s.registerHits(p);
    // The take-profit line, the entry line and the position bar; no box for the bracket's bar.
    EXPECT_EQ(s.tester.size(), 3);
    const auto edge = s.hitAt(QPointF(300, top + 1));
    EXPECT_FALSE(edge && edge->part == position_part::takeProfit);
}

TEST(PositionObjectTest, SplitTakeProfitShowsItsOwnSize) {
    ObjectScene s;
    auto p =
        longPosition({.quantity = 3, .takeProfit = 104, .stopLoss = 98, .takeProfitQuantity = -1});
    EXPECT_EQ(p.takeProfitSize(), 1);
    EXPECT_EQ(p.bracketPnl(s.ctx, 104, p.takeProfitSize()), 4.0);
    const LabelOptions options{.foreground = s.theme->takeProfit, .tabular = true};
    const auto tpTag = p.bracketBarLayout(s.ctx, s.theme->takeProfit, s.y(104), 104, 1);
    ASSERT_EQ(tpTag.tag.labels.size(), 2u);
    EXPECT_EQ(tpTag.tag.labels[0], &s.labels.get(QStringLiteral("1"), *s.theme, options));
    EXPECT_EQ(tpTag.tag.labels[1], &s.labels.get(QStringLiteral("+4.00"), *s.theme, options));
    const LabelOptions red{.foreground = s.theme->stopLoss, .tabular = true};
    const auto slTag = p.bracketBarLayout(s.ctx, s.theme->stopLoss, s.y(98), 98, p.quantity);
    EXPECT_EQ(slTag.tag.labels[0], &s.labels.get(QStringLiteral("3"), *s.theme, red));
    EXPECT_EQ(slTag.tag.labels[1], &s.labels.get(QStringLiteral("-6.00"), *s.theme, red));
    // A short's split take profit is short too.
    auto shortOne = longPosition({.quantity = -3, .takeProfitQuantity = 1});
    EXPECT_EQ(shortOne.takeProfitSize(), -1);
    // Without a last price the tags show the size alone and the pill has no P&L.
    s.ctx.lastPrice.reset();
    EXPECT_EQ(p.bracketBarLayout(s.ctx, s.theme->takeProfit, s.y(104), 104, 1).tag.labels.size(),
              1u);
    EXPECT_EQ(p.barLayout(s.ctx, s.y(100)).pill.segments.size(), 1u);
}

TEST(PositionObjectTest, TinyPnlIsSoftAndItsSegmentKeepsTheReserve) {
    ObjectScene s;
    auto p = longPosition({.quantity = 1, .botHeld = true});
    s.ctx.lastPrice = 100 + 1e-10;
    const std::uint32_t soft = s.theme->textSoft.value_or(s.theme->text);
    EXPECT_EQ(p.pnlColor(*s.theme, 1e-10), soft);
    // Toned as its text shows it: 0.00 is neither a gain nor a loss.
    EXPECT_EQ(p.pnlColor(*s.theme, 0.004), soft);
    EXPECT_EQ(p.pnlColor(*s.theme, -0.004), soft);
    EXPECT_EQ(p.pnlColor(*s.theme, 0.005), s.theme->up);
    EXPECT_EQ(p.pnlColor(*s.theme, -0.005), s.theme->down);
    const auto layout = p.barLayout(s.ctx, s.y(100));
    ASSERT_EQ(layout.pill.segments.size(), 3u);  // BOT, size, P&L
    EXPECT_FALSE(layout.pill.segments[0].ink);
    EXPECT_TRUE(layout.pill.segments[1].ink);
    const double reserve = s.labels
                               .get(QStringLiteral("+$99,999.99"), *s.theme,
                                    {.foreground = s.theme->text, .tabular = true})
                               .width();
    EXPECT_EQ(PositionObject::pnlReserveWidth(s.ctx), reserve);
    EXPECT_EQ(layout.pill.segments[2].width, reserve + 14);
    // The currency word counts in the reserve as it does in the text.
    s.ctx.currency = QStringLiteral("ZLD");
    EXPECT_GT(PositionObject::pnlReserveWidth(s.ctx), reserve);
}

TEST(PositionObjectTest, TrailBadgePausedIsOutlinedActiveIsFilled) {
    for (const bool paused : {true, false}) {
        ObjectScene s;
        auto p = longPosition(
            {.stopLoss = 98, .trailBadge = paused ? TrailBadge::paused : TrailBadge::active});
        const double y = s.y(98);
        const auto layout = p.bracketBarLayout(s.ctx, s.theme->stopLoss, y, 98, p.quantity);
        s.paint(p);
        // Inside the badge's box near its right and bottom edges, clear of the text.
        const QRgb inside = s.pixel(layout.tag.rect.left() - 6 - 3, y + 7);
        if (paused) {
            EXPECT_EQ(inside, s.theme->background) << "paused";
            // The soft outline along the box's bottom edge.
            EXPECT_NE(s.pixel(layout.tag.rect.left() - 6 - 3, y + 8), s.theme->background);
        } else {
            EXPECT_EQ(inside, s.theme->stopLoss) << "active";
        }
    }
}

TEST(PositionObjectTest, CommitDragStoresTheBracketFirst) {
    auto p = longPosition();
    EXPECT_EQ(p.commitDrag(position_part::takeProfit, 105.25),
              ChartIntent(BracketDragged{BracketKind::takeProfit, 105.25}));
    EXPECT_EQ(p.takeProfit, 105.25);
    EXPECT_EQ(p.commitDrag(position_part::stopLoss, 97),
              ChartIntent(BracketDragged{BracketKind::stopLoss, 97}));
    EXPECT_EQ(p.stopLoss, 97);
    EXPECT_FALSE(p.commitDrag(position_part::body, 1));
    EXPECT_FALSE(p.commitDrag(position_part::close, 1));
    EXPECT_EQ(p.takeProfit, 105.25);
    EXPECT_EQ(p.entryPrice, 100);
    EXPECT_TRUE(p.canDrag(1) && p.canDrag(2));
    EXPECT_FALSE(p.canDrag(0) || p.canDrag(10) || p.canDrag(12));
}

TEST(PositionObjectTest, SelectedStopLossFillsItsDotAndShadesBothZones) {
    ObjectScene s;
    auto p = longPosition({.takeProfit = 105, .stopLoss = 96});
    s.ctx.selectedBracket = position_part::stopLoss;
    s.paint(p);
    const double x = s.ctx.crisp(s.ctx.mainPane.rect.right() - 32);
    EXPECT_EQ(s.pixel(x, s.y(96)), s.theme->stopLoss);
    EXPECT_EQ(s.pixel(x, s.y(105)), s.theme->pillBackground.value_or(s.theme->background));
    EXPECT_EQ(s.pixel(x, s.y(100)), s.theme->pillBackground.value_or(s.theme->background));
    // Zones: tinted between the entry and each bracket, white outside them.
    EXPECT_NE(s.pixel(200, s.y(102.5)), 0xFFFFFFFFu);
    EXPECT_NE(s.pixel(200, s.y(98)), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(200, s.y(107)), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(200, s.y(94)), 0xFFFFFFFFu);
}

TEST(PositionObjectTest, DraggedStopLossOfferShowsTheNewBracket) {
    ObjectScene s;
    auto p = longPosition();
    s.ctx.priceOverrides = std::map<int, double>{{position_part::stopLoss, 97.5}};
    const auto [sl, tp] = p.shownLegs(s.ctx);
    EXPECT_EQ(sl, 97.5);
    EXPECT_FALSE(tp);
    EXPECT_TRUE(p.isActive(s.ctx));
    s.paint(p);
    // Its line, its tag and its pill on the axis.
    EXPECT_TRUE(s.anyPixel(QRectF(20, s.y(97.5) - 1, 200, 3), s.theme->stopLoss));
    EXPECT_TRUE(s.anyPixel(QRectF(730, s.y(97.5) - 5, 60, 10), s.theme->stopLoss));
    // The offer of the bracket being dragged out is gone; the take-profit offer stays.
    const auto layout = p.barLayout(s.ctx, s.y(100));
    EXPECT_FALSE(layout.stopLossOffer);
    EXPECT_TRUE(layout.takeProfitOffer);
}

TEST(PositionObjectTest, BracketRegionsInactiveAndActive) {
    ObjectScene s;
    auto p = longPosition({.takeProfit = 104, .stopLoss = 97});
    const double y = s.y(104);
    s.registerHits(p);
    // tp line, sl line, entry line, the bar, one box per bracket
    EXPECT_EQ(s.tester.size(), 6);
    const auto inactive = p.bracketBarLayout(s.ctx, s.theme->takeProfit, y, 104, p.quantity);
    EXPECT_EQ(s.hitAt(inactive.clearCircle.center()),
              (HitTarget{p.id(), false, position_part::takeProfit}));
    hover(s, position_part::takeProfit);
    s.registerHits(p);
    const auto active = p.bracketBarLayout(s.ctx, s.theme->takeProfit, y, 104, p.quantity);
    EXPECT_EQ(active.tag.grip, TagGrip::filled);
    EXPECT_EQ(s.hitAt(active.clearCircle.center()),
              (HitTarget{p.id(), true, position_part::clearTakeProfit}));
    EXPECT_EQ(s.hitAt(active.tag.rect.center()),
              (HitTarget{p.id(), false, position_part::takeProfit}));
    // The line itself is a handle of its bracket.
    EXPECT_EQ(s.hitAt(QPointF(100, s.y(97))), (HitTarget{p.id(), true, position_part::stopLoss}));
}

// The legend's trade chips are painted over the objects: a position line that passes through
// them has its pill moved past their end, inside the pane, and its buttons too where the pane is
// wide enough.
TEST(PositionObjectTest, APillOnALineThroughTheTradeChipsStandsPastThem) {
    for (const double width : {400.0, 560.0}) {
        SCOPED_TRACE(width);
        ObjectScene s(QRectF(QPointF(0, 40), QPointF(width, 378)));
        const std::optional<LegendChipRects> chips = legendChipRects(s.ctx);
        ASSERT_TRUE(chips.has_value());
        const QRectF taken = chips->sell.united(chips->buy);
        auto p = longPosition();
        const auto layout = p.barLayout(s.ctx, taken.center().y());
        EXPECT_FALSE(layout.pill.rect.intersects(taken)) << "the P&L is not covered";
        EXPECT_LE(layout.pill.rect.right(), s.ctx.mainPane.rect.right());
        if (width > 500) {
            EXPECT_FALSE(layout.closeCircle.intersects(taken));
            EXPECT_FALSE(layout.reverseCircle.intersects(taken));
        }
        // A line clear of the chips keeps its place.
        const auto below = p.barLayout(s.ctx, taken.bottom() + 40);
        EXPECT_EQ(below.pill.rect.right(), s.ctx.mainPane.rect.right() - 64);
    }
}

// On a pane too narrow for a tag beside the trade chips, as a chart in a small window at a
// large text size: a line through the chips has the position's tag, a bracket's tag and an
// order's tag below the chips, their sizes and P&L whole, while a line clear of them keeps its
// tags on it.
TEST(PositionObjectTest, OnAPaneTooNarrowBesideTheChipsTagsStandBelowThem) {
    ObjectScene s(QRectF(QPointF(0, 40), QPointF(330, 378)));
    s.ctx.quickQty = 5;
    const std::optional<LegendChipRects> chips = legendChipRects(s.ctx);
    ASSERT_TRUE(chips.has_value());
    const QRectF taken = chips->sell.united(chips->buy).united(*chips->quantity);
    const double through = taken.center().y();
    auto p = longPosition({.takeProfit = s.ctx.mainPane.yToValue(through)});
    OrderLineObject o(QStringLiteral("order:7"), {.price = s.ctx.mainPane.yToValue(through),
                                                  .quantity = 1,
                                                  .orderType = QStringLiteral("limit")});

    const auto bar = p.barLayout(s.ctx, through);
    EXPECT_GE(bar.pill.rect.top(), taken.bottom()) << "the position's tag";
    EXPECT_LT(bar.pill.rect.top(), taken.bottom() + 4) << "right below the chips";
    EXPECT_EQ(bar.pill.rect.right(), s.ctx.mainPane.rect.right() - 64);
    const auto tag = p.bracketBarLayout(s.ctx, s.theme->takeProfit, through, *p.takeProfit, 2);
    EXPECT_FALSE(tag.tag.hitRect().intersects(taken)) << "the take profit's tag";
    EXPECT_GE(tag.tag.rect.top(), taken.bottom());
    const QRectF orderTag = o.labelRect(s.ctx, through);
    EXPECT_FALSE(orderTag.adjusted(0, 0, 8, 0).intersects(taken)) << "the order's tag";
    EXPECT_FALSE(o.sideRect(s.ctx, through).intersects(taken)) << "the order's side";
    EXPECT_LE(orderTag.bottom(), s.ctx.mainPane.rect.bottom());

    const double clear = taken.bottom() + 60;
    EXPECT_EQ(p.barLayout(s.ctx, clear).pill.rect.center().y(), clear);
    EXPECT_EQ(o.labelRect(s.ctx, clear).center().y(), clear);
}
