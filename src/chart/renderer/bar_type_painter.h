#pragma once

// The bar-style chart types as painters of the render frame. Each draws the bars first..last of
// `bars` in the pane, or the decimated `columns` when there are any (below one pixel per bar).

#include <QPainter>
#include <optional>

#include "chart/renderer/render_frame.h"

namespace pm::chart {

void paintOhlcBars(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::BarSeries& bars, int first, int last,
                   const std::optional<ChartDecimator::Result>& columns);
void paintHollowCandles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                        const PaneGeometry& pane, const market::BarSeries& bars, int first,
                        int last, const std::optional<ChartDecimator::Result>& columns);
// Candles whose bodies are as wide as their volume's share of the largest in view.
void paintVolumeCandles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                        const PaneGeometry& pane, const market::BarSeries& bars, int first,
                        int last, const std::optional<ChartDecimator::Result>& columns);
// High-low boxes, with their prices above and below when the style asks and they fit.
void paintHighLow(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const market::BarSeries& bars, int first, int last,
                  const std::optional<ChartDecimator::Result>& columns);

}  // namespace pm::chart
