#pragma once

// Small drawing helpers the chart's painters share: colours from stored ARGB values, the pens of
// segment buffers and hairlines, and fills and strokes that skip empty paths.

#include <QColor>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "chart/argb_color.h"
#include "chart/chart_type.h"
#include "chart/renderer/column_fill.h"

namespace pm::chart::paint {

// Bars narrower than this draw as lines; a body or box takes this share of its bar's width.
inline constexpr double kThinBarWidth = 2;
inline constexpr double kBodyShare = 0.7;
// The line colour of a series whose style names none.
inline constexpr std::uint32_t kDefaultLineColor = 0xFF2962FF;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// The chart types whose bars are price boxes (bricks, lines, swings, columns of marks).
inline bool isBoxType(ChartType type) {
    return type == ChartType::renko || type == ChartType::lineBreak || type == ChartType::kagi ||
           type == ChartType::pointAndFigure;
}

using chart::colorOf;

// A bar position as an index, clamped so that no cast leaves the int range.
inline int clampedIndex(double v) {
    constexpr double lo = std::numeric_limits<int>::min() / 2;
    constexpr double hi = std::numeric_limits<int>::max() / 2;
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, lo, hi));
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

// A horizontal or vertical line in the canvas's solid pen with flat ends. On a raster canvas at
// a whole device pixel ratio, a line whose rectangle (the line widened by the pen) has every
// edge on a device pixel boundary covers whole pixels, which are filled exactly as Qt strokes
// the line but without walking the line pixel by pixel or building its outline; every other
// line is drawn as a line.
inline void drawAxisLine(QPainter& canvas, const QPointF& from, const QPointF& to) {
    const QPen& pen = canvas.pen();
    const QPaintDevice* device = canvas.device();
    const double ratio = device ? device->devicePixelRatio() : 0;
    const bool straight = from.x() == to.x() || from.y() == to.y();
    if (!straight || ratio < 1 || ratio != std::round(ratio) || !canvas.paintEngine() ||
        canvas.paintEngine()->type() != QPaintEngine::Raster ||
        canvas.transform().type() != QTransform::TxNone ||
        !canvas.testRenderHint(QPainter::Antialiasing) || pen.style() != Qt::SolidLine ||
        pen.capStyle() != Qt::FlatCap || pen.isCosmetic() ||
        pen.brush().style() != Qt::SolidPattern || !(pen.widthF() > 0)) {
        canvas.drawLine(from, to);
        return;
    }
    const double half = pen.widthF() / 2;
    const QRectF rect = from.y() == to.y()
                            ? QRectF(QPointF(std::min(from.x(), to.x()), from.y() - half),
                                     QPointF(std::max(from.x(), to.x()), from.y() + half))
                            : QRectF(QPointF(from.x() - half, std::min(from.y(), to.y())),
                                     QPointF(from.x() + half, std::max(from.y(), to.y())));
    const auto onPixel = [ratio](double v) {
        const double d = v * ratio;
        return std::isfinite(d) && d == std::round(d);
    };
    if (!onPixel(rect.left()) || !onPixel(rect.right()) || !onPixel(rect.top()) ||
        !onPixel(rect.bottom())) {
        canvas.drawLine(from, to);
        return;
    }
    // Written into the image where the canvas allows it: the same pixels, and a long
    // translucent line is not handed to Qt's thread pool row block by row block.
    if (!fillExactCoverage(canvas, {rect}, pen.color(), ratio)) {
        canvas.fillRect(rect, pen.brush());
    }
}

// Qt's raster engine hands a fill of more than about 96 spans (an antialiased shape has a few
// per row) to its thread pool in pieces and waits for them, unless it paints from a thread of
// that pool, which on a loaded core costs a wait for another thread each time. A fill cut into
// bands of a few rows stays on the calling thread: each band is the same path under a clip of
// whole device rows, so every pixel gets the coverage the whole fill gives it.
template <typename Draw>
void inRowBands(QPainter& canvas, const QRectF& reach, const Draw& draw) {
    constexpr int kRows = 16;
    constexpr double kFar = 1e6;
    const QTransform t = canvas.deviceTransform();
    const QRectF bounds = t.mapRect(reach);
    if (t.type() > QTransform::TxScale || !(t.m22() > 0) || !(bounds.height() > kRows + 2) ||
        !std::isfinite(bounds.top()) || !std::isfinite(bounds.bottom())) {
        draw();
        return;
    }
    for (double top = std::floor(bounds.top()); top < bounds.bottom(); top += kRows) {
        canvas.save();
        canvas.setClipRect(QRectF(-kFar, (top - t.dy()) / t.m22(), 2 * kFar, kRows / t.m22()),
                           Qt::IntersectClip);
        draw();
        canvas.restore();
    }
}

inline void fillInRowBands(QPainter& canvas, const QPainterPath& path, const QBrush& brush) {
    inRowBands(canvas, path.controlPointRect(), [&] { canvas.fillPath(path, brush); });
}

inline void strokeInRowBands(QPainter& canvas, const QPainterPath& path, const QPen& pen) {
    const double half = pen.widthF() / 2 + 1;
    inRowBands(canvas, path.controlPointRect().adjusted(-half, -half, half, half),
               [&] { canvas.strokePath(path, pen); });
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

// A candle body or brick: with a border, the outline in the border path and the inside (when
// there is room for one) in the body path, or cut out of the outline when the body is hollow;
// without one, the body alone. The shapes are paths or anything else rectangles are added to.
template <typename Border, typename Body>
void addBody(Border& border, Body& body, const QRectF& rect, bool bordered, bool filled) {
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

// The strips of whole device pixel columns that inColumnStrips draws: `visit(first, last, from,
// to)` gets items first..last-1, those that can reach the strip, and the strip's device pixel
// columns from..to (whole numbers; logical x times the ratio).
template <typename Extent, typename Visit>
void forColumnStrips(int count, double ratio, double reach, int itemsPerStrip, const Extent& extent,
                     const Visit& visit) {
    if (count <= 0) {
        return;
    }
    const double r = ratio > 0 && std::isfinite(ratio) ? ratio : 1;
    const int per = std::max(1, itemsPerStrip);
    const double end = std::ceil((extent(count - 1).second + reach) * r);
    double from = std::floor((extent(0).first - reach) * r);
    int lo = 0;
    int hi = 0;
    int next = 0;
    while (from < end && std::isfinite(from)) {
        while (next < count && extent(next).first * r < from) {
            ++next;
        }
        double to = next + per < count ? std::floor(extent(next + per).first * r) : end;
        to = std::max(to, from + 1);
        while (lo < count && (extent(lo).second + reach) * r <= from) {
            ++lo;
        }
        hi = std::max(hi, lo);
        while (hi < count && (extent(hi).first - reach) * r < to) {
            ++hi;
        }
        if (hi > lo) {
            visit(lo, hi, from, to);
        }
        from = to;
    }
}

// One colour's shapes drawn strip by strip of whole device pixel columns, each strip with only
// the shapes that can reach it and clipped to it. Every pixel is then rasterised once, from the
// same outline the single path gives it, so even shapes that share pixel columns (a line, bars
// narrower than a pixel, fills between two lines) put down the pixels of the single path,
// while no outline grows large enough to slow Qt's rasteriser down (see PathPieces).
// `extent(i)` is item i's span in x without pen; lefts and rights never decrease from item to
// item; `reach` is how far beyond its span an item's pixels go (half the pen and the
// antialiasing). `draw(first, last)` draws items first..last-1 under the strip's clip.
template <typename Extent, typename Draw>
void inColumnStrips(QPainter& canvas, int count, double ratio, double reach, int itemsPerStrip,
                    const Extent& extent, const Draw& draw) {
    constexpr double kFar = 1e6;
    const double r = ratio > 0 && std::isfinite(ratio) ? ratio : 1;
    forColumnStrips(count, r, reach, itemsPerStrip, extent,
                    [&](int first, int last, double from, double to) {
                        canvas.save();
                        canvas.setClipRect(QRectF(from / r, -kFar, (to - from) / r, 2 * kFar),
                                           Qt::IntersectClip);
                        draw(first, last);
                        canvas.restore();
                    });
}

// Rectangles of positive width, left to right, filled as inColumnStrips fills them but each cut
// to its strip instead of clipped: Qt's rasteriser gives a pixel the area of the outline inside
// it, and a cut on a device pixel boundary leaves that area unchanged in the strip's columns
// while the cut-off part is never rasterised. Uncut edges keep the very coordinates a whole
// rectangle has, so the pixels are those of the single path.
inline void fillRectsInStrips(QPainter& canvas, const std::vector<QRectF>& rects,
                              const QBrush& brush, double ratio, int rectsPerStrip) {
    const auto extent = [&rects](int i) { return std::pair(rects[i].left(), rects[i].right()); };
    const double r = ratio > 0 && std::isfinite(ratio) ? ratio : 1;
    forColumnStrips(static_cast<int>(rects.size()), r, 1, rectsPerStrip, extent,
                    [&](int first, int last, double stripFrom, double stripTo) {
                        const double from = stripFrom / r;
                        const double to = stripTo / r;
                        QPainterPath piece;
                        piece.setFillRule(Qt::WindingFill);
                        for (int i = first; i < last; ++i) {
                            const QRectF& rect = rects[i];
                            // The corners QPainterPath::addRect takes.
                            const double left = std::max(rect.x(), from);
                            const double right = std::min(rect.x() + rect.width(), to);
                            const double top = rect.y();
                            const double bottom = rect.y() + rect.height();
                            if (!(right > left) || !std::isfinite(top) || !std::isfinite(bottom)) {
                                continue;
                            }
                            piece.moveTo(left, top);
                            piece.lineTo(right, top);
                            piece.lineTo(right, bottom);
                            piece.lineTo(left, bottom);
                            piece.lineTo(left, top);
                        }
                        if (!piece.isEmpty()) {
                            canvas.fillPath(piece, brush);
                        }
                    });
}

// Strokes a path of lines whose x never decreases along it (a study's line or step line) strip
// by strip, as inColumnStrips does; the pen's joins stay those of the whole path.
inline void strokeInStrips(QPainter& canvas, const QPainterPath& path, const QPen& pen,
                           double ratio, int pointsPerStrip) {
    const int n = path.elementCount();
    if (n < 2) {
        return;
    }
    const auto extent = [&path](int i) {
        const QPainterPath::Element e = path.elementAt(i);
        const double from = e.isMoveTo() || i == 0 ? e.x : path.elementAt(i - 1).x;
        return std::pair(std::min(from, e.x), std::max(from, e.x));
    };
    const double reach = (pen.widthF() > 0 ? pen.widthF() / 2 : 1) + 2;
    inColumnStrips(canvas, n, ratio, reach, pointsPerStrip, extent, [&](int first, int last) {
        QPainterPath piece;
        const QPainterPath::Element start = path.elementAt(first);
        if (!start.isMoveTo() && first > 0) {
            piece.moveTo(path.elementAt(first - 1).x, path.elementAt(first - 1).y);
        }
        for (int i = first; i < last; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo() || piece.elementCount() == 0) {
                piece.moveTo(e.x, e.y);
            } else {
                piece.lineTo(e.x, e.y);
            }
        }
        canvas.strokePath(piece, pen);
    });
}

}  // namespace pm::chart::paint
