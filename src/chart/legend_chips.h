#pragma once

// Where the legend's trade chips sit and the quantity chip's text: shared by the chips' hit
// regions and the legend painter.

#include <QPointF>
#include <QRectF>
#include <optional>

#include "chart/chart_theme.h"

namespace pm::chart {

class ChartLabel;
class ChartPaintContext;
class LabelCache;

struct LegendChipRects {
    QRectF buy;
    std::optional<QRectF> quantity;
    QRectF sell;
    QPointF spreadAnchor;  // centre of the spread text
};
inline constexpr double kLegendChipWidth = 96;
inline constexpr double kLegendChipHeight = 34;

// Nothing while the legend is folded, the chips are off, there is no positive tick size or no
// bar is displayed.
std::optional<LegendChipRects> legendChipRects(const ChartPaintContext& ctx);
// How far right a row of an object's labels, [left, right] across [top, bottom], moves so that
// the trade chips, painted over the objects, do not cover it: 0 where it is clear of them, and
// never past 4 points inside the pane's right edge.
double shiftClearOfTradeChips(const ChartPaintContext& ctx, const QRectF& row);
// The quantity chip's text.
const ChartLabel& legendQtyLabel(LabelCache& labels, const ChartTheme& theme, double quantity);

}  // namespace pm::chart
