// Study painting: the indicators of the main pane, its strip and the subpanes, with their value
// pills and the subpane's value scale; their values are drawn by the study frame painter.

#include "chart/renderer/study_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/study_frame_painter.h"
#include "chart/study_indicator.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

constexpr double kTickSpacing = 36;
constexpr double kMargin = 0.1;
constexpr double kFlatMargin = 0.05;
constexpr double kFixedRangeSlack = 0.05;

// A bar position as an index, clamped so that no cast leaves the int range.
int clampedIndex(double v) {
    constexpr double lo = std::numeric_limits<int>::min() / 2;
    constexpr double hi = std::numeric_limits<int>::max() / 2;
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, lo, hi));
}

bool startsAtZero(market::PlotStyle style) {
    return style == market::PlotStyle::histogram || style == market::PlotStyle::columns ||
           style == market::PlotStyle::area;
}

struct Extremes {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    void take(double v) {
        if (std::isfinite(v)) {
            min = std::min(min, v);
            max = std::max(max, v);
        }
    }
    bool empty() const { return min == std::numeric_limits<double>::infinity(); }
};

}  // namespace

double relativeLuminance(Argb argb) {
    const auto channel = [](Argb c) {
        const double v = static_cast<double>(c & 0xFF) / 255;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb);
}

Argb StudyPainting::pillTextColor(Argb background) {
    return relativeLuminance(background) > 0.6 ? kDarkPillText : kLightPillText;
}

std::pair<int, int> StudyPainting::screenBars(const PaneGeometry& pane,
                                              const ChartViewport& viewport) {
    const double first = std::floor(viewport.rightEdge - pane.rect.width() / viewport.barWidth);
    const double last = std::ceil(viewport.rightEdge);
    return {clampedIndex(first) - 1, clampedIndex(last) + 1};
}

std::vector<double> StudyPainting::niceTicks(double low, double high, double height) {
    std::vector<double> ticks;
    if (!(high - low > 0) || !(height > 0) || !std::isfinite(high - low)) {
        return ticks;
    }
    const double n = std::max(1.0, std::floor(height / kTickSpacing));
    const double raw = (high - low) / n;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    const double multiplier = r <= 1 ? 1 : r <= 2 ? 2 : r <= 2.5 ? 2.5 : r <= 5 ? 5 : 10;
    const double step = multiplier * magnitude;
    // Accumulated, not multiplied, so each tick is the previous one plus a step.
    for (double v = std::ceil(low / step) * step; v <= high; v += step) {
        ticks.push_back(std::abs(v) < 1e-9 * step ? 0.0 : v);
    }
    return ticks;
}

PaneGeometry StudyPainting::fitFrame(const PaneGeometry& pane, const IndicatorFrame& frame,
                                     const ChartViewport& viewport) {
    const auto [first, last] = screenBars(pane, viewport);
    Extremes found;
    for (const LinePlot& plot : frame.plots) {
        if (!plot.visible) {
            continue;
        }
        bool any = false;
        for (int i = first + 1; i <= last - 1; ++i) {
            const double v = plot.valueAt(i);
            any = any || !std::isnan(v);
            found.take(v);
        }
        if (any && startsAtZero(plot.style)) {
            found.take(0);
        }
    }
    for (const IndicatorBand& band : frame.bands) {
        if (band.visible) {
            found.take(band.value);
        }
    }
    for (const market::StudyBox& box : frame.boxes) {
        found.take(box.low);
        found.take(box.high);
    }
    double low = 0;
    double high = 1;
    if (!found.empty()) {
        low = found.min;
        high = found.max;
    } else if (frame.range) {
        std::tie(low, high) = *frame.range;
    }
    const double margin =
        high > low ? (high - low) * kMargin : std::max(1.0, std::abs(high) * kFlatMargin);
    low -= margin;
    high += margin;
    if (frame.range) {
        const auto [rl, rh] = *frame.range;
        const double slack = (rh - rl) * kFixedRangeSlack;
        low = std::max(low, rl - slack);
        high = std::min(high, rh + slack);
    }
    return PaneGeometry{.rect = pane.rect, .low = low, .high = high};
}

QString StudyPainting::fmtValue(const Indicator& indicator, double v, const ChartFormat& format) {
    const auto* study = dynamic_cast<const StudyIndicator*>(&indicator);
    if (study && study->meta().id == "vol") {
        return std::abs(v) >= 1000 ? format.compact(v) : format.fixed(0, v);
    }
    if (study && study->meta().precision) {
        return format.number(*study->meta().precision, v);
    }
    const double a = std::abs(v);
    if (a >= 100000) {
        return format.compact(v);
    }
    if (a >= 1000) {
        return format.number(2, v);
    }
    if (a >= 10) {
        return format.fixed(2, v);
    }
    if (a >= 1) {
        return format.fixed(3, v);
    }
    return format.fixed(4, v);
}

// --- Frames ---

IndicatorFramePtr ChartRenderer::frameOf(const Indicator& indicator, const market::BarSeries& bars,
                                         double paneWidth) {
    const ChartController& c = *controller_;
    const ChartViewport& v = c.viewport();
    const double firstBar = std::floor(v.rightEdge - paneWidth / v.barWidth);
    const int first = firstBar > 0 ? clampedIndex(firstBar) : 0;
    IndicatorFramePtr frame = c.frameFor(indicator, bars, first, lastVisible(bars) + 1);
    const auto* study = dynamic_cast<const StudyIndicator*>(&indicator);
    if (frame && study && study->themedVolume()) {
        return inThemeVolumeColors(*study, frame);
    }
    return frame;
}

IndicatorFramePtr ChartRenderer::inThemeVolumeColors(const StudyIndicator& study,
                                                     const IndicatorFramePtr& frame) {
    const ChartThemePtr theme = controller_->theme();
    std::erase_if(themedFrames_, [](const auto& entry) { return entry.second.source.expired(); });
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
    auto themed = std::make_shared<IndicatorFrame>(*frame);
    for (LinePlot& plot : themed->plots) {
        if (plot.key != QLatin1String("vol") || !plot.colors) {
            continue;
        }
        plot.color = theme->volumeUp;
        plot.role = PlotColorRole::custom;
        auto colors = std::make_shared<std::vector<Argb>>(*plot.colors);
        auto labels = std::make_shared<std::vector<Argb>>(colors->size());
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

// --- Panes ---

void ChartRenderer::paintStripStudies(QPainter& canvas, const PaneGeometry& pane,
                                      const market::BarSeries& bars) {
    const int bar =
        std::min(bars.length() - 1, clampedIndex(std::ceil(controller_->viewport().rightEdge)));
    for (const auto& indicator : controller_->indicators()) {
        if (indicator->placement() != IndicatorPlacement::strip || indicator->hidden()) {
            continue;
        }
        const IndicatorFramePtr frame = frameOf(*indicator, bars, pane.rect.width());
        if (!frame) {
            continue;
        }
        const PaneGeometry strip = stripPane(pane, *indicator, *frame);
        paintIndicatorFrame(canvas, this->frame(), *this->frame().theme, strip, *frame);
        paintPlotPills(canvas, this->frame(), *this->frame().theme, strip, *frame, *indicator, bar);
    }
}

PaneGeometry ChartRenderer::stripPane(const PaneGeometry& main, const Indicator& indicator,
                                      const IndicatorFrame& frame) const {
    const QRectF& r = main.rect;
    const double top = r.bottom() - r.height() * indicator.stripFraction();
    const PaneGeometry strip{QRectF(QPointF(r.left(), top), r.bottomRight()), 0, 1};
    double high = StudyPainting::fitFrame(strip, frame, controller_->viewport()).high;
    if (!(high > 0)) {
        high = 1;
    }
    return PaneGeometry{strip.rect, 0, high};
}

void ChartRenderer::paintOverlayStudies(QPainter& canvas, const PaneGeometry& pane,
                                        const market::BarSeries& bars, int lastVisibleBar) {
    for (const auto& indicator : controller_->indicators()) {
        if (indicator->placement() != IndicatorPlacement::overlay || indicator->hidden()) {
            continue;
        }
        if (const IndicatorFramePtr frame = frameOf(*indicator, bars, pane.rect.width())) {
            paintIndicatorFrame(canvas, this->frame(), *this->frame().theme, pane, *frame);
            paintPlotPills(canvas, this->frame(), *this->frame().theme, pane, *frame, *indicator,
                           lastVisibleBar);
        }
    }
}

void ChartRenderer::paintSubpanes(QPainter& canvas, const PlotGeometry& /*geometry*/,
                                  const std::vector<PaneGeometry>& panes) {
    const market::BarSeries* bars = controller_->series();
    const auto& studies = controller_->paneStudies();
    if (!bars) {
        return;
    }
    for (std::size_t i = 1; i < panes.size() && i - 1 < studies.size(); ++i) {
        const Indicator& study = *studies[i - 1];
        const IndicatorFramePtr frame = frameOf(study, *bars, panes[i].rect.width());
        if (!frame) {
            continue;
        }
        const PaneGeometry fitted =
            StudyPainting::fitFrame(panes[i], *frame, controller_->viewport());
        paintSubpane(canvas, fitted, *frame, study);
    }
}

void ChartRenderer::paintSubpane(QPainter& canvas, const PaneGeometry& pane,
                                 const IndicatorFrame& frame, const Indicator& indicator) {
    const ChartTheme& theme = *controller_->theme();
    paintPaneScale(canvas, this->frame(), theme, pane, indicator);
    const double y = crisp(pane.rect.top());
    canvas.setPen(paint::flatPen(
        paint::colorOf(pm::chart::withOpacity(theme.textSoft.value_or(theme.text), 0.3)),
        crispStroke()));
    paint::drawAxisLine(canvas, QPointF(pane.rect.left(), y),
                        QPointF(pane.rect.right() + theme.priceAxisWidth, y));
    if (indicator.hidden()) {
        return;
    }
    paintIndicatorFrame(canvas, this->frame(), *this->frame().theme, pane, frame);
    if (const market::BarSeries* bars = controller_->series(); bars && bars->length() > 0) {
        paintPlotPills(canvas, this->frame(), *this->frame().theme, pane, frame, indicator,
                       lastVisible(*bars));
    }
}

std::vector<double> ChartRenderer::subpaneWeights() const {
    std::vector<double> weights;
    const auto& stored = controller_->paneWeights();
    for (const auto& study : controller_->paneStudies()) {
        const double* weight = stored.find(study->id());
        weights.push_back(weight ? *weight : study->subpaneWeight());
    }
    return weights;
}

// --- One frame ---

double ChartRenderer::barX(const PaneGeometry& pane, double bar) const {
    const ChartViewport& v = controller_->viewport();
    return pane.rect.right() - (v.rightEdge - bar) * v.barWidth;
}

}  // namespace pm::chart
