/*
 * Works out where the legend's trade chips sit in the main pane and how far the labels of chart
 * objects must move to stay readable next to the legend. The clearing functions take the chips'
 * place from legendChipRects, so they follow when the legend wraps or the quantity chip widens.
 * They return an offset and move nothing themselves. Coordinates are pixels with y growing
 * downward, and a zero offset means the row can stay.
 */
#include "chart/legend_chips.h"

#include <algorithm>
#include <vector>

#include "chart/chart_paint_context.h"
#include "chart/label_cache.h"
#include "market/bar_series.h"

namespace pm::chart {

std::optional<LegendChipRects> legendChipRects(const ChartPaintContext& ctx) {
    const bool hasTick = ctx.tickSize && *ctx.tickSize > 0;
    if (ctx.legendCollapsed || !ctx.showTradeChips || !hasTick || !ctx.bars ||
        ctx.bars->length() == 0) {
        return std::nullopt;
    }
    const double l = ctx.mainPane.rect.left() + 8;
    const double t = ctx.mainPane.rect.top() + 4 + ctx.legendWrap + 22;
    const double w = kLegendChipWidth;
    const double h = kLegendChipHeight;
    LegendChipRects rects;
    rects.sell = QRectF(l, t, w, h);
    const double e = l + w;
    if (!ctx.quickQty) {
        rects.buy = QRectF(e + 40, t, w, h);
        rects.spreadAnchor = QPointF(e + 20, t + 17);
        return rects;
    }
    // The quantity chip is its text plus 14 points, at least 26, and keeps 6 points to each
    // neighbour once it outgrows the basic gap: a text 30 wide gives g 44 and gap 56, a text 10
    // wide gives 26 and 40.
    const double g =
        std::max(26.0, legendQtyLabel(*ctx.labels, *ctx.theme, *ctx.quickQty).width() + 14);
    const double gap = std::max(40.0, g + 12);
    rects.buy = QRectF(e + gap, t, w, h);
    rects.spreadAnchor = QPointF(e + gap / 2, t + 7);
    rects.quantity =
        QRectF(QPointF(e + gap / 2 - g / 2, t + 14), QPointF(e + gap / 2 + g / 2, t + h));
    return rects;
}

namespace {

// The chips with the space an object's labels keep from them; empty without chips.
QRectF tradeChipsTaken(const ChartPaintContext& ctx) {
    const std::optional<LegendChipRects> chips = legendChipRects(ctx);
    if (!chips) {
        return {};
    }
    return chips->sell.united(chips->buy).adjusted(0, -2, 6, 2);
}

}  // namespace

double shiftClearOfTradeChips(const ChartPaintContext& ctx, const QRectF& row) {
    const QRectF taken = tradeChipsTaken(ctx);
    if (taken.isEmpty() || !row.intersects(taken)) {
        return 0;
    }
    return std::max(
        0.0, std::min(taken.right() - row.left(), ctx.mainPane.rect.right() - 4 - row.right()));
}

QPointF moveClearOfTradeChips(const ChartPaintContext& ctx, const QRectF& row, const QRectF& body) {
    // From the top: a row moved below one may meet the next.
    std::vector<QRectF> taken{tradeChipsTaken(ctx)};
    for (const QRectF& line : ctx.legendLines) {
        taken.push_back(line.adjusted(0, -2, 6, 2));
    }
    QPointF moved;
    for (const QRectF& area : taken) {
        const QRectF at = row.translated(moved);
        if (area.isEmpty() || !at.intersects(area)) {
            continue;
        }
        const double shift = std::max(
            0.0, std::min(area.right() - at.left(), ctx.mainPane.rect.right() - 4 - at.right()));
        // The pane's edge may cut the sideways shift short, so it is tried on the body first. The
        // drop adds to the earlier moves and puts the row's top on the area's bottom, which no
        // longer counts as intersecting.
        if (!body.translated(moved + QPointF(shift, 0)).intersects(area)) {
            moved += QPointF(shift, 0);
        } else {
            moved += QPointF(0, area.bottom() - at.top());
        }
    }
    return moved;
}

double dropClearOfLegendHeader(const ChartPaintContext& ctx, const QRectF& row) {
    if (!ctx.legendHeader) {
        return 0;
    }
    const QRectF taken = ctx.legendHeader->adjusted(0, 0, 0, kLegendHeaderGap);
    if (!row.intersects(taken)) {
        return 0;
    }
    return taken.bottom() - row.top();
}

const ChartLabel& legendQtyLabel(LabelCache& labels, const ChartTheme& theme, double quantity) {
    return labels.get(
        theme.format->quantity(quantity), theme,
        {.foreground = theme.textStrong.value_or(theme.text),
         .fontSize = theme.labelSize,
         .weight = 600,
         .fontFamily = theme.numberFontFamily ? theme.numberFontFamily : theme.fontFamily});
}

}  // namespace pm::chart
