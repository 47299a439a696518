// The volume footprint chart. No feed fills the controller's footprint data, so the type draws
// its bars as candles (or as decimated columns when zoomed out); its settings are parsed once
// per saved map for the footprint cells that such data would show.

#include <QPainter>

#include "chart/renderer/candle_painter.h"
#include "chart/renderer/chart_renderer.h"
#include "core/log.h"

namespace pm::chart {

void ChartRenderer::paintFootprint(QPainter& canvas, const PaneGeometry& pane,
                                   const market::BarSeries& bars, int first, int last,
                                   const std::optional<ChartDecimator::Result>& columns) {
    if (columns) {
        paintColumns(canvas, frame(), *frame().theme, pane, *columns);
        return;
    }
    paintCandles(canvas, frame(), *frame().theme, pane, bars, first, last);
}

const FootprintStyle& ChartRenderer::footprintStyle() {
    const std::shared_ptr<const VolumeAtPriceStyle>& profile = controller_->style()->profile;
    if (profile == footprintSource_) {
        return footprintStyle_;
    }
    // Held, so the address compared next time is never a freed one.
    footprintSource_ = profile;
    try {
        footprintStyle_ = FootprintStyle::fromJson(profile->footprint);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("footprint style: ") + QString::fromUtf8(e.what()));
        footprintStyle_ = FootprintStyle{};
    }
    return footprintStyle_;
}

}  // namespace pm::chart
