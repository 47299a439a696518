#pragma once

// The crosshair's texts: the date and clock parts of a bar time. The painting itself is
// ChartRenderer::paintInteraction, paintDragGhost and paintAxisGhost.

#include <QString>
#include <cstdint>
#include <optional>

#include "chart/chart_display_time.h"
#include "chart/chart_strings.h"
#include "market/bar_series.h"
#include "market/timeframe.h"

namespace pm::chart {

struct InteractionPainting {
    static constexpr double kDash = 4;
    static constexpr double kTimeBoxPadding = 5;
    static constexpr double kTimeBoxRadius = 2;
    static constexpr double kGhostDash = 6;
    static constexpr double kGhostGap = 4;
    static constexpr double kBracketOpacity = 0.6;  // alpha 153
    static constexpr double kPillInset = 8;
    static constexpr double kPillRadius = 3;
    // Between a date and its clock.
    static inline const QString kGap = QStringLiteral("   ");
    // Between the two ends of a span: a space, an en dash and a space.
    static inline const QString kSpan = QStringLiteral(" \u2013 ");

    struct TimeParts {
        QString date;
        std::optional<QString> clock;  // none on a calendar axis
        friend bool operator==(const TimeParts&, const TimeParts&) = default;
    };

    // The date and clock of a time. With a series its axis decides: no clock on a calendar
    // axis, seconds where the axis shows them; without one the clock has hours and minutes.
    static TimeParts timeParts(std::int64_t epochMs, const market::BarSeries* series,
                               const std::optional<market::Timeframe>& interval,
                               const ChartDisplayTime& displayTime, const ChartStrings& strings);
};

}  // namespace pm::chart
