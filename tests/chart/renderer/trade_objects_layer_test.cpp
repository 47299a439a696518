// The trade objects through the renderer's objects layer: the regions they register from the
// renderer's own paint context are the ones the controller hit-tests, and activation follows
// the controller's hover and selection.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "chart/legend_chips.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/scale_pill.h"
#include "core/drawn_text.h"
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

// Where the axis's layout placed each of an object's pills, found by its text and colours; an
// empty rectangle for one it left out.
std::vector<QRectF> placedOf(const MainAxisLayout& axis, const std::vector<AxisPill>& pills) {
    std::vector<QRectF> rects;
    for (const AxisPill& pill : pills) {
        const auto placed = std::find_if(axis.pills.begin(), axis.pills.end(), [&](const auto& p) {
            return p.pill.text == pill.text && p.pill.background == pill.background &&
                   p.pill.textColor == pill.textColor;
        });
        rects.push_back(placed != axis.pills.end() ? placed->rect : QRectF());
    }
    return rects;
}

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

    const std::vector<QRectF> pills =
        placedOf(r.mainAxisLayout(geometry), position->axisPills(ctx));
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

namespace {

// A one-minute chart of a contract near 74.5 with its countdown running, the legend's trade
// chips with a quick quantity of 5, and a long position of 5 at 74.53 whose take profit (75.32)
// lies above what the chart shows and whose stop loss (74.12) lies on it: the chart as a trader
// meets it after a first trade, its texts a quarter larger than standard (the Larger text
// size) and its numbers written with a decimal comma.
struct FirstTradeChart {
    FirstTradeChart(QSize size, double low, double newestHigh) : size(size) {
        auto format = std::make_shared<ChartFormat>();
        format->group = QStringLiteral(".");
        format->decimal = QStringLiteral(",");
        auto theme = std::make_shared<ChartTheme>(
            *testTheme()->withTextScale(1.25)->withText(ChartStrings::defaults(), format));
        // The BUY chip apart from the position's own colour, so that a probe tells them apart.
        theme->buyChip = 0xFF2962FF;
        c.setTheme(theme);
        auto bars = std::make_shared<pm::market::BarSeries>();
        const int count = 90;
        // The newest bar opened 15 s before the chart's clock: 00:45 left.
        const std::int64_t first = chart.clock.nowMilliseconds() - 15'000 - (count - 1) * kMinute;
        for (int i = 0; i < count; ++i) {
            // Down from 74.40 to the low, then up to 74.58; the newest bar opened at 74.62, rose
            // to its high and stands at 74.61, near the chart's top.
            const double mid =
                i < 40 ? 74.40 - i * (74.40 - low) / 40 : low + (i - 40) * (74.58 - low) / 48;
            const bool newest = i == count - 1;
            const double open = newest ? 74.62 : mid - 0.01;
            const double close = newest ? 74.61 : mid + 0.01;
            bars->append(first + i * kMinute,
                         {.open = open,
                          .high = newest ? newestHigh : std::max(open, close) + 0.02,
                          .low = std::min(open, close) - 0.02,
                          .close = close,
                          .volume = 100});
        }
        c.setSeries(bars);
        c.setInterval({.unit = pm::market::IntervalUnit::minute, .count = 1});
        c.setTickSize(0.01);
        c.setLegend(QStringLiteral("Crude \u00B7 1 \u00B7 ZLD"));
        c.setBook(74.61, 74.63);
        c.setQuickQty(5);
        position = std::make_shared<PositionObject>(
            QStringLiteral("position:CLD"), PositionObjectArgs{.symbol = QStringLiteral("CLD"),
                                                               .entryPrice = 74.53,
                                                               .quantity = 5,
                                                               .takeProfit = 75.32,
                                                               .stopLoss = 74.12,
                                                               .priceDecimals = 2});
        c.addObject(position);
    }

    QSize size;
    TestChart chart{0};
    ChartController& c = chart.controller;
    ChartRenderer r{c};
    std::shared_ptr<PositionObject> position;
};

struct Mark {
    std::string name;
    QRectF rect;
    // The text it shows, which must be whole in it; empty: none checked.
    QString text;
};

}  // namespace

// The pills of the price axis and the labels beside the legend's trade chips at the sizes a
// chart has in windows of 1100 x 760 and 1440 x 900 at the Larger text size: the take profit's
// pill held at the axis's top, the last price's pill with the countdown under it, the entry's
// and the stop loss's pills, the position's tag and the stop loss's, the take profit's edge
// label and the chips (painted over the objects). None covers another, and each text is whole
// in its own.
TEST(TradeObjectsLayer, AxisPillsTagsAndTradeChipsNeverCoverEachOtherAtTheLargerTextSize) {
    struct Case {
        QSize size;
        double low;
        double newestHigh;
    };
    // The chart of the 1100 x 760 window, and of the 1440 x 900 one with the last price where
    // the take profit's pill held at the axis's top would meet it.
    for (const Case& c :
         {Case{QSize(465, 343), 73.90, 74.64}, Case{QSize(784, 482), 73.20, 74.67}}) {
        const QSize size = c.size;
        SCOPED_TRACE(size.width());
        FirstTradeChart t(size, c.low, c.newestHigh);
        HeardTexts texts;
        const QImage image = render(t.r, size);
        const PlotGeometry geometry(QSizeF(size), *t.c.theme());
        QImage scratch(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        const ChartPaintContext ctx = t.r.objectContext(painter, geometry, {});
        const ChartTheme& theme = *ctx.theme;
        const PaneGeometry& pane = ctx.mainPane;
        const double ye = pane.valueToY(74.53);
        ASSERT_LT(pane.valueToY(75.32), pane.rect.top()) << "the take profit is off the chart";
        ASSERT_TRUE(pane.rect.contains(QPointF(pane.rect.center().x(), pane.valueToY(74.12))));
        ASSERT_EQ(t.r.countdownText(), QStringLiteral("00:45"));
        ASSERT_TRUE(ctx.lastPricePills);
        ASSERT_TRUE(ctx.currencyBox);
        const auto chips = legendChipRects(ctx);
        ASSERT_TRUE(chips && chips->quantity);

        const QRectF axis = axisBoundsOf(ctx);
        const double lastPillHeight =
            ctx.labels->get(QStringLiteral("74,61"), theme, {}).height() + 2;
        const QRectF lastPill = scalePillRect(axis, lastPillHeight, pane.valueToY(74.61));
        const QRectF countdown(QPointF(lastPill.left(), lastPill.bottom()),
                               ctx.lastPricePills->bottomRight());
        ASSERT_GT(countdown.height(), 10) << "the countdown shows under the last price";
        const std::vector<QRectF> pills =
            placedOf(t.r.mainAxisLayout(geometry), t.position->axisPills(ctx));
        ASSERT_EQ(pills.size(), 3U);
        const auto bar = t.position->barLayout(ctx, ye);
        const auto slTag =
            t.position->bracketBarLayout(ctx, theme.stopLoss, pane.valueToY(74.12), 74.12, 5);
        const auto tpEdge = t.position->edgeLabelRect(ctx, position_part::takeProfit);
        ASSERT_TRUE(tpEdge);

        const std::vector<Mark> marks = {
            {"the last price's pill", lastPill, QStringLiteral("74,61")},
            {"the countdown", countdown, QStringLiteral("00:45")},
            {"the entry's pill", pills[0], QStringLiteral("74,53")},
            {"the take profit's pill", pills[1], QStringLiteral("75,32")},
            {"the stop loss's pill", pills[2], QStringLiteral("74,12")},
            {"the position's tag", bar.pill.rect, QStringLiteral("5")},
            {"the stop loss's tag", slTag.tag.hitRect(), QStringLiteral("5")},
            {"the take profit's edge label", *tpEdge, QStringLiteral("TP 75,32 \u2191")},
            {"the SELL chip", chips->sell, QStringLiteral("74,61")},
            {"the BUY chip", chips->buy, QStringLiteral("74,63")},
            {"the quantity chip", *chips->quantity, QStringLiteral("5")},
            {"the currency box", *ctx.currencyBox, QString()},
        };
        for (std::size_t i = 0; i < marks.size(); ++i) {
            for (std::size_t j = i + 1; j < marks.size(); ++j) {
                // The last price's pill stands over the currency box on purpose.
                if (marks[i].name == "the last price's pill" &&
                    marks[j].name == "the currency box") {
                    continue;
                }
                EXPECT_FALSE(marks[i].rect.intersects(marks[j].rect))
                    << marks[i].name << " and " << marks[j].name;
            }
        }
        for (const QRectF& pill : pills) {
            EXPECT_TRUE(axis.contains(pill)) << "a pill inside the price axis";
        }
        // Each text drawn whole inside its own mark (a chip's texts are set in line boxes up to
        // a point taller than their place in it, their glyphs inside).
        for (const Mark& mark : marks) {
            if (mark.text.isEmpty()) {
                continue;
            }
            const bool whole =
                std::any_of(texts.heard.begin(), texts.heard.end(), [&](const auto& drawn) {
                    return drawn.text == mark.text &&
                           mark.rect.adjusted(-1, -1, 1, 1).contains(drawn.ink);
                });
            EXPECT_TRUE(whole) << mark.name << " shows \"" << mark.text.toStdString() << '"';
        }

        // As drawn: the countdown shows on the last price's colour with nothing of the entry's
        // pill over it, and the position's tag with nothing of the BUY chip over it.
        const auto count = [&](const QRectF& area, std::uint32_t color) {
            int n = 0;
            const QRect in = area.toAlignedRect().adjusted(1, 1, -1, -1);
            for (int y = in.top(); y <= in.bottom(); ++y) {
                for (int x = in.left(); x <= in.right(); ++x) {
                    n += image.pixel(x, y) == color;
                }
            }
            return n;
        };
        const std::uint32_t entryColor = t.position->positionColor(theme);
        EXPECT_GT(count(countdown, theme.down), countdown.width() * countdown.height() / 3);
        EXPECT_EQ(count(countdown, entryColor), 0);
        EXPECT_EQ(count(bar.pill.rect, *theme.buyChip), 0);
        EXPECT_GT(count(bar.pill.rect, entryColor), 20) << "the size's segment";
    }
}

}  // namespace trade_objects_layer_test
