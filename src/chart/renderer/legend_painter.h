#pragma once

// The price legend's texts that need no canvas: the readout runs of one bar.

#include <QString>
#include <vector>

#include "chart/chart_format.h"
#include "chart/chart_strings.h"
#include "chart/chart_type.h"
#include "market/bar_series.h"

namespace pm::chart {

struct LegendPainting {
    static constexpr double kInsetX = 8;
    static constexpr double kInsetY = 4;
    static constexpr double kTitleGap = 12;
    static constexpr double kIconGap = 5;
    static constexpr double kStatusAdvance = 24;
    static constexpr double kWrapMargin = 32;
    static constexpr double kChipsDrop = 22;
    static constexpr double kChipsHeight = 34 + 6;
    static constexpr double kToggleWidth = 26;
    static constexpr double kToggleHeight = 20;
    static constexpr std::uint32_t kExtendedDot = 0xFFFF9800;

    // One text of the readout: coloured texts take the bar's colour, the others the letters'.
    struct Run {
        QString text;
        bool coloured = false;
        double gap = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Open, high, low, close and the change of bar i against the previous close (its own open
    // on the first bar); one price and its change on line-like types.
    static std::vector<Run> ohlcRuns(const market::BarSeries& bars, int i, int decimals,
                                     ChartType type, PriceSource lineSource,
                                     const ChartFormat& format, const ChartStrings& strings);
};

}  // namespace pm::chart
