#pragma once

// The objects layer as a painter of the render frame: the chart's trading objects in paint
// order, each registering where the pointer can touch it.

#include <QPainter>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "chart/chart_object.h"
#include "chart/chart_paint_context.h"
#include "chart/hit_testing.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The objects beside the frame's bars, read from the chart when the layer records.
struct ObjectsView {
    std::vector<std::shared_ptr<ChartObject>> objects;
    // The object being dragged, which the interaction layer draws at its new price instead.
    std::optional<QString> draggedId;
    const ChartPaintContext* context = nullptr;
    // Where the objects register their hit regions.
    ChartHitTester* hits = nullptr;
};

// Each object but the dragged one, with its hit regions; nothing without bars.
void paintObjects(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const ObjectsView& view);

}  // namespace pm::chart
