// Study painting: plots, fills, bands, boxes and segments of an indicator's frame in the main
// pane, its strip or a subpane, with their value pills and the subpane's value scale.

#include "chart/renderer/study_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/column_fill.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/profile_painter.h"
#include "chart/scale_pill.h"
#include "chart/study_indicator.h"
#include "core/ordered_map.h"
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

// Items per fill or stroke call: points of a line, bars, circles or crosses, or bars' stretches
// of a fill between two lines. Qt rasterises a path's whole outline at once, which slows down
// sharply once it crosses a few thousand pixel cells (a 2,000-point line took 80 ms as one stroke,
// 9 ms in pieces of 16), so a colour's shapes go down in a few calls, in one batch per colour.
constexpr int kItemsPerPiece = 16;
// Bars and quads per strip of a fill: a strip's outline is as tall as its tallest bar, and
// below one pixel per bar a strip of 16 tall bars costs Qt's rasteriser more than two of 8.
constexpr int kShapesPerStrip = 8;

// Shapes collected per colour and drawn once per colour, in the order the colours came.
using ColorPaths = core::InsertionOrderedMap<Argb, QPainterPath>;
using ColorPieces = core::InsertionOrderedMap<Argb, paint::PathPieces>;

QPainterPath& pathOf(ColorPaths& paths, Argb color) {
    return paths.putIfAbsent(color, [] {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        return path;
    });
}

// Lines of one colour keep their round joins and flat ends (see strokeInStrips).
void strokeLines(QPainter& canvas, const ColorPaths& paths, double width, double ratio) {
    for (const auto& [color, path] : paths) {
        const QPen pen(paint::colorOf(color), width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        paint::strokeInStrips(canvas, path, pen, ratio, kItemsPerPiece);
    }
}

void fillAll(QPainter& canvas, const ColorPieces& pieces) {
    for (const auto& [color, piece] : pieces) {
        piece.fill(canvas, paint::colorOf(color));
    }
}

void strokeAll(QPainter& canvas, const ColorPieces& pieces, double width) {
    const QPen pen(Qt::black, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    for (const auto& [color, piece] : pieces) {
        QPen colored = pen;
        colored.setColor(paint::colorOf(color));
        piece.stroke(canvas, colored);
    }
}

// One bar's stretch of a fill between two lines.
struct Quad {
    std::array<QPointF, 4> corners;  // left top, right top, right bottom, left bottom
};

void addShape(QPainterPath& path, const Quad& quad) {
    path.moveTo(quad.corners[0]);
    path.lineTo(quad.corners[1]);
    path.lineTo(quad.corners[2]);
    path.lineTo(quad.corners[3]);
    path.closeSubpath();
}

std::pair<double, double> extentOf(const Quad& quad) {
    return {quad.corners[0].x(), quad.corners[1].x()};
}

// Quads of one colour, left to right, filled strip by strip (see inColumnStrips): neighbours
// that share a pixel column still blend once there, as in one path.
template <typename Shape>
void fillInStrips(QPainter& canvas, const std::vector<Shape>& shapes, const QColor& color,
                  double ratio) {
    const auto extent = [&shapes](int i) { return extentOf(shapes[i]); };
    paint::inColumnStrips(canvas, static_cast<int>(shapes.size()), ratio, 1, kShapesPerStrip,
                          extent, [&](int first, int last) {
                              QPainterPath piece;
                              piece.setFillRule(Qt::WindingFill);
                              for (int i = first; i < last; ++i) {
                                  addShape(piece, shapes[i]);
                              }
                              canvas.fillPath(piece, color);
                          });
}

Argb opaque(Argb argb) {
    return argb | 0xFF000000u;
}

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
        paintFrame(canvas, strip, *frame);
        paintPlotPills(canvas, strip, *frame, *indicator, bar);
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
            paintFrame(canvas, pane, *frame);
            paintPlotPills(canvas, pane, *frame, *indicator, lastVisibleBar);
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
    paintPaneScale(canvas, pane, indicator);
    const double y = crisp(pane.rect.top());
    canvas.setPen(paint::flatPen(
        paint::colorOf(pm::chart::withOpacity(theme.textSoft.value_or(theme.text), 0.3)),
        crispStroke()));
    paint::drawAxisLine(canvas, QPointF(pane.rect.left(), y),
                        QPointF(pane.rect.right() + theme.priceAxisWidth, y));
    if (indicator.hidden()) {
        return;
    }
    paintFrame(canvas, pane, frame);
    if (const market::BarSeries* bars = controller_->series(); bars && bars->length() > 0) {
        paintPlotPills(canvas, pane, frame, indicator, lastVisible(*bars));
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

void ChartRenderer::paintFrame(QPainter& canvas, const PaneGeometry& pane,
                               const IndicatorFrame& frame) {
    canvas.save();
    canvas.setClipRect(pane.rect, Qt::IntersectClip);
    RectBatch boxes;
    for (const market::StudyBox& box : frame.boxes) {
        const QRectF rect(QPointF(barX(pane, box.fromIndex), pane.valueToY(box.high)),
                          QPointF(barX(pane, box.toIndex), pane.valueToY(box.low)));
        boxes.add(box.color, rect.normalized());
    }
    boxes.flush(canvas);
    for (const PlotFill& fill : frame.fills) {
        paintFill(canvas, pane, frame, fill);
    }
    for (const IndicatorBand& band : frame.bands) {
        if (band.visible) {
            paintBand(canvas, pane, band);
        }
    }
    for (const LinePlot& plot : frame.plots) {
        if (plot.visible) {
            paintPlot(canvas, pane, plot);
        }
    }
    for (const market::StudySegment& segment : frame.segments) {
        paintSegment(canvas, pane, segment);
    }
    canvas.restore();
}

void ChartRenderer::paintPlot(QPainter& canvas, const PaneGeometry& pane, const LinePlot& plot) {
    using market::PlotStyle;
    const ChartTheme& theme = *controller_->theme();
    const auto [first, last] = StudyPainting::screenBars(pane, controller_->viewport());
    if (plot.style == PlotStyle::area) {
        paintArea(canvas, pane, plot);
    }
    ColorPaths lines;
    ColorPieces marks;
    core::InsertionOrderedMap<Argb, std::vector<QRectF>> bars;
    const bool lineLike = plot.style == PlotStyle::line || plot.style == PlotStyle::stepLine ||
                          plot.style == PlotStyle::area;
    const double radius = std::max(1.5, plot.width + 0.5);
    const double zeroY = pane.valueToY(0);
    const double barWidth = plot.style == PlotStyle::columns
                                ? std::max(1.0, 0.7 * controller_->viewport().barWidth)
                                : std::max(1.0, plot.width);
    const double markPen = std::max(1.0, plot.width);
    std::optional<QPointF> previous;
    std::optional<Argb> runColor;  // the colour the current subpath continues in
    for (int i = first; i <= last; ++i) {
        const double v = plot.valueAt(i);
        if (std::isnan(v)) {
            previous.reset();
            runColor.reset();
            continue;
        }
        const QPointF p(barX(pane, i), pane.valueToY(v));
        const std::optional<Argb> color = plot.colorAt(i - plot.offset, theme);
        if (lineLike) {
            // A segment takes its later point's colour; a colour path continues only while
            // its own segments follow each other.
            if (previous && color) {
                QPainterPath& path = pathOf(lines, *color);
                if (runColor != color) {
                    path.moveTo(*previous);
                }
                if (plot.style == PlotStyle::stepLine) {
                    path.lineTo(p.x(), previous->y());
                }
                path.lineTo(p);
                runColor = color;
            } else {
                runColor.reset();
            }
            previous = p;
            continue;
        }
        if (!color) {
            continue;
        }
        if (plot.style == PlotStyle::histogram || plot.style == PlotStyle::columns) {
            const double top = std::min(zeroY, p.y());
            const double bottom = std::max({zeroY, p.y(), top + 1});
            bars.putIfAbsent(*color, [] { return std::vector<QRectF>(); })
                .emplace_back(p.x() - barWidth / 2, top, barWidth, bottom - top);
            continue;
        }
        // Marks of one colour are cut into pieces only between pixel columns they do not share.
        const double a = radius + 1.5;
        const double reach = plot.style == PlotStyle::cross ? a + markPen : radius;
        QPainterPath& path =
            marks.putIfAbsent(*color, [this] { return paint::PathPieces(kItemsPerPiece, ratio_); })
                .next(p.x() - reach - 1, p.x() + reach + 1);
        switch (plot.style) {
            case PlotStyle::circles:
                path.addEllipse(p, radius, radius);
                break;
            case PlotStyle::cross: {
                path.moveTo(p.x() - a, p.y());
                path.lineTo(p.x() + a, p.y());
                path.moveTo(p.x(), p.y() - a);
                path.lineTo(p.x(), p.y() + a);
                break;
            }
            default:
                break;
        }
    }
    if (lineLike) {
        strokeLines(canvas, lines, plot.width, ratio_);
    } else if (plot.style == PlotStyle::cross) {
        strokeAll(canvas, marks, markPen);
    } else if (plot.style == PlotStyle::circles) {
        fillAll(canvas, marks);
    } else {
        for (const auto& [color, list] : bars) {
            if (!fillExactCoverage(canvas, list, paint::colorOf(color), ratio_)) {
                paint::fillRectsInStrips(canvas, list, paint::colorOf(color), ratio_,
                                         kShapesPerStrip);
            }
        }
    }
}

void ChartRenderer::paintArea(QPainter& canvas, const PaneGeometry& pane, const LinePlot& plot) {
    const ChartTheme& theme = *controller_->theme();
    const auto [first, last] = StudyPainting::screenBars(pane, controller_->viewport());
    const double zeroY = pane.valueToY(0);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    std::optional<double> runStartX;
    double lastX = 0;
    const auto close = [&] {
        if (runStartX) {
            path.lineTo(lastX, zeroY);
            path.lineTo(*runStartX, zeroY);
            path.closeSubpath();
            runStartX.reset();
        }
    };
    for (int i = first; i <= last; ++i) {
        const double v = plot.valueAt(i);
        if (std::isnan(v)) {
            close();
            continue;
        }
        const QPointF p(barX(pane, i), pane.valueToY(v));
        if (!runStartX) {
            path.moveTo(p);
            runStartX = p.x();
        } else {
            path.lineTo(p);
        }
        lastX = p.x();
    }
    close();
    const Argb color = plot.color.value_or(roleColor(plot.role, theme));
    paint::fillIfAny(canvas, path, paint::colorOf(pm::chart::withOpacity(color, 0.2)));
}

void ChartRenderer::paintBand(QPainter& canvas, const PaneGeometry& pane,
                              const IndicatorBand& band) {
    const double y = crisp(pane.valueToY(band.value));
    if (!(y >= pane.rect.top() && y <= pane.rect.bottom())) {
        return;
    }
    const QPen pen = paint::flatPen(paint::colorOf(band.color), crispStroke());
    const QPointF from(pane.rect.left(), y);
    const QPointF to(pane.rect.right(), y);
    if (band.dashed) {
        drawDashedLine(canvas, from, to, pen, StudyPainting::kBandDash, StudyPainting::kBandDash);
    } else {
        canvas.setPen(pen);
        paint::drawAxisLine(canvas, from, to);
    }
}

namespace {

// The value of a fill edge at a bar: a plot's value, visible or not, or a visible band's.
using Edge = std::function<double(int)>;

std::optional<Edge> edgeOf(const IndicatorFrame& frame, const QString& key) {
    for (const LinePlot& plot : frame.plots) {
        if (plot.key == key) {
            return Edge([&plot](int i) { return plot.valueAt(i); });
        }
    }
    for (const IndicatorBand& band : frame.bands) {
        if (band.key == key) {
            if (!band.visible) {
                return std::nullopt;
            }
            const double value = band.value;
            return Edge([value](int) { return value; });
        }
    }
    return std::nullopt;
}

}  // namespace

void ChartRenderer::paintFill(QPainter& canvas, const PaneGeometry& pane,
                              const IndicatorFrame& frame, const PlotFill& fill) {
    const auto from = edgeOf(frame, fill.from);
    const auto to = edgeOf(frame, fill.to);
    if (!from || !to) {
        return;
    }
    int offset = 0;
    for (const LinePlot& plot : frame.plots) {
        if (plot.key == fill.from) {
            offset = plot.offset;
            break;
        }
    }
    const auto [first, last] = StudyPainting::screenBars(pane, controller_->viewport());
    core::InsertionOrderedMap<Argb, std::vector<Quad>> quads;
    for (int i = first; i < last; ++i) {
        const double a = (*from)(i);
        const double b = (*to)(i);
        const double c = (*from)(i + 1);
        const double d = (*to)(i + 1);
        if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d)) {
            continue;
        }
        Argb color = fill.color;
        if (fill.colors) {
            const int j = i + 1 - offset;
            if (j < 0 || j >= std::ssize(*fill.colors) || (*fill.colors)[j] == 0) {
                continue;
            }
            color = (*fill.colors)[j];
        }
        const double x0 = barX(pane, i);
        const double x1 = barX(pane, i + 1);
        quads.putIfAbsent(color, [] { return std::vector<Quad>(); })
            .push_back(Quad{{QPointF(x0, pane.valueToY(a)), QPointF(x1, pane.valueToY(c)),
                             QPointF(x1, pane.valueToY(d)), QPointF(x0, pane.valueToY(b))}});
    }
    for (const auto& [color, list] : quads) {
        fillInStrips(canvas, list, paint::colorOf(color), ratio_);
    }
}

void ChartRenderer::paintSegment(QPainter& canvas, const PaneGeometry& pane,
                                 const market::StudySegment& segment) {
    const QPointF from(barX(pane, segment.fromIndex), pane.valueToY(segment.fromValue));
    const QPointF to(barX(pane, segment.toIndex), pane.valueToY(segment.toValue));
    canvas.setPen(paint::flatPen(paint::colorOf(segment.color), 1));
    canvas.drawLine(from, to);
    if (segment.text && !segment.text->empty()) {
        const ChartLabel& label = labels_.get(QString::fromStdString(*segment.text),
                                              *controller_->theme(), {.foreground = segment.color});
        label.paint(canvas, QPointF(to.x() + 4, to.y() - label.height() / 2));
    }
}

void ChartRenderer::paintPlotPills(QPainter& canvas, const PaneGeometry& pane,
                                   const IndicatorFrame& frame, const Indicator& indicator,
                                   int bar) {
    const ChartTheme& theme = *controller_->theme();
    if (!theme.plotPill) {
        return;
    }
    const QRectF area = axisBounds(pane);
    for (const LinePlot& plot : frame.plots) {
        if (!plot.visible) {
            continue;
        }
        const double v = plot.valueAt(bar);
        if (std::isnan(v)) {
            continue;
        }
        const double y = pane.valueToY(v);
        if (!(y >= pane.rect.top() - 1 && y <= pane.rect.bottom() + 1)) {
            continue;
        }
        const Argb background = opaque(plot.labelColorAt(bar - plot.offset, theme));
        paintScalePill(background, area, canvas, StudyPainting::pillTextColor(background), labels_,
                       StudyPainting::fmtValue(indicator, v, *theme.format), y, theme);
    }
}

void ChartRenderer::paintPaneScale(QPainter& canvas, const PaneGeometry& pane,
                                   const Indicator& indicator) {
    const ChartTheme& theme = *controller_->theme();
    const QRectF& r = pane.rect;
    const QPen pen = paint::flatPen(paint::colorOf(theme.grid), crispStroke());
    for (const double v : StudyPainting::niceTicks(pane.low, pane.high, r.height())) {
        const double y = crisp(pane.valueToY(v));
        if (y < r.top() + StudyPainting::kScaleInset ||
            y > r.bottom() - StudyPainting::kScaleInset) {
            continue;
        }
        canvas.setPen(pen);  // each label below leaves its text pen on the canvas
        paint::drawAxisLine(canvas, QPointF(r.left(), y), QPointF(r.right(), y));
        const ChartLabel& label =
            labels_.get(StudyPainting::fmtValue(indicator, v, *theme.format), theme);
        label.paint(canvas, QPointF(r.right() + theme.priceAxisWidth - 4 - label.width(), y - 6));
    }
}

}  // namespace pm::chart
