#pragma once

#include <cstdint>

namespace pm::core {

// The UTC calendar (proleptic Gregorian) on milliseconds since 1970-01-01T00:00:00Z. Negative
// times (before 1970) floor correctly.

struct UtcDateTime {
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;  // Monday = 1 .. Sunday = 7; 1970-01-01 was a Thursday

    bool operator==(const UtcDateTime&) const = default;
};

inline constexpr std::int64_t millisecondsPerSecond = 1000;
inline constexpr std::int64_t millisecondsPerMinute = 60 * millisecondsPerSecond;
inline constexpr std::int64_t millisecondsPerHour = 60 * millisecondsPerMinute;
inline constexpr std::int64_t millisecondsPerDay = 24 * millisecondsPerHour;

// The calendar's range: at most 100,000,000 days either side of the epoch.
inline constexpr std::int64_t maxDateTimeMilliseconds = 8'640'000'000'000'000;

bool isLeapYear(std::int64_t year);
// Days of `month` (1..12) in `year`; throws ArgumentError for another month.
int daysInMonth(std::int64_t year, int month);

// Days since 1970-01-01 of a valid civil date.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);

// The calendar fields of a time.
UtcDateTime utcFromMilliseconds(std::int64_t millisecondsSinceEpoch);

// The time of calendar fields, normalised: every field may run over or under its
// range and carries into the next (month 13 is January of the next year, day 0 the last day of
// the previous month, hour -1 the last hour of the previous day). Throws ArgumentError beyond
// maxDateTimeMilliseconds.
std::int64_t utcMilliseconds(std::int64_t year, std::int64_t month = 1, std::int64_t day = 1,
                             std::int64_t hour = 0, std::int64_t minute = 0,
                             std::int64_t second = 0, std::int64_t millisecond = 0);

// Midnight (UTC) of the day holding the time.
std::int64_t utcStartOfDay(std::int64_t millisecondsSinceEpoch);

}  // namespace pm::core
