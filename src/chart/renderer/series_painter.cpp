// Series painting: the main pane with its studies, watermark, chart type and last-price line,
// then the subpanes.

#include "chart/renderer/series_painter.h"

#include <QPainter>

#include "chart/renderer/candle_painter.h"
#include "chart/renderer/last_price_painter.h"
#include "market/bar_series.h"

namespace pm::chart {

void paintSeries(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                 const SeriesView& view) {
    if (!frame.hasBars()) {
        return;
    }
    const PaneGeometry& pane = frame.mainPane();
    paintStripStudies(canvas, frame, theme, pane, view.strips);
    paintWatermark(canvas, frame, theme, pane);
    paintChartType(canvas, frame, theme, pane, view.sessionProfiles);
    paintOverlayStudies(canvas, frame, theme, pane, view.overlays);
    paintLastPriceLine(canvas, frame, theme, pane);
    paintSubpanes(canvas, frame, theme, view.subpanes);
}

}  // namespace pm::chart
