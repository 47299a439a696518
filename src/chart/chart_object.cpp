/*
 * Draws the chart's overlay shapes and works out where some of them go. An arrow tag takes two
 * steps: layoutArrowTag fixes its rectangle and label widths, then paintArrowTag walks the same
 * offsets from left to right, so spacing changed in one must change in the other. The tag holds
 * plain label pointers, which must stay valid until it is painted. The drawing functions leave
 * their last pen on the painter, so a caller must set its own before drawing on.
 */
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

// Cap and join are passed explicitly because QPen's own defaults differ: a square cap would run
// half a pen width past each end of a line.
QPen strokePen(std::uint32_t color, double width, Qt::PenCapStyle cap = Qt::FlatCap,
               Qt::PenJoinStyle join = Qt::MiterJoin) {
    QPen pen(colorOf(color), width, Qt::SolidLine, cap, join);
    return pen;
}

constexpr double kTagHeight = 20;
constexpr double kTagPoint = 8;
constexpr double kTagCorner = 4;
// The grip is centred in this band: paintArrowTag puts its centre 7 + 2.5 = 9.5 px from the left,
// half of 19.
constexpr double kFilledBand = 19;

// Offset of the first label from the tag's left edge. It must equal where x stands in
// paintArrowTag after the grip: 7 without one, 7 + 12 = 19 for an outline, 7 + 12 + 7 = 26 when
// filled.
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

// Spans the main pane's full width at the crisped y. It doesn't test whether y lies inside the
// pane.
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

// Six dots in two columns and three rows. With their radius they cover 7.2 by 10.2 px around the
// centre, which fits a 20 px tag.
void drawGrip(QPainter& canvas, QPointF centre, std::uint32_t color) {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(colorOf(color));
    for (const double dx : {-2.5, 2.5}) {
        for (const double dy : {-4.0, 0.0, 4.0}) {
            canvas.drawEllipse(centre + QPointF(dx, dy), 1.1, 1.1);
        }
    }
    // A brush left set would fill the next closed shape drawn.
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
        // Half the 1.2 px pen is taken off the radius so the ring's outer edge meets the disc's:
        // for r = 10 the stroke covers 8.8 to 10.
        canvas.drawEllipse(c, r - 0.6, r - 0.6);
    }
    // A 20 px button leaves a 7 px square for the close icon and 11 px for the other. The close
    // icon needs a side above 13 px, or the inset rectangle turns negative.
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
    // Two arrows side by side, the left pointing up and the right down, all scaled by s, half the
    // shorter side. The heads reach 0.36 + 0.315 = 0.675 s sideways and the shafts 0.85 s up and
    // down, leaving room for the stroke.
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

// The tip reaches kTagPoint beyond rect's right edge, so rect alone doesn't cover the whole shape.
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
    // Qt counts angles counterclockwise from three o'clock, so this starts at the bottom of the
    // corner circle, where the last line ended, and sweeps clockwise to its left side.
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
        // A null label has no width but still takes its place and the 14 px gap, so widths and
        // labels keep matching indexes.
        const double width = labels[i] ? labels[i]->width() : 0;
        tag.widths.push_back(width);
        content += width + (i > 0 ? 14 : 0);
    }
    const double width = content + 7;
    // An explicit left wins; otherwise the tip ends at right. With an outline grip and labels of
    // 30 and 20, width is 19 + 30 + 14 + 20 + 7 = 90, so right = 500 gives left = 402.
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
        // Intersecting keeps the clip already set and trims the band to the rounded corners;
        // restore then brings the old clip back.
        canvas.setClipPath(outline, Qt::IntersectClip);
        canvas.fillRect(QRectF(tag.rect.left(), tag.rect.top(), kFilledBand, tag.rect.height()),
                        colorOf(tag.color));
        canvas.restore();
    }
    // Stroked after the band, which would otherwise cover the inner half of the outline.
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
            // The divider stands in the middle of the 14 px gap.
            canvas.drawLine(QLineF(x + 7, tag.rect.top() + 5, x + 7, tag.rect.bottom() - 5));
            x += 14;
        }
        if (const ChartLabel* label = tag.labels[i]) {
            label->paint(canvas, QPointF(x, cy - label->height() / 2));
        }
        x += tag.widths[i];
    }
}

// Moves crowded positions apart and returns them in the caller's order. Anchors 50 and 52 with
// pitch 20 in 0 to 60 become 50 and 70, then shift up by the excess 10 to 40 and 60.
std::vector<double> spreadAnchors(const std::vector<double>& anchors, double pitch, double top,
                                  double bottom) {
    std::vector<double> values;
    values.reserve(anchors.size());
    for (const double a : anchors) {
        // std::clamp is undefined when its low bound exceeds the high one, so an inverted range
        // puts everything at top.
        values.push_back(bottom >= top ? std::clamp(a, top, bottom) : top);
    }
    if (values.empty()) {
        return values;
    }
    // Sorting indexes instead of values keeps results in input order, and the stable sort lets
    // equal anchors keep their order too.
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
        // When the range is too short, spacing gives way to the bounds: three anchors at 30 with
        // pitch 20 in 0 to 30 end at 0, 10 and 30.
        v = std::max(top, std::min(v, bottom));
    }
    return values;
}

// Measured from a sample text, so it follows the theme's label size; badges this far apart have 4
// px between them.
double badgePitch(LabelCache& labels, const ChartTheme& theme) {
    return labels.get(QStringLiteral("88"), theme, {.fontSize = theme.labelSize}).height() + 4;
}

void drawEdgeMarker(const ChartPaintContext& ctx, std::uint32_t color, double y) {
    QPainter& canvas = *ctx.canvas;
    const QRectF& pane = ctx.mainPane.rect;
    // Any y not above the pane counts as below, even one inside it, so call this only for levels
    // outside.
    const bool above = y < pane.top();
    const double edge = above ? pane.top() : pane.bottom();
    const double l = pane.left();
    QPainterPath triangle;
    // The base lies on the edge and the apex 5 px inside, which keeps the triangle within the
    // pane.
    triangle.moveTo(l + 10, above ? edge + 5 : edge - 5);
    triangle.lineTo(l + 6, edge);
    triangle.lineTo(l + 14, edge);
    triangle.closeSubpath();
    canvas.fillPath(triangle, colorOf(color));
    canvas.setPen(strokePen(withOpacity(color, 0.6), 1.0));
    canvas.drawLine(QLineF(l, edge, l + 22, edge));
}

// A 20 px square centred on y and ending 6 px left of x: for 100, 50 it spans 74 to 94 and 40 to
// 60.
QRectF circleLeftOf(double x, double y) {
    return QRectF(QPointF(x - 26, y - 10), QPointF(x - 6, y + 10));
}

}  // namespace pm::chart
