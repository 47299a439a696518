#pragma once

#include <QColor>

#include <cstdint>

#include "chart/argb_color.h"
#include "chart/chart_object.h"
#include "chart/chart_theme.h"

// What the painters of the chart's objects (positions, order lines) share.
namespace pm::chart::object_paint {

inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;
// How far past its pane a line may lie and still be drawn and hit.
inline constexpr double kLineSlack = 2;

using chart::colorOf;

inline std::uint32_t pillBackground(const ChartTheme& theme) {
    return theme.pillBackground.value_or(theme.background);
}

// The fractional bar under the x position x of the main pane.
inline double barAt(const ChartPaintContext& ctx, double x) {
    return ctx.viewport.rightEdge - (ctx.mainPane.rect.right() - x) / ctx.viewport.barWidth;
}

}  // namespace pm::chart::object_paint
