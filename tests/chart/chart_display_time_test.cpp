/*
 * Checks how ChartDisplayTime turns epoch milliseconds into wall-clock fields, zone offsets and
 * the first instant of a local day. Zoned fields are compared with Qt's own calculation around
 * clock changes, and day starts with fixed instants. Tests whose results depend on zone data skip
 * themselves when the system lacks that zone, except for the value comparisons.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <limits>

#include "chart/chart_display_time.h"
#include "core/calendar.h"

using namespace pm::chart;

namespace {

constexpr std::int64_t kHour = pm::core::millisecondsPerHour;

std::int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return pm::core::utcMilliseconds(y, mo, d, h, mi, s, ms);
}

// The zone's wall clock as Qt computes it, for comparison.
ChartDateTime expected(const QTimeZone& zone, std::int64_t ms) {
    // Qt converts the instant itself, daylight saving included. The abbreviation is also asked for
    // this instant, because it differs between winter and summer.
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, zone);
    return ChartDateTime{.year = dt.date().year(),
                         .month = dt.date().month(),
                         .day = dt.date().day(),
                         .hour = dt.time().hour(),
                         .minute = dt.time().minute(),
                         .second = dt.time().second(),
                         .millisecond = dt.time().msec(),
                         .weekday = dt.date().dayOfWeek(),
                         .zoneAbbreviation = zone.abbreviation(dt)};
}

}  // namespace

TEST(ChartDisplayTimeTest, UtcFieldsAndDayStart) {
    const auto time = ChartDisplayTime::utc();
    EXPECT_TRUE(time.isUtc());
    const auto at = time.at(utc(2026, 1, 5, 13, 45, 7, 250));
    EXPECT_EQ(at.year, 2026);
    EXPECT_EQ(at.month, 1);
    EXPECT_EQ(at.day, 5);
    EXPECT_EQ(at.hour, 13);
    EXPECT_EQ(at.minute, 45);
    EXPECT_EQ(at.second, 7);
    EXPECT_EQ(at.millisecond, 250);
    EXPECT_EQ(at.weekday, 1);  // a Monday
    EXPECT_EQ(at.zoneAbbreviation, "UTC");
    EXPECT_EQ(at.date(), QDate(2026, 1, 5));
    EXPECT_EQ(time.dayStart(utc(2026, 1, 5, 13)), utc(2026, 1, 5));
    // One millisecond before the epoch belongs to 31 December 1969. The day has to be rounded
    // down, as rounding toward zero would give 1 January 1970.
    EXPECT_EQ(time.dayStart(-1), utc(1969, 12, 31));
}

TEST(ChartDisplayTimeTest, ZonesFollowTheirTransitions) {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) {
        GTEST_SKIP() << "no time zone data";
    }
    const auto time = ChartDisplayTime::inZone(berlin);
    EXPECT_FALSE(time.isUtc());
    // Around the spring and autumn changes of 2026, hour by hour, and back again.
    const std::int64_t starts[] = {utc(2026, 3, 28), utc(2026, 10, 24)};
    for (const std::int64_t start : starts) {
        // Half-hour steps over three days cross the clock change inside the span and land on both
        // sides of it.
        for (std::int64_t t = start; t < start + 72 * kHour; t += kHour / 2) {
            EXPECT_EQ(time.at(t), expected(berlin, t)) << t;
        }
        // Going backwards in steps of seven hours shows that the result depends on the instant
        // alone and not on which one was asked for before.
        for (std::int64_t t = start + 72 * kHour; t >= start; t -= 7 * kHour) {
            EXPECT_EQ(time.at(t), expected(berlin, t)) << t;
        }
    }
    EXPECT_EQ(time.offsetMs(utc(2026, 1, 1)), kHour);
    EXPECT_EQ(time.offsetMs(utc(2026, 7, 1)), 2 * kHour);
    // The first instant of the Berlin date 29 March 2026 (a change day) is 23:00 UTC before.
    EXPECT_EQ(time.dayStart(utc(2026, 3, 29, 12)), utc(2026, 3, 28, 23));
    // Berlin is two hours ahead in July, so 00:30 UTC is 02:30 local time and the day began at
    // 22:00 UTC the evening before.
    EXPECT_EQ(time.dayStart(utc(2026, 7, 1, 0, 30)), utc(2026, 6, 30, 22));
}

TEST(ChartDisplayTimeTest, ADateThatSkipsMidnightStartsAtTheChange) {
    // Santiago moves its clocks from 24:00 to 01:00 in September.
    const QTimeZone santiago("America/Santiago");
    if (!santiago.isValid()) {
        GTEST_SKIP() << "no time zone data";
    }
    const auto time = ChartDisplayTime::inZone(santiago);
    const std::int64_t noon = utc(2026, 9, 6, 16);  // 13:00 local on 6 September
    // Midnight does not exist on this date, so the day starts at 01:00 local time, the first
    // moment that belongs to it.
    const QDateTime expectedStart = QDateTime(QDate(2026, 9, 6), QTime(1, 0), santiago);
    EXPECT_EQ(time.at(noon).day, 6);
    EXPECT_EQ(time.dayStart(noon), expectedStart.toMSecsSinceEpoch());
}

TEST(ChartDisplayTimeTest, ComparesByValue) {
    EXPECT_EQ(ChartDisplayTime::utc(), ChartDisplayTime::utc());
    EXPECT_EQ(ChartDisplayTime(), ChartDisplayTime::local());
    EXPECT_EQ(ChartDisplayTime::inZone(QTimeZone("Asia/Tokyo")),
              ChartDisplayTime::inZone(QTimeZone("Asia/Tokyo")));
    EXPECT_FALSE(ChartDisplayTime::inZone(QTimeZone("Asia/Tokyo")) == ChartDisplayTime::utc());
    // An invalid zone falls back to UTC instead of failing.
    EXPECT_TRUE(ChartDisplayTime::inZone(QTimeZone()).isUtc());
}

TEST(ChartDisplayTimeTest, TimesAtTheEndsOfTheRangeSaturate) {
    const QTimeZone tokyo("Asia/Tokyo");
    if (!tokyo.isValid()) {
        GTEST_SKIP() << "no time zone data";
    }
    // Tokyo is ahead of UTC, so adding its offset to the largest 64-bit time would overflow. The
    // sum has to stop at the maximum, which is why the year and hour equal those in UTC.
    const auto time = ChartDisplayTime::inZone(tokyo);
    const auto last = std::numeric_limits<std::int64_t>::max();
    const auto shown = time.at(last);
    const auto plain = ChartDisplayTime::utc().at(last);
    EXPECT_EQ(shown.year, plain.year);
    EXPECT_EQ(shown.hour, plain.hour);
    // The start of a day may not come after the instant it was asked for, even at the end of the
    // range.
    EXPECT_LE(time.dayStart(last), last);
    EXPECT_NO_THROW(time.at(std::numeric_limits<std::int64_t>::min()));
}
