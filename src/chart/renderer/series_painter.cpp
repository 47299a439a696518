// Series painting: the main pane with its studies, watermark, chart type and last-price line,
// then the subpanes.

#include "chart/renderer/series_painter.h"

#include <QPainter>

#include "chart/renderer/candle_painter.h"
#include "chart/renderer/last_price_painter.h"
#include "market/bar_series.h"

namespace pm::chart {

std::optional<BarCountdown> paintSeries(QPainter& canvas, const RenderFrame& frame,
                                        const ChartTheme& theme, const SeriesView& view) {
    if (!frame.hasBars()) {
        return std::nullopt;
    }
    const PaneGeometry& pane = frame.mainPane();
    paintStripStudies(canvas, frame, theme, pane, view.strips);
    paintWatermark(canvas, frame, theme, pane);
    paintChartType(canvas, frame, theme, pane, view.sessionProfiles);
    paintOverlayStudies(canvas, frame, theme, pane, view.overlays);
    // The studies' pills make way for the last price's pill and the countdown under it.
    const std::optional<LastPriceMarks> last = lastPriceMarks(frame, theme, pane);
    std::optional<LastPriceSpan> kept;
    if (last) {
        kept = LastPriceSpan{.span = last->span(), .y = last->pill.center().y()};
    }
    paintPlotPills(canvas, frame, theme, frame.axisBounds(pane),
                   mainPanePills(frame, theme, pane, view), kept);
    std::optional<BarCountdown> countdown = paintLastPriceLine(canvas, frame, theme, pane);
    paintSubpanes(canvas, frame, theme, view.subpanes);
    return countdown;
}

}  // namespace pm::chart
