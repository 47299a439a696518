// The trade objects through the renderer's objects layer: the regions they register from the
// renderer's own paint context are the ones the controller hit-tests, and activation follows
// the controller's hover and selection.

#include <gtest/gtest.h>

#include "chart/legend_chips.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "chart/renderer/chart_renderer.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;

namespace trade_objects_layer_test {

namespace {

const QSize kSize(800, 500);

struct TradeChart {
    TradeChart() {
        c.setTickSize(0.25);
        last = c.series()->close(c.series()->length() - 1);
        position = std::make_shared<PositionObject>(
            QStringLiteral("position:ZED"), PositionObjectArgs{.symbol = QStringLiteral("ZED"),
                                                               .entryPrice = last - 2,
                                                               .quantity = 2,
                                                               .takeProfit = last + 3});
        order = std::make_shared<OrderLineObject>(
            QStringLiteral("order:9"),
            OrderLineArgs{.price = last - 6, .quantity = 1, .orderType = QStringLiteral("limit")});
        c.addObject(position);
        c.addObject(order);
        render(r, kSize);
        geometry = std::make_unique<PlotGeometry>(QSizeF(kSize), *c.theme());
        pane = r.paneLayout(*geometry).front();
    }
    std::optional<ObjectHit> hitAt(QPointF p) const {
        return c.objectHitAt(p, 0, pane.rect.height(), geometry->plot.right(), pane.rect.top());
    }
    // The paint context the renderer gives the objects, for the objects' own layouts.
    ChartPaintContext context(QPainter& painter) { return r.objectContext(painter, *geometry, {}); }

    TestChart chart;
    ChartController& c = chart.controller;
    ChartRenderer r{c};
    double last = 0;
    std::shared_ptr<PositionObject> position;
    std::shared_ptr<OrderLineObject> order;
    std::unique_ptr<PlotGeometry> geometry;
    PaneGeometry pane;
};

}  // namespace

TEST(TradeObjectsLayer, RegionsFollowHoverAndTheDragCommits) {
    TradeChart t;
    QImage scratch(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    const ChartPaintContext ctx = t.context(painter);
    const double ye = t.pane.valueToY(t.position->entryPrice);
    const auto layout = t.position->barLayout(ctx, ye);

    // Inactive: the close button lies inside the body box.
    auto hit = t.hitAt(layout.closeCircle.center());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->target, (HitTarget{t.position->id(), false, position_part::body}));
    EXPECT_TRUE(hit->isBox);

    // Hovering the position makes it active: the next recording registers its buttons and the
    // stop-loss offer.
    t.c.setObjectHover(hit->target);
    render(t.r, kSize);
    EXPECT_EQ(t.hitAt(layout.closeCircle.center())->target.part, position_part::close);
    ASSERT_TRUE(layout.stopLossOffer);
    EXPECT_EQ(t.hitAt(layout.stopLossOffer->rect.center())->target.part, position_part::stopLoss);

    // The order's tag is a handle of its line; a drag from it ends at the snapped price.
    const double yo = t.pane.valueToY(t.order->price);
    const QRectF tag = t.order->labelRect(ctx, yo);
    hit = t.hitAt(tag.center());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->target, (HitTarget{t.order->id(), true, order_part::line}));
    ASSERT_TRUE(t.c.beginObjectDrag(hit->target, t.pane.yToValue(yo)));
    t.c.updateObjectDrag(t.pane.yToValue(yo - 30));
    render(t.r, kSize);
    // The dragged line is out of the objects layer, so it has no regions meanwhile.
    EXPECT_FALSE(t.hitAt(tag.center()) && t.hitAt(tag.center())->target.id == t.order->id());
    const double expected = std::round(t.pane.yToValue(yo - 30) / 0.25) * 0.25;
    EXPECT_EQ(t.c.endObjectDrag(), ChartIntent(LineDragged{t.order->id(), expected}));
    EXPECT_EQ(t.order->price, expected);
}

TEST(TradeObjectsLayer, TouchSelectionShowsTheOrderButtons) {
    TradeChart t;
    QImage scratch(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    const double yo = t.pane.valueToY(t.order->price);
    t.c.setTouchInput(true);
    render(t.r, kSize);
    const QRectF close = t.order->closeRect(t.context(painter), yo);
    const auto before = t.hitAt(close.center());
    EXPECT_FALSE(before && before->target.part == order_part::cancel);
    t.c.selectObject(t.order->id());
    render(t.r, kSize);
    EXPECT_EQ(t.hitAt(close.center())->target,
              (HitTarget{t.order->id(), true, order_part::cancel}));
}

// On a chart narrow enough for the legend's readout to take lines of its own: a short
// position whose entry lies just under the readout and whose stop loss lies above the pane
// keeps its tag, the stop loss's edge label and its pill clear of the legend and the axis's
// currency box.
TEST(TradeObjectsLayer, LabelsNearThePanesTopKeepClearOfTheLegendAndTheCurrencyBox) {
    const QSize size(460, 400);
    TestChart chart;
    ChartController& c = chart.controller;
    c.setTickSize(0.25);
    c.setLegend(QStringLiteral("ZEDUSD \u00B7 1 minute \u00B7 Zed Exchange"));
    ChartRenderer r(c);
    render(r, size);
    const PlotGeometry geometry(QSizeF(size), *c.theme());
    QImage scratch(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    const ChartPaintContext before = r.objectContext(painter, geometry, {});
    ASSERT_GT(before.legendWrap, 0) << "the readout has lines of its own";
    ASSERT_TRUE(before.legendHeader);
    ASSERT_TRUE(before.currencyBox);
    const QRectF legend = *before.legendHeader;
    EXPECT_GE(legend.bottom(), geometry.plot.top() + 4 + before.legendWrap);
    EXPECT_GE(legend.right(), geometry.plot.left() + geometry.plotWidth() - 32);

    const double last = c.series()->close(c.series()->length() - 1);
    const double entry = before.mainPane.yToValue(legend.bottom() + 4);
    auto position = std::make_shared<PositionObject>(
        QStringLiteral("position:ZED"), PositionObjectArgs{.symbol = QStringLiteral("ZED"),
                                                           .entryPrice = entry,
                                                           .quantity = -2,
                                                           .takeProfit = last - 3,
                                                           .stopLoss = last + 1000});
    c.addObject(position);
    const QImage image = render(r, size);
    const ChartPaintContext ctx = r.objectContext(painter, geometry, {});
    ASSERT_EQ(ctx.mainPane.rect, before.mainPane.rect);
    ASSERT_EQ(ctx.viewport.priceHigh, before.viewport.priceHigh) << "the stop loss is off the pane";

    const auto bar = position->barLayout(ctx, ctx.mainPane.valueToY(entry));
    const QRectF tag(QPointF(bar.reverseCircle.left(), bar.pill.rect.top()),
                     bar.pill.rect.bottomRight());
    EXPECT_FALSE(tag.intersects(legend)) << "the position's tag";
    EXPECT_LE(bar.pill.rect.right(), ctx.mainPane.rect.right());

    const auto edge = position->edgeLabelRect(ctx, position_part::stopLoss);
    ASSERT_TRUE(edge);
    EXPECT_FALSE(position->edgeLabelRect(ctx, position_part::takeProfit)) << "on the pane";
    EXPECT_FALSE(edge->intersects(legend));
    const auto chips = legendChipRects(ctx);
    ASSERT_TRUE(chips);
    EXPECT_FALSE(edge->intersects(chips->sell.united(chips->buy)));
    EXPECT_TRUE(ctx.mainPane.rect.contains(*edge));
    EXPECT_FALSE(edge->intersects(tag));

    const std::vector<QRectF> pills = position->pillRects(ctx);
    ASSERT_EQ(pills.size(), 3U);
    EXPECT_FALSE(pills[2].intersects(*ctx.currencyBox)) << "the stop loss's pill";
    // At the axis's top below it, or, where the last price's pill holds that top, right below
    // that pill: over neither.
    ASSERT_TRUE(ctx.lastPricePills);
    const QRectF lastPills = *ctx.lastPricePills;
    for (const QRectF& pill : pills) {
        EXPECT_FALSE(pill.intersects(lastPills)) << "a pill over the last price's";
    }
    const bool lastHoldsTheTop = lastPills.top() < ctx.currencyBox->bottom() + 24;
    EXPECT_LT(pills[2].top(),
              (lastHoldsTheTop ? lastPills.bottom() : ctx.currencyBox->bottom()) + 4);

    // As drawn: the stop loss's label shows in its own strong red, and nothing of its pill's
    // red border crosses the currency box.
    const auto count = [&](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qRed(p) - qGreen(p) > 80;
            }
        }
        return n;
    };
    EXPECT_GT(count(edge->toAlignedRect()), 40);
    EXPECT_EQ(count(ctx.currencyBox->toAlignedRect()), 0);
}

}  // namespace trade_objects_layer_test
