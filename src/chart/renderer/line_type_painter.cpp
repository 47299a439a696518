// The line-style chart types: line, line with markers, step line, area, HLC area, baseline and
// columns. Below one pixel per bar they group the bars per pixel column themselves, so the work
// of their paths stays bounded by the pane width however many bars are visible.

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "chart/chart_type.h"
#include "chart/renderer/column_fill.h"
#include "chart/renderer/line_type_painter.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/render_frame.h"
#include "market/bar_series.h"

namespace pm::chart {

using paint::fillIfAny;
using paint::finite;

namespace {

using paint::kDefaultLineColor;
constexpr std::uint32_t kHlcCloseColor = 0xFF868993;
constexpr double kAreaTopOpacity = 0.28;
constexpr double kAreaBottomOpacity = 0.05;
constexpr double kBandOpacity = 0.2;
constexpr double kColumnOpacity = 0.5;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pixel column floor(x) of monotonic bar positions, recomputed only when x leaves it.
struct PixelColumns {
    double column = kNaN;
    double of(double x) {
        if (!(x >= column && x < column + 1)) {
            column = std::floor(x);
        }
        return column;
    }
};

// Whether values map to finite positions in the pane.
bool usable(const PaneGeometry& pane) {
    return std::isfinite(pane.low) && std::isfinite(pane.high) && pane.high != pane.low &&
           std::isfinite(pane.rect.top()) && std::isfinite(pane.rect.bottom());
}

// Calls f with a functor giving the source price of bar i, read straight from the columns.
template <class F>
void withSource(PriceSource source, const market::BarSeries& bars, F&& f) {
    const double* o = bars.opens().data();
    const double* h = bars.highs().data();
    const double* l = bars.lows().data();
    const double* c = bars.closes().data();
    switch (source) {
        case PriceSource::open:
            return f([o](int i) { return o[i]; });
        case PriceSource::high:
            return f([h](int i) { return h[i]; });
        case PriceSource::low:
            return f([l](int i) { return l[i]; });
        case PriceSource::close:
            return f([c](int i) { return c[i]; });
        case PriceSource::hl2:
            return f([h, l](int i) { return (h[i] + l[i]) / 2; });
        case PriceSource::hlc3:
            return f([h, l, c](int i) { return (h[i] + l[i] + c[i]) / 3; });
        case PriceSource::ohlc4:
            return f([o, h, l, c](int i) { return (o[i] + h[i] + l[i] + c[i]) / 4; });
    }
}

// One pixel column of the source line: its opening price, both extremes with the bars they
// came from, and its closing price.
struct SourceColumn {
    double column = kNaN;
    double first = 0;
    double low = 0;
    double high = 0;
    double last = 0;
    int lowIndex = 0;
    int highIndex = 0;
    bool pending = false;

    void start(double c, double price, int i) {
        column = c;
        first = low = high = last = price;
        lowIndex = highIndex = i;
        pending = true;
    }
    // The opening value, the range in time order and the closing value, at the column centre.
    void emitTo(TypeLine& line, const PaneGeometry& pane) {
        if (!pending) {
            return;
        }
        pending = false;
        const double x = column + 0.5;
        line.add(x, pane.valueToY(first));
        const bool highFirst = highIndex < lowIndex;
        line.add(x, pane.valueToY(highFirst ? high : low));
        line.add(x, pane.valueToY(highFirst ? low : high));
        line.add(x, pane.valueToY(last));
    }
};

// The last bar from `from` on whose position lies in the same pixel column as bar `from`'s,
// with x(i) = right - (rightEdge - i) * barWidth non-decreasing in i. A guess from the column
// width, then corrected bar by bar against the very x the per-bar walk computes.
template <class X>
int lastInColumn(int from, int last, double column, double barsPerPixel, X x) {
    const auto inside = [&](int i) { return x(i) >= column && x(i) < column + 1; };
    const double guess = from + (column + 1 - x(from)) * barsPerPixel;
    int end =
        static_cast<int>(std::clamp(guess, static_cast<double>(from), static_cast<double>(last)));
    while (end > from && !inside(end)) {
        --end;
    }
    while (end < last && inside(end + 1)) {
        ++end;
    }
    return end;
}

// Groups bars from..end of one pixel column when all their prices are finite: a pass for
// the extremes the compiler can vectorise, then the first bar of each. False, touching
// nothing, when a price is not finite.
template <class Price>
bool groupColumnFast(SourceColumn& group, double column, int from, int end, Price price) {
    double low = price(from);
    double high = low;
    bool nan = false;
    for (int i = from; i <= end; ++i) {
        const double p = price(i);
        low = p < low ? p : low;
        high = p > high ? p : high;
        nan |= p != p;
    }
    if (nan || !std::isfinite(low) || !std::isfinite(high)) {
        return false;
    }
    group.start(column, price(from), from);
    group.low = low;
    group.high = high;
    group.last = price(end);
    int i = from;
    while (price(i) != low) {
        ++i;
    }
    group.lowIndex = i;
    i = from;
    while (price(i) != high) {
        ++i;
    }
    group.highIndex = i;
    return true;
}

template <class Price>
void groupSourceColumns(TypeLine& line, const PaneGeometry& pane, const ChartViewport& v, int first,
                        int last, Price price) {
    const double right = pane.rect.right();
    const auto xOf = [&](int i) { return right - (v.rightEdge - i) * v.barWidth; };
    const double barsPerPixel = 1 / v.barWidth;
    PixelColumns columns;
    SourceColumn group;
    for (int i = first; i <= last; ++i) {
        const double x0 = xOf(i);
        if (std::isfinite(x0) && std::isfinite(barsPerPixel)) {
            const double c = std::floor(x0);
            const int end = lastInColumn(i, last, c, barsPerPixel, xOf);
            const bool continues = group.pending && c == group.column;
            if (!continues && end > i) {
                group.emitTo(line, pane);
                if (groupColumnFast(group, c, i, end, price)) {
                    columns.column = c;
                    i = end;
                    continue;
                }
            }
        }
        const double p = price(i);
        const double x = right - (v.rightEdge - i) * v.barWidth;
        if (!std::isfinite(p) || !std::isfinite(x)) {
            group.emitTo(line, pane);
            line.gap();
            continue;
        }
        const double c = columns.of(x);
        if (group.pending && c == group.column) {
            if (p < group.low) {
                group.low = p;
                group.lowIndex = i;
            } else if (p > group.high) {
                group.high = p;
                group.highIndex = i;
            }
            group.last = p;
        } else {
            group.emitTo(line, pane);
            group.start(c, p, i);
        }
    }
    group.emitTo(line, pane);
}

QPainterPath windingPath() {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Points per call of a long line's stroke, of an area's fill down to a base and of a band
// between two lines (see strokeLine and fillPieces).
constexpr int kStrokePiecePoints = 16;
constexpr int kFillPiecePoints = 128;
constexpr int kBandPiecePoints = 2;
// An area of at most this many points is filled in one call.
constexpr int kWholeAreaPoints = 64;

// Whether a piece reaching `bounds` (plus `margin` for its pen and antialiasing) can put a
// pixel inside `visible`; the clip rounds to whole device pixels, which the margin covers.
bool mayShow(const QRectF& bounds, double margin, const std::optional<QRectF>& visible) {
    return !visible || bounds.adjusted(-margin, -margin, margin, margin).intersects(*visible);
}

// Qt rasterises a path's whole outline at once, and an outline that crosses many pixel cells
// overflows the rasteriser's cell pool, which then renders it again band by ever smaller band:
// one stroke of 2,000 columns that double back took ten times as long as 2,000 plain segments.
// Pieces of a few points, each starting where the last one ended, keep every outline small;
// with round caps a joint between two pieces looks like a round join. Pieces that cannot reach
// `visible` (the clip) are left out.
void strokeLine(QPainter& canvas, const QPainterPath& path, const QPen& pen,
                const std::optional<QRectF>& visible = std::nullopt) {
    const int n = path.elementCount();
    if (n <= kStrokePiecePoints) {
        if (n > 0) {
            canvas.strokePath(path, pen);
        }
        return;
    }
    const double margin = pen.widthF() / 2 + 4;
    QPainterPath piece;
    int points = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    const auto start = [&](double x, double y) {
        piece = QPainterPath();
        piece.moveTo(x, y);
        points = 1;
        left = right = x;
        top = bottom = y;
    };
    const auto flush = [&] {
        if (points > 1 &&
            mayShow(QRectF(QPointF(left, top), QPointF(right, bottom)), margin, visible)) {
            canvas.strokePath(piece, pen);
        }
    };
    for (int k = 0; k < n; ++k) {
        const QPainterPath::Element e = path.elementAt(k);
        if (e.isMoveTo()) {
            flush();
            start(e.x, e.y);
            continue;
        }
        piece.lineTo(e.x, e.y);
        left = std::min(left, e.x);
        right = std::max(right, e.x);
        top = std::min(top, e.y);
        bottom = std::max(bottom, e.y);
        if (++points >= kStrokePiecePoints) {
            flush();
            start(e.x, e.y);
        }
    }
    flush();
}

// Fills the pieces of one area with one brush, leaving out those that cannot reach `visible`.
// Besides the rasteriser's cell pool (see strokeLine), Qt hands the spans of a translucent or
// gradient fill to its thread pool whenever one batch holds more than about a hundred, and the
// hand-over costs far more than blending a thin band: a band of 2,000 columns filled in one call
// took 25 ms, cut into pieces of two points (each under that batch size) 2 ms. A fill down to a
// base is tall in every column, so it cannot stay under the batch size; larger pieces there
// keep the number of hand-overs low.
void fillPieces(QPainter& canvas, const std::vector<QPainterPath>& pieces, const QBrush& brush,
                const std::optional<QRectF>& visible = std::nullopt) {
    for (const QPainterPath& piece : pieces) {
        if (!piece.isEmpty() && mayShow(piece.controlPointRect(), 4, visible)) {
            canvas.fillPath(piece, brush);
        }
    }
}

// Where a band between an upper and a lower polyline over the same x (the lower one walked
// backwards) is cut: at a whole-pixel x between two neighbouring points of both lines.
struct Seam {
    QPointF upper;
    QPointF lower;
};

QPointF pointAtX(const QPointF& a, const QPointF& b, double x) {
    const double t = (x - a.x()) / (b.x() - a.x());
    return {x, a.y() + t * (b.y() - a.y())};
}

// Cuts the area between `upper` and `lower(j)` over the runs [start, end) into pieces of about
// `piecePoints` points. A flat lower side (a base line) adds only its two corners, as a fill
// down to a base does. Every piece holds exactly the parts of the edges within its x range, so
// the pieces cover what the single path covers, under either fill rule.
template <class Lower>
std::vector<QPainterPath> cutArea(const std::vector<QPointF>& upper, Lower lower, bool flat,
                                  const std::vector<std::pair<int, int>>& runs, int piecePoints) {
    const auto seamAt = [&](int s) -> std::optional<Seam> {
        const QPointF& p = upper[s - 1];
        const QPointF& q = upper[s];
        const QPointF lp = lower(s - 1);
        const QPointF lq = lower(s);
        if (!(q.x() > p.x()) || !(lq.x() > lp.x())) {
            return std::nullopt;
        }
        const double x = std::ceil(std::max(p.x(), lp.x()));
        if (!(x <= q.x() && x <= lq.x())) {
            return std::nullopt;
        }
        return Seam{pointAtX(p, q, x), pointAtX(lp, lq, x)};
    };
    const auto addRun = [&](QPainterPath& path, int a, int b, const std::optional<Seam>& left,
                            const std::optional<Seam>& right) {
        if (flat) {
            const double base = lower(a).y();
            path.moveTo(left ? left->upper.x() : upper[a].x(), base);
            if (left) {
                path.lineTo(left->upper);
            }
            for (int j = a; j < b; ++j) {
                path.lineTo(upper[j]);
            }
            if (right) {
                path.lineTo(right->upper);
            }
            path.lineTo(right ? right->upper.x() : upper[b - 1].x(), base);
        } else {
            path.moveTo(left ? left->upper : upper[a]);
            for (int j = left ? a : a + 1; j < b; ++j) {
                path.lineTo(upper[j]);
            }
            if (right) {
                path.lineTo(right->upper);
                path.lineTo(right->lower);
            }
            for (int j = b - 1; j >= a; --j) {
                path.lineTo(lower(j));
            }
            if (left) {
                path.lineTo(left->lower);
            }
        }
        path.closeSubpath();
    };
    int total = 0;
    for (const auto& [start, end] : runs) {
        total += end - start;
    }
    // Short areas are not worth cutting.
    piecePoints = std::max(piecePoints, total <= kWholeAreaPoints ? total : 1);
    std::vector<QPainterPath> pieces;
    QPainterPath piece = windingPath();
    int held = 0;
    double pieceRight = -std::numeric_limits<double>::infinity();
    for (const auto& [start, end] : runs) {
        std::optional<Seam> left;
        for (int a = start; a < end;) {
            // A new piece starts at a seam, or with a segment that shares no pixel column with
            // the piece before (a gap can split a column in two).
            const double startX = std::min(upper[a].x(), lower(a).x());
            if (held >= piecePoints && (left || std::floor(startX) >= std::ceil(pieceRight))) {
                pieces.push_back(std::move(piece));
                piece = windingPath();
                held = 0;
            }
            const int room = std::max(1, piecePoints - held);
            int b = end;
            std::optional<Seam> right;
            for (int s = a + room; s < end; ++s) {
                if ((right = seamAt(s))) {
                    b = s;
                    break;
                }
            }
            addRun(piece, a, b, left, right);
            pieceRight = right ? right->upper.x()
                               : std::max({pieceRight, upper[b - 1].x(), lower(b - 1).x()});
            // A cut segment goes on in a new piece.
            held = right ? piecePoints : held + (b - a);
            left = right;
            a = b;
        }
    }
    if (!piece.isEmpty()) {
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void fillRects(QPainter& canvas, const std::vector<QRectF>& rects, const QColor& color) {
    if (rects.empty()) {
        return;
    }
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(color);
    canvas.drawRects(rects.data(), static_cast<int>(rects.size()));
}

// A vertical gradient from `top` at y0 to `bottom` at y1, the end colours held beyond both ends.
QLinearGradient verticalGradient(double y0, const QColor& top, double y1, const QColor& bottom) {
    QLinearGradient gradient(QPointF(0, y0), QPointF(0, y1));
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

}  // namespace

// --- TypeLine ---

TypeLine::TypeLine() {
    points_.reserve(1024);
    segmentStarts_.reserve(16);
}

void TypeLine::add(double x, double y) {
    if (!open_) {
        segmentStarts_.push_back(count());
        open_ = true;
    }
    points_.emplace_back(x, y);
    if (y < minY_) {
        minY_ = y;
    }
    if (y > maxY_) {
        maxY_ = y;
    }
}

void TypeLine::reset() {
    points_.clear();
    segmentStarts_.clear();
    open_ = false;
    minY_ = std::numeric_limits<double>::infinity();
    maxY_ = -std::numeric_limits<double>::infinity();
}

std::pair<int, int> TypeLine::segment(std::size_t k) const {
    const int end = k + 1 < segmentStarts_.size() ? segmentStarts_[k + 1] : count();
    return {segmentStarts_[k], end};
}

QPainterPath TypeLine::path() const {
    QPainterPath path = windingPath();
    for (std::size_t k = 0; k < segmentStarts_.size(); ++k) {
        const auto [start, end] = segment(k);
        path.moveTo(points_[start]);
        for (int j = start + 1; j < end; ++j) {
            path.lineTo(points_[j]);
        }
    }
    return path;
}

QPainterPath TypeLine::stepPath() const {
    QPainterPath path = windingPath();
    for (std::size_t k = 0; k < segmentStarts_.size(); ++k) {
        const auto [start, end] = segment(k);
        path.moveTo(points_[start]);
        for (int j = start + 1; j < end; ++j) {
            path.lineTo(points_[j].x(), points_[j - 1].y());
            path.lineTo(points_[j]);
        }
    }
    return path;
}

QPainterPath TypeLine::fillPath(double baseY) const {
    QPainterPath path = windingPath();
    for (std::size_t k = 0; k < segmentStarts_.size(); ++k) {
        const auto [start, end] = segment(k);
        path.moveTo(points_[start].x(), baseY);
        for (int j = start; j < end; ++j) {
            path.lineTo(points_[j]);
        }
        path.lineTo(points_[end - 1].x(), baseY);
        path.closeSubpath();
    }
    return path;
}

QPainterPath TypeLine::bandPath(const TypeLine& other) const {
    QPainterPath path = windingPath();
    const int shared = std::min(count(), other.count());
    for (std::size_t k = 0; k < segmentStarts_.size(); ++k) {
        const auto [start, fullEnd] = segment(k);
        const int end = std::min(fullEnd, shared);
        if (end <= start) {
            continue;
        }
        path.moveTo(points_[start]);
        for (int j = start + 1; j < end; ++j) {
            path.lineTo(points_[j]);
        }
        for (int j = end - 1; j >= start; --j) {
            path.lineTo(other.points_[j]);
        }
        path.closeSubpath();
    }
    return path;
}

std::vector<QPainterPath> TypeLine::fillPieces(double baseY, int piecePoints) const {
    std::vector<std::pair<int, int>> runs;
    for (std::size_t k = 0; k < segmentStarts_.size(); ++k) {
        runs.push_back(segment(k));
    }
    return cutArea(
        points_, [&](int j) { return QPointF(points_[j].x(), baseY); }, true, runs, piecePoints);
}

std::vector<QPainterPath> TypeLine::bandPieces(const TypeLine& other, int piecePoints) const {
    std::vector<std::pair<int, int>> runs;
    const int shared = std::min(count(), other.count());
    for (std::size_t k = 0; k < segmentStarts_.size(); ++k) {
        const auto [start, fullEnd] = segment(k);
        const int end = std::min(fullEnd, shared);
        if (end > start) {
            runs.emplace_back(start, end);
        }
    }
    return cutArea(
        points_, [&](int j) { return other.points_[j]; }, false, runs, piecePoints);
}

// --- Painters ---

void collectSourceLine(TypeLine& line, const PaneGeometry& pane, const ChartViewport& v,
                       PriceSource source, const market::BarSeries& bars, int first, int last) {
    line.reset();
    first = std::max(first, 0);
    last = std::min(last, bars.length() - 1);
    if (first > last || !usable(pane)) {
        return;
    }
    const double right = pane.rect.right();
    withSource(source, bars, [&](auto price) {
        if (!(v.barWidth >= 1)) {
            groupSourceColumns(line, pane, v, first, last, price);
            return;
        }
        for (int i = first; i <= last; ++i) {
            const double x = right - (v.rightEdge - i) * v.barWidth;
            const double y = pane.valueToY(price(i));
            if (!finite(x, y)) {
                line.gap();
                continue;
            }
            line.add(x, y);
        }
    });
}

std::optional<std::pair<double, double>> sourceExtremes(PriceSource source,
                                                        const market::BarSeries& bars, int first,
                                                        int last) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int i = std::max(first, 0), end = std::min(last, bars.length() - 1); i <= end; ++i) {
        const double v = priceOf(source, bars, i);
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (!(low <= high)) {
        return std::nullopt;
    }
    return std::pair{low, high};
}

void paintLineChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& /*theme*/,
                    const PaneGeometry& pane, const market::BarSeries& bars, int first, int last) {
    TypeLine& line = frame.scratch->lineA;
    collectSourceLine(line, pane, frame.viewport, frame.style->lineSource, bars, first, last);
    if (line.isEmpty()) {
        return;
    }
    const ChartStyle& style = *frame.style;
    const double barWidth = frame.viewport.barWidth;
    const QColor color = boxColor(style.lineColor).value_or(QColor::fromRgba(kDefaultLineColor));
    canvas.save();
    canvas.setClipRect(pane.rect, Qt::IntersectClip);
    const bool steps = style.type == ChartType::stepLine && barWidth >= 1;
    strokeLine(canvas, steps ? line.stepPath() : line.path(), lineStroke(color, style.lineWidth));
    const double radius = std::max(1.25 * style.lineWidth, 2.5);
    if (style.type == ChartType::lineWithMarkers && barWidth >= 2 * radius) {
        QPainterPath markers = windingPath();
        for (const QPointF& point : line.points()) {
            markers.addEllipse(point, radius, radius);
        }
        fillIfAny(canvas, markers, color);
    }
    canvas.restore();
}

void paintAreaChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& /*theme*/,
                    const PaneGeometry& pane, const market::BarSeries& bars, int first, int last) {
    TypeLine& line = frame.scratch->lineA;
    collectSourceLine(line, pane, frame.viewport, frame.style->lineSource, bars, first, last);
    if (line.isEmpty()) {
        return;
    }
    const ChartStyle& style = *frame.style;
    const QColor base = QColor::fromRgba(kDefaultLineColor);
    const QColor lineColor = boxColor(style.lineColor).value_or(base);
    const QColor top = boxColor(style.areaTopColor).value_or(withOpacity(base, kAreaTopOpacity));
    const QColor bottom =
        boxColor(style.areaBottomColor).value_or(withOpacity(base, kAreaBottomOpacity));
    const QRectF& r = pane.rect;
    const double g0 = std::max(r.top(), line.minY());
    const double g1 = std::max(g0 + 1, r.bottom());
    canvas.save();
    canvas.setClipRect(r, Qt::IntersectClip);
    fillPieces(canvas, line.fillPieces(r.bottom(), kFillPiecePoints),
               verticalGradient(g0, top, g1, bottom));
    strokeLine(canvas, line.path(), lineStroke(lineColor, style.lineWidth));
    canvas.restore();
}

namespace {

// One bar, or one pixel column of bars, of the HLC area.
struct HlcGroup {
    double key = kNaN;
    double high = 0;
    double low = 0;
    double close = 0;
    bool pending = false;
};

}  // namespace

void paintHlcArea(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const market::BarSeries& bars, int first, int last) {
    TypeLine& highs = frame.scratch->lineA;
    TypeLine& lows = frame.scratch->lineB;
    TypeLine& closes = frame.scratch->lineC;
    highs.reset();
    lows.reset();
    closes.reset();
    if (!usable(pane)) {
        return;
    }
    const ChartViewport& v = frame.viewport;
    const bool perBar = v.barWidth >= 1;
    const double right = pane.rect.right();
    const auto xOf = [&](double i) { return right - (v.rightEdge - i) * v.barWidth; };
    HlcGroup group;
    const auto emitGroup = [&] {
        if (!group.pending) {
            return;
        }
        group.pending = false;
        const double x = perBar ? xOf(group.key) : group.key + 0.5;
        highs.add(x, pane.valueToY(group.high));
        lows.add(x, pane.valueToY(group.low));
        closes.add(x, pane.valueToY(group.close));
    };
    PixelColumns columns;
    for (int i = first; i <= last; ++i) {
        const double high = bars.high(i);
        const double low = bars.low(i);
        const double close = bars.close(i);
        const double key = perBar ? i : columns.of(xOf(i));
        if (!finite(high, low) || !std::isfinite(close) || !std::isfinite(key)) {
            emitGroup();
            highs.gap();
            lows.gap();
            closes.gap();
            continue;
        }
        if (group.pending && group.key == key) {
            group.high = std::max(group.high, high);
            group.low = std::min(group.low, low);
        } else {
            emitGroup();
            group = {.key = key, .high = high, .low = low, .pending = true};
        }
        group.close = close;
    }
    emitGroup();
    if (highs.isEmpty()) {
        return;
    }
    const ChartStyle& style = *frame.style;
    const QColor up = QColor::fromRgba(style.upColor.value_or(theme.up));
    const QColor down = QColor::fromRgba(style.downColor.value_or(theme.down));
    const QColor closeColor = QColor::fromRgba(style.lineColor.value_or(kHlcCloseColor));
    canvas.save();
    canvas.setClipRect(pane.rect, Qt::IntersectClip);
    fillPieces(canvas, highs.bandPieces(closes, kBandPiecePoints), withOpacity(up, kBandOpacity));
    fillPieces(canvas, closes.bandPieces(lows, kBandPiecePoints), withOpacity(down, kBandOpacity));
    strokeLine(canvas, highs.path(), lineStroke(up, 1));
    strokeLine(canvas, lows.path(), lineStroke(down, 1));
    strokeLine(canvas, closes.path(), lineStroke(closeColor, style.lineWidth));
    canvas.restore();
}

void paintBaseline(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::BarSeries& bars, int first, int last) {
    TypeLine& line = frame.scratch->lineA;
    collectSourceLine(line, pane, frame.viewport, frame.style->lineSource, bars, first, last);
    if (line.isEmpty()) {
        return;
    }
    const auto extremes = sourceExtremes(frame.style->lineSource, bars, first, last);
    if (!extremes) {
        return;
    }
    const ChartStyle& style = *frame.style;
    const auto [lo, hi] = *extremes;
    const double percent =
        std::clamp(std::isnan(style.baselineLevel) ? 0 : style.baselineLevel, 0.0, 100.0);
    const QRectF& r = pane.rect;
    const double baseY =
        std::clamp(pane.valueToY(lo + (hi - lo) * percent / 100), r.top(), r.bottom());
    const QColor up = QColor::fromRgba(style.upColor.value_or(theme.up));
    const QColor down = QColor::fromRgba(style.downColor.value_or(theme.down));
    const std::vector<QPainterPath> fill = line.fillPieces(baseY, kFillPiecePoints);
    const QPainterPath path = line.path();
    const QPen upPen = lineStroke(up, style.lineWidth);
    const QPen downPen = lineStroke(down, style.lineWidth);
    const double a = std::max(r.top(), line.minY());
    const double b = std::min(r.bottom(), line.maxY());
    // Each half is clipped to its side of the baseline; pieces wholly on the other side are
    // left out rather than rasterised for nothing.
    const QRectF above(QPointF(r.left(), r.top()), QPointF(r.right(), baseY));
    const QRectF below(QPointF(r.left(), baseY), QPointF(r.right(), r.bottom()));

    canvas.save();
    canvas.setClipRect(above, Qt::IntersectClip);
    fillPieces(canvas, fill,
               verticalGradient(a, withOpacity(up, kAreaTopOpacity), std::max(a + 1, baseY),
                                withOpacity(up, kAreaBottomOpacity)),
               above);
    strokeLine(canvas, path, upPen, above);
    canvas.restore();

    canvas.save();
    canvas.setClipRect(below, Qt::IntersectClip);
    fillPieces(canvas, fill,
               verticalGradient(baseY, withOpacity(down, kAreaBottomOpacity),
                                std::max(baseY + 1, b), withOpacity(down, kAreaTopOpacity)),
               below);
    strokeLine(canvas, path, downPen, below);
    canvas.restore();
}

namespace {

// One bar, or one pixel column of bars, of the column chart.
struct ColumnGroup {
    double key = kNaN;
    double top = 0;
    double previous = kNaN;
    double last = 0;
    bool pending = false;
};

// Each colour's columns at once by their exact coverage (Qt blends a translucent antialiased
// fill one row span at a time, which for hundreds of tall, narrow columns costs a second per
// frame); a canvas that takes no direct writes gets them as rectangles.
void fillLineTypeColumns(QPainter& canvas, const RenderFrame& frame,
                         const std::vector<QRectF>& rects, const QColor& color) {
    if (!rects.empty() && !fillExactCoverage(canvas, rects, color, frame.ratio)) {
        fillRects(canvas, rects, color);
    }
}

}  // namespace

void paintColumnChart(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                      const PaneGeometry& pane, const market::BarSeries& bars, int first,
                      int last) {
    if (!usable(pane)) {
        return;
    }
    const ChartStyle& style = *frame.style;
    const ChartViewport& v = frame.viewport;
    const bool perBar = v.barWidth >= 1;
    const double w = v.barWidth > 2 ? std::max(1.0, 0.7 * v.barWidth) : 1;
    const QRectF& r = pane.rect;
    const auto xOf = [&](double i) { return r.right() - (v.rightEdge - i) * v.barWidth; };
    std::vector<QRectF> upRects;
    std::vector<QRectF> downRects;
    const PriceSource source = style.lineSource;
    ColumnGroup group;
    const auto emitGroup = [&] {
        if (!group.pending) {
            return;
        }
        group.pending = false;
        const double x = perBar ? xOf(group.key) : group.key + 0.5;
        const double yTop = pane.valueToY(group.top);
        if (yTop < r.bottom()) {
            const bool up = std::isnan(group.previous) || group.previous <= group.last;
            (up ? upRects : downRects)
                .emplace_back(QRectF(QPointF(x - w / 2, yTop), QPointF(x + w / 2, r.bottom())));
        }
    };
    PixelColumns columns;
    for (int i = first; i <= last; ++i) {
        const double price = priceOf(source, bars, i);
        const double key = perBar ? i : columns.of(xOf(i));
        if (!std::isfinite(price) || !std::isfinite(key)) {
            continue;
        }
        if (group.pending && group.key == key) {
            group.top = std::max(group.top, price);
        } else {
            emitGroup();
            group = {.key = key,
                     .top = price,
                     .previous = i > 0 ? priceOf(source, bars, i - 1) : kNaN,
                     .pending = true};
        }
        group.last = price;
    }
    emitGroup();
    const QColor up = QColor::fromRgba(style.upColor.value_or(theme.up));
    const QColor down = QColor::fromRgba(style.downColor.value_or(theme.down));
    canvas.save();
    canvas.setClipRect(r, Qt::IntersectClip);
    fillLineTypeColumns(canvas, frame, upRects, withOpacity(up, kColumnOpacity));
    fillLineTypeColumns(canvas, frame, downRects, withOpacity(down, kColumnOpacity));
    canvas.restore();
}

}  // namespace pm::chart
