// The renderer's series layer: it reads the studies' frames and the profile charts' sessions into
// the view the series painter draws, and fits the main pane's price range to the visible bars.

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "chart/chart_type.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/line_type_painter.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/series_painter.h"
#include "chart/renderer/session_profile_painter.h"
#include "chart/study_indicator.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

bool seriesShowsSessions(ChartType type) {
    return type == ChartType::tpo || type == ChartType::sessionVolumeProfile;
}

}  // namespace

QRectF ChartRenderer::axisBounds(const PaneGeometry& pane) const {
    return frame().axisBounds(pane);
}

void ChartRenderer::recordSeries(QPainter& canvas, const PlotGeometry& /*geometry*/) {
    const RenderFrame& f = frame();
    if (!f.hasBars()) {
        return;
    }
    const market::BarSeries& bars = *f.bars;
    SeriesView view = priceStudies();
    if (seriesShowsSessions(f.style->type)) {
        if (!sessionProfiles_) {
            // Made on first use and then kept, so the sessions and computed profiles carry over
            // from paint to paint.
            sessionProfiles_ = std::make_unique<SessionProfiles>();
        }
        view.sessionProfiles = sessionProfiles_.get();
    }
    const auto& studies = controller_->paneStudies();
    // Pane 0 is the main pane, so pane i belongs to study i - 1. The loop ends with the shorter
    // list, as the panes and the studies come from different places.
    for (std::size_t i = 1; i < f.panes.size() && i - 1 < studies.size(); ++i) {
        const Indicator& study = *studies[i - 1];
        view.subpanes.push_back({&study, frameOf(study, bars, f.panes[i].rect.width()), i});
    }
    paintSeries(canvas, f, *f.theme, view);
}

// Collects the visible main-pane studies for both recordSeries and studyAxisPills, so the pills
// describe the same studies that are drawn. Studies with other placements are passed over here.
SeriesView ChartRenderer::priceStudies() {
    const RenderFrame& f = frame();
    SeriesView view;
    if (!f.hasBars()) {
        return view;
    }
    const double mainWidth = f.mainPane().rect.width();
    for (const auto& indicator : controller_->indicators()) {
        if (indicator->hidden()) {
            continue;
        }
        const IndicatorPlacement placement = indicator->placement();
        if (placement == IndicatorPlacement::strip || placement == IndicatorPlacement::overlay) {
            auto& into = placement == IndicatorPlacement::strip ? view.strips : view.overlays;
            into.push_back({indicator.get(), frameOf(*indicator, *f.bars, mainWidth), 0});
        }
    }
    return view;
}

std::vector<AxisPill> ChartRenderer::studyAxisPills() {
    const RenderFrame& f = frame();
    return mainPanePills(f, *f.theme, f.mainPane(), priceStudies());
}

// --- Frames ---

IndicatorFramePtr ChartRenderer::frameOf(const Indicator& indicator, const market::BarSeries& bars,
                                         double paneWidth) {
    const ChartController& c = *controller_;
    const ChartViewport& v = c.viewport();
    // The same sum as firstVisibleBar, but over the width of the study's own pane.
    const double firstBar = std::floor(v.rightEdge - paneWidth / v.barWidth);
    // A NaN fails the comparison and gives 0.
    const int first = firstBar > 0 ? paint::clampedIndex(firstBar) : 0;
    IndicatorFramePtr frame = c.frameFor(indicator, bars, first, lastVisible(bars) + 1);
    const auto* study = dynamic_cast<const StudyIndicator*>(&indicator);
    if (frame && study && study->themedVolume()) {
        return inThemeVolumeColors(*study, frame);
    }
    return frame;
}

// Returns a copy of the frame with its volume plot in the theme's colours, kept per source frame
// so that repeated paints reuse it. The frame itself is returned unchanged when the study has no
// such plot or its palette has fewer than two colours.
IndicatorFramePtr ChartRenderer::inThemeVolumeColors(const StudyIndicator& study,
                                                     const IndicatorFramePtr& frame) {
    const ChartThemePtr theme = controller_->theme();
    // Must run before the lookup: entries are keyed by the frame's raw address, and a new frame
    // may be placed where a dead one was and would then find the dead one's colours.
    std::erase_if(themedFrames_, [](const auto& entry) { return entry.second.source.expired(); });
    // An entry made for another theme object does not match; it is rebuilt below and overwritten.
    if (const auto it = themedFrames_.find(frame.get());
        it != themedFrames_.end() && it->second.theme == theme) {
        return it->second.frame;
    }
    const auto& plots = study.meta().plots;
    const auto vol = std::find_if(plots.begin(), plots.end(),
                                  [](const market::StudyPlot& p) { return p.key == "vol"; });
    if (vol == plots.end() || vol->palette.size() < 2) {
        return frame;
    }
    const Argb upKey = vol->palette[0];
    const Argb downKey = vol->palette[1];
    // Copies the frame but still shares the plots' colour lists, so the loop below writes to fresh
    // lists and leaves the source frame as it was.
    auto themed = std::make_shared<IndicatorFrame>(*frame);
    for (LinePlot& plot : themed->plots) {
        if (plot.key != QLatin1String("vol") || !plot.colors) {
            continue;
        }
        plot.color = theme->volumeUp;
        plot.role = PlotColorRole::custom;
        auto colors = std::make_shared<std::vector<Argb>>(*plot.colors);
        auto labels = std::make_shared<std::vector<Argb>>(colors->size());
        // Both results are chosen from the entry as read, before it is overwritten. A down entry
        // gets the theme's down colour for its label and volumeDown for its bar; an entry matching
        // neither key keeps its own bar colour.
        for (std::size_t i = 0; i < colors->size(); ++i) {
            const Argb entry = (*colors)[i];
            (*labels)[i] = entry == downKey ? theme->down : theme->up;
            if (entry == upKey) {
                (*colors)[i] = theme->volumeUp;
            } else if (entry == downKey) {
                (*colors)[i] = theme->volumeDown;
            }
        }
        plot.colors = std::move(colors);
        plot.labelColors = std::move(labels);
    }
    themedFrames_[frame.get()] = ThemedFrame{frame, theme, themed};
    return themed;
}

// --- Price range ---

std::optional<std::pair<double, double>> ChartRenderer::typeExtremes(const market::BarSeries& bars,
                                                                     int first, int last) const {
    // Line-like types are fitted to the values of the chosen source, not to the bars' highs and
    // lows.
    if (isLineLike(controller_->style()->type)) {
        return sourceExtremes(bars, first, last);
    }
    if (last < first) {
        return std::nullopt;
    }
    // The end is exclusive here, while last is inclusive.
    const market::BarExtremes extremes = bars.extremes(first, last + 1);
    if (!extremes.low || !extremes.high) {
        return std::nullopt;
    }
    if (std::isfinite(*extremes.low) && std::isfinite(*extremes.high)) {
        return std::pair{*extremes.low, *extremes.high};
    }
    // One bad price would take the whole scale with it: fit to the finite ones.
    double low = std::numeric_limits<double>::infinity();
    // The range starts inverted, from infinity down to minus infinity, so the first finite price
    // replaces each side.
    double high = -low;
    for (int i = std::max(first, 0), end = std::min(last, bars.length() - 1); i <= end; ++i) {
        if (std::isfinite(bars.low(i))) {
            low = std::min(low, bars.low(i));
        }
        if (std::isfinite(bars.high(i))) {
            high = std::max(high, bars.high(i));
        }
    }
    // Still inverted when no finite low or no finite high was found, and then there is no range to
    // fit.
    if (!(low <= high)) {
        return std::nullopt;
    }
    return std::pair{low, high};
}

std::optional<std::pair<double, double>> ChartRenderer::sourceExtremes(
    const market::BarSeries& bars, int first, int last) const {
    // The qualified name is needed: inside the class the plain name finds this member first and
    // never reaches the free function.
    return pm::chart::sourceExtremes(controller_->style()->lineSource, bars, first, last);
}

}  // namespace pm::chart
