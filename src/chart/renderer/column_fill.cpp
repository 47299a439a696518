#include "chart/renderer/column_fill.h"

#include "chart/renderer/coverage_steps.h"
#include "chart/renderer/coverage_target.h"

#include <QImage>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace pm::chart {

namespace column_fill {

using coverage::ceilToInt;
using coverage::floorToInt;
using coverage::sortFew;

struct Span {
    double from;
    double to;
};

// Up to this many items std::sort sorts by insertion, which keeps equal items in order.
constexpr std::size_t kInsertionSorted = 16;

// One device column's coverage as changes down the column: whole rows a span covers are a step
// (added at the first row, taken off after the last), the rows its ends cut into get their
// share alone. Between changes the coverage stays the same, so it is blended run by run.
struct ColumnCoverage {
    struct Change {
        int row;
        double step;
        double partial;
    };

    void clear() { count = 0; }
    void add(const Change& change) {
        if (count == changes.size()) {
            changes.resize(count * 2 + 16);
        }
        changes[count++] = change;
    }
    void addRow(int row, double amount) { add({row, 0, amount}); }

    // The changes in row order, equal rows in the order they came when there are few of them
    // (as the sums down the column always took them); more keep std::sort's order. Each is
    // visited with the row of the change after it (kNoRow after the last) until `visit` returns
    // false.
    template <typename Visit>
    void inRowOrder(Visit visit) {
        const auto byRow = [](const Change& a, const Change& b) { return a.row < b.row; };
        if (count > kInsertionSorted) {
            std::sort(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(count), byRow);
        } else {
            sortFew(changes.data(), count, byRow);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (!visit(changes[k], k + 1 < count ? changes[k + 1].row : kNoRow)) {
                return;
            }
        }
    }

    static constexpr int kNoRow = std::numeric_limits<int>::max();

    std::vector<Change> changes;
    std::size_t count = 0;
};

// Adds the union of the `count` spans (sorted by `from` on return) for `weight` of the column's
// width.
void addUnion(Span* spans, std::size_t count, double weight, ColumnCoverage& column) {
    // Spans that start together merge the same in any order.
    const auto byFrom = [](const Span& a, const Span& b) { return a.from < b.from; };
    if (count <= kInsertionSorted) {
        sortFew(spans, count, byFrom);
    } else {
        std::sort(spans, spans + count, byFrom);
    }
    std::size_t k = 0;
    while (k < count) {
        const double from = spans[k].from;
        double to = spans[k].to;
        for (++k; k < count && spans[k].from <= to; ++k) {
            to = std::max(to, spans[k].to);
        }
        const int first = floorToInt(from);
        const int last = ceilToInt(to) - 1;
        if (first == last) {
            column.addRow(first, (to - from) * weight);
            continue;
        }
        // Its first and last rows' shares and the whole rows between (a step on at the first of
        // them, off after the last), in row order so that few need moving; the last row's share
        // still comes before the step off in that row.
        column.addRow(first, (first + 1 - from) * weight);
        if (first + 1 <= last - 1) {
            column.add({first + 1, weight, 0});
        }
        column.addRow(last, (to - last) * weight);
        if (first + 1 <= last - 1) {
            column.add({last, -weight, 0});
        }
    }
}

// Blends one column's changes from the top down; `pixels` is the column's pixel in row 0.
void blendColumn(ColumnCoverage& column, const QRect& area, std::uint32_t* pixels, qsizetype stride,
                 coverage::Blend& blend) {
    double whole = 0;
    double partial = 0;
    const int bottom = area.bottom();
    column.inRowOrder([&](const ColumnCoverage::Change& change, int nextRow) {
        const int row = change.row;
        whole += change.step;
        partial += change.partial;
        if (nextRow == row) {
            return true;
        }
        if (row > bottom) {
            return false;
        }
        const int end = nextRow != ColumnCoverage::kNoRow ? std::min(nextRow, bottom + 1) : row + 1;
        if (partial == 0) {
            // The row takes the run's coverage (adding no share changes no coverage byte).
            blend.blend(pixels + row * stride, end - row, stride, whole);
            return true;
        }
        blend.blendPixel(pixels + row * stride, whole + partial);
        partial = 0;
        if (end > row + 1) {
            blend.blend(pixels + (row + 1) * stride, end - row - 1, stride, whole);
        }
        return true;
    });
}

// The columns from x on, up to (not including) the returned one, over which the active
// rectangles stay the same, each covers every column whole, and no two reach into one device
// row: each of their pixels then takes its coverage from one rectangle alone, the same in every
// column, so the rectangles are blended row by row across those columns (a long horizontal line
// is a few rows, not a column at a time). x when there are no two such columns; `byTop` is scratch.
int wholeColumnsEnd(int x, const std::vector<const QRectF*>& active, double nextLeft, int endX,
                    std::vector<const QRectF*>& byTop) {
    double end = std::min(nextLeft, static_cast<double>(endX));
    for (const QRectF* r : active) {
        if (r->left() > x) {
            return x;
        }
        end = std::min(end, r->right());
    }
    // Columns x' with a rectangle's right at or beyond x' + 1 and no new one starting before it.
    const int last = floorToInt(end);
    if (last < x + 2) {
        return x;
    }
    if (active.size() > 1) {
        byTop.assign(active.begin(), active.end());
        std::sort(byTop.begin(), byTop.end(),
                  [](const QRectF* a, const QRectF* b) { return a->top() < b->top(); });
        for (std::size_t k = 1; k < byTop.size(); ++k) {
            const QRectF& above = *byTop[k - 1];
            const QRectF& below = *byTop[k];
            if (!(above.bottom() < below.top()) ||
                std::ceil(above.bottom()) > std::floor(below.top())) {
                return x;
            }
        }
    }
    return last;
}

// Blends a rectangle that covers columns x..end - 1 whole, row by row: its end rows at the
// share of their height inside it, the rows between whole.
void blendRows(const QRectF& r, int x, int end, std::uint32_t* bits, qsizetype stride,
               coverage::Blend& blend) {
    const int first = floorToInt(r.top());
    const int last = ceilToInt(r.bottom()) - 1;
    const int count = end - x;
    std::uint32_t* const row = bits + x;
    if (first == last) {
        blend.blend(row + first * stride, count, 1, r.bottom() - r.top());
        return;
    }
    blend.blend(row + first * stride, count, 1, first + 1 - r.top());
    for (int y = first + 1; y < last; ++y) {
        blend.blend(row + y * stride, count, 1, 1);
    }
    blend.blend(row + last * stride, count, 1, r.bottom() - last);
}

// Sweeps the device columns left to right; `rects` in device pixels, already cut to `area`.
void sweep(QImage& image, const QRect& area, std::vector<QRectF>& rects,
           std::uint32_t premultiplied) {
    // The painters hand their rectangles over left to right; the order of ones that start
    // together does not change the sums.
    const auto byLeft = [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); };
    if (!std::is_sorted(rects.begin(), rects.end(), byLeft)) {
        std::sort(rects.begin(), rects.end(), byLeft);
    }
    ColumnCoverage column;
    std::vector<const QRectF*> active;
    std::vector<double> edges;
    std::vector<Span> spans;
    std::vector<const QRectF*> byTop;
    // The caller made sure the image is not shared, so bits() does not copy it.
    auto* const bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    coverage::Blend blend(premultiplied);
    std::size_t next = 0;
    const int endX = area.right() + 1;
    for (int x = static_cast<int>(std::floor(rects.front().left())); x < endX;) {
        while (next < rects.size() && rects[next].left() < x + 1) {
            active.push_back(&rects[next++]);
        }
        std::erase_if(active, [x](const QRectF* r) { return r->right() <= x; });
        if (active.empty()) {
            if (next == rects.size()) {
                break;
            }
            x = floorToInt(rects[next].left());
            continue;
        }
        const double nextLeft =
            next < rects.size() ? rects[next].left() : std::numeric_limits<double>::infinity();
        // Rectangles arrive by their left edges, so the last one starts furthest right; one that
        // starts inside the column leaves no whole columns.
        if (const int end =
                active.back()->left() > x ? x : wholeColumnsEnd(x, active, nextLeft, endX, byTop);
            end > x) {
            for (const QRectF* r : active) {
                blendRows(*r, x, end, bits, stride, blend);
            }
            x = end;
            continue;
        }
        if (active.size() == 1) {
            // One rectangle over the column: its two end rows and the run between them.
            const QRectF& r = *active.front();
            const double weight = std::min(r.right(), x + 1.0) - std::max(r.left(), x + 0.0);
            const int first = floorToInt(r.top());
            const int last = ceilToInt(r.bottom()) - 1;
            std::uint32_t* const pixels = bits + x;
            if (first == last) {
                blend.blendPixel(pixels + first * stride, (r.bottom() - r.top()) * weight);
            } else {
                blend.blendPixel(pixels + first * stride, (first + 1 - r.top()) * weight);
                blend.blend(pixels + (first + 1) * stride, last - first - 1, stride, weight);
                blend.blendPixel(pixels + last * stride, (r.bottom() - last) * weight);
            }
            ++x;
            continue;
        }
        // Buffers that hold every rectangle's edges and spans, grown only for more rectangles.
        if (edges.size() < 2 + 2 * active.size()) {
            edges.resize(2 + 2 * active.size());
            spans.resize(active.size());
        }
        double* const edge = edges.data();
        edge[0] = x;
        edge[1] = x + 1;
        std::size_t edgeCount = 2;
        for (const QRectF* r : active) {
            if (r->left() > x) {  // the left edges of active rectangles are below x + 1
                edge[edgeCount++] = r->left();
            }
            if (r->right() < x + 1) {  // and their right edges above x
                edge[edgeCount++] = r->right();
            }
        }
        // Edges are numbers, so equal ones are alike.
        sortFew(edge, edgeCount, std::less<>());
        column.clear();
        for (std::size_t e = 0; e + 1 < edgeCount; ++e) {
            const double a = edge[e];
            const double b = edge[e + 1];
            if (!(b > a)) {
                continue;
            }
            std::size_t count = 0;
            for (const QRectF* r : active) {
                if (r->left() <= a && r->right() >= b) {
                    spans[count++] = {r->top(), r->bottom()};
                }
            }
            if (count > 0) {
                addUnion(spans.data(), count, b - a, column);
            }
        }
        blendColumn(column, area, bits + x, stride, blend);
        ++x;
    }
}

}  // namespace column_fill

bool fillExactCoverage(QPainter& canvas, const std::vector<QRectF>& rects, const QColor& color,
                       double ratio) {
    using namespace column_fill;
    const std::optional<coverage::Target> target = coverage::targetOf(canvas, ratio);
    if (!target) {
        return false;
    }
    const QRect& area = target->area;
    if (area.isEmpty()) {
        return true;
    }
    QImage& image = *target->image;
    const QRectF bounds(area);
    std::vector<QRectF> inDevice;
    inDevice.reserve(rects.size());
    for (const QRectF& rect : rects) {
        const QRectF r(rect.left() * ratio, rect.top() * ratio, rect.width() * ratio,
                       rect.height() * ratio);
        if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
            !std::isfinite(r.bottom())) {
            continue;
        }
        const QRectF cut = r.normalized() & bounds;
        if (cut.width() > 0 && cut.height() > 0) {
            inDevice.push_back(cut);
        }
    }
    if (!inDevice.empty()) {
        sweep(image, area, inDevice, qPremultiply(color.rgba()));
    }
    return true;
}

void RectShape::addRect(const QRectF& rect) {
    if (rule_ == Qt::OddEvenFill && !pieces_.empty() && !pieces_.back().inner &&
        pieces_.back().outer.contains(rect)) {
        pieces_.back().inner = rect;
        return;
    }
    pieces_.push_back({rect, std::nullopt});
}

QPainterPath RectShape::path() const {
    QPainterPath path;
    path.setFillRule(rule_);
    for (const Piece& piece : pieces_) {
        path.addRect(piece.outer);
        if (piece.inner) {
            path.addRect(*piece.inner);
        }
    }
    return path;
}

std::vector<QRectF> RectShape::cover() const {
    std::vector<QRectF> rects;
    rects.reserve(pieces_.size());
    for (const Piece& piece : pieces_) {
        const QRectF o = piece.outer.normalized();
        if (!piece.inner) {
            rects.push_back(o);
            continue;
        }
        // The frame as the strips above, below, left and right of the hole.
        const QRectF i = piece.inner->normalized();
        rects.emplace_back(QPointF(o.left(), o.top()), QPointF(o.right(), i.top()));
        rects.emplace_back(QPointF(o.left(), i.bottom()), QPointF(o.right(), o.bottom()));
        rects.emplace_back(QPointF(o.left(), i.top()), QPointF(i.left(), i.bottom()));
        rects.emplace_back(QPointF(i.right(), i.top()), QPointF(o.right(), i.bottom()));
    }
    return rects;
}

void RectShape::fill(QPainter& canvas, const QColor& color, double ratio) const {
    if (pieces_.empty() || fillExactCoverage(canvas, cover(), color, ratio)) {
        return;
    }
    canvas.fillPath(path(), color);
}

void strokeAxisSegments(QPainter& canvas, const std::vector<QLineF>& segments, const QPen& pen,
                        double ratio) {
    if (segments.empty()) {
        return;
    }
    const double w = pen.widthF();
    const bool plain = pen.style() == Qt::SolidLine && pen.capStyle() == Qt::FlatCap &&
                       !pen.isCosmetic() && w > 0 && pen.brush().style() == Qt::SolidPattern;
    std::vector<QRectF> rects;
    if (plain) {
        rects.reserve(segments.size());
        for (const QLineF& s : segments) {
            if (s.x1() == s.x2()) {
                rects.emplace_back(QPointF(s.x1() - w / 2, std::min(s.y1(), s.y2())),
                                   QPointF(s.x1() + w / 2, std::max(s.y1(), s.y2())));
            } else if (s.y1() == s.y2()) {
                rects.emplace_back(QPointF(std::min(s.x1(), s.x2()), s.y1() - w / 2),
                                   QPointF(std::max(s.x1(), s.x2()), s.y1() + w / 2));
            } else {
                break;
            }
        }
    }
    if (plain && rects.size() == segments.size() &&
        fillExactCoverage(canvas, rects, pen.color(), ratio)) {
        return;
    }
    canvas.setPen(pen);
    canvas.drawLines(segments.data(), static_cast<int>(segments.size()));
}

double exactCoverage(const std::vector<QRectF>& deviceRects, int x, int y) {
    // Cuts the pixel at every edge inside it and counts the cells some rectangle holds.
    const QRectF pixel(x, y, 1, 1);
    std::vector<double> xs{pixel.left(), pixel.right()};
    std::vector<double> ys{pixel.top(), pixel.bottom()};
    std::vector<QRectF> inside;
    for (const QRectF& r : deviceRects) {
        const QRectF cut = r.normalized() & pixel;
        if (cut.width() > 0 && cut.height() > 0) {
            inside.push_back(cut);
            xs.insert(xs.end(), {cut.left(), cut.right()});
            ys.insert(ys.end(), {cut.top(), cut.bottom()});
        }
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    double area = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const QPointF centre((xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2);
            const bool held = std::any_of(inside.begin(), inside.end(),
                                          [&](const QRectF& r) { return r.contains(centre); });
            if (held) {
                area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
            }
        }
    }
    return area;
}

}  // namespace pm::chart
