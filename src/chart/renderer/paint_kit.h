#pragma once

// Small drawing helpers the chart's painters share: colours from stored ARGB values, the pens of
// segment buffers and hairlines, and fills and strokes that skip empty paths.

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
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

// One kind of shape drawn as a few paths instead of one. Qt's raster engine rasterises a path's
// whole outline at once and slows down sharply once the outline crosses a few thousand pixel
// cells: 130 stroked circles as one path took 3.4 ms, in pieces 0.9 ms. Items (a glyph, a
// brick) are never split, and a new path starts only with an item that shares no device pixel
// column with the path before, so the pieces put down the pixels of the single path.
class PathPieces {
  public:
    PathPieces(int itemsPerPiece, double ratio, Qt::FillRule rule = Qt::WindingFill)
        : perPiece_(std::max(1, itemsPerPiece)),
          ratio_(ratio > 0 && std::isfinite(ratio) ? ratio : 1),
          rule_(rule) {}

    // The path to add the next item to; the item's outline reaches from `left` to `right` in x,
    // its pen included (antialiasing covers only the pixels the outline crosses).
    QPainterPath& next(double left, double right) {
        if (pieces_.empty() ||
            (items_ >= perPiece_ &&
             std::floor((left - kGuard) * ratio_) > std::floor((right_ + kGuard) * ratio_))) {
            pieces_.emplace_back();
            pieces_.back().setFillRule(rule_);
            items_ = 0;
        }
        ++items_;
        right_ = std::max(right_, right);
        return pieces_.back();
    }

    const std::vector<QPainterPath>& pieces() const { return pieces_; }

    void stroke(QPainter& canvas, const QPen& pen) const {
        for (const QPainterPath& piece : pieces_) {
            strokeIfAny(canvas, piece, pen);
        }
    }
    void fill(QPainter& canvas, const QBrush& brush) const {
        for (const QPainterPath& piece : pieces_) {
            fillIfAny(canvas, piece, brush);
        }
    }

  private:
    // Outlines are rasterised at 1/256 pixel; an edge on a pixel boundary may touch the next.
    static constexpr double kGuard = 1.0 / 16;

    std::vector<QPainterPath> pieces_;
    int perPiece_;
    double ratio_;
    Qt::FillRule rule_;
    int items_ = 0;
    double right_ = -std::numeric_limits<double>::infinity();
};

}  // namespace pm::chart::paint
