#pragma once

// Filled rectangles of the profile charts collected per colour across all sessions, so a frame
// fills each colour once. The rectangles go down as one list per colour rather than as one
// path: Qt rasterises a path's whole outline at once, which slows down sharply with thousands
// of rectangles, while a list is filled rectangle by rectangle. Rectangles of one colour never
// overlap here (rows and cells keep apart), so both put down the same pixels.

#include <QPainter>
#include <QRectF>
#include <vector>

#include "chart/indicators_plugin.h"
#include "chart/renderer/render_frame.h"
#include "core/ordered_map.h"

namespace pm::chart {

class SessionProfiles;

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

// The market profile and the session volume profile: each session of `bars` in view, brought
// up to date in `profiles`, as one profile standing in its own stretch of the time axis.
void paintSessionProfiles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                          const PaneGeometry& pane, const market::BarSeries& bars, int first,
                          int last, SessionProfiles& profiles);

}  // namespace pm::chart
