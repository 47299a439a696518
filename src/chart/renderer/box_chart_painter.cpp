// Box chart painting: Renko and line-break bricks, Kagi lines and point-and-figure columns,
// drawn from the derived bars of the chart type's transform. Every derived bar in range is
// drawn at any zoom; strokes of one kind go into one path or segment buffer, drawn once.

#include "chart/renderer/box_chart_painter.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "chart/renderer/paint_kit.h"
#include "market/bar_series.h"
#include "market/display_series.h"

namespace pm::chart {

using paint::colorOf;
using paint::drawSegments;
using paint::flatPen;
using paint::strokeIfAny;

namespace {

using Flags = std::optional<std::vector<std::uint8_t>>;
using Extra = std::optional<std::vector<double>>;

using paint::kBodyShare;
using paint::kThinBarWidth;
constexpr double kGlyphShare = 0.8;
constexpr double kGlyphBoxShare = 0.9;
constexpr double kMinGlyph = 4;
constexpr std::uint8_t kKagiRising = 1;
constexpr std::uint8_t kKagiThick = 2;
// Items per fill or stroke call of bricks and point-and-figure glyphs (see PathPieces).
constexpr int kBricksPerPiece = 16;
constexpr int kGlyphsPerPiece = 4;
// Share of a box by which a level may miss its whole number of boxes.
constexpr double kBoxTolerance = 1e-9;

std::optional<std::uint8_t> flagAt(const Flags& flags, int i) {
    if (flags && i >= 0 && static_cast<std::size_t>(i) < flags->size()) {
        return (*flags)[static_cast<std::size_t>(i)];
    }
    return std::nullopt;
}

double extraAt(const Extra& extra, int i) {
    if (extra && i >= 0 && static_cast<std::size_t>(i) < extra->size()) {
        return (*extra)[static_cast<std::size_t>(i)];
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Missing prices leave a gap: a segment or rectangle with a non-finite end is not added.
void addSegment(std::vector<QLineF>& lines, double x, double y1, double y2) {
    if (std::isfinite(x) && std::isfinite(y1) && std::isfinite(y2)) {
        lines.emplace_back(x, y1, x, y2);
    }
}

// What every box painter shares: the style, the main pane's coordinates and the renderer's
// two segment buffers.
struct BoxFrame {
    const ChartStyle& style;
    const ChartTheme& theme;
    const PaneGeometry& pane;
    const market::BarSeries& bars;
    const Flags& flags;
    const Extra& extra;
    int first = 0;
    int last = -1;
    double barWidth = 0;
    double rightEdge = 0;
    double ratio = 1;
    std::vector<QLineF>& upLines;
    std::vector<QLineF>& downLines;

    double x(int i) const { return pane.rect.right() - (rightEdge - i) * barWidth; }
    double y(double v) const { return pane.valueToY(v); }
    bool outside(double xi) const {
        return xi < pane.rect.left() - barWidth || xi > pane.rect.right() + barWidth;
    }
    double snap(double v) const { return crispCoordinate(v, ratio); }
    // One device pixel.
    double pixel() const { return crispStrokeWidth(ratio); }
};

void paintBricks(QPainter& canvas, const BoxFrame& f, bool wicks) {
    const ChartStyle& style = f.style;
    const ChartTheme& theme = f.theme;
    const bool thin = f.barWidth <= kThinBarWidth;
    const double w = std::max(1.0, kBodyShare * f.barWidth);
    const auto [upBody, downBody, upBorder, downBorder, upWick, downWick] =
        candleColorsOf(style, theme);
    const Qt::FillRule borderRule = style.showBody ? Qt::WindingFill : Qt::OddEvenFill;
    paint::PathPieces upBodyPath(kBricksPerPiece, f.ratio);
    paint::PathPieces downBodyPath(kBricksPerPiece, f.ratio);
    paint::PathPieces upBorderPath(kBricksPerPiece, f.ratio, borderRule);
    paint::PathPieces downBorderPath(kBricksPerPiece, f.ratio, borderRule);
    f.upLines.clear();
    f.downLines.clear();

    for (int i = f.first; i <= f.last; ++i) {
        const double x = f.x(i);
        if (f.outside(x)) {
            continue;
        }
        const double open = f.bars.open(i);
        const double close = f.bars.close(i);
        const std::optional<std::uint8_t> flag = flagAt(f.flags, i);
        const bool up = flag ? *flag == 1 : open <= close;
        std::vector<QLineF>& lines = up ? f.upLines : f.downLines;
        if (thin) {
            const double yHigh = f.y(f.bars.high(i));
            const double yLow = std::max(f.y(f.bars.low(i)), yHigh + 0.5);
            addSegment(lines, x, yHigh, yLow);
            continue;
        }
        if (wicks && style.showWicks) {
            addSegment(lines, x, f.y(f.bars.high(i)), f.y(f.bars.low(i)));
        }
        const double yOpen = f.y(open);
        const double yClose = f.y(close);
        if (!std::isfinite(yOpen) || !std::isfinite(yClose)) {
            continue;
        }
        const QRectF brick(x - w / 2, std::min(yOpen, yClose), w,
                           std::max(1.0, std::fabs(yClose - yOpen)));
        const double left = brick.left();
        const double right = brick.right();
        paint::addBody((up ? upBorderPath : downBorderPath).next(left, right),
                       (up ? upBodyPath : downBodyPath).next(left, right), brick, style.showBorders,
                       style.showBody);
    }
    const double p = f.pixel();
    drawSegments(canvas, f.upLines, paint::flatPen(paint::colorOf(thin ? upBody : upWick), p));
    drawSegments(canvas, f.downLines,
                 paint::flatPen(paint::colorOf(thin ? downBody : downWick), p));
    if (thin) {
        return;
    }
    upBorderPath.fill(canvas, colorOf(upBorder));
    downBorderPath.fill(canvas, colorOf(downBorder));
    upBodyPath.fill(canvas, colorOf(upBody));
    downBodyPath.fill(canvas, colorOf(downBody));
}

void paintKagi(QPainter& canvas, const BoxFrame& f) {
    const ChartStyle& style = f.style;
    const ChartTheme& theme = f.theme;
    const int n = f.bars.length();
    QPainterPath thick;
    QPainterPath thin;
    const auto segment = [](QPainterPath& path, double x1, double y1, double x2, double y2) {
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) {
            path.moveTo(x1, y1);
            path.lineTo(x2, y2);
        }
    };
    for (int i = std::max(f.first - 1, 0); i <= f.last; ++i) {
        const double xs = f.snap(f.x(i));
        const double xn = i + 1 < n ? f.snap(f.x(i + 1)) : xs;
        if (xn < f.pane.rect.left() - f.barWidth || xs > f.pane.rect.right() + f.barWidth) {
            continue;
        }
        const double open = f.bars.open(i);
        const double close = f.bars.close(i);
        const std::uint8_t flags =
            flagAt(f.flags, i)
                .value_or(close > open ? static_cast<std::uint8_t>(kKagiRising | kKagiThick) : 0);
        bool isThick = (flags & kKagiThick) != 0;
        double y0 = f.y(open);
        if (i >= f.first && i > 0) {
            segment(isThick ? thick : thin, f.snap(f.x(i - 1)), y0, xs, y0);
        }
        const double turn = extraAt(f.extra, i);
        if (!std::isnan(turn)) {
            const double yTurn = f.y(turn);
            segment(isThick ? thick : thin, xs, y0, xs, yTurn);
            y0 = yTurn;
            isThick = !isThick;
        }
        segment(isThick ? thick : thin, xs, y0, xs, f.y(close));
    }
    const double p = f.pixel();
    const double thickWidth = f.barWidth >= 3 ? std::max(2 * p, std::min(f.barWidth / 3, 3.0)) : p;
    const QColor down = colorOf(style.downColor.value_or(theme.down));
    const QColor up = colorOf(style.upColor.value_or(theme.up));
    strokeIfAny(canvas, thin, QPen(down, p, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    strokeIfAny(canvas, thick, QPen(up, thickWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

void paintPointFigure(QPainter& canvas, const BoxFrame& f) {
    const ChartStyle& style = f.style;
    const ChartTheme& theme = f.theme;
    const double p = f.pixel();
    paint::PathPieces crosses(kGlyphsPerPiece, f.ratio);
    paint::PathPieces noughts(kGlyphsPerPiece, f.ratio);
    f.upLines.clear();
    f.downLines.clear();
    double sw = p;
    for (int i = f.first; i <= f.last; ++i) {
        const double x = f.x(i);
        if (f.outside(x)) {
            continue;
        }
        const double open = f.bars.open(i);
        const double close = f.bars.close(i);
        const std::optional<std::uint8_t> flag = flagAt(f.flags, i);
        const bool isX = flag ? *flag == 1 : open <= close;
        const double lo = std::min(open, close);
        const double hi = std::max(open, close);
        const double given = extraAt(f.extra, i);
        const double b = std::isfinite(given) && given > 0 ? given : 2 * (f.bars.high(i) - hi);
        const double boxHeight = std::fabs(f.y(0) - f.y(b));
        const double glyph = std::min(kGlyphShare * f.barWidth, kGlyphBoxShare * boxHeight);
        if (!(glyph >= kMinGlyph) || !std::isfinite(boxHeight)) {
            // Too small for glyphs (or no usable box size): the column is one line.
            addSegment(isX ? f.upLines : f.downLines, x, f.y(f.bars.high(i)), f.y(f.bars.low(i)));
            continue;
        }
        if (!(b > 0) || !std::isfinite(lo) || !std::isfinite(hi)) {
            continue;
        }
        sw = std::max(p, std::min(glyph / 8, 2.0));
        const double h = glyph / 2 - sw / 2;
        // Only the boxes within one box of the visible prices.
        const double top = std::min(hi, f.pane.high + b);
        const double bottom = std::max(lo, f.pane.low - b);
        // The levels are whole boxes apart, but not exactly so in binary: (hi - lo) / b can come
        // out a hair below the box count, which floor would turn into a lost top box.
        const double jFrom = std::max(0.0, std::ceil((bottom - lo) / b - kBoxTolerance));
        const double jTo = std::floor((top - lo) / b + kBoxTolerance);
        if (!std::isfinite(jFrom) || !std::isfinite(jTo) || !std::isfinite(x)) {
            continue;
        }
        // How far a glyph reaches in x with its stroke.
        const double reach = h + sw;
        for (double j = jFrom; j <= jTo; ++j) {
            const double yc = f.y(lo + j * b);
            if (isX) {
                QPainterPath& path = crosses.next(x - reach, x + reach);
                path.moveTo(x - h, yc - h);
                path.lineTo(x + h, yc + h);
                path.moveTo(x - h, yc + h);
                path.lineTo(x + h, yc - h);
            } else {
                noughts.next(x - reach, x + reach).addEllipse(QPointF(x, yc), h, h);
            }
        }
    }
    const QColor xColor = colorOf(style.upColor.value_or(theme.up));
    const QColor oColor = colorOf(style.downColor.value_or(theme.down));
    const double lineWidth = std::max(1.0, kBodyShare * f.barWidth);
    drawSegments(canvas, f.upLines, QPen(xColor, lineWidth, Qt::SolidLine, Qt::FlatCap));
    drawSegments(canvas, f.downLines, QPen(oColor, lineWidth, Qt::SolidLine, Qt::FlatCap));
    crosses.stroke(canvas, QPen(xColor, sw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    noughts.stroke(canvas, QPen(oColor, sw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

}  // namespace

void paintBoxChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::BarSeries& bars, int first, int last) {
    const market::DisplaySeries* shown = frame.display.get();
    if (shown && shown->series == &bars) {
        paintBoxChart(canvas, frame, theme, pane, *shown, first, last);
    } else {
        paintBoxChart(canvas, frame, theme, pane, market::DisplaySeries::plain(bars), first, last);
    }
}

void paintBoxChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::DisplaySeries& shown, int first,
                   int last) {
    if (!shown.series) {
        return;
    }
    const market::BarSeries& bars = *shown.series;
    const int n = bars.length();
    if (n == 0) {
        return;
    }
    last = std::min(last, n - 1);
    first = std::max(first, 0);
    if (last < first) {
        return;
    }
    const ChartViewport& v = frame.viewport;
    const BoxFrame box{.style = *frame.style,
                       .theme = theme,
                       .pane = pane,
                       .bars = bars,
                       .flags = shown.flags,
                       .extra = shown.extra,
                       .first = first,
                       .last = last,
                       .barWidth = v.barWidth,
                       .rightEdge = v.rightEdge,
                       .ratio = frame.ratio,
                       .upLines = frame.scratch->upLines,
                       .downLines = frame.scratch->downLines};
    switch (box.style.type) {
        case ChartType::renko:
            paintBricks(canvas, box, true);
            break;
        case ChartType::lineBreak:
            paintBricks(canvas, box, false);
            break;
        case ChartType::kagi:
            paintKagi(canvas, box);
            break;
        case ChartType::pointAndFigure:
            paintPointFigure(canvas, box);
            break;
        default:
            break;
    }
}

}  // namespace pm::chart
