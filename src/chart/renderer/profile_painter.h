#pragma once

// Filled rectangles of the profile charts collected per colour across all sessions, so a frame
// fills each colour once. The rectangles go down as one list per colour rather than as one
// path: Qt rasterises a path's whole outline at once, which slows down sharply with thousands
// of rectangles, while a list is filled rectangle by rectangle. Rectangles of one colour never
// overlap here (rows and cells keep apart), so both put down the same pixels.

#include <QRectF>
#include <vector>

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
    bool isEmpty() const { return rects_.empty(); }

  private:
    core::InsertionOrderedMap<Argb, std::vector<QRectF>> rects_;
};

}  // namespace pm::chart
