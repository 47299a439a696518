#pragma once

// The icon of one action of an indicator's legend row.

#include <QPainter>
#include <QRectF>

#include "chart/indicator_legend.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The action's icon centred in `box`; the hide toggle is struck through while `hidden`. The row
// itself has no icon.
void paintLegendIcon(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                     const QRectF& box, IndicatorLegendAction action, bool hidden);

}  // namespace pm::chart
