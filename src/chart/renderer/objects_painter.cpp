/*
 * Paints the view's objects in list order, each registering its hit regions under its own id right
 * after it is painted.
 */
#include "chart/renderer/objects_painter.h"

namespace pm::chart {

void paintObjects(QPainter& /*canvas*/, const RenderFrame& frame, const ChartTheme& /*theme*/,
                  const ObjectsView& view) {
    if (!frame.hasBars() || !view.context || !view.hits) {
        return;
    }
    const ChartPaintContext& ctx = *view.context;
    for (const auto& object : view.objects) {
        // Skips registration too, so the dragged object adds no hit region here.
        if (view.draggedId && object->id() == *view.draggedId) {
            continue;
        }
        object->paint(ctx);
        ChartHitRegistrar registrar(*view.hits, object->id(), ctx);
        object->registerHit(registrar, ctx);
    }
}

}  // namespace pm::chart
