#pragma once

// What the chart-type painters share: the colour helpers, the stroke of the line types and the
// polyline buffer they fill.

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "chart/chart_type.h"
#include "chart/pane_geometry.h"
#include "chart/viewport.h"

namespace pm::market {
class BarSeries;
}

namespace pm::chart {

class ChartStyle;
class ChartTheme;

// A style colour (0xAARRGGBB) as a colour, or nothing when the style leaves it unset.
std::optional<QColor> boxColor(std::optional<std::uint32_t> argb);

// The six colours of a candle or brick: the style's own, else the theme's.
struct CandleColors {
    std::uint32_t upBody;
    std::uint32_t downBody;
    std::uint32_t upBorder;
    std::uint32_t downBorder;
    std::uint32_t upWick;
    std::uint32_t downWick;
};
CandleColors candleColorsOf(const ChartStyle& style, const ChartTheme& theme);

// The colour with its alpha replaced by `opacity` (0..1), not multiplied.
QColor withOpacity(QColor color, double opacity);

// A stroke of the line types: round caps and joins.
QPen lineStroke(const QColor& color, double width);

// A polyline split into segments at gaps, with the vertical extent of its points. The
// renderer keeps three of them for the line types and reuses their storage from frame to
// frame; a painter resets the ones it fills.
class TypeLine {
  public:
    TypeLine();

    // Appends a point; the first point after a reset or a gap starts a new segment. A NaN y
    // changes neither extreme.
    void add(double x, double y);
    // The next point starts a new segment.
    void gap() { open_ = false; }
    void reset();

    int count() const { return static_cast<int>(points_.size()); }
    bool isEmpty() const { return points_.empty(); }
    const std::vector<QPointF>& points() const { return points_; }
    // Index of the first point of each segment, ascending.
    const std::vector<int>& segmentStarts() const { return segmentStarts_; }
    double minY() const { return minY_; }
    double maxY() const { return maxY_; }
    std::size_t capacity() const { return points_.capacity(); }

    // Each segment as a polyline.
    QPainterPath path() const;
    // Each segment with the price held flat until the next point's x, then stepping.
    QPainterPath stepPath() const;
    // Each segment closed down to `baseY`.
    QPainterPath fillPath(double baseY) const;
    // Each segment of this line, back along `other` over the same point indexes, closed.
    // `other` holds points at the same indexes.
    QPainterPath bandPath(const TypeLine& other) const;
    // fillPath and bandPath as pieces of about `piecePoints` points each that tile the same
    // area: a long segment is cut at whole-pixel x, so no pixel column lies in two pieces, and
    // short segments share a piece. A line of at most 64 points gives the single path.
    std::vector<QPainterPath> fillPieces(double baseY, int piecePoints) const;
    std::vector<QPainterPath> bandPieces(const TypeLine& other, int piecePoints) const;

  private:
    // Points start..end (exclusive) of segment k.
    std::pair<int, int> segment(std::size_t k) const;

    std::vector<QPointF> points_;
    std::vector<int> segmentStarts_;
    bool open_ = false;
    double minY_ = std::numeric_limits<double>::infinity();
    double maxY_ = -std::numeric_limits<double>::infinity();
};

// Fills `line` with the source price of the bars first..last at their positions in the pane.
// Below one pixel per bar the bars of a pixel column give four points at its centre: the
// column's first price, its lowest and highest in time order, and its last. A price that is
// not finite leaves a gap.
void collectSourceLine(TypeLine& line, const PaneGeometry& pane, const ChartViewport& viewport,
                       PriceSource source, const market::BarSeries& bars, int first, int last);

}  // namespace pm::chart
