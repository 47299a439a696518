#pragma once

// An indicator's values as a painter of the render frame.

#include <QPainter>

#include "chart/indicators_plugin.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The boxes, fills, visible bands, visible plots and segments of `values` in the pane, clipped
// to it, over the bars the pane shows.
void paintIndicatorFrame(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const IndicatorFrame& values);

}  // namespace pm::chart
