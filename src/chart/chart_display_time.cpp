/*
 * Converts epoch milliseconds to wall-clock fields and finds the instant at which a local date
 * begins. An empty zone means UTC and takes a direct path; with a zone, conversions go through
 * intervalAt, which finds the span of constant offset around a time. Recent spans are kept in a
 * small ring that const methods update, so neighbouring bars rarely need a zone lookup. Sums of
 * time and offset saturate at the ends of the 64-bit range instead of overflowing.
 */
#include "chart/chart_display_time.h"

#include <QDateTime>
#include <limits>

#include "core/calendar.h"
#include "core/int_math.h"

namespace pm::chart {

namespace {

// Also used as the open ends of an interval with no earlier or later transition.
constexpr std::int64_t kMinTime = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxTime = std::numeric_limits<std::int64_t>::max();

ChartDateTime fromUtcFields(const core::UtcDateTime& f, QString zone) {
    return ChartDateTime{.year = f.year,
                         .month = f.month,
                         .day = f.day,
                         .hour = f.hour,
                         .minute = f.minute,
                         .second = f.second,
                         .millisecond = f.millisecond,
                         .weekday = f.weekday,
                         .zoneAbbreviation = std::move(zone)};
}

// Bar times may sit at the ends of the 64-bit range; the wall clock saturates there.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum can overflow only when both operands have the same sign, so the sign of b tells
        // which end was passed: kMaxTime plus one hour stays kMaxTime.
        return b > 0 ? kMaxTime : kMinTime;
    }
    return sum;
}

}  // namespace

QDate ChartDateTime::date() const {
    return QDate(static_cast<int>(year), month, day);
}

QTime ChartDateTime::time() const {
    return QTime(hour, minute, second, millisecond);
}

ChartDisplayTime::ChartDisplayTime() : ChartDisplayTime(QTimeZone::systemTimeZone()) {}

ChartDisplayTime::ChartDisplayTime(std::optional<QTimeZone> zone)
    : zone_(std::move(zone)), cache_(std::make_shared<Cache>()) {}

ChartDisplayTime ChartDisplayTime::utc() {
    return ChartDisplayTime(std::nullopt);
}

ChartDisplayTime ChartDisplayTime::local() {
    return ChartDisplayTime();
}

ChartDisplayTime ChartDisplayTime::inZone(const QTimeZone& zone) {
    // An invalid zone falls back to UTC.
    return ChartDisplayTime(zone.isValid() ? std::optional<QTimeZone>(zone) : std::nullopt);
}

// Requires zone_ to be set; both callers check or branch on it first. The result refers to a ring
// slot that later calls can overwrite, so use it before asking for many other times.
const ChartDisplayTime::Interval& ChartDisplayTime::intervalAt(std::int64_t epochMs) const {
    for (const auto& slot : cache_->entries) {
        // Start belongs to the interval and end does not, so a time exactly on a transition gets
        // the new offset.
        if (slot.valid && slot.start <= epochMs && epochMs < slot.end) {
            return slot;
        }
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC);
    Interval interval{.start = kMinTime,
                      .end = kMaxTime,
                      .offsetMs = std::int64_t{zone_->offsetFromUtc(at)} * 1000,
                      .abbreviation = zone_->abbreviation(at),
                      .valid = true};
    if (zone_->hasTransitions()) {
        // previousTransition looks strictly before its argument. The extra millisecond lets a
        // transition exactly at epochMs count as the start of this interval.
        const auto previous = zone_->previousTransition(at.addMSecs(1));
        if (previous.atUtc.isValid()) {
            interval.start = previous.atUtc.toMSecsSinceEpoch();
        }
        const auto next = zone_->nextTransition(at);
        if (next.atUtc.isValid()) {
            interval.end = next.atUtc.toMSecsSinceEpoch();
        }
        if (interval.start > epochMs || interval.end <= epochMs) {
            // A zone database gap: an interval of this time alone (empty at the last time
            // there is, which nothing reaches past), not kept for later times.
            interval.start = epochMs;
            interval.end = epochMs == kMaxTime ? epochMs : epochMs + 1;
        }
    }
    auto& slot = cache_->entries[cache_->next];
    // The slots are filled in turn, so the oldest interval is the one replaced.
    cache_->next = (cache_->next + 1) % cache_->entries.size();
    slot = std::move(interval);
    return slot;
}

std::int64_t ChartDisplayTime::offsetMs(std::int64_t epochMs) const {
    return zone_ ? intervalAt(epochMs).offsetMs : 0;
}

ChartDateTime ChartDisplayTime::at(std::int64_t epochMs) const {
    if (!zone_) {
        return fromUtcFields(core::utcFromMilliseconds(epochMs), QStringLiteral("UTC"));
    }
    const Interval& interval = intervalAt(epochMs);
    // Adding the offset first lets the plain UTC conversion produce local fields.
    return fromUtcFields(core::utcFromMilliseconds(addSaturating(epochMs, interval.offsetMs)),
                         interval.abbreviation);
}

std::int64_t ChartDisplayTime::dayStart(std::int64_t epochMs) const {
    constexpr std::int64_t kDay = core::millisecondsPerDay;
    if (!zone_) {
        // floorDiv rounds down for negative times too: -1 ms belongs to the day that starts at
        // -kDay, where plain division would give day 0.
        return core::floorDiv(epochMs, kDay) * kDay;
    }
    // This is a wall-clock value, not an instant; an offset must be subtracted before it can be
    // returned.
    const std::int64_t localMidnight =
        core::floorDiv(addSaturating(epochMs, offsetMs(epochMs)), kDay) * kDay;
    // The offset at midnight may differ from the one at the given time (a transition that day).
    std::int64_t start = addSaturating(localMidnight, -offsetMs(epochMs));
    // If the offset goes from +1 h to +2 h at 01:00 UTC, noon first gives 22:00 UTC the evening
    // before. The offset there is +1 h, so the second pass corrects it to 23:00 UTC.
    start = addSaturating(localMidnight, -offsetMs(start));
    // A start that still reads as the previous date lies before the transition, so the end of its
    // interval is the instant wanted.
    if (core::floorDiv(addSaturating(start, offsetMs(start)), kDay) * kDay < localMidnight) {
        // Midnight fell into a gap: the date begins at the transition that skipped it.
        start = intervalAt(start).end;
    }
    return start;
}

}  // namespace pm::chart
