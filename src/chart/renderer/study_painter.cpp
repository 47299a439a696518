// Study painting: the indicators of the main pane, its strip and the subpanes, with their value
// pills and the subpane's value scale; their values are drawn by the study frame painter.

#include "chart/renderer/study_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "chart/renderer/paint_kit.h"
#include "chart/renderer/series_painter.h"
#include "chart/renderer/study_frame_painter.h"
#include "chart/study_indicator.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

// Least height in pixels of one tick interval: a pane 180 px high is divided into 5. The step is
// then rounded up, so labels can end up farther apart.
constexpr double kTickSpacing = 36;
// Share of the value range added at both ends, so 10 to 20 becomes 9 to 21.
constexpr double kMargin = 0.1;
// Used when low equals high: a flat 50 gets a margin of 2.5, and the margin never falls below 1.
constexpr double kFlatMargin = 0.05;
// How far a declared range may be exceeded: 0 to 100 allows at most -5 to 105.
constexpr double kFixedRangeSlack = 0.05;

// These styles are drawn from the zero line, so fitFrame must keep 0 in view or their bases would
// be cut off.
bool startsAtZero(market::PlotStyle style) {
    return style == market::PlotStyle::histogram || style == market::PlotStyle::columns ||
           style == market::PlotStyle::area;
}

// Starts inverted at the infinities, so the first finite value sets both ends. NaN gaps and
// infinities are skipped, which is why an untouched min reliably means empty.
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

// Linearises the sRGB channels and weights them as WCAG does, from 0 for black to 1 for white;
// alpha has no effect.
double relativeLuminance(Argb argb) {
    const auto channel = [](Argb c) {
        const double v = static_cast<double>(c & 0xFF) / 255;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The shifts leave higher bits in place; channel masks them off.
    return 0.2126 * channel(argb >> 16) + 0.7152 * channel(argb >> 8) + 0.0722 * channel(argb);
}

Argb StudyPainting::pillTextColor(Argb background) {
    // Pure green, at 0.7152, gets the dark text; pure red, at 0.2126, the light one.
    return relativeLuminance(background) > 0.6 ? kDarkPillText : kLightPillText;
}

std::pair<int, int> StudyPainting::screenBars(const PaneGeometry& pane,
                                              const ChartViewport& viewport) {
    // A right edge of 100.4 in a pane 800 px wide with 8 px bars gives 0 and 101, returned as -1
    // and 102. The extra bar at both ends lets lines run on past the pane's edge, so the indices
    // can lie outside the series.
    const double first = std::floor(viewport.rightEdge - pane.rect.width() / viewport.barWidth);
    const double last = std::ceil(viewport.rightEdge);
    return {paint::clampedIndex(first) - 1, paint::clampedIndex(last) + 1};
}

std::vector<double> StudyPainting::niceTicks(double low, double high, double height) {
    std::vector<double> ticks;
    // The negated comparisons also turn away NaN, which would otherwise reach the logarithm and
    // the loop below.
    if (!(high - low > 0) || !(height > 0) || !std::isfinite(high - low)) {
        return ticks;
    }
    const double n = std::max(1.0, std::floor(height / kTickSpacing));
    const double raw = (high - low) / n;
    // For 0 to 100 over 180 px, raw is 20, magnitude 10 and r 2, so the step is 20 and the ticks
    // run 0, 20, up to 100.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    const double multiplier = r <= 1 ? 1 : r <= 2 ? 2 : r <= 2.5 ? 2.5 : r <= 5 ? 5 : 10;
    const double step = multiplier * magnitude;
    // Accumulated, not multiplied, so each tick is the previous one plus a step.
    for (double v = std::ceil(low / step) * step; v <= high; v += step) {
        // Repeated addition can miss zero by a rounding residue; snapping it keeps the label a
        // plain zero.
        ticks.push_back(std::abs(v) < 1e-9 * step ? 0.0 : v);
    }
    return ticks;
}

// Keeps the rectangle and replaces the value range. Hidden plots and bands do not count, boxes
// count even when off screen, and segments never widen the range.
PaneGeometry StudyPainting::fitFrame(const PaneGeometry& pane, const IndicatorFrame& frame,
                                     const ChartViewport& viewport) {
    const auto [first, last] = screenBars(pane, viewport);
    Extremes found;
    for (const LinePlot& plot : frame.plots) {
        if (!plot.visible) {
            continue;
        }
        bool any = false;
        // Leaves out the extra bars screenBars adds, so a value beyond the edge does not stretch
        // the scale.
        for (int i = first + 1; i <= last - 1; ++i) {
            const double v = plot.valueAt(i);
            any = any || !std::isnan(v);
            found.take(v);
        }
        // A plot with nothing but gaps adds no zero, so the fallbacks below still apply.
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
    // The declared range only narrows the result: values 40 to 60 in a range of 0 to 100 stay at
    // 38 to 62, while 0 to 100 is cut from -10 to 110 back to -5 to 105.
    if (frame.range) {
        const auto [rl, rh] = *frame.range;
        const double slack = (rh - rl) * kFixedRangeSlack;
        low = std::max(low, rl - slack);
        high = std::min(high, rh + slack);
    }
    return PaneGeometry{.rect = pane.rect, .low = low, .high = high};
}

// The "vol" study comes first, then a study's own precision, then the size of the value. Other
// indicators fail the cast and go by size alone.
QString StudyPainting::fmtValue(const Indicator& indicator, double v, const ChartFormat& format) {
    const auto* study = dynamic_cast<const StudyIndicator*>(&indicator);
    if (study && study->meta().id == "vol") {
        return std::abs(v) >= 1000 ? format.compact(v) : format.fixed(0, v);
    }
    if (study && study->meta().precision) {
        return format.number(*study->meta().precision, v);
    }
    // Sizes are compared without sign, so -250 is formatted like 250; smaller values get a larger
    // digit argument.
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

// --- Panes ---

namespace {

// The strip along the bottom of the main pane, from 0 to the top of the frame's visible values.
PaneGeometry studyStripPane(const PaneGeometry& main, const Indicator& indicator,
                            const IndicatorFrame& frame, const ChartViewport& viewport) {
    const QRectF& r = main.rect;
    const double top = r.bottom() - r.height() * indicator.stripFraction();
    // The 0 and 1 are placeholders, as fitFrame reads only the rectangle.
    const PaneGeometry strip{QRectF(QPointF(r.left(), top), r.bottomRight()), 0, 1};
    // Only the upper end is used, margin included: columns reaching 100 give a strip from 0 to
    // 110.
    double high = StudyPainting::fitFrame(strip, frame, viewport).high;
    // Values all well below zero can leave no positive top; 1 keeps the strip's range from
    // collapsing or inverting.
    if (!(high > 0)) {
        high = 1;
    }
    return PaneGeometry{strip.rect, 0, high};
}

// Expects a pane already fitted to the frame. The scale goes first so that the values cover its
// grid lines.
void paintStudySubpane(QPainter& canvas, const RenderFrame& f, const ChartTheme& theme,
                       const PaneGeometry& pane, const IndicatorFrame& frame,
                       const Indicator& indicator) {
    paintPaneScale(canvas, f, theme, pane, indicator);
    const double y = f.crisp(pane.rect.top());
    // Set anew because the scale's labels leave their text pen on the canvas.
    canvas.setPen(paint::flatPen(
        paint::colorOf(pm::chart::withOpacity(theme.textSoft.value_or(theme.text), 0.3)),
        f.crispStroke()));
    paint::drawAxisLine(canvas, QPointF(pane.rect.left(), y),
                        QPointF(pane.rect.right() + theme.priceAxisWidth, y));
    // A hidden indicator keeps its scale and separator but shows no values or pills.
    if (indicator.hidden()) {
        return;
    }
    paintIndicatorFrame(canvas, f, theme, pane, frame);
    if (f.hasBars()) {
        paintPlotPills(canvas, f, theme, f.axisBounds(pane),
                       plotPillsOf(f, theme, pane, frame, indicator, f.last));
    }
}

// The bar whose values the strip studies' pills show.
int stripPillBar(const RenderFrame& frame) {
    // With 200 bars, a right edge at 80.2 picks bar 81, and one past the end picks 199. Callers
    // check hasBars() first, since an empty series would give -1.
    return std::min(frame.bars->length() - 1,
                    paint::clampedIndex(std::ceil(frame.viewport.rightEdge)));
}

}  // namespace

void paintStripStudies(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                       const PaneGeometry& pane, const std::vector<SeriesStudy>& studies) {
    if (!frame.hasBars()) {
        return;
    }
    for (const SeriesStudy& study : studies) {
        if (!study.frame) {
            continue;
        }
        // Strips are fitted one by one, so studies sharing the bottom of the pane have independent
        // scales.
        const PaneGeometry strip =
            studyStripPane(pane, *study.indicator, *study.frame, frame.viewport);
        paintIndicatorFrame(canvas, frame, theme, strip, *study.frame);
    }
}

void paintOverlayStudies(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const std::vector<SeriesStudy>& studies) {
    for (const SeriesStudy& study : studies) {
        if (study.frame) {
            // Overlays use the pane's own scale unchanged, so they line up with whatever else is
            // drawn on it.
            paintIndicatorFrame(canvas, frame, theme, pane, *study.frame);
        }
    }
}

// Only collects the pills, strips before overlays; laying them out and painting them is left to
// the caller.
std::vector<AxisPill> mainPanePills(const RenderFrame& frame, const ChartTheme& theme,
                                    const PaneGeometry& pane, const SeriesView& view) {
    std::vector<AxisPill> pills;
    if (!frame.hasBars()) {
        return pills;
    }
    const auto add = [&pills](std::vector<AxisPill> more) {
        pills.insert(pills.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    };
    for (const SeriesStudy& study : view.strips) {
        if (study.frame) {
            // Must be the same geometry paintStripStudies uses, or the pills would not sit level
            // with the drawn values.
            const PaneGeometry strip =
                studyStripPane(pane, *study.indicator, *study.frame, frame.viewport);
            add(plotPillsOf(frame, theme, strip, *study.frame, *study.indicator,
                            stripPillBar(frame)));
        }
    }
    for (const SeriesStudy& study : view.overlays) {
        if (study.frame) {
            add(plotPillsOf(frame, theme, pane, *study.frame, *study.indicator, frame.last));
        }
    }
    return pills;
}

void paintSubpanes(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const std::vector<SeriesStudy>& studies) {
    for (const SeriesStudy& study : studies) {
        // Pane 0 is not a subpane, and the upper check guards the index into frame.panes.
        if (!study.frame || study.pane < 1 || study.pane >= frame.panes.size()) {
            continue;
        }
        const PaneGeometry fitted =
            StudyPainting::fitFrame(frame.panes[study.pane], *study.frame, frame.viewport);
        paintStudySubpane(canvas, frame, theme, fitted, *study.frame, *study.indicator);
    }
}

}  // namespace pm::chart
