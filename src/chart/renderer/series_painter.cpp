// Series painting: the main pane with its studies, watermark, chart type and last-price line,
// then the subpanes.

#include <QPainter>
#include <utility>

#include "chart/renderer/candle_painter.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/last_price_painter.h"
#include "market/bar_series.h"

namespace pm::chart {

QRectF ChartRenderer::axisBounds(const PaneGeometry& pane) const {
    return frame().axisBounds(pane);
}

void ChartRenderer::paintSeries(QPainter& canvas, const PlotGeometry& geometry) {
    countdownText_.reset();
    countdownEndMs_.reset();
    const market::BarSeries* bars = controller_->series();
    if (!bars || bars->length() == 0) {
        return;
    }
    const std::vector<PaneGeometry>& panes = paneLayout(geometry);
    paintMainPane(canvas, geometry, panes.front(), *bars);
    paintSubpanes(canvas, geometry, panes);
}

void ChartRenderer::paintMainPane(QPainter& canvas, const PlotGeometry& /*geometry*/,
                                  const PaneGeometry& pane, const market::BarSeries& bars) {
    const RenderFrame& f = frame();
    const int last = f.last;
    paintStripStudies(canvas, pane, bars);
    paintWatermark(canvas, f, *f.theme, pane);
    paintChartType(canvas, pane, bars, f.first, last, f.columns);
    paintOverlayStudies(canvas, pane, bars, last);
    if (auto countdown = paintLastPriceLine(canvas, f, *f.theme, pane)) {
        countdownText_ = std::move(countdown->text);
        countdownEndMs_ = countdown->endMs;
    }
}

}  // namespace pm::chart
