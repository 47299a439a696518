#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "market/bar_series.h"
#include "market/timeframe.h"

namespace pm::app::i18n {
class Translations;
}

namespace pm::app::terminal::chart_controls {

// The spans of the range bar, in chip order.
enum class ChartRange { d1, d5, m1, m3, all };

inline constexpr std::array<ChartRange, 5> kChartRanges{
    ChartRange::d1, ChartRange::d5, ChartRange::m1, ChartRange::m3, ChartRange::all};

// The floor's listing day, 2026-07-01 00:00 UTC: "All" counts its bars from here.
inline constexpr std::int64_t kListingMs = 1782864000000;

// Days of history the span shows; negative for no limit.
int rangeDays(ChartRange range);
// The interval the span is shown in (for `all` see intervalAt).
market::Timeframe rangeInterval(ChartRange range);
// The chip text ("1D", "5D", "1M", "3M", "All").
QString rangeLabel(const i18n::Translations& t, ChartRange range);
// How many of the newest bars lie within the span of the newest bar's time: 0 for an empty
// series, all of them for `all` or when the history is shorter than the span.
int barsIn(ChartRange range, const market::BarSeries& series);
// The interval of the span at a time: `all` shows 240-minute bars until there would be more
// than 1500 of them since the listing day, then daily bars.
market::Timeframe intervalAt(ChartRange range, std::int64_t nowMs);

// How many bars go to date focuses on: about a day before the anchor, at least 20, but never
// more than the series holds (a shorter series shows all of its bars).
int goToDateCount(int anchor, int before, int length);

}  // namespace pm::app::terminal::chart_controls
