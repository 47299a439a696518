#pragma once

// Where the legend's trade chips sit and the quantity chip's text: shared by the chips' hit
// regions and the legend painter; and how the objects' labels keep clear of the legend.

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
// The space an object's label keeps below the legend's title and readout lines.
inline constexpr double kLegendHeaderGap = 2;

// Nothing while the legend is folded, the chips are off, there is no positive tick size or no
// bar is displayed.
std::optional<LegendChipRects> legendChipRects(const ChartPaintContext& ctx);
// How far right a row of an object's labels, [left, right] across [top, bottom], moves so that
// the trade chips, painted over the objects, do not cover it: 0 where it is clear of them, and
// never past 4 points inside the pane's right edge.
double shiftClearOfTradeChips(const ChartPaintContext& ctx, const QRectF& row);
// Where a row of an object's labels, [left, right] across [top, bottom], moves so that the
// trade chips and the legend's lines under them (its volume line, its indicators' rows and its
// fold toggle), painted over the objects, do not cover its `body` (the part a trader reads):
// past the end of each it meets, as far as the pane allows, while that clears the body, else
// straight down below it, where a pane too narrow for it beside them has room. (0, 0) where it
// is clear of them.
QPointF moveClearOfTradeChips(const ChartPaintContext& ctx, const QRectF& row, const QRectF& body);
// How far down a row of an object's labels moves so that the legend's title and readout lines,
// painted over the objects, do not cover it: 0 where it is clear of them.
double dropClearOfLegendHeader(const ChartPaintContext& ctx, const QRectF& row);
// The quantity chip's text.
const ChartLabel& legendQtyLabel(LabelCache& labels, const ChartTheme& theme, double quantity);

}  // namespace pm::chart
