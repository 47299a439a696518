#pragma once

// The main pane's price axis as a painter of the render frame: the last price's pill with the
// countdown under it, and every other pill of that axis (the studies' values, the objects'
// prices) laid out with it as one and painted over the objects.

#include <QPainter>
#include <QRectF>
#include <optional>
#include <vector>

#include "chart/axis_pills.h"
#include "chart/renderer/last_price_painter.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// What the main pane's price axis shows, read from the chart when the objects layer records:
// the last price's marks, and the other pills as they want to stand.
struct MainAxisView {
    std::optional<LastPriceMarks> last;
    std::vector<AxisPill> pills;
};

// Where the axis's pills stand: the area they keep to, the last price's marks at its price, and
// the other pills that found room, in the view's order, none over another.
struct MainAxisLayout {
    QRectF area;
    std::optional<LastPriceMarks> last;
    std::vector<PlacedAxisPill> pills;
};

MainAxisLayout layoutMainAxis(const RenderFrame& frame, const MainAxisView& view);

// The laid-out pills; the last price's first, each other one over it.
void paintMainAxis(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const MainAxisLayout& layout);

}  // namespace pm::chart
