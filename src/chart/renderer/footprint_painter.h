#pragma once

// The volume footprint chart as a painter of the render frame, and its settings parsed from the
// profile style's saved map.

#include <QPainter>
#include <memory>
#include <optional>

#include "chart/chart_style.h"
#include "chart/footprint_style.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The bars first..last of `bars` as candles, or the decimated `columns` when there are any:
// no feed fills footprint cells, so the footprint shows its bars.
void paintFootprint(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const market::BarSeries& bars, int first, int last,
                    const std::optional<ChartDecimator::Result>& columns);

// The footprint settings of a profile style, parsed again only for another saved map; a map
// that does not parse gives the default settings.
class FootprintStyleCache {
  public:
    const FootprintStyle& of(const std::shared_ptr<const VolumeAtPriceStyle>& profile);

  private:
    // Held, so the address compared next time is never a freed one.
    std::shared_ptr<const VolumeAtPriceStyle> source_;
    FootprintStyle style_;
};

}  // namespace pm::chart
