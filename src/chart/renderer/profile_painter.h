#pragma once

// Filled rectangles of the profile charts collected per colour across all sessions, so a frame
// fills each colour once.

#include <QPainterPath>
#include <QRectF>

#include "chart/indicators_plugin.h"
#include "core/ordered_map.h"

class QPainter;

namespace pm::chart {

class RectBatch {
  public:
    // Rectangles without a positive width and height are dropped.
    void add(Argb color, const QRectF& rect);
    // Fills each colour's rectangles once, in the order the colours came, and empties the batch.
    void flush(QPainter& canvas);
    bool isEmpty() const { return paths_.empty(); }

  private:
    core::InsertionOrderedMap<Argb, QPainterPath> paths_;
};

}  // namespace pm::chart
