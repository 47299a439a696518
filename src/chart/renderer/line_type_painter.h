#pragma once

// The line-style chart types as painters of the render frame: each draws the bars first..last
// of `bars` in the pane, below one pixel per bar grouped per pixel column.

#include <QPainter>
#include <optional>
#include <utility>

#include "chart/renderer/render_frame.h"

namespace pm::chart {

// Line, line with markers and step line.
void paintLineChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const market::BarSeries& bars, int first, int last);
void paintAreaChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const market::BarSeries& bars, int first, int last);
void paintHlcArea(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const market::BarSeries& bars, int first, int last);
void paintBaseline(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::BarSeries& bars, int first, int last);
void paintColumnChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                      const PaneGeometry& pane, const market::BarSeries& bars, int first, int last);

// Lowest and highest finite price of `source` over first..last; nothing without one.
std::optional<std::pair<double, double>> sourceExtremes(PriceSource source,
                                                        const market::BarSeries& bars, int first,
                                                        int last);

}  // namespace pm::chart
