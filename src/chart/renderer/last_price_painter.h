#pragma once

// The last-price line across the main pane, and where its pill on the price axis stands with,
// under it, the time left in the newest bar.

#include <QPainter>
#include <QRectF>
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

// Where the last price stands in the frame: its line's y, its pill's text, colours and
// rectangle on the price axis, and the countdown's pill under it when one fits.
struct LastPriceMarks {
    double y = 0;
    std::uint32_t color = 0;
    std::uint32_t textColor = 0;
    QString text;
    QRectF pill;
    std::optional<BarCountdown> countdown;
    std::optional<QRectF> countdownPill;

    // The pill with the countdown's under it: what the other pills keep clear of.
    QRectF span() const { return countdownPill ? pill.united(*countdownPill) : pill; }
};

// Nothing when the frame has no bars or its newest price lies off the pane. Needs the frame's
// labels.
std::optional<LastPriceMarks> lastPriceMarks(const RenderFrame& frame, const ChartTheme& theme,
                                             const PaneGeometry& pane);

// The frame's newest price (the source series' under a transform that shows real prices) as a
// dashed line across the pane; its pills go with the axis's others (axis_pills_painter.h).
void paintLastPriceLine(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                        const PaneGeometry& pane);

}  // namespace pm::chart
