#pragma once

// Axis-aligned rectangles filled by their exact coverage: the whole device pixels inside them
// written at once and the pixels their edges cross blended by the area inside, which is the
// picture antialiasing gives without rasterising an outline per rectangle.

#include <QColor>
#include <QPainter>
#include <QRectF>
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

// The share (0..1) of the device pixel (x, y) the union of the rectangles covers, the
// rectangles given in device pixels: the reference the fast fill is measured against.
double exactCoverage(const std::vector<QRectF>& deviceRects, int x, int y);

}  // namespace pm::chart
