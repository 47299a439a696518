#pragma once

// The indicator legend's rows as painters of the render frame: one row per indicator with its
// name, inputs and values (or its note), the action icons while the row is hovered, and the
// rectangles a tap on the row can hit.

#include <QPainter>
#include <memory>
#include <vector>

#include "chart/indicator_legend.h"
#include "chart/renderer/legend_painter.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

using LegendHits = std::vector<std::shared_ptr<const IndicatorLegendHit>>;

// Rows are taller on touch input.
double legendRowHeight(bool touchInput);
// The rectangles of the price pane's indicators' rows from (x, y) down, at the view's bar, as
// paintOverlayLegends lays them out.
std::vector<QRectF> overlayLegendRects(const RenderFrame& frame, const ChartTheme& theme,
                                       const LegendView& view, double x, double y);
// The rows of the price pane's indicators from (x, y) down, at the view's bar; returns the y
// below the last row.
double paintOverlayLegends(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                           const LegendView& view, double x, double y, LegendHits& hits);
// Each subpane study's row at its pane's top left.
void paintSubpaneLegends(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const LegendView& view, LegendHits& hits);

}  // namespace pm::chart
