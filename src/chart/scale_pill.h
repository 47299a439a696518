#pragma once

#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>

#include "chart/chart_theme.h"
#include "market/timeframe.h"

class QPainter;

namespace pm::market {
class BarSeries;
}

namespace pm::chart {

class ChartPaintContext;
class LabelCache;

struct ScalePillOptions {
    std::optional<std::uint32_t> borderColor;
    std::optional<double> height;
};

// A rounded value label inside the price axis beside a price; returns the pill's rectangle.
QRectF paintScalePill(std::uint32_t background, const QRectF& axis, QPainter& canvas,
                      std::uint32_t textColor, LabelCache& labels, const QString& text, double y,
                      const ChartTheme& theme, const ScalePillOptions& options = {});

// The rectangle of a pill `height` tall beside y, kept inside the axis (centred on it when the
// axis is shorter than the pill).
QRectF scalePillRect(const QRectF& axis, double height, double y);

// The price-axis rectangle beside the context's main pane.
QRectF axisBoundsOf(const ChartPaintContext& ctx);
// The part of a price axis its pills keep to: below the currency box at its top, when one is
// shown, so that no pill covers it.
QRectF pillAreaBelow(const QRectF& axis, const std::optional<QRectF>& currencyBox);
// The part of the main pane's price axis its pills keep to.
QRectF pillAreaOf(const ChartPaintContext& ctx);

// The milliseconds left in the newest bar, or nothing (no bars, an interval without a fixed
// length, or the bar already over).
std::optional<std::int64_t> barCountdownMs(const market::BarSeries* series, std::int64_t nowMs,
                                           const std::optional<market::Timeframe>& interval);

// "05:09" under an hour, "1:00:00" from one; seconds rounded up.
QString formatCountdown(std::int64_t milliseconds);

}  // namespace pm::chart
