// The volume footprint chart. No feed fills the controller's footprint data, so the type draws
// its bars as candles (or as decimated columns when zoomed out); its settings are parsed once
// per saved map for the footprint cells that such data would show.

#include "chart/renderer/footprint_painter.h"

#include <exception>

#include "chart/renderer/candle_painter.h"
#include "core/log.h"

namespace pm::chart {

void paintFootprint(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const market::BarSeries& bars, int first, int last,
                    const std::optional<ChartDecimator::Result>& columns) {
    if (columns) {
        paintColumns(canvas, frame, theme, pane, *columns);
        return;
    }
    paintCandles(canvas, frame, theme, pane, bars, first, last);
}

const FootprintStyle& FootprintStyleCache::of(
    const std::shared_ptr<const VolumeAtPriceStyle>& profile) {
    if (profile == source_) {
        return style_;
    }
    source_ = profile;
    try {
        style_ = FootprintStyle::fromJson(profile->footprint);
    } catch (const std::exception& e) {
        core::logDebug(QStringLiteral("footprint style: ") + QString::fromUtf8(e.what()));
        style_ = FootprintStyle{};
    }
    return style_;
}

}  // namespace pm::chart
