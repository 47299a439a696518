// The renderer's interaction layer: it reads the pointer, drag and legend state of the chart into
// the views its painters draw, and hands the legend's hits back to the chart.

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/interaction_painter.h"
#include "chart/renderer/legend_painter.h"
#include "chart/renderer/study_painter.h"
#include "chart/study_indicator.h"
#include "market/display_series.h"

namespace pm::chart {

namespace {

// Halves away from zero.
double interactionSnapToTick(double v, double tick) {
    // The tick must not be zero, which the caller checks. For 101.13 and a tick of 0.25, 404.52
    // rounds to 405 and gives 101.25.
    return std::round(v / tick) * tick;
}

// Shared by the legend's measuring calls and its painted view, so all of them work from the same
// title, icon and status.
LegendTitle interactionLegendTitle(const ChartController& c) {
    return {.text = c.legendTitle(), .icon = c.legendIcon(), .status = c.legendStatus()};
}

}  // namespace

QString ChartRenderer::crosshairTimeLabel(std::int64_t timeMs) const {
    const ChartController& c = *controller_;
    // Held in a local so that the raw pointer passed below stays valid through the call.
    const auto display = c.display();
    // The qualified name is needed: inside the class, the plain name finds this member and hides
    // the free function.
    return pm::chart::crosshairTimeLabel(timeMs,
                                         {.type = c.style()->type,
                                          .display = display.get(),
                                          .source = c.sourceSeries().get(),
                                          .interval = &c.interval(),
                                          .displayTime = &c.displayTime()},
                                         *c.theme()->strings);
}

// Returns the pane with its scale fitted to its study's visible values. Index 0, an index without
// a study, missing bars or a missing frame give the pane as laid out; an index outside the layout
// throws from at().
PaneGeometry ChartRenderer::fittedSubpane(const PlotGeometry& geometry, int index) {
    const std::vector<PaneGeometry>& panes = paneLayout(geometry);
    const PaneGeometry pane = panes.at(static_cast<std::size_t>(index));
    const ChartController& c = *controller_;
    const market::BarSeries* bars = c.series();
    const auto& studies = c.paneStudies();
    if (!bars || index < 1 || index - 1 >= static_cast<int>(studies.size())) {
        return pane;
    }
    // Pane 0 has no study, so the study of pane i is at i - 1. The range runs to one past the last
    // visible bar.
    const auto frame = c.frameFor(*studies[static_cast<std::size_t>(index - 1)], *bars,
                                  firstVisible(geometry), lastVisible(*bars) + 1);
    return frame ? StudyPainting::fitFrame(pane, *frame, c.viewport()) : pane;
}

ChartRenderer::CrosshairValue ChartRenderer::crosshairValue(const PlotGeometry& geometry,
                                                            double y) {
    const ChartController& c = *controller_;
    const ChartFormat& format = *c.theme()->format;
    // A copy, because fittedSubpane asks for the layout again while this loop is running.
    const std::vector<PaneGeometry> panes = paneLayout(geometry);
    const auto& studies = c.paneStudies();
    for (std::size_t i = 1; i < panes.size(); ++i) {
        // Both edges count as inside, so a y on a border shared by two subpanes goes to the one
        // with the lower index. A y in no subpane falls through to the price pane.
        if (panes[i].rect.top() <= y && y <= panes[i].rect.bottom()) {
            const PaneGeometry pane = fittedSubpane(geometry, static_cast<int>(i));
            const double value = pane.yToValue(y);
            if (i - 1 < studies.size()) {
                return {pane, StudyPainting::fmtValue(*studies[i - 1], value, format)};
            }
            // A subpane without a study is read with the price's decimals.
            return {pane, format.number(c.priceDecimals(), value)};
        }
    }
    const PaneGeometry& main = panes.front();
    double value = main.yToValue(y);
    // Only price pane values snap to the tick, and the check for a positive tick also prevents a
    // division by zero. Study values are shown unsnapped.
    if (const auto& tick = c.tickSize(); tick && *tick > 0) {
        value = interactionSnapToTick(value, *tick);
    }
    return {main, format.number(c.priceDecimals(), value)};
}

bool ChartRenderer::interactionPaints() const {
    // The legend shows whenever there are bars.
    const market::BarSeries* bars = controller_->series();
    return bars && bars->length() > 0;
}

// The order is the stacking order: legend, crosshair, drag ghost, then axis ghost on top. The
// crosshair and axis ghost painters are called even with nothing to show, and then receive a
// default view.
void ChartRenderer::recordInteraction(QPainter& canvas, const PlotGeometry& geometry) {
    recordLegend(canvas, geometry);
    const ChartController& c = *controller_;
    const RenderFrame& f = frame();
    const ChartTheme& theme = *f.theme;
    CrosshairView crosshair;
    if (const auto point = shownCrosshair(f, c.crosshair(), c.panning())) {
        crosshair = {.point = point, .value = crosshairValue(geometry, point->y())};
    }
    paintCrosshair(canvas, f, theme, crosshair);

    if (c.dragObject() && c.dragPrice() && f.hasBars()) {
        // The map replaces the price of just the dragged part, so the ghost shows the object as it
        // would be at the drag price. The context is a local lent by pointer for this one paint
        // call.
        const ChartPaintContext ctx =
            objectContext(canvas, geometry, std::map<int, double>{{c.dragPart(), *c.dragPrice()}});
        paintDragGhost(canvas, f, theme, {.object = c.dragObject(), .context = &ctx});
    }

    AxisGhostView ghost;
    if (const auto& price = c.axisGhostPrice()) {
        ghost = {.price = price,
                 .side = c.axisGhostSide(),
                 .tpTicks = c.axisGhostTpTicks(),
                 .slTicks = c.axisGhostSlTicks()};
    }
    paintAxisGhost(canvas, f, theme, ghost);
}

// --- Price legend ---

double ChartRenderer::legendWrap(const PlotGeometry& /*geometry*/) {
    return pm::chart::legendWrap(frame(), *frame().theme, interactionLegendTitle(*controller_));
}

std::optional<QRectF> ChartRenderer::legendHeader(const PlotGeometry& /*geometry*/) {
    return pm::chart::legendHeaderRect(frame(), *frame().theme,
                                       interactionLegendTitle(*controller_));
}

// Requires a frame with bars, since f.bars is dereferenced here; both callers check that first.
// The view borrows the context and the indicators by pointer, so it must not outlive them.
LegendView ChartRenderer::legendView(const ChartPaintContext& ctx, const PlotGeometry& geometry,
                                     int bar, std::optional<QString> hover) {
    const ChartController& c = *controller_;
    const RenderFrame& f = frame();
    LegendView view{.title = interactionLegendTitle(c),
                    .bar = bar,
                    .objects = &ctx,
                    .bid = c.bid(),
                    .ask = c.ask(),
                    .hasVolumeStudy = StudyIndicator::hasVolume(c.shownIndicators()),
                    .hover = std::move(hover)};
    const auto& studies = c.paneStudies();
    // Counts all studies, even those without a pane. With three studies but only two subpanes, the
    // second row is therefore not the last and still offers moveDown.
    view.paneStudies = static_cast<int>(studies.size());
    for (std::size_t i = 1; i < f.panes.size() && i <= studies.size(); ++i) {
        const Indicator& study = *studies[i - 1];
        view.subpaneRows.push_back({&study, frameOf(study, *f.bars, f.panes[i].rect.width())});
    }
    // Collapsing drops just the overlay rows; subpane rows were added above and stay.
    if (!c.legendCollapsed()) {
        for (const auto& indicator : c.indicators()) {
            if (indicator->placement() != IndicatorPlacement::subpane) {
                view.overlayRows.push_back(
                    {indicator.get(), frameOf(*indicator, *f.bars, geometry.plotWidth())});
            }
        }
    }
    return view;
}

// Passes no hover, so the rectangles do not widen while the pointer is over a row. Without bars
// there is no newest bar to read, hence the early empty result.
std::vector<QRectF> ChartRenderer::legendLines(const ChartPaintContext& ctx,
                                               const PlotGeometry& geometry) {
    const RenderFrame& f = frame();
    if (!f.hasBars()) {
        return {};
    }
    // For the newest bar, as the readout that places the objects' labels.
    return legendLineRects(f, *f.theme, legendView(ctx, geometry, f.bars->length() - 1, {}));
}

void ChartRenderer::recordLegend(QPainter& canvas, const PlotGeometry& geometry) {
    ChartController& c = *controller_;
    const RenderFrame& f = frame();
    if (!f.hasBars()) {
        // Clears what an earlier paint left behind, so that a tap cannot hit rows that are no
        // longer drawn.
        c.setLegendHits({});
        c.setLegendToggleRect(std::nullopt);
        return;
    }
    const ChartPaintContext ctx = objectContext(canvas, geometry, std::nullopt);
    const LegendView view =
        legendView(ctx, geometry, legendBar(f, c.crosshair(), c.panning()), c.legendHover());
    // The toggle and hits come from this very paint and are handed over together, which keeps the
    // chart's hit areas in step with the legend on screen.
    LegendPaint painted = paintLegendOverlay(canvas, f, *f.theme, view);
    c.setLegendToggleRect(painted.toggle);
    c.setLegendHits(std::move(painted.hits));
}

}  // namespace pm::chart
