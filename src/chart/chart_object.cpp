#include "chart/chart_object.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "chart/argb_color.h"
#include "chart/label_cache.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

QPen strokePen(std::uint32_t color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
               Qt::PenJoinStyle join = Qt::MiterJoin) {
    QPen pen(colorOf(color), width, Qt::SolidLine, cap, join);
    return pen;
}

constexpr double kTagHeight = 20;
constexpr double kTagPoint = 8;
constexpr double kTagCorner = 4;
constexpr double kFilledBand = 19;

double tagContentStart(TagGrip grip) {
    switch (grip) {
        case TagGrip::none:
            return 7;
        case TagGrip::outline:
            return 19;
        case TagGrip::filled:
            return 26;
    }
    return 7;
}

}  // namespace

void drawLevelLine(const ChartPaintContext& ctx, std::uint32_t color, LevelStyle style, double y) {
    QPainter& canvas = *ctx.canvas;
    const double cy = ctx.crisp(y);
    const QPointF from(ctx.mainPane.rect.left(), cy);
    const QPointF to(ctx.mainPane.rect.right(), cy);
    const QPen pen = strokePen(color, ctx.crispStroke());
    switch (style) {
        case LevelStyle::solid:
            canvas.setPen(pen);
            canvas.drawLine(QLineF(from, to));
            break;
        case LevelStyle::dashed:
            drawDashedLine(canvas, from, to, pen, 5, 5);
            break;
        case LevelStyle::dotted:
            drawDashedLine(canvas, from, to, pen, 1, 3);
            break;
    }
}

void drawGrip(QPainter& canvas, QPointF centre, std::uint32_t color) {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(colorOf(color));
    for (const double dx : {-2.5, 2.5}) {
        for (const double dy : {-4.0, 0.0, 4.0}) {
            canvas.drawEllipse(centre + QPointF(dx, dy), 1.1, 1.1);
        }
    }
    canvas.setBrush(Qt::NoBrush);
}

void drawCircleButton(QPainter& canvas, const QRectF& rect, std::uint32_t color,
                      std::uint32_t background, ControlIcon icon, bool filled) {
    const double r = std::min(rect.width(), rect.height()) / 2;
    const QPointF c = rect.center();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(colorOf(filled ? color : background));
    canvas.drawEllipse(c, r, r);
    canvas.setBrush(Qt::NoBrush);
    if (!filled) {
        canvas.setPen(strokePen(color, 1.2));
        canvas.drawEllipse(c, r - 0.6, r - 0.6);
    }
    const double inset = icon == ControlIcon::close ? 6.5 : 4.5;
    drawControlIcon(canvas, rect.adjusted(inset, inset, -inset, -inset),
                    filled ? 0xFFFFFFFF : color, icon);
}

void drawControlIcon(QPainter& canvas, const QRectF& rect, std::uint32_t color, ControlIcon icon) {
    const double s = std::min(rect.width(), rect.height()) / 2;
    const double cx = rect.center().x();
    const double cy = rect.center().y();
    if (icon == ControlIcon::close) {
        const double k = 0.72 * s;
        canvas.setPen(strokePen(color, 1.5, Qt::RoundCap));
        canvas.drawLine(QLineF(cx - k, cy - k, cx + k, cy + k));
        canvas.drawLine(QLineF(cx + k, cy - k, cx - k, cy + k));
        return;
    }
    const double a = 0.36 * s;
    const double b = 0.85 * s;
    const double h = 0.42 * s;
    const double w = 0.75 * h;
    canvas.setPen(strokePen(color, 1.3, Qt::RoundCap, Qt::RoundJoin));
    canvas.drawLine(QLineF(cx - a, cy + b, cx - a, cy - b));
    const QPointF up[] = {{cx - a - w, cy - b + h}, {cx - a, cy - b}, {cx - a + w, cy - b + h}};
    canvas.drawPolyline(up, 3);
    canvas.drawLine(QLineF(cx + a, cy - b, cx + a, cy + b));
    const QPointF down[] = {{cx + a - w, cy + b - h}, {cx + a, cy + b}, {cx + a + w, cy + b - h}};
    canvas.drawPolyline(down, 3);
}

QPainterPath arrowTagPath(const QRectF& rect) {
    const double l = rect.left();
    const double t = rect.top();
    const double r = rect.right();
    const double b = rect.bottom();
    const double m = rect.center().y();
    const double d = 2 * kTagCorner;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(l + kTagCorner, t);
    path.lineTo(r, t);
    path.lineTo(r + kTagPoint, m);
    path.lineTo(r, b);
    path.lineTo(l + kTagCorner, b);
    path.arcTo(QRectF(l, b - d, d, d), 270, -90);
    path.lineTo(l, t + kTagCorner);
    path.arcTo(QRectF(l, t, d, d), 180, -90);
    path.closeSubpath();
    return path;
}

ArrowTag layoutArrowTag(std::uint32_t color, std::vector<const ChartLabel*> labels, double centreY,
                        const ArrowTagPlace& place) {
    ArrowTag tag;
    tag.grip = place.grip;
    tag.color = color;
    double content = tagContentStart(place.grip);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const double width = labels[i] ? labels[i]->width() : 0;
        tag.widths.push_back(width);
        content += width + (i > 0 ? 14 : 0);
    }
    const double width = content + 7;
    const double left = place.left ? *place.left : place.right.value_or(0) - kTagPoint - width;
    tag.rect = QRectF(left, centreY - kTagHeight / 2, width, kTagHeight);
    tag.labels = std::move(labels);
    return tag;
}

void paintArrowTag(const ChartPaintContext& ctx, const ArrowTag& tag) {
    QPainter& canvas = *ctx.canvas;
    const QPainterPath outline = arrowTagPath(tag.rect);
    canvas.fillPath(outline, colorOf(ctx.theme->background));
    if (tag.grip == TagGrip::filled) {
        canvas.save();
        canvas.setClipPath(outline, Qt::IntersectClip);
        canvas.fillRect(QRectF(tag.rect.left(), tag.rect.top(), kFilledBand, tag.rect.height()),
                        colorOf(tag.color));
        canvas.restore();
    }
    canvas.setPen(strokePen(tag.color, 1.2));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(outline);
    double x = tag.rect.left() + 7;
    const double cy = tag.rect.center().y();
    if (tag.grip != TagGrip::none) {
        drawGrip(canvas, QPointF(x + 2.5, cy),
                 tag.grip == TagGrip::filled ? 0xFFFFFFFF : tag.color);
        x += 12 + (tag.grip == TagGrip::filled ? 7 : 0);
    }
    for (std::size_t i = 0; i < tag.labels.size(); ++i) {
        if (i > 0) {
            canvas.setPen(strokePen(withOpacity(tag.color, 0.5), 1.0));
            canvas.drawLine(QLineF(x + 7, tag.rect.top() + 5, x + 7, tag.rect.bottom() - 5));
            x += 14;
        }
        if (const ChartLabel* label = tag.labels[i]) {
            label->paint(canvas, QPointF(x, cy - label->height() / 2));
        }
        x += tag.widths[i];
    }
}

std::vector<double> spreadAnchors(const std::vector<double>& anchors, double pitch, double top,
                                  double bottom) {
    std::vector<double> values;
    values.reserve(anchors.size());
    for (const double a : anchors) {
        values.push_back(bottom >= top ? std::clamp(a, top, bottom) : top);
    }
    if (values.empty()) {
        return values;
    }
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const double previous = values[order[k - 1]];
        if (values[order[k]] < previous + pitch) {
            values[order[k]] = previous + pitch;
        }
    }
    const double excess = values[order.back()] - bottom;
    for (double& v : values) {
        if (excess > 0) {
            v -= excess;
        }
        v = std::max(top, std::min(v, bottom));
    }
    return values;
}

namespace {

// Sorted centres moved apart by `pitch` inside [lo, hi]: spread as anchors are, then pushed down
// from lo and up from hi, so that a stack the range can hold ends whole inside it.
std::vector<double> packInto(const std::vector<double>& sorted, double pitch, double lo,
                             double hi) {
    std::vector<double> v = spreadAnchors(sorted, pitch, lo, hi);
    for (std::size_t i = 1; i < v.size(); ++i) {
        v[i] = std::max(v[i], v[i - 1] + pitch);
    }
    for (std::size_t i = v.size(); i-- > 0;) {
        v[i] = std::min(v[i], i + 1 < v.size() ? v[i + 1] - pitch : hi);
    }
    for (double& y : v) {
        y = std::clamp(y, lo, hi);
    }
    return v;
}

bool holds(double lo, double hi, std::size_t count, double pitch) {
    return count == 0 || (hi >= lo && hi - lo >= static_cast<double>(count - 1) * pitch);
}

}  // namespace

std::vector<double> stackPills(const std::vector<double>& anchors, double height, double pitch,
                               double top, double bottom, std::optional<AxisSpan> kept,
                               double gap) {
    const std::size_t n = anchors.size();
    const double lo = top + height / 2;
    const double hi = bottom - height / 2;
    if (hi < lo) {
        return std::vector<double>(n, (top + bottom) / 2);
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    const auto wanted = [&](std::size_t i) {
        return std::isnan(anchors[i]) ? lo : std::clamp(anchors[i], lo, hi);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return wanted(a) < wanted(b); });
    std::vector<double> sorted;
    for (const std::size_t i : order) {
        sorted.push_back(wanted(i));
    }
    std::vector<double> best;
    if (kept) {
        // Centres the kept span leaves free: above it, and below it.
        const double aboveHi = std::min(hi, kept->top - gap - height / 2);
        const double belowLo = std::max(lo, kept->bottom + gap + height / 2);
        double leastMove = 0;
        // From all above down to all below: of two ways that move the pills as much, the one
        // with more above, where the countdown does not reach.
        for (std::size_t k = n + 1; k-- > 0;) {
            if (!holds(lo, aboveHi, k, pitch) || !holds(belowLo, hi, n - k, pitch)) {
                continue;
            }
            std::vector<double> placed = packInto(
                std::vector<double>(sorted.begin(), sorted.begin() + k), pitch, lo, aboveHi);
            const std::vector<double> below =
                packInto(std::vector<double>(sorted.begin() + k, sorted.end()), pitch, belowLo, hi);
            placed.insert(placed.end(), below.begin(), below.end());
            double move = 0;
            for (std::size_t i = 0; i < n; ++i) {
                move += std::abs(placed[i] - sorted[i]);
            }
            if (best.empty() || move < leastMove) {
                best = std::move(placed);
                leastMove = move;
            }
        }
    }
    if (best.empty()) {
        best = holds(lo, hi, n, pitch) || n < 2
                   ? packInto(sorted, pitch, lo, hi)
                   : packInto(sorted, (hi - lo) / static_cast<double>(n - 1), lo, hi);
    }
    std::vector<double> result(n);
    for (std::size_t k = 0; k < n; ++k) {
        result[order[k]] = best[k];
    }
    return result;
}

double badgePitch(LabelCache& labels, const ChartTheme& theme) {
    return labels.get(QStringLiteral("88"), theme, {.fontSize = theme.labelSize}).height() + 4;
}

void drawEdgeMarker(const ChartPaintContext& ctx, std::uint32_t color, double y) {
    QPainter& canvas = *ctx.canvas;
    const QRectF& pane = ctx.mainPane.rect;
    const bool above = y < pane.top();
    const double edge = above ? pane.top() : pane.bottom();
    const double l = pane.left();
    QPainterPath triangle;
    triangle.moveTo(l + 10, above ? edge + 5 : edge - 5);
    triangle.lineTo(l + 6, edge);
    triangle.lineTo(l + 14, edge);
    triangle.closeSubpath();
    canvas.fillPath(triangle, colorOf(color));
    canvas.setPen(strokePen(withOpacity(color, 0.6), 1.0));
    canvas.drawLine(QLineF(l, edge, l + 22, edge));
}

QRectF circleLeftOf(double x, double y) {
    return QRectF(QPointF(x - 26, y - 10), QPointF(x - 6, y + 10));
}

}  // namespace pm::chart
