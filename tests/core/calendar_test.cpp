/*
 * Checks the conversion between UTC milliseconds and calendar fields in both directions, together
 * with the carry of out-of-range fields, the upper limit and the day helpers.
 */
#include <gtest/gtest.h>

#include "core/calendar.h"
#include "core/errors.h"

using namespace pm::core;

TEST(Calendar, FieldsOfKnownTimes) {
    // The last field is the weekday, with Monday as 1; it is derived, so it is not passed back
    // when the time is rebuilt. Times before 1970 are negative: -1 is the last millisecond of
    // 1969.
    struct Case {
        std::int64_t ms;
        UtcDateTime fields;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0, 4}},
        {-1, {1969, 12, 31, 23, 59, 59, 999, 3}},
        {951782400000, {2000, 2, 29, 0, 0, 0, 0, 2}},  // leap day of a 400-year
        {1700000000123, {2023, 11, 14, 22, 13, 20, 123, 2}},
        {-62135596800000, {1, 1, 1, 0, 0, 0, 0, 1}},   // 0001-01-01 was a Monday
        {4107542400000, {2100, 3, 1, 0, 0, 0, 0, 1}},  // 2100 is not a leap year
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utcFromMilliseconds(c.ms), c.fields) << c.ms;
        const auto& f = c.fields;
        EXPECT_EQ(
            utcMilliseconds(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond),
            c.ms);
    }
}

TEST(Calendar, FieldsOutOfRangeCarryIntoTheNext) {
    const std::int64_t jan1 = utcMilliseconds(2024, 1, 1);
    EXPECT_EQ(utcMilliseconds(2023, 13, 1), jan1);
    // Month 0 is December of the year before, and day 0 the last day of the month before, so leap
    // years matter: 29 February in 2024, 28 in 2023.
    EXPECT_EQ(utcMilliseconds(2024, 0, 1), utcMilliseconds(2023, 12, 1));
    EXPECT_EQ(utcMilliseconds(2024, 3, 0), utcMilliseconds(2024, 2, 29));
    EXPECT_EQ(utcMilliseconds(2023, 3, 0), utcMilliseconds(2023, 2, 28));
    EXPECT_EQ(utcMilliseconds(2024, 1, 1, -1), utcMilliseconds(2023, 12, 31, 23));
    EXPECT_EQ(utcMilliseconds(2024, -11, 1), utcMilliseconds(2023, 1, 1));
    EXPECT_EQ(utcMilliseconds(2024, 1, 32), utcMilliseconds(2024, 2, 1));
    EXPECT_EQ(utcMilliseconds(1970, 1, 1, 0, 0, 0, 86400000), utcMilliseconds(1970, 1, 2));
}

TEST(Calendar, RangeAndHelpers) {
    EXPECT_EQ(utcMilliseconds(275760, 9, 13), maxDateTimeMilliseconds);
    EXPECT_THROW(utcMilliseconds(275760, 9, 13, 0, 0, 0, 1), ArgumentError);
    // Huge fields must be rejected before the arithmetic overflows, which is undefined for signed
    // integers.
    EXPECT_THROW(utcMilliseconds(std::numeric_limits<std::int64_t>::max()), ArgumentError);
    EXPECT_THROW(utcMilliseconds(2000, 1, std::numeric_limits<std::int64_t>::max()), ArgumentError);
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_THROW(daysInMonth(2000, 13), ArgumentError);
    // Rounds down, not towards zero: -1 belongs to the day that starts at -86400000.
    EXPECT_EQ(utcStartOfDay(-1), -86400000);
    EXPECT_EQ(utcStartOfDay(86400000 + 5), 86400000);
}
