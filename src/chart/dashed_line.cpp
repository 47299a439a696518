/*
 * Cuts a line into dash segments along its unit direction and paints them in one call. With the
 * default dash 6 and gap 4, a length of 25 gives 0 to 6, 10 to 16 and a shortened 20 to 25.
 */
#include "chart/dashed_line.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pm::chart {

void drawDashedLine(QPainter& canvas, QPointF from, QPointF to, const QPen& pen, double dash,
                    double gap) {
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    // Written as negations so that NaN returns too. A zero dash with no gap would never advance
    // the loop below.
    if (!(length > 0) || !(dash > 0)) {
        return;
    }
    const QPointF d = delta / length;
    // One drawLines call for all dashes.
    std::vector<QLineF> dashes;
    dashes.reserve(static_cast<std::size_t>(length / (dash + std::max(gap, 0.0))) + 1);
    for (double e = 0; e < length;) {
        const double end = std::min(e + dash, length);
        dashes.emplace_back(from + d * e, from + d * end);
        e = end + std::max(gap, 0.0);
        if (gap <= 0 && end >= length) {
            break;
        }
    }
    // The pen stays set on the painter after the return.
    canvas.setPen(pen);
    canvas.drawLines(dashes.data(), static_cast<int>(dashes.size()));
}

}  // namespace pm::chart
