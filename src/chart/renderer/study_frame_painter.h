#pragma once

// An indicator's values, their pills and a subpane's scale as painters of the render frame.

#include <QPainter>

#include "chart/indicators_plugin.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The boxes, fills, visible bands, visible plots and segments of `values` in the pane, clipped
// to it, over the bars the pane shows.
void paintIndicatorFrame(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const IndicatorFrame& values);

// The value of each visible plot at `bar` as a pill on the price axis beside the pane, when the
// theme shows plot pills.
void paintPlotPills(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const IndicatorFrame& values,
                    const Indicator& indicator, int bar);
// A subpane's value scale: round values as grid lines with their labels on the price axis.
void paintPaneScale(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const Indicator& indicator);

}  // namespace pm::chart
