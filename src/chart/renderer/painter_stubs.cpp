// The painter groups that other parts of the chart fill in: the study painters, the legends and
// the interaction painters. Their signatures are final.

#include "chart/renderer/chart_renderer.h"

namespace pm::chart {

void ChartRenderer::paintInteraction(QPainter& /*canvas*/, const PlotGeometry& /*geometry*/) {}

void ChartRenderer::paintDragGhost(QPainter& /*canvas*/, const PlotGeometry& /*geometry*/) {}

void ChartRenderer::paintAxisGhost(QPainter& /*canvas*/, const PlotGeometry& /*geometry*/) {}

void ChartRenderer::paintStripStudies(QPainter& /*canvas*/, const PaneGeometry& /*pane*/,
                                      const market::BarSeries& /*bars*/) {}

void ChartRenderer::paintOverlayStudies(QPainter& /*canvas*/, const PaneGeometry& /*pane*/,
                                        const market::BarSeries& /*bars*/, int /*lastVisibleBar*/) {
}

void ChartRenderer::paintSubpanes(QPainter& /*canvas*/, const PlotGeometry& /*geometry*/,
                                  const std::vector<PaneGeometry>& /*panes*/) {}

bool ChartRenderer::gridPaints() const {
    return true;
}

bool ChartRenderer::interactionPaints() const {
    return false;
}

double ChartRenderer::legendWrap(const PlotGeometry& /*geometry*/) const {
    return 0;
}

std::vector<double> ChartRenderer::subpaneWeights() const {
    return {};
}

}  // namespace pm::chart
