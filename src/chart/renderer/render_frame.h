#pragma once

// The values one paint of the chart draws from, read once from the controller so that every
// painter of that paint sees the same panes, range and columns.

#include <QImage>
#include <QLineF>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chart/chart_display_time.h"
#include "chart/chart_style.h"
#include "chart/chart_theme.h"
#include "chart/label_cache.h"
#include "chart/pane_geometry.h"
#include "chart/renderer/chart_type_painter.h"
#include "chart/renderer/decimation.h"
#include "chart/viewport.h"
#include "market/timeframe.h"

namespace pm::market {
class BarSeries;
struct DisplaySeries;
}  // namespace pm::market

namespace pm::chart {

class ChartController;

// Buffers the painters reuse from paint to paint, so their storage is not allocated again each
// time: the line types' points (the source line or the HLC area's highs, its lows and its
// closes) and the bar types' segments. Owned by the renderer, so charts never share them.
struct PaintScratch {
    TypeLine lineA;
    TypeLine lineB;
    TypeLine lineC;
    // The bar types' and box charts' segments of each direction.
    std::vector<QLineF> upLines;
    std::vector<QLineF> downLines;
};

struct RenderFrame {
    double ratio = 1;
    ChartThemePtr theme;
    // Counts the themes set on the chart; texts laid out in another theme are stale.
    std::int64_t themeEpoch = 0;
    ChartStylePtr style;
    PlotGeometry geometry;
    ChartViewport viewport;
    // The main pane first, then the subpanes in order, before they are fitted to their studies.
    std::vector<PaneGeometry> panes;
    // The displayed series; null, or with no bars, when the chart has nothing to show.
    const market::BarSeries* bars = nullptr;
    // The display the bars belong to, with a transform's kind bits and extra prices; its serial
    // tells one displayed series from another, also at a reused address.
    std::shared_ptr<const market::DisplaySeries> display;
    std::uint64_t displaySerial = 0;
    // The series the displayed one is derived from under a transform; null without one.
    const market::BarSeries* source = nullptr;
    // The time of the paint, epoch milliseconds.
    std::int64_t now = 0;
    // The bars in view, first..last inclusive (last < first when none).
    int first = 0;
    int last = -1;
    // The bars merged into pixel columns below one pixel per bar, over the main pane's width.
    std::optional<ChartDecimator::Result> columns;
    // The price scale: the instrument's tick and price decimals, and the currency on the axis.
    std::optional<double> tickSize;
    int priceDecimals = 2;
    std::optional<QString> currency;
    // The time scale: the chart's interval (none for a series without one) and its clock.
    std::optional<market::Timeframe> interval;
    ChartDisplayTime displayTime;
    // The laid-out texts of the recording thread, kept across paints; set only while the
    // painters run.
    LabelCache* labels = nullptr;
    LetterCache* letters = nullptr;
    const std::optional<QImage>* watermark = nullptr;
    PaintScratch* scratch = nullptr;

    bool hasBars() const;
    const PaneGeometry& mainPane() const { return panes.front(); }
    double crisp(double v) const { return crispCoordinate(v, ratio); }
    double crispStroke() const { return crispStrokeWidth(ratio); }
    // The price axis beside the pane.
    QRectF axisBounds(const PaneGeometry& pane) const;
    // The part of the main pane's price axis its pills keep to: below the currency box.
    QRectF mainPillArea() const;
    // The x of a bar position's centre in the pane.
    double barX(const PaneGeometry& pane, double bar) const {
        return pane.rect.right() - (viewport.rightEdge - bar) * viewport.barWidth;
    }
};

// The first bar whose right half can show in the plot, at least 0.
int firstVisibleBar(const ChartViewport& viewport, const PlotGeometry& geometry);
// The last bar that can show, at most the last one of the series (-1 without bars).
int lastVisibleBar(const ChartViewport& viewport, int barCount);

// The frame of the controller's state now; the panes are the renderer's layout of the plot.
RenderFrame makeRenderFrame(const ChartController& controller, ChartDecimator& decimator,
                            const PlotGeometry& geometry, std::vector<PaneGeometry> panes,
                            double ratio, PaintScratch& scratch);

}  // namespace pm::chart
