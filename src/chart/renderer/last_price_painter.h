#pragma once

// The last-price line across the main pane, with its pill on the price axis and, under it, the
// time left in the newest bar.

#include <QPainter>
#include <QString>
#include <cstdint>
#include <optional>

#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The bar countdown a last-price line showed: its text and the epoch time the bar ends.
struct BarCountdown {
    QString text;
    std::int64_t endMs = 0;
};

// The frame's newest price (the source series' under a transform that shows real prices) as a
// dashed line and a pill; returns the countdown when one fitted under the pill.
std::optional<BarCountdown> paintLastPriceLine(QPainter& canvas, const RenderFrame& frame,
                                               const ChartTheme& theme, const PaneGeometry& pane);

}  // namespace pm::chart
