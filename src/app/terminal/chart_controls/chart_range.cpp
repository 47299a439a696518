/*
 * Turns a chart span into what the chart needs to show it: days of history, bar interval, chip
 * text and the number of newest bars to bring into view. The switch functions give `all` its own
 * result after the switch, and barsIn takes the negative day count from rangeDays as "no limit".
 * intervalAt builds on rangeInterval and makes only `all` depend on the time passed in. Nothing
 * here keeps state between calls.
 */
#include "app/terminal/chart_controls/chart_range.h"

#include <algorithm>
#include <cmath>

#include "app/i18n/translations.h"

namespace pm::app::terminal::chart_controls {

using market::IntervalUnit;
using market::Timeframe;

namespace {
constexpr std::int64_t kDayMs = 86'400'000;
constexpr double kFourHoursMs = 14'400'000.0;
constexpr double kMostFourHourBars = 1500.0;
constexpr int kFewestFocusedBars = 20;

Timeframe minutes(std::int64_t count) {
    return {.unit = IntervalUnit::minute, .count = count};
}
}  // namespace

int rangeDays(ChartRange range) {
    switch (range) {
        case ChartRange::d1:
            return 1;
        case ChartRange::d5:
            return 5;
        case ChartRange::m1:
            return 30;
        case ChartRange::m3:
            return 90;
        case ChartRange::all:
            break;
    }
    return -1;
}

Timeframe rangeInterval(ChartRange range) {
    switch (range) {
        case ChartRange::d1:
            return minutes(1);
        case ChartRange::d5:
            return minutes(5);
        case ChartRange::m1:
            return minutes(30);
        case ChartRange::m3:
            return minutes(60);
        case ChartRange::all:
            break;
    }
    return minutes(240);
}

QString rangeLabel(const i18n::Translations& t, ChartRange range) {
    const auto& texts = t.chart.range;
    switch (range) {
        case ChartRange::d1:
            return texts.days({.n = 1});
        case ChartRange::d5:
            return texts.days({.n = 5});
        case ChartRange::m1:
            return texts.months({.n = 1});
        case ChartRange::m3:
            return texts.months({.n = 3});
        case ChartRange::all:
            break;
    }
    return texts.all();
}

int barsIn(ChartRange range, const market::BarSeries& series) {
    const int length = series.length();
    if (length == 0)
        return 0;
    const int days = rangeDays(range);
    if (days < 0)
        return length;
    // The product is formed in 64 bits because kDayMs is 64-bit; 30 days are 2,592,000,000 ms,
    // more than a 32-bit int holds. With gap-free hourly bars and `d1`, the bar opening exactly 24
    // hours before the newest one counts too, so the result is 25.
    const std::int64_t start = series.timeMs(length - 1) - days * kDayMs;
    const std::optional<int> before = series.indexAtOrBefore(start);
    if (!before)
        return length;
    // The bar at or before the start counts only when it opens exactly at the start.
    const int first = series.timeMs(*before) >= start ? *before : *before + 1;
    return length - first;
}

Timeframe intervalAt(ChartRange range, std::int64_t nowMs) {
    if (range != ChartRange::all)
        return rangeInterval(range);
    const double bars = static_cast<double>(nowMs - kListingMs) / kFourHoursMs;
    // The comparison is strict: 1500 bars of four hours are 250 days, and exactly 250 days after
    // kListingMs the span still uses 240-minute bars. A time before the listing gives a negative
    // count and also stays there.
    if (std::isnan(bars) || bars > kMostFourHourBars)
        return Timeframe{.unit = IntervalUnit::day, .count = 1};
    return minutes(240);
}

int goToDateCount(int anchor, int before, int length) {
    // The series length is applied last, so it wins over the minimum. Anchor 100 with before 76
    // gives 24; anchor 10 with before 5 gives 5, raised to 20, then cut to 12 in a series of 12
    // bars.
    return std::min(std::max(anchor - before, kFewestFocusedBars), length);
}

}  // namespace pm::app::terminal::chart_controls
