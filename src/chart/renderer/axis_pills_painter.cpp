/*
 * Lays out and paints the price axis of the main pane in two steps. The layout pass copies the
 * last price's marks unchanged and places the other pills around them. The paint pass draws purely
 * from that result, so a layout has to be built first and for the same frame.
 */
#include "chart/renderer/axis_pills_painter.h"

#include "chart/scale_pill.h"

namespace pm::chart {

MainAxisLayout layoutMainAxis(const RenderFrame& frame, const MainAxisView& view) {
    MainAxisLayout layout{.area = frame.mainPillArea(), .last = view.last};
    std::vector<AxisSpan> held;
    if (const auto& last = view.last) {
        const QRectF span = last->span();
        // The last price goes in as an occupied span, not as a pill to place, so it stays at its
        // price. Without one, nothing is reserved.
        held.push_back({.top = span.top(), .bottom = span.bottom(), .at = last->y});
    }
    layout.pills = placeAxisPills(view.pills, layout.area, held);
    return layout;
}

void paintMainAxis(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const MainAxisLayout& layout) {
    LabelCache& labels = *frame.labels;
    if (const auto& last = layout.last) {
        // At its price, below the currency box as the others.
        const QRectF& axis = layout.area;
        paintScalePill(last->color, axis, canvas, last->textColor, labels, last->text,
                       last->pill.center().y(), theme, {.height = last->pill.height()});
        if (last->countdown) {
            paintScalePill(last->color, axis, canvas, last->textColor, labels,
                           last->countdown->text, last->countdownPill->center().y(), theme,
                           {.height = last->countdownPill->height()});
        }
    }
    for (const PlacedAxisPill& placed : layout.pills) {
        paintAxisPill(canvas, labels, theme, layout.area, placed.pill, placed.rect.center().y());
    }
}

}  // namespace pm::chart
