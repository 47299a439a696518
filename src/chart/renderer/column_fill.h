#pragma once

// Axis-aligned rectangles filled by their exact coverage: the whole device pixels inside them
// written at once and the pixels their edges cross blended by the area inside, which is the
// picture antialiasing gives without rasterising an outline per rectangle.

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <optional>
#include <vector>

namespace pm::chart {

// Fills the union of the rectangles (in the canvas's logical pixels) in one colour: each device
// pixel gets the colour at the share of its area the union covers, once however many of the
// rectangles overlap there. Writes into the canvas's image directly and returns true when the
// canvas is a raster painter on a premultiplied image under a plain scale by `ratio`, at full
// opacity, source-over, clipped by at most a rectangle; otherwise draws nothing and returns
// false, and the caller fills through the painter.
bool fillExactCoverage(QPainter& canvas, const std::vector<QRectF>& rects, const QColor& color,
                       double ratio);

// The rectangles of one filled shape (a colour's candle bodies, boxes or frames), filled by
// exact coverage where the canvas allows it and otherwise as the path they make, so that other
// canvases see the very path the shape always was.
class RectShape {
  public:
    explicit RectShape(Qt::FillRule rule = Qt::WindingFill) : rule_(rule) {}

    // With the winding rule the shape is the union of its rectangles. With the even-odd rule a
    // rectangle that lies inside the one added just before cuts it out (a frame); the other
    // rectangles of an even-odd shape do not overlap.
    void addRect(const QRectF& rect);

    bool isEmpty() const { return pieces_.empty(); }
    QPainterPath path() const;
    // The shape as rectangles whose union it is.
    std::vector<QRectF> cover() const;
    void fill(QPainter& canvas, const QColor& color, double ratio) const;

  private:
    struct Piece {
        QRectF outer;
        std::optional<QRectF> inner;
    };
    std::vector<Piece> pieces_;
    Qt::FillRule rule_;
};

// Horizontal and vertical segments stroked by a solid pen with flat ends, which covers the
// rectangles the pen's width makes of them: filled by exact coverage where the canvas allows it
// and the pen is such a pen, else drawn as lines with it.
void strokeAxisSegments(QPainter& canvas, const std::vector<QLineF>& segments, const QPen& pen,
                        double ratio);

// The share (0..1) of the device pixel (x, y) the union of the rectangles covers, the
// rectangles given in device pixels: the reference the fast fill is measured against.
double exactCoverage(const std::vector<QRectF>& deviceRects, int x, int y);

}  // namespace pm::chart
