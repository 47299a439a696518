#pragma once

// A dashed straight line for the chart's painters and objects, without the object model.

#include <QPointF>

class QPainter;
class QPen;

namespace pm::chart {

// A straight dashed line; nothing for a zero length.
void drawDashedLine(QPainter& canvas, QPointF from, QPointF to, const QPen& pen, double dash = 6,
                    double gap = 4);

}  // namespace pm::chart
