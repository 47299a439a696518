#pragma once

// An indicator's values, their pills and a subpane's scale as painters of the render frame.

#include <QPainter>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

#include "chart/axis_pills.h"
#include "chart/indicators_plugin.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The boxes, fills, visible bands, visible plots and segments of `values` in the pane, clipped
// to it, over the bars the pane shows.
void paintIndicatorFrame(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const IndicatorFrame& values);

// The pill of each visible plot at `bar` whose value lies on the pane, in plot order, each
// wanting its value's y kept inside the axis beside its pane; none when the theme shows no plot
// pills.
std::vector<AxisPill> plotPillsOf(const RenderFrame& frame, const ChartTheme& theme,
                                  const PaneGeometry& pane, const IndicatorFrame& values,
                                  const Indicator& indicator, int bar);

// The pills of one pane's axis `axis`, where nothing else stands, laid out by layoutAxisPills.
void paintPlotPills(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const QRectF& axis, const std::vector<AxisPill>& pills);
// A subpane's value scale: round values as grid lines with their labels on the price axis.
void paintPaneScale(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const Indicator& indicator);

}  // namespace pm::chart
