#include "core/calendar.h"

#include <limits>
#include <string>

#include "core/errors.h"
#include "core/int_math.h"

namespace pm::core {

bool isLeapYear(std::int64_t year) {
    return euclidMod(year, 4) == 0 && (euclidMod(year, 100) != 0 || euclidMod(year, 400) == 0);
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        throw ArgumentError("daysInMonth: month must be in 1..12, got " + std::to_string(month));
    }
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// After Howard Hinnant's days_from_civil: years start in March so that the leap day is last.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

UtcDateTime utcFromMilliseconds(std::int64_t millisecondsSinceEpoch) {
    const std::int64_t days = floorDiv(millisecondsSinceEpoch, millisecondsPerDay);
    const std::int64_t inDay = euclidMod(millisecondsSinceEpoch, millisecondsPerDay);

    const std::int64_t shifted = days + 719468;
    const std::int64_t era = floorDiv(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;

    UtcDateTime out;
    out.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    out.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    out.year = yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0);
    out.hour = static_cast<int>(inDay / millisecondsPerHour);
    out.minute = static_cast<int>(inDay / millisecondsPerMinute % 60);
    out.second = static_cast<int>(inDay / millisecondsPerSecond % 60);
    out.millisecond = static_cast<int>(inDay % millisecondsPerSecond);
    out.weekday = static_cast<int>(euclidMod(days + 3, 7) + 1);  // day 0 was a Thursday (4)
    return out;
}

std::int64_t utcMilliseconds(std::int64_t year, std::int64_t month, std::int64_t day,
                             std::int64_t hour, std::int64_t minute, std::int64_t second,
                             std::int64_t millisecond) {
    // 128-bit sums: fields far out of range must fail the range check, not overflow.
    using Wide = __int128;
    constexpr std::int64_t yearLimit = 400'000;
    const std::int64_t monthIndex =
        month - 1 + (month == std::numeric_limits<std::int64_t>::min() ? 1 : 0);
    const Wide normalYear = Wide(year) + floorDiv(monthIndex, 12);
    if (normalYear > yearLimit || normalYear < -yearLimit) {
        throw ArgumentError("utcMilliseconds: time out of range");
    }
    const int normalMonth = static_cast<int>(euclidMod(monthIndex, 12) + 1);
    const Wide days =
        Wide(daysFromCivil(static_cast<std::int64_t>(normalYear), normalMonth, 1)) + day - 1;
    const Wide total = days * millisecondsPerDay + Wide(hour) * millisecondsPerHour +
                       Wide(minute) * millisecondsPerMinute + Wide(second) * millisecondsPerSecond +
                       millisecond;
    if (total > maxDateTimeMilliseconds || total < -maxDateTimeMilliseconds) {
        throw ArgumentError("utcMilliseconds: time out of range");
    }
    return static_cast<std::int64_t>(total);
}

std::int64_t utcStartOfDay(std::int64_t millisecondsSinceEpoch) {
    return floorDiv(millisecondsSinceEpoch, millisecondsPerDay) * millisecondsPerDay;
}

}  // namespace pm::core
