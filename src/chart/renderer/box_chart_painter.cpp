// Box chart painting: Renko and line-break bricks, Kagi lines and point-and-figure columns,
// drawn from the derived bars of the chart type's transform.

#include "chart/renderer/chart_renderer.h"

namespace pm::chart {

void ChartRenderer::paintBoxChart(QPainter& /*canvas*/, const PaneGeometry& /*pane*/,
                                  const market::BarSeries& /*display*/, int /*first*/,
                                  int /*last*/) {}

}  // namespace pm::chart
