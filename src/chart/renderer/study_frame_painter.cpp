// The plots, fills, bands, boxes and segments of an indicator's values in any pane, their value
// pills on the price axis and a subpane's value scale.

#include "chart/renderer/study_frame_painter.h"

#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "chart/chart_object.h"
#include "chart/dashed_line.h"
#include "chart/renderer/column_fill.h"
#include "chart/renderer/line_coverage.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/profile_painter.h"
#include "chart/renderer/study_painter.h"
#include "chart/scale_pill.h"
#include "core/ordered_map.h"

namespace pm::chart {

namespace {

// Items per fill or stroke call: points of a line, bars, circles or crosses, or bars' stretches
// of a fill between two lines. Qt rasterises a path's whole outline at once, which slows down
// sharply once it crosses a few thousand pixel cells (a 2,000-point line took 80 ms as one stroke,
// 9 ms in pieces of 16), so a colour's shapes go down in a few calls, in one batch per colour.
constexpr int kItemsPerPiece = 16;
// Bars and quads per strip of a fill: a strip's outline is as tall as its tallest bar, and
// below one pixel per bar a strip of 16 tall bars costs Qt's rasteriser more than two of 8.
constexpr int kShapesPerStrip = 8;

// Shapes collected per colour and drawn once per colour, in the order the colours came.
using ColorPieces = core::InsertionOrderedMap<Argb, paint::PathPieces>;
using ColorPaths = core::InsertionOrderedMap<Argb, QPainterPath>;
using ColorRuns = core::InsertionOrderedMap<Argb, LineRuns*>;

QPainterPath& pathOf(ColorPaths& paths, Argb color) {
    return paths.putIfAbsent(color, [] {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        return path;
    });
}

// Lines of one colour keep their round joins and flat ends. A line of one device pixel or less
// is what Qt's cosmetic stroker draws (the raster engine hands such pens to it anyway): it walks
// the segments without building an outline, so the whole line goes down in one call. Lines up
// to a few device pixels wide (the built-in studies' 1.4 px at any ratio) are written by their
// exact coverage straight from their points (see strokeRuns); wider ones, and canvases that are
// not an image, go through Qt's stroker in strips (see strokeInStrips).
void strokeLines(QPainter& canvas, const ColorPaths& paths, double width, double ratio,
                 double device) {
    const bool cosmetic = width > 0 && device <= 1;
    for (const auto& [color, path] : paths) {
        if (cosmetic) {
            QPen pen(paint::colorOf(color), device, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
            pen.setCosmetic(true);
            paint::strokeIfAny(canvas, path, pen);
            continue;
        }
        const QPen pen(paint::colorOf(color), width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        if (device <= kCoverageStrokeMaxWidth && strokeExactCoverage(canvas, path, pen, ratio)) {
            continue;
        }
        paint::strokeInStrips(canvas, path, pen, ratio, kItemsPerPiece);
    }
}

// strokeLines() for lines between one and kCoverageStrokeMaxWidth device pixels wide, from their
// points; those a path holds otherwise (see LineRuns::plain) and those the coverage path does not
// take go through their path as strokeLines() draws it.
void strokeRuns(QPainter& canvas, const ColorRuns& lines, double width, double ratio) {
    for (const auto& [color, runs] : lines) {
        const QPen pen(paint::colorOf(color), width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        if (runs->plain()) {
            if (!strokeExactCoverage(canvas, *runs, pen, ratio)) {
                paint::strokeInStrips(canvas, runs->path(), pen, ratio, kItemsPerPiece);
            }
            continue;
        }
        const QPainterPath path = runs->path();
        if (!strokeExactCoverage(canvas, path, pen, ratio)) {
            paint::strokeInStrips(canvas, path, pen, ratio, kItemsPerPiece);
        }
    }
}

// The line of a plot (line, step line or area style) into `lines`, one path or runs per colour:
// a segment takes its later point's colour, and a colour's path continues only while its own
// segments follow each other.
template <typename Lines, typename Add>
void collectLine(Lines& lines, const Add& add, const RenderFrame& frame, const ChartTheme& theme,
                 const PaneGeometry& pane, const LinePlot& plot) {
    const auto [first, last] = StudyPainting::screenBars(pane, frame.viewport);
    const bool step = plot.style == market::PlotStyle::stepLine;
    // Without colours of its own the plot has one colour.
    const std::optional<Argb> uniform =
        plot.colors ? std::nullopt : plot.colorAt(first - plot.offset, theme);
    std::optional<QPointF> previous;
    // The colour the current run continues in, while one does.
    bool inColorRun = false;
    Argb runColor = 0;
    decltype(&add(lines, Argb{})) run = nullptr;
    for (int i = first; i <= last; ++i) {
        const double v = plot.valueAt(i);
        if (std::isnan(v)) {
            previous.reset();
            inColorRun = false;
            continue;
        }
        const QPointF p(frame.barX(pane, i), pane.valueToY(v));
        const std::optional<Argb> color = uniform ? uniform : plot.colorAt(i - plot.offset, theme);
        if (previous && color) {
            if (!inColorRun || runColor != *color) {
                run = &add(lines, *color);
                run->moveTo(*previous);
            }
            if (step) {
                run->lineTo(QPointF(p.x(), previous->y()));
            }
            run->lineTo(p);
            inColorRun = true;
            runColor = *color;
        } else {
            inColorRun = false;
        }
        previous = p;
    }
}

// The runs strokeRuns() draws, kept per thread for the next line: growing them again for every
// line cost more than building its path.
std::vector<std::unique_ptr<LineRuns>>& threadRuns() {
    thread_local std::vector<std::unique_ptr<LineRuns>> runs;
    return runs;
}

void paintStudyLine(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const LinePlot& plot) {
    const double ratio = frame.ratio;
    const double device = plot.width * (ratio > 0 && std::isfinite(ratio) ? ratio : 1);
    if ((plot.width > 0 && device <= 1) || !(device <= kCoverageStrokeMaxWidth)) {
        ColorPaths paths;
        collectLine(paths, pathOf, frame, theme, pane, plot);
        strokeLines(canvas, paths, plot.width, ratio, device);
        return;
    }
    std::vector<std::unique_ptr<LineRuns>>& pool = threadRuns();
    std::size_t used = 0;
    ColorRuns lines;
    const auto add = [&pool, &used](ColorRuns& runs, Argb color) -> LineRuns& {
        return *runs.putIfAbsent(color, [&pool, &used] {
            if (used == pool.size()) {
                pool.push_back(std::make_unique<LineRuns>());
            }
            LineRuns* next = pool[used++].get();
            next->clear();
            return next;
        });
    };
    collectLine(lines, add, frame, theme, pane, plot);
    strokeRuns(canvas, lines, plot.width, ratio);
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

void paintStudyArea(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const LinePlot& plot) {
    const auto [first, last] = StudyPainting::screenBars(pane, frame.viewport);
    const double zeroY = pane.valueToY(0);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // A run of values closes down to the zero line where it started.
    bool inRun = false;
    double runStartX = 0;
    double lastX = 0;
    const auto close = [&] {
        if (inRun) {
            path.lineTo(lastX, zeroY);
            path.lineTo(runStartX, zeroY);
            path.closeSubpath();
            inRun = false;
        }
    };
    for (int i = first; i <= last; ++i) {
        const double v = plot.valueAt(i);
        if (std::isnan(v)) {
            close();
            continue;
        }
        const QPointF p(frame.barX(pane, i), pane.valueToY(v));
        if (!inRun) {
            path.moveTo(p);
            inRun = true;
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

void paintStudyPlot(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const LinePlot& plot) {
    using market::PlotStyle;
    const auto [first, last] = StudyPainting::screenBars(pane, frame.viewport);
    if (plot.style == PlotStyle::area) {
        paintStudyArea(canvas, frame, theme, pane, plot);
    }
    if (plot.style == PlotStyle::line || plot.style == PlotStyle::stepLine ||
        plot.style == PlotStyle::area) {
        paintStudyLine(canvas, frame, theme, pane, plot);
        return;
    }
    ColorPieces marks;
    core::InsertionOrderedMap<Argb, std::vector<QRectF>> bars;
    const double radius = std::max(1.5, plot.width + 0.5);
    const double zeroY = pane.valueToY(0);
    const double barWidth = plot.style == PlotStyle::columns
                                ? std::max(1.0, 0.7 * frame.viewport.barWidth)
                                : std::max(1.0, plot.width);
    const double markPen = std::max(1.0, plot.width);
    // The last colour's rectangles, looked up again only when the colour changes (no other
    // colour is added between).
    std::vector<QRectF>* lastBars = nullptr;
    Argb lastBarsColor = 0;
    for (int i = first; i <= last; ++i) {
        const double v = plot.valueAt(i);
        if (std::isnan(v)) {
            continue;
        }
        const QPointF p(frame.barX(pane, i), pane.valueToY(v));
        const std::optional<Argb> color = plot.colorAt(i - plot.offset, theme);
        if (!color) {
            continue;
        }
        if (plot.style == PlotStyle::histogram || plot.style == PlotStyle::columns) {
            const double top = std::min(zeroY, p.y());
            const double bottom = std::max({zeroY, p.y(), top + 1});
            if (lastBars == nullptr || lastBarsColor != *color) {
                lastBars = &bars.putIfAbsent(*color, [] { return std::vector<QRectF>(); });
                lastBarsColor = *color;
            }
            lastBars->emplace_back(p.x() - barWidth / 2, top, barWidth, bottom - top);
            continue;
        }
        // Marks of one colour are cut into pieces only between pixel columns they do not share.
        const double a = radius + 1.5;
        const double reach = plot.style == PlotStyle::cross ? a + markPen : radius;
        QPainterPath& path =
            marks
                .putIfAbsent(*color,
                             [&frame] { return paint::PathPieces(kItemsPerPiece, frame.ratio); })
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
    if (plot.style == PlotStyle::cross) {
        strokeAll(canvas, marks, markPen);
    } else if (plot.style == PlotStyle::circles) {
        fillAll(canvas, marks);
    } else {
        for (const auto& [color, list] : bars) {
            if (!fillExactCoverage(canvas, list, paint::colorOf(color), frame.ratio)) {
                paint::fillRectsInStrips(canvas, list, paint::colorOf(color), frame.ratio,
                                         kShapesPerStrip);
            }
        }
    }
}

void paintStudyBand(QPainter& canvas, const RenderFrame& frame, const PaneGeometry& pane,
                    const IndicatorBand& band) {
    const double y = frame.crisp(pane.valueToY(band.value));
    if (!(y >= pane.rect.top() && y <= pane.rect.bottom())) {
        return;
    }
    const QPen pen = paint::flatPen(paint::colorOf(band.color), frame.crispStroke());
    const QPointF from(pane.rect.left(), y);
    const QPointF to(pane.rect.right(), y);
    if (band.dashed) {
        drawDashedLine(canvas, from, to, pen, StudyPainting::kBandDash, StudyPainting::kBandDash);
    } else {
        canvas.setPen(pen);
        paint::drawAxisLine(canvas, from, to);
    }
}

// The value of a fill edge at a bar: a plot's value, visible or not, or a visible band's.
using Edge = std::function<double(int)>;

std::optional<Edge> studyFillEdge(const IndicatorFrame& frame, const QString& key) {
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

void paintStudyFill(QPainter& canvas, const RenderFrame& frame, const PaneGeometry& pane,
                    const IndicatorFrame& values, const PlotFill& fill) {
    const auto from = studyFillEdge(values, fill.from);
    const auto to = studyFillEdge(values, fill.to);
    if (!from || !to) {
        return;
    }
    int offset = 0;
    for (const LinePlot& plot : values.plots) {
        if (plot.key == fill.from) {
            offset = plot.offset;
            break;
        }
    }
    const auto [first, last] = StudyPainting::screenBars(pane, frame.viewport);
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
        const double x0 = frame.barX(pane, i);
        const double x1 = frame.barX(pane, i + 1);
        quads.putIfAbsent(color, [] { return std::vector<Quad>(); })
            .push_back(Quad{{QPointF(x0, pane.valueToY(a)), QPointF(x1, pane.valueToY(c)),
                             QPointF(x1, pane.valueToY(d)), QPointF(x0, pane.valueToY(b))}});
    }
    for (const auto& [color, list] : quads) {
        fillInStrips(canvas, list, paint::colorOf(color), frame.ratio);
    }
}

void paintStudySegment(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                       const PaneGeometry& pane, const market::StudySegment& segment) {
    const QPointF from(frame.barX(pane, segment.fromIndex), pane.valueToY(segment.fromValue));
    const QPointF to(frame.barX(pane, segment.toIndex), pane.valueToY(segment.toValue));
    canvas.setPen(paint::flatPen(paint::colorOf(segment.color), 1));
    canvas.drawLine(from, to);
    if (segment.text && !segment.text->empty()) {
        const ChartLabel& label = frame.labels->get(QString::fromStdString(*segment.text), theme,
                                                    {.foreground = segment.color});
        label.paint(canvas, QPointF(to.x() + 4, to.y() - label.height() / 2));
    }
}

// A pill's background: the plot's label colour without its transparency.
Argb pillOpaque(Argb argb) {
    return argb | 0xFF000000u;
}

}  // namespace

void paintIndicatorFrame(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const IndicatorFrame& values) {
    canvas.save();
    canvas.setClipRect(pane.rect, Qt::IntersectClip);
    RectBatch boxes;
    for (const market::StudyBox& box : values.boxes) {
        const QRectF rect(QPointF(frame.barX(pane, box.fromIndex), pane.valueToY(box.high)),
                          QPointF(frame.barX(pane, box.toIndex), pane.valueToY(box.low)));
        boxes.add(box.color, rect.normalized());
    }
    boxes.flush(canvas);
    for (const PlotFill& fill : values.fills) {
        paintStudyFill(canvas, frame, pane, values, fill);
    }
    for (const IndicatorBand& band : values.bands) {
        if (band.visible) {
            paintStudyBand(canvas, frame, pane, band);
        }
    }
    for (const LinePlot& plot : values.plots) {
        if (plot.visible) {
            paintStudyPlot(canvas, frame, theme, pane, plot);
        }
    }
    for (const market::StudySegment& segment : values.segments) {
        paintStudySegment(canvas, frame, theme, pane, segment);
    }
    canvas.restore();
}

std::vector<AxisPill> plotPillsOf(const RenderFrame& frame, const ChartTheme& theme,
                                  const PaneGeometry& pane, const IndicatorFrame& values,
                                  const Indicator& indicator, int bar) {
    std::vector<AxisPill> pills;
    if (!theme.plotPill) {
        return pills;
    }
    const QRectF area = frame.axisBounds(pane);
    for (const LinePlot& plot : values.plots) {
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
        AxisPill pill{.text = StudyPainting::fmtValue(indicator, v, *theme.format),
                      .background = pillOpaque(plot.labelColorAt(bar - plot.offset, theme)),
                      .rank = AxisPillRank::study};
        pill.textColor = StudyPainting::pillTextColor(pill.background);
        pill.height =
            frame.labels->get(pill.text, theme, {.foreground = pill.textColor}).height() + 2;
        pill.y = scalePillRect(area, pill.height, y).center().y();
        pills.push_back(std::move(pill));
    }
    return pills;
}

void paintPlotPills(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const QRectF& axis, const std::vector<AxisPill>& pills) {
    const std::vector<std::optional<double>> centres =
        layoutAxisPills(pills, {.top = axis.top(), .bottom = axis.bottom()});
    for (std::size_t i = 0; i < pills.size(); ++i) {
        if (centres[i]) {
            paintAxisPill(canvas, *frame.labels, theme, axis, pills[i], *centres[i]);
        }
    }
}

void paintPaneScale(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const Indicator& indicator) {
    const QRectF& r = pane.rect;
    const QPen pen = paint::flatPen(paint::colorOf(theme.grid), frame.crispStroke());
    for (const double v : StudyPainting::niceTicks(pane.low, pane.high, r.height())) {
        const double y = frame.crisp(pane.valueToY(v));
        if (y < r.top() + StudyPainting::kScaleInset ||
            y > r.bottom() - StudyPainting::kScaleInset) {
            continue;
        }
        canvas.setPen(pen);  // each label below leaves its text pen on the canvas
        paint::drawAxisLine(canvas, QPointF(r.left(), y), QPointF(r.right(), y));
        const ChartLabel& label =
            frame.labels->get(StudyPainting::fmtValue(indicator, v, *theme.format), theme);
        label.paint(canvas, QPointF(r.right() + theme.priceAxisWidth - 4 - label.width(), y - 6));
    }
}

}  // namespace pm::chart
