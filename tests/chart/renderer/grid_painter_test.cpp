// The grid layer: the interval rules, clock and calendar marks with their thinning, the price
// lines with the currency box, and probes of the painted lines at ratios 1 and 2.

#include "chart/renderer/grid_painter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <limits>

#include "recording_engine.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;
using pm::market::BarSeries;
using pm::market::IntervalUnit;
using pm::market::Timeframe;

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Month and day count from 1. The time is read as UTC, so expected labels don't depend on the time
// zone of the machine running the tests.
std::int64_t utcMs(int year, int month, int day, int hour = 0, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch();
}

// The prices are the same for each bar, since these tests depend on the bar times alone. A count
// of 0 gives an empty series.
std::shared_ptr<BarSeries> barsEvery(std::int64_t startMs, std::int64_t stepMs, int count) {
    auto s = std::make_shared<BarSeries>();
    for (int i = 0; i < count; ++i) {
        s->append(startMs + i * stepMs, {.open = 10, .high = 11, .low = 9, .close = 10.5});
    }
    return s;
}

const ChartDisplayTime kUtc = ChartDisplayTime::utc();

// Marks before any thinning, for a 700 px plot with the last bar at its right edge. The range is
// the whole series, not just the bars that fit the plot: 1080 bars at 8 px need 8640 px, yet marks
// come back from the first bars on. For an empty series last and rightEdge are both -1.
std::vector<GridPainting::TimeMark> candidates(const BarSeries& bars, double barWidth,
                                               std::optional<Timeframe> interval,
                                               ChartType type = ChartType::candles) {
    const GridPainting::TimeAxis axis{.bars = bars,
                                      .first = 0,
                                      .last = bars.length() - 1,
                                      .barWidth = barWidth,
                                      .rightEdge = bars.length() - 1.0,
                                      .plotRight = 700,
                                      .type = type,
                                      .interval = interval,
                                      .displayTime = kUtc};
    return GridPainting::timeAxisCandidates(axis, *ChartStrings::defaults());
}

// Gives the first mark with this label, or null, which tests also use to show that a label is
// absent. The pointer leads into the caller's vector and is valid only as long as that vector
// lives unchanged.
const GridPainting::TimeMark* markLabelled(const std::vector<GridPainting::TimeMark>& marks,
                                           const QString& label) {
    for (const auto& mark : marks) {
        if (mark.label == label) {
            return &mark;
        }
    }
    return nullptr;
}

}  // namespace

// A given interval decides over the spacing of the bars: bars 30 s apart show no seconds on a
// one-minute interval, while bars 60 s apart do on a tick or range interval. Without an interval
// the spacing decides, with seconds below 60 s and calendar marks at a day.
TEST(GridPainting, IntervalRules) {
    struct Case {
        std::int64_t apartSeconds;
        std::optional<Timeframe> interval;
        bool calendar;
        bool seconds;
    };
    const Case cases[] = {
        {30, std::nullopt, false, true},
        {59, std::nullopt, false, true},
        {60, std::nullopt, false, false},
        {3600, std::nullopt, false, false},
        {86400, std::nullopt, true, false},
        {30, Timeframe{IntervalUnit::minute, 1}, false, false},
        {60, Timeframe{IntervalUnit::second, 5}, false, true},
        {60, Timeframe{IntervalUnit::tick, 10}, false, true},
        {60, Timeframe{IntervalUnit::range, 100}, false, true},
        {60, Timeframe{IntervalUnit::day, 1}, true, false},
        {60, Timeframe{IntervalUnit::week, 1}, true, false},
        {60, Timeframe{IntervalUnit::month, 1}, true, false},
    };
    for (const Case& c : cases) {
        const auto bars = barsEvery(kStart, c.apartSeconds * 1000, 5);
        EXPECT_EQ(GridPainting::isCalendarAxis(*bars, c.interval), c.calendar) << c.apartSeconds;
        EXPECT_EQ(GridPainting::showsSeconds(*bars, c.interval), c.seconds) << c.apartSeconds;
    }
    // A single bar has no spacing to measure and counts as a minute. Spacing below a second, here
    // 200 ms, counts as one second, so the result is not zero.
    EXPECT_EQ(GridPainting::inferredIntervalSeconds(*barsEvery(kStart, 1000, 1)), 60);
    EXPECT_EQ(GridPainting::inferredIntervalSeconds(*barsEvery(kStart, 200, 3)), 1);
    const auto ticks = barsEvery(kStart, 7000, 3);
    // A tick interval has no length in time, so the 7 s between the bars is used. The five-minute
    // interval below gives its own 300 s over the same bars.
    EXPECT_EQ(GridPainting::axisIntervalSeconds(*ticks, Timeframe{IntervalUnit::tick, 10}), 7);
    EXPECT_EQ(GridPainting::axisIntervalSeconds(*ticks, Timeframe{IntervalUnit::minute, 5}), 300);
}

TEST(GridPainting, ClockStepsAndBarPositions) {
    // The step is the smallest whose marks stand far enough apart. With a minute per 8 px bar, 900
    // s spans 15 bars or 120 px. The next case down to 1 s shows that 90 px is enough.
    EXPECT_EQ(GridPainting::timeStepForSeconds(60, 8), 900);  // 600 would give 80 px
    EXPECT_EQ(GridPainting::timeStepForSeconds(0, 8), 900);   // counts as 60
    EXPECT_EQ(GridPainting::timeStepForSeconds(1, 90), 1);
    // A week of daily bars spans only 56 px, but it is the longest step there is, so it is also
    // the answer when nothing fits. A bar width of 0 ends there too, as each step then spans 0 px.
    EXPECT_EQ(GridPainting::timeStepForSeconds(86400, 8), 604800);
    EXPECT_EQ(GridPainting::timeStepForSeconds(86400 * 30, 8), 604800) << "none fits";
    EXPECT_EQ(GridPainting::timeStepForSeconds(60, 0), 604800);
    EXPECT_EQ(GridPainting::timeStepForSeconds(std::nan(""), 8), 900);

    // Bars at 0, 1 and 11 minutes: a time in the gap sits between them in proportion.
    BarSeries bars;
    for (const int minute : {0, 1, 11}) {
        bars.append(kStart + minute * kMinute, {.open = 1, .high = 1, .low = 1, .close = 1});
    }
    // A time before the first bar has no position, while one after the last bar is held at the
    // last index, as the final check shows.
    EXPECT_FALSE(GridPainting::barIndexForTime(bars, kStart - 1));
    EXPECT_DOUBLE_EQ(*GridPainting::barIndexForTime(bars, kStart), 0);
    EXPECT_DOUBLE_EQ(*GridPainting::barIndexForTime(bars, kStart + 30'000), 0.5);
    // Six minutes is 5 of the 10 minutes between bar 1 and bar 2, hence 1.5.
    EXPECT_DOUBLE_EQ(*GridPainting::barIndexForTime(bars, kStart + 6 * kMinute), 1.5);
    EXPECT_DOUBLE_EQ(*GridPainting::barIndexForTime(bars, kStart + 20 * kMinute), 2);
}

// The first rule that matches decides: start of a year, of a month, of a day, then the time of
// day. Midnight on 1 January meets the first three and shows only the year. The weight later
// settles which of two crowded marks stays.
TEST(GridPainting, ClockLabelRulesInOrder) {
    const ChartStrings& s = *ChartStrings::defaults();
    struct Case {
        std::int64_t t;
        std::int64_t step;
        QString label;
        bool bold;
        int weight;
    };
    const Case cases[] = {
        {utcMs(2024, 1, 1), 900, "2024", true, 5},
        {utcMs(2024, 3, 1), 900, "Mar", true, 4},
        {utcMs(2024, 3, 8), 86400, "8", false, 3},
        {utcMs(2024, 3, 8), 900, "8", true, 3},
        {utcMs(2024, 3, 8, 9, 0), 900, "09:00", true, 2},
        {utcMs(2024, 3, 8, 9, 15), 900, "09:15", false, 1},
        {utcMs(2024, 3, 8, 10, 0), 3600, "10:00", false, 1},
        {utcMs(2024, 3, 8, 10, 1), 30, "10:01", true, 2},
        {utcMs(2024, 3, 8, 10, 1) + 30'000, 30, "10:01:30", false, 1},
    };
    for (const Case& c : cases) {
        const auto mark = GridPainting::clockLabel(c.t, c.step, kUtc, s);
        EXPECT_EQ(mark.label, c.label);
        EXPECT_EQ(mark.bold, c.bold) << c.label.toStdString();
        EXPECT_EQ(mark.weight, c.weight) << c.label.toStdString();
    }
}

TEST(GridPainting, MinuteBarsAtEightPixelsMarkEveryQuarterHour) {
    // 08:00 to 02:00 the next day, one bar a minute.
    const auto bars = barsEvery(utcMs(2024, 3, 7, 8, 0), kMinute, 18 * 60);
    const auto marks = candidates(*bars, 8, Timeframe{IntervalUnit::minute, 1});
    ASSERT_GE(marks.size(), 4u);
    EXPECT_EQ(marks[0].label, "08:00") << "counted from the epoch, 08:00 is a multiple";
    const auto* nine = markLabelled(marks, "09:00");
    const auto* quarter = markLabelled(marks, "09:15");
    // The label is the day of the month, 8 March, at the midnight the series runs across.
    const auto* midnight = markLabelled(marks, "8");
    ASSERT_TRUE(nine && quarter && midnight);
    EXPECT_TRUE(nine->bold);
    EXPECT_EQ(nine->weight, 2);
    EXPECT_DOUBLE_EQ(nine->idx, 60);
    EXPECT_FALSE(quarter->bold);
    EXPECT_EQ(quarter->weight, 1);
    EXPECT_TRUE(midnight->bold);
    EXPECT_EQ(midnight->weight, 3);
    for (std::size_t i = 1; i < marks.size(); ++i) {
        // A quarter of an hour is 15 one-minute bars, so the marks stand 120 px apart.
        EXPECT_DOUBLE_EQ(marks[i].idx - marks[i - 1].idx, 15);
    }

    // Laid out, the day mark survives and the kept marks are in time order, 8 px apart.
    LabelCache labels;
    const GridPainting::TimeAxis axis{.bars = *bars,
                                      .first = 0,
                                      .last = bars->length() - 1,
                                      .barWidth = 8,
                                      .rightEdge = bars->length() - 1.0,
                                      .plotRight = 700,
                                      .type = ChartType::candles,
                                      .interval = Timeframe{IntervalUnit::minute, 1},
                                      .displayTime = kUtc};
    // Unlike the candidates, these marks are measured with the label cache and the theme and
    // thinned until their labels keep 8 px between them, so each has a left edge and a width as
    // well as a position.
    const auto laid = GridPainting::timeAxisMarks(axis, labels, *testTheme());
    ASSERT_GE(laid.size(), 2u);
    bool day = false;
    for (std::size_t i = 0; i < laid.size(); ++i) {
        day = day || laid[i].label == "8";
        EXPECT_NEAR(laid[i].left + laid[i].width / 2, laid[i].x, 1e-9);
        if (i > 0) {
            EXPECT_GE(laid[i].left, laid[i - 1].left + laid[i - 1].width + 8);
        }
    }
    EXPECT_TRUE(day);

    // A label that would start before the plot's left edge is left out; the others stay.
    GridPainting::TimeAxis edged = axis;
    // One pixel past the first label's left edge, so exactly that label now starts outside the
    // plot. It must go as a whole and not be moved or cut.
    edged.plotLeft = laid.front().left + 1;
    const auto kept = GridPainting::timeAxisMarks(edged, labels, *testTheme());
    ASSERT_FALSE(kept.empty());
    EXPECT_GE(kept.front().left, edged.plotLeft);
    EXPECT_EQ(kept.back().label, laid.back().label);
    EXPECT_NE(kept.front().label, laid.front().label);
}

TEST(GridPainting, CrowdedMarksKeepTheHeavierOne) {
    // Minute bars to 23:50, then none until 00:40: the marks of 00:00, 00:15 and 00:30 crowd
    // into the one bar width of the gap, and the day mark wins.
    auto bars = barsEvery(utcMs(2024, 3, 7, 22, 0), kMinute, 111);
    for (int i = 0; i < 60; ++i) {
        bars->append(utcMs(2024, 3, 8, 0, 40) + i * kMinute,
                     {.open = 10, .high = 11, .low = 9, .close = 10.5});
    }
    LabelCache labels;
    const GridPainting::TimeAxis axis{.bars = *bars,
                                      .first = 0,
                                      .last = bars->length() - 1,
                                      .barWidth = 8,
                                      .rightEdge = bars->length() - 1.0,
                                      .plotRight = 700,
                                      .type = ChartType::candles,
                                      .interval = Timeframe{IntervalUnit::minute, 1},
                                      .displayTime = kUtc};
    const auto all = GridPainting::timeAxisCandidates(axis, *ChartStrings::defaults());
    // Both quarter hours are there as candidates, so their absence further down is the work of the
    // thinning.
    ASSERT_TRUE(markLabelled(all, "00:15") && markLabelled(all, "00:30"));
    EXPECT_NEAR(markLabelled(all, "00:15")->idx, 110.5, 1e-9);
    const auto laid = GridPainting::timeAxisMarks(axis, labels, *testTheme());
    const auto has = [&](const char* label) {
        return std::any_of(laid.begin(), laid.end(),
                           [&](const auto& m) { return m.label == label; });
    };
    EXPECT_TRUE(has("8"));
    EXPECT_FALSE(has("00:15"));
    EXPECT_FALSE(has("00:30"));
    // Marks are kept by weight but must come back in time order, which the painting and its checks
    // go through from left to right.
    EXPECT_TRUE(std::is_sorted(laid.begin(), laid.end(),
                               [](const auto& a, const auto& b) { return a.x < b.x; }));
}

TEST(GridPainting, DailyBarsGetMonthMarksAndABoldYear) {
    // 250 days from 1 May 2023 reach 5 January 2024, so the range holds one change of year. No
    // interval is given; the one-day spacing alone makes this a calendar axis.
    const auto bars = barsEvery(utcMs(2023, 5, 1), kDayMs, 250);
    const auto marks = candidates(*bars, 8, std::nullopt);
    ASSERT_FALSE(marks.empty());
    for (const auto& mark : marks) {
        EXPECT_GE(mark.weight, 3) << mark.label.toStdString();
        EXPECT_TRUE(mark.bold);
    }
    // A mark stands where a period differs from that of the bar before. The first bar, 1 May, has
    // none before it, so June is the first month marked.
    EXPECT_EQ(marks.front().label, "Jun");
    const auto* year = markLabelled(marks, "2024");
    ASSERT_TRUE(year);
    EXPECT_EQ(year->weight, 5);
    EXPECT_EQ(markLabelled(marks, "Jan"), nullptr) << "January shows the year";
    // Quarter starts weigh more than other months.
    EXPECT_EQ(markLabelled(marks, "Jul")->weight, 4);
    EXPECT_EQ(markLabelled(marks, "Aug")->weight, 3);
}

TEST(GridPainting, CalendarMarksThinYearsOverACentury) {
    // Every day from 1950 to the end of 2049; only the first days of 1951..2049 are years.
    const auto bars = barsEvery(utcMs(1950, 1, 1), kDayMs, 36524);
    struct Case {
        double barWidth;
        int yearStep;
    };
    // At 0.2 px a day a year is 73 px wide, which is too narrow, so every second year is shown at
    // 146 px. At 0.1 px two years are again 73 px and the step becomes 5. At 0.001 px even 100
    // years span only 37 px, but there is no longer step.
    const Case cases[] = {{0.2, 2}, {0.1, 5}, {0.04, 10}, {0.02, 25}, {0.005, 50}, {0.001, 100}};
    for (const Case& c : cases) {
        const auto marks = GridPainting::calendarMarks(*bars, 0, bars->length() - 1, c.barWidth,
                                                       kUtc, *ChartStrings::defaults());
        ASSERT_FALSE(marks.empty()) << c.barWidth;
        for (const auto& mark : marks) {
            // At these widths months and days have no room, so only year marks may remain.
            EXPECT_EQ(mark.weight, 5);
            EXPECT_EQ(mark.label.toInt() % c.yearStep, 0)
                << c.barWidth << " " << mark.label.toStdString();
        }
        // Counts the multiples of the step after 1950 and up to 2049. For 10 that is 204 - 195 =
        // 9, the years 1960 to 2040. 1950 itself stays out because the series begins with it.
        const int expected = 2049 / c.yearStep - 1950 / c.yearStep;
        EXPECT_EQ(static_cast<int>(marks.size()), expected) << c.barWidth;
    }
}

TEST(GridPainting, UtcCalendarStepsAgreeWithTheZonePath) {
    // UTC display time steps days without converting each bar; a zone of offset 0 converts
    // every bar. Both must give the same marks, over daily bars and over bars with gaps.
    const ChartDisplayTime zoned = ChartDisplayTime::inZone(QTimeZone(0));
    // If the zone of offset 0 counted as UTC, both calls would take the same path and the
    // comparison would prove nothing.
    ASSERT_FALSE(zoned.isUtc());
    auto gapped = std::make_shared<BarSeries>();
    std::int64_t t = utcMs(1999, 12, 20);
    for (int i = 0; i < 3000; ++i) {
        gapped->append(t, {.open = 1, .high = 1, .low = 1, .close = 1});
        // Every fifth step is three days, like a gap over a weekend, and the added 0 to 6 hours
        // let the time of day drift, so the bars don't sit at midnight.
        t += (i % 5 == 4 ? 3 : 1) * kDayMs + (i % 7) * 3'600'000;
    }
    for (const auto& bars : {barsEvery(utcMs(1950, 1, 1), kDayMs, 36524), gapped}) {
        for (const double barWidth : {8.0, 0.5, 0.05}) {
            const auto strings = ChartStrings::defaults();
            const int last = bars->length() - 1;
            // The whole lists are compared, so a difference in a position, label, weight or bold
            // face of any mark counts, as far as the marks' equality covers it.
            EXPECT_EQ(GridPainting::calendarMarks(*bars, 0, last, barWidth, kUtc, *strings),
                      GridPainting::calendarMarks(*bars, 0, last, barWidth, zoned, *strings))
                << barWidth;
        }
    }
}

TEST(GridPainting, UtcCalendarSearchAgreesWithTheBarByBarRules) {
    // UTC display time finds the bars of each level by searching for period starts; a zone of
    // offset 0 compares every bar with the one before. Both must agree on spacings that reach
    // every level, on visible ranges that start mid-series and on the week rule's edge: bars
    // six days and a few hours apart, Monday to Monday, are in different weeks but count as
    // neither a lower weekday nor seven days apart.
    const ChartDisplayTime zoned = ChartDisplayTime::inZone(QTimeZone(0));
    // Builds bars whose spacing runs through the steps over and over, which gives uneven series
    // that are the same on each run.
    const auto series = [](std::int64_t start, const std::vector<std::int64_t>& steps, int count) {
        auto s = std::make_shared<BarSeries>();
        std::int64_t t = start;
        for (int i = 0; i < count; ++i) {
            s->append(t, {.open = 1, .high = 1, .low = 1, .close = 1});
            t += steps[static_cast<std::size_t>(i) % steps.size()];
        }
        return s;
    };
    const std::int64_t hour = 3'600'000;
    const std::shared_ptr<BarSeries> cases[] = {
        series(utcMs(2023, 12, 25, 23), {6 * kDayMs + 2 * hour, kDayMs - 2 * hour}, 400),
        series(utcMs(2023, 12, 29, 18), {6 * hour}, 3000),
        series(utcMs(2020, 2, 27, 12), {5 * hour, 19 * hour, 2 * kDayMs}, 2000),
        series(utcMs(1999, 12, 27), {7 * kDayMs}, 1500),
        series(utcMs(1969, 11, 30), {31 * kDayMs, 30 * kDayMs, 3 * kDayMs}, 900),
        barsEvery(utcMs(1900, 1, 1), kDayMs, 60000),
    };
    const auto strings = ChartStrings::defaults();
    for (const auto& bars : cases) {
        const int n = bars->length();
        for (const double barWidth : {40.0, 8.0, 2.0, 0.5, 0.1, 0.02, 0.004}) {
            // The second range has bars before its first one, so whether that bar opens a new
            // period can be told from its neighbour outside the range. It also stops one bar short
            // of the end of the series.
            for (const auto& [first, last] : {std::pair{0, n - 1}, std::pair{n / 3, n - 2}}) {
                const auto utc =
                    GridPainting::calendarMarks(*bars, first, last, barWidth, kUtc, *strings);
                EXPECT_EQ(
                    utc, GridPainting::calendarMarks(*bars, first, last, barWidth, zoned, *strings))
                    << n << " bars from " << first << " at " << barWidth;
                // The marks must come out by rising position whichever level found them, as the
                // search goes level by level and not bar by bar.
                EXPECT_TRUE(
                    std::is_sorted(utc.begin(), utc.end(),
                                   [](const auto& a, const auto& b) { return a.idx < b.idx; }));
            }
        }
    }
}

// For renko and kagi the spacing of the bars decides even though the interval says one minute. A
// colon in a label gives away a clock time, so no label may have one here, while the same bars as
// candles must show some.
TEST(GridPainting, BricksTwoDaysApartGetCalendarMarksWithoutADailyInterval) {
    const auto bricks = barsEvery(utcMs(2024, 1, 3), 2 * kDayMs, 200);
    const Timeframe minute{IntervalUnit::minute, 1};
    for (const ChartType type : {ChartType::renko, ChartType::kagi}) {
        const auto marks = candidates(*bricks, 8, minute, type);
        ASSERT_FALSE(marks.empty());
        for (const auto& mark : marks) {
            EXPECT_FALSE(mark.label.contains(u':')) << mark.label.toStdString();
        }
        EXPECT_TRUE(markLabelled(marks, "Mar") || markLabelled(marks, "Apr"));
    }
    // The same bars as candles on a minute interval are a clock axis.
    const auto clock = candidates(*bricks, 8, minute, ChartType::candles);
    ASSERT_FALSE(clock.empty());
    EXPECT_TRUE(std::any_of(clock.begin(), clock.end(),
                            [](const auto& m) { return m.label.contains(u':'); }));
}

TEST(GridPainting, PriceLineIndexesNeverOverflow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
    struct Case {
        double low, high, step;
        Range expected;
    };
    const Case cases[] = {
        {0, 100, 10, std::pair<std::int64_t, std::int64_t>{0, 10}},
        {-15, 15, 10, std::pair<std::int64_t, std::int64_t>{-1, 1}},
        {-1e300, 1e300, 1, std::nullopt},
        {1, 2, 1e-300, std::nullopt},
        {1e19, 1e19 + 1e5, 1, std::nullopt},
        {nan, 1, 1, std::nullopt},
        {0, inf, 1, std::nullopt},
        {0, 1, inf, std::nullopt},
        {0, 1, 0, std::nullopt},
        {0, 1, -1, std::nullopt},
        {0.1, 0.2, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridPainting::priceLineIndexes(c.low, c.high, c.step), c.expected) << c.low;
    }
    // Both ends are finite, but their difference overflows to infinity, so the step itself has
    // nothing sound to start from.
    const PaneGeometry extreme{QRectF(0, 0, 700, 400), -1.7e308, 1.7e308};
    EXPECT_TRUE(GridPainting::priceLines(extreme, std::nullopt, 2, std::nullopt).lines.empty());
    const PaneGeometry bad{QRectF(0, 0, 700, 400), nan, 10};
    EXPECT_TRUE(GridPainting::priceLines(bad, std::nullopt, 2, std::nullopt).lines.empty());
}

TEST(GridPainting, PriceLinesBoldByParityAndHiddenUnderTheCurrencyBox) {
    // About 2.8 per 28 px: lines at multiples of 5 from -20 to 20.
    const PaneGeometry pane{QRectF(0, 0, 700, 400), -20, 20};
    const auto grid = GridPainting::priceLines(pane, std::nullopt, 2, std::nullopt);
    ASSERT_EQ(grid.step, 5);
    ASSERT_EQ(grid.lines.size(), 9u);
    for (const auto& line : grid.lines) {
        // A line is bold when its price is an even number of steps from zero. For -15 the
        // remainder is -1 and not 1, so the test compares with 0.
        EXPECT_EQ(line.bold(), std::fmod(line.price / grid.step, 2) == 0) << line.price;
        EXPECT_TRUE(line.labelShown);
    }
    EXPECT_TRUE(grid.lines.front().bold()) << "-20 is 4 steps";
    EXPECT_FALSE(grid.lines[1].bold()) << "-15 is an odd step";
    EXPECT_EQ(grid.decimals, 2);

    const ChartThemePtr themed = testTheme();
    const ChartTheme& theme = *themed;
    const QRectF plot(0, 0, 700, 400);
    const auto box = GridPainting::scaleCurrencyRect(plot, theme, QStringLiteral("ZLD"));
    ASSERT_TRUE(box);
    // The box is set in 6 px from each side of the price axis and 4 px from the top. It ends at y
    // 24.
    EXPECT_EQ(*box, QRectF(706, 4, theme.priceAxisWidth - 12, 20));
    EXPECT_FALSE(GridPainting::scaleCurrencyRect(plot, theme, std::nullopt));
    // Lines at y 0, 50 and 100: the labels start at 0, 42 and 92; the box ends at 24.
    const auto boxed = GridPainting::priceLines(pane, std::nullopt, 2, box);
    ASSERT_EQ(boxed.lines.size(), 9u);
    for (const auto& line : boxed.lines) {
        // A label needs 2 px of room below the box, hence 26. Only the label is hidden; the line
        // itself stays in the list, so there are still nine.
        EXPECT_EQ(line.labelShown, line.labelTop >= 26) << line.y;
    }
    EXPECT_FALSE(boxed.lines.back().labelShown) << "top line at y 0";
    EXPECT_TRUE(boxed.lines[boxed.lines.size() - 2].labelShown) << "y 50, label at 42";
    // The span of 40.8 puts price 20 at 0.8 / 40.8 * 400, about y 7.8. Its label would begin just
    // above the plot, so the condition below goes by the line's own position less half the label's
    // height.
    const PaneGeometry tight{QRectF(0, 0, 700, 400), -20, 20.8};  // top line at y 7.8
    const auto near = GridPainting::priceLines(tight, std::nullopt, 2, box);
    for (const auto& line : near.lines) {
        EXPECT_EQ(line.labelShown, line.y - 8 >= 26) << line.y;
    }
}

TEST(GridPainting, PaintedGridAtWholeRatios) {
    const QSize size(800, 500);
    for (const double ratio : {1.0, 2.0, 3.0}) {
        // Without bars nothing but the grid crosses the plot's left edge.
        TestChart bare(0);
        ChartController& c = bare.controller;
        c.setLegend(QStringLiteral("CLD"));
        ASSERT_TRUE(c.currency());
        ChartRenderer r(c);
        const QImage image = render(r, size, ratio);
        const PlotGeometry geometry(QSizeF(size), *c.theme());
        const PaneGeometry pane = r.paneLayout(geometry).front();
        // The box and the lines are computed with the same inputs as the chart's own, so the lines
        // probed below are those the image should show.
        const auto box = GridPainting::scaleCurrencyRect(geometry.plot, *c.theme(), c.currency());
        const auto grid = GridPainting::priceLines(pane, c.tickSize(), c.priceDecimals(), box);
        ASSERT_GE(grid.lines.size(), 3u);
        QImage white(1, 1, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        // The grid colour may be translucent, so the expected pixel is what Qt itself gets by
        // painting it over white. That lets the probes compare for equality.
        QPainter(&white).fillRect(QRect(0, 0, 1, 1), QColor::fromRgba(c.theme()->grid));
        const QRgb gridColor = white.pixel(0, 0);
        // A line is one logical pixel thick, rounded to whole device pixels: 1, 2 or 3 rows at
        // these ratios.
        const int rows = std::max(1, static_cast<int>(std::lround(ratio)));
        for (const auto& line : grid.lines) {
            // Each price line covers whole device pixels.
            const double y = crispCoordinate(line.y, ratio);
            // The first device row of the line: its centre less half the stroke, scaled to device
            // pixels.
            const int top =
                static_cast<int>(std::lround((y - 0.5 * crispStrokeWidth(ratio)) * ratio));
            if (line.y >= geometry.plot.bottom() - 1) {
                continue;  // under the axis border
            }
            // The line at the top of the plot may begin above the image. A negative first row
            // means that many rows are cut off, so the probe skips them.
            for (int k = std::max(0, -top); k < rows; ++k) {
                EXPECT_EQ(image.pixel(2, top + k), gridColor) << ratio << " y " << line.y;
            }
            if (top > 0) {
                EXPECT_NE(image.pixel(2, top - 1), gridColor) << ratio << " y " << line.y;
            }
            // The row after the last must differ, so together with the one above the line is
            // exactly as thick as expected and not smeared over a neighbour.
            EXPECT_NE(image.pixel(2, top + rows), gridColor) << ratio << " y " << line.y;
        }

        // Recorded with bars: a horizontal line per price line in price order, a vertical
        // line at each kept time mark, and the two axis borders last.
        TestChart chart(200);
        ChartRenderer recorder(chart.controller);
        render(recorder, size, ratio);
        RecordingDevice device;
        {
            QPainter painter(&device);
            recorder.recordLayer(ChartLayer::grid, painter, QSizeF(size), ratio);
        }
        const PaneGeometry main = recorder.paneLayout(geometry).front();
        const auto prices =
            GridPainting::priceLines(main, chart.controller.tickSize(), 2, std::nullopt);
        const auto* bars = chart.controller.series();
        // Takes the visible range, bar width and right edge from the renderer and its chart, so
        // that timeAxisMarks comes to the same marks as the painting and both lists can be matched
        // one to one.
        const GridPainting::TimeAxis axis{.bars = *bars,
                                          .first = recorder.firstVisible(geometry),
                                          .last = recorder.lastVisible(*bars),
                                          .barWidth = chart.controller.viewport().barWidth,
                                          .rightEdge = chart.controller.viewport().rightEdge,
                                          .plotRight = geometry.plot.right(),
                                          .type = ChartType::candles,
                                          .interval = chart.controller.interval(),
                                          .displayTime = chart.controller.displayTime()};
        const auto marks =
            GridPainting::timeAxisMarks(axis, recorder.labels(), *chart.controller.theme());
        ASSERT_GE(marks.size(), 3u);
        std::vector<double> horizontal;
        std::vector<double> vertical;
        const auto lineCalls = ofKind(device.engine.calls, Call::lines);
        for (const Call* call : lineCalls) {
            EXPECT_DOUBLE_EQ(call->pen.widthF(), crispStrokeWidth(ratio));
            for (const QLineF& l : call->segments) {
                // Horizontal lines are the price lines and the lower axis border. A vertical line
                // counts only if it runs the full height of the plot, which leaves out shorter
                // ones.
                if (l.y1() == l.y2()) {
                    horizontal.push_back(l.y1());
                } else if (l.y1() == geometry.plot.top() && l.y2() == geometry.plot.bottom()) {
                    vertical.push_back(l.x1());
                }
            }
        }
        // One more than the price lines for the border at the bottom of the plot, which must come
        // last. The vertical lines below have one more in the same way, at the plot's right edge.
        ASSERT_EQ(horizontal.size(), prices.lines.size() + 1);
        for (std::size_t i = 0; i < prices.lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(horizontal[i], crispCoordinate(prices.lines[i].y, ratio));
        }
        EXPECT_DOUBLE_EQ(horizontal.back(), crispCoordinate(geometry.plot.bottom(), ratio));
        ASSERT_EQ(vertical.size(), marks.size() + 1);
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_DOUBLE_EQ(vertical[i], crispCoordinate(marks[i].x, ratio));
        }
        EXPECT_DOUBLE_EQ(vertical.back(), crispCoordinate(geometry.plot.right(), ratio));
    }
}

TEST(GridPainting, EmptyAndBrokenBarsPaintNoTimeMarks) {
    TestChart chart(0);
    ChartRenderer r(chart.controller);
    EXPECT_NO_THROW(render(r, QSize(800, 500)));
    const auto empty = std::make_shared<BarSeries>();
    // An empty series has the range 0 to -1, which must be taken as nothing to mark and not be
    // used to read a bar.
    EXPECT_TRUE(candidates(*empty, 8, std::nullopt).empty());
    const auto one = barsEvery(kStart, kMinute, 1);
    EXPECT_TRUE(candidates(*one, 8, std::nullopt).empty()) << "one bar, no mark time after it";
    // Two bars centuries apart on a seconds axis stay bounded.
    BarSeries far;
    far.append(0, {.open = 1, .high = 1, .low = 1, .close = 1});
    far.append(1, {.open = 1, .high = 1, .low = 1, .close = 1});
    // This bar lies 4e12 seconds after the first. Even one mark a week would make about 6.6
    // million, so the number of marks has to be limited by something other than the time span.
    far.append(std::int64_t{4'000'000'000'000'000}, {.open = 1, .high = 1, .low = 1, .close = 1});
    const auto marks = candidates(far, 64, Timeframe{IntervalUnit::second, 1});
    EXPECT_LE(marks.size(), 200'000u);
}
