#pragma once

// The bars of the candle-like chart types: candles with their wicks and borders, the decimated
// columns below one pixel per bar, and the watermark under them.

#include <QPainter>
#include <cstdint>
#include <optional>

#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The bars first..last of `bars` as candles in the pane (lines below two pixels per bar).
void paintCandles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const market::BarSeries& bars, int first, int last);
// One high-low line per column, in the up or down colour against the previous column's close;
// the style's colours unless given.
void paintColumns(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const ChartDecimator::Result& columns,
                  std::optional<std::uint32_t> up = std::nullopt,
                  std::optional<std::uint32_t> down = std::nullopt);
// The theme's watermark at the pane's bottom left: the chart's image, else the word.
void paintWatermark(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane);

}  // namespace pm::chart
