#pragma once

// The box chart types as painters of the render frame: Renko and line-break bricks, Kagi lines
// and point-and-figure columns, drawn from the derived bars of the style's transform.

#include <QPainter>

#include "chart/renderer/render_frame.h"

namespace pm::chart {

// Draws every derived bar of the inclusive range first..last of `shown` in the style's chart
// type, with the kind bits and extra prices `shown` carries.
void paintBoxChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::DisplaySeries& shown, int first,
                   int last);
// The same for `bars`, with the kind bits and extra prices of the frame's display when these
// are its bars; other bars are drawn with the fallbacks.
void paintBoxChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::BarSeries& bars, int first, int last);

}  // namespace pm::chart
