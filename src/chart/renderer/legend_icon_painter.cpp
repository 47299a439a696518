// The indicator legend's action icons, stroked in the strong text colour.

#include "chart/renderer/legend_icon_painter.h"

#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "chart/renderer/paint_kit.h"

namespace pm::chart {

// Collects the icon in one path around the box's centre and strokes it once at the end. Sizes are
// fixed, so a larger box moves the icon without scaling it.
void paintLegendIcon(QPainter& canvas, const RenderFrame& /*frame*/, const ChartTheme& theme,
                     const QRectF& box, IndicatorLegendAction action, bool hidden) {
    using A = IndicatorLegendAction;
    const QPen pen(paint::colorOf(theme.textStrong.value_or(theme.text)), 1.2, Qt::SolidLine,
                   Qt::RoundCap, Qt::RoundJoin);
    const double cx = box.center().x();
    const double cy = box.center().y();
    QPainterPath path;
    switch (action) {
        case A::toggleHidden:
            path.moveTo(cx - 6, cy);
            // A quadratic curve reaches half way to its control point, so each lid bulges 3.25
            // from the middle, which leaves room for the pupil of radius 1.8.
            path.quadTo(cx, cy - 6.5, cx + 6, cy);
            path.quadTo(cx, cy + 6.5, cx - 6, cy);
            path.closeSubpath();
            path.addEllipse(QPointF(cx, cy), 1.8, 1.8);
            if (hidden) {
                path.moveTo(cx - 6, cy + 5);
                path.lineTo(cx + 6, cy - 5);
            }
            break;
        case A::settings:
            path.addEllipse(QPointF(cx, cy), 3.6, 3.6);
            path.addEllipse(QPointF(cx, cy), 1.4, 1.4);
            // Eight teeth, 45 degrees apart. They start at 4.2, where the stroke of the 3.6 ring
            // ends (3.6 + 1.2 / 2), so they join it.
            for (int k = 0; k < 8; ++k) {
                const double a = k * std::numbers::pi / 4;
                path.moveTo(cx + 4.2 * std::cos(a), cy + 4.2 * std::sin(a));
                path.lineTo(cx + 6 * std::cos(a), cy + 6 * std::sin(a));
            }
            break;
        case A::remove:
            path.moveTo(cx - 4, cy - 4);
            path.lineTo(cx + 4, cy + 4);
            path.moveTo(cx + 4, cy - 4);
            path.lineTo(cx - 4, cy + 4);
            break;
        case A::togglePane: {
            const QRectF square(cx - 5.5, cy - 5.5, 11, 11);
            path.addRoundedRect(square, 1.5, 1.5);
            const double line = square.top() + square.height() * 0.62;
            path.moveTo(square.left(), line);
            path.lineTo(square.right(), line);
            break;
        }
        case A::moveUp:
        case A::moveDown: {
            // One arrow mirrored by its sign: down has its tip at cy + 5 and its barbs at cy + 1,
            // up at cy - 5 and cy - 1.
            const double s = action == A::moveUp ? -1 : 1;
            path.moveTo(cx, cy - 5 * s);
            path.lineTo(cx, cy + 5 * s);
            path.moveTo(cx - 4, cy + s);
            path.lineTo(cx, cy + 5 * s);
            path.lineTo(cx + 4, cy + s);
            break;
        }
        case A::row:
            // Leaves before the stroke, as the path is still empty.
            return;
    }
    canvas.strokePath(path, pen);
}

}  // namespace pm::chart
