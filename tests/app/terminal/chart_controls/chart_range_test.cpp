/*
 * Checks the arithmetic behind the chart's time ranges: the days and bar interval of each range,
 * how many bars of a series fall inside it, and how many to show when jumping to a date. The
 * inputs are UTC milliseconds, hand-built series and plain indices, so no chart is needed. Bar
 * values are all 1 because the results depend on opening times and counts.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "app/i18n/translations.h"
#include "app/terminal/chart_controls/chart_range.h"

namespace pm::app::terminal::chart_controls {
namespace {

using market::IntervalUnit;
using market::Timeframe;

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;

market::BarSeries hourly(int bars, std::int64_t start = kListingMs) {
    market::BarSeries series;
    for (int i = 0; i < bars; ++i)
        series.append(start + i * kHour, market::BarValues{1, 1, 1, 1, 1});
    return series;
}

// Midnight in UTC, so the expected dates do not shift with the time zone of the machine.
std::int64_t utcMs(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

TEST(ChartRange, TableLabelsAndIntervals) {
    const i18n::Translations en;
    struct Case {
        ChartRange range;
        const char* label;
        int days;
        std::int64_t minutes;
    };
    // The range "all" has no length in days and reports -1.
    const Case cases[] = {
        {ChartRange::d1, "1D", 1, 1},      {ChartRange::d5, "5D", 5, 5},
        {ChartRange::m1, "1M", 30, 30},    {ChartRange::m3, "3M", 90, 60},
        {ChartRange::all, "All", -1, 240},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rangeLabel(en, c.range), QString::fromUtf8(c.label));
        EXPECT_EQ(rangeDays(c.range), c.days);
        EXPECT_EQ(rangeInterval(c.range),
                  (Timeframe{.unit = IntervalUnit::minute, .count = c.minutes}));
    }
    EXPECT_EQ(kListingMs, utcMs(2026, 7, 1));
}

TEST(ChartRange, AllSwitchesToDailyBarsAfterFifteenHundredFourHourBars) {
    const Timeframe fourHours{.unit = IntervalUnit::minute, .count = 240};
    const Timeframe daily{.unit = IntervalUnit::day, .count = 1};
    // 1500 bars of 4 hours are 6000 hours or 250 days, which leads from 1 July 2026 to 8 March
    // 2027.
    const std::int64_t switchAt = utcMs(2027, 3, 8);
    EXPECT_EQ(switchAt, kListingMs + 1500 * 4 * kHour);
    EXPECT_EQ(intervalAt(ChartRange::all, kListingMs), fourHours);
    EXPECT_EQ(intervalAt(ChartRange::all, switchAt - kDay), fourHours);
    EXPECT_EQ(intervalAt(ChartRange::all, switchAt), fourHours);  // exactly 1500 is not more
    EXPECT_EQ(intervalAt(ChartRange::all, switchAt + 1), daily);
    EXPECT_EQ(intervalAt(ChartRange::all, switchAt + kDay), daily);
    // A fixed range keeps its interval past the switch.
    EXPECT_EQ(intervalAt(ChartRange::d5, switchAt + kDay),
              (Timeframe{.unit = IntervalUnit::minute, .count = 5}));
}

TEST(ChartRange, BarsInCountsFromTheNewestBar) {
    const market::BarSeries empty;
    EXPECT_EQ(barsIn(ChartRange::d1, empty), 0);
    EXPECT_EQ(barsIn(ChartRange::all, empty), 0);

    // The newest bar opens at hour 71, so one day back reaches hour 47, and hours 47 to 71 are 25
    // bars.
    const market::BarSeries threeDays = hourly(72);
    EXPECT_EQ(barsIn(ChartRange::d1, threeDays), 25);  // 24 hours back, both ends included
    EXPECT_EQ(barsIn(ChartRange::d5, threeDays), 72);  // longer than the history
    EXPECT_EQ(barsIn(ChartRange::all, threeDays), 72);

    // A gap: the first bar inside the span opens after its start.
    market::BarSeries gap;
    gap.append(kListingMs, market::BarValues{1, 1, 1, 1, 1});
    gap.append(kListingMs + 10 * kHour, market::BarValues{1, 1, 1, 1, 1});
    gap.append(kListingMs + 30 * kHour, market::BarValues{1, 1, 1, 1, 1});
    // The newest bar opens at hour 30, so the span starts at hour 6 and takes in the bars at 10
    // and 30.
    EXPECT_EQ(barsIn(ChartRange::d1, gap), 2);
}

TEST(ChartRange, GoToDateCountNeverFailsOnShortSeries) {
    struct Case {
        int anchor, before, length, count;
    };
    // The count is anchor minus before, raised to 20 and then cut to the length: 100 - 76 = 24
    // stands, 30 - 25 = 5 becomes 20, and 11 - 0 = 11 becomes 20 and then 12. Cutting last keeps
    // the count within a short series.
    const Case cases[] = {
        {100, 76, 200, 24},  // a day of hourly bars
        {30, 25, 200, 20},   // raised to 20
        {0, 0, 200, 20},     // the oldest bar
        {11, 0, 12, 12},     // 12 bars: all of them
        {0, 0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(goToDateCount(c.anchor, c.before, c.length), c.count);
}

}  // namespace
}  // namespace pm::app::terminal::chart_controls
