#pragma once

// Small drawing helpers the chart's painters share: colours from stored ARGB values, the pens of
// segment buffers and hairlines, and fills and strokes that skip empty paths.

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pm::chart::paint {

inline QColor colorOf(std::uint32_t argb) {
    return QColor::fromRgba(argb);
}

inline bool finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

// Segments end flat at their end points.
inline QPen flatPen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// One device pixel whatever the ratio.
inline QPen hairlinePen(const QColor& color) {
    QPen pen = flatPen(color, 0);
    pen.setCosmetic(true);
    return pen;
}

inline void drawSegments(QPainter& canvas, const std::vector<QLineF>& lines, const QPen& pen) {
    if (lines.empty()) {
        return;
    }
    canvas.setPen(pen);
    canvas.drawLines(lines.data(), static_cast<int>(lines.size()));
}

inline void fillIfAny(QPainter& canvas, const QPainterPath& path, const QBrush& brush) {
    if (!path.isEmpty()) {
        canvas.fillPath(path, brush);
    }
}

inline void strokeIfAny(QPainter& canvas, const QPainterPath& path, const QPen& pen) {
    if (!path.isEmpty()) {
        canvas.strokePath(path, pen);
    }
}

inline void fillEach(QPainter& canvas,
                     std::initializer_list<std::pair<const QPainterPath*, std::uint32_t>> fills) {
    for (const auto& [path, argb] : fills) {
        fillIfAny(canvas, *path, colorOf(argb));
    }
}

// A candle body or brick: with a border, the outline in the border path and the inside (when
// there is room for one) in the body path, or cut out of the outline when the body is hollow;
// without one, the body alone.
inline void addBody(QPainterPath& border, QPainterPath& body, const QRectF& rect, bool bordered,
                    bool filled) {
    if (bordered) {
        border.addRect(rect);
        if (rect.width() > 2 && rect.height() > 2) {
            (filled ? body : border).addRect(rect.adjusted(1, 1, -1, -1));
        }
    } else if (filled) {
        body.addRect(rect);
    }
}

}  // namespace pm::chart::paint
