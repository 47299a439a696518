/*
 * Gathers what one paint draws from and works out which bars it covers. makeRenderFrame reads the
 * controller's state, derives the bar range from the viewport and, below one pixel per bar, has
 * that range merged into columns. Without bars it returns early with the range left empty. The
 * rectangle helpers work on the finished frame and need its theme, and mainPillArea also needs at
 * least one pane.
 */
#include "chart/renderer/render_frame.h"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "chart/chart_controller.h"
#include "chart/renderer/grid_painter.h"
#include "chart/scale_pill.h"
#include "market/bar_series.h"
#include "market/display_series.h"

namespace pm::chart {

bool RenderFrame::hasBars() const {
    return bars != nullptr && bars->length() > 0;
}

QRectF RenderFrame::axisBounds(const PaneGeometry& pane) const {
    return QRectF(QPointF(pane.rect.right(), pane.rect.top()),
                  QPointF(pane.rect.right() + theme->priceAxisWidth, pane.rect.bottom()));
}

QRectF RenderFrame::mainPillArea() const {
    return pillAreaBelow(axisBounds(mainPane()),
                         GridPainting::scaleCurrencyRect(geometry.plot, *theme, currency));
}

int firstVisibleBar(const ChartViewport& viewport, const PlotGeometry& geometry) {
    // A right edge of 500, a plot 800 px wide and bars of 10 px give 500 - 80 = 420.
    const double first = std::floor(viewport.rightEdge - geometry.plotWidth() / viewport.barWidth);
    // Negated so that NaN also ends at 0.
    if (!(first > 0)) {
        return 0;
    }
    // Limited before the cast, because converting a double outside int's range is undefined.
    return first >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : static_cast<int>(first);
}

int lastVisibleBar(const ChartViewport& viewport, int barCount) {
    const double last = std::ceil(viewport.rightEdge);
    // Also taken for NaN, and for an empty series, where it gives -1.
    if (!(last < barCount - 1)) {
        return barCount - 1;
    }
    // A view lying wholly before the first bar gives -1, which makes the range empty.
    return last < -1 ? -1 : static_cast<int>(last);
}

RenderFrame makeRenderFrame(const ChartController& controller, ChartDecimator& decimator,
                            const PlotGeometry& geometry, std::vector<PaneGeometry> panes,
                            double ratio, PaintScratch& scratch) {
    std::shared_ptr<const market::DisplaySeries> display = controller.display();
    // Members are initialised in declaration order, and bars is declared before display: the
    // series pointer is read before the shared pointer is moved from. Swapping the two members
    // would leave bars null.
    RenderFrame frame{.ratio = ratio,
                      .theme = controller.theme(),
                      .themeEpoch = controller.themeEpoch(),
                      .style = controller.style(),
                      .geometry = geometry,
                      .viewport = controller.viewport(),
                      .panes = std::move(panes),
                      .bars = display ? display->series : nullptr,
                      .display = std::move(display),
                      .displaySerial = controller.displaySerial(),
                      .source = controller.sourceSeries().get(),
                      .now = controller.clock(),
                      .tickSize = controller.tickSize(),
                      .priceDecimals = controller.priceDecimals(),
                      .currency = controller.currency(),
                      .interval = controller.interval(),
                      .displayTime = controller.displayTime(),
                      .watermark = &controller.watermark(),
                      .scratch = &scratch};
    if (!frame.hasBars()) {
        return frame;
    }
    const ChartViewport& v = frame.viewport;
    frame.first = firstVisibleBar(v, geometry);
    frame.last = lastVisibleBar(v, frame.bars->length());
    if (v.barWidth < 1 && frame.last >= frame.first) {
        frame.columns = decimator.decimate(*frame.bars, frame.displaySerial, frame.first,
                                           frame.last, v.barWidth, frame.mainPane().rect.width());
    }
    return frame;
}

}  // namespace pm::chart
