#include "market/timeframe.h"

#include <limits>

namespace pm::market {

namespace {

bool isWholeHours(std::int64_t minutes) {
    return minutes % 60 == 0;
}

QString countWith(std::int64_t count, const char* suffix) {
    return QString::number(count) + QLatin1String(suffix);
}

// "D" for a count of 1, else the count and the letter ("2D").
QString countOrLetter(std::int64_t count, const char* letter) {
    return count == 1 ? QString::fromLatin1(letter) : countWith(count, letter);
}

}  // namespace

std::optional<Timeframe> Timeframe::parse(QStringView text) {
    const QString upper = text.trimmed().toString().toUpper();
    if (upper.isEmpty()) {
        return std::nullopt;
    }
    // "^(\d+)([TSDWMRH]?)$": ASCII digits, then at most one unit letter.
    qsizetype digits = 0;
    std::int64_t count = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    while (digits < upper.size() && upper[digits] >= u'0' && upper[digits] <= u'9') {
        const int digit = upper[digits].unicode() - u'0';
        if (count > (kMax - digit) / 10) {
            return std::nullopt;  // too large for 64 bits: no interval
        }
        count = count * 10 + digit;
        ++digits;
    }
    if (digits == 0 || upper.size() - digits > 1 || count == 0) {
        return std::nullopt;
    }
    if (digits == upper.size()) {
        return Timeframe{IntervalUnit::minute, count};
    }
    switch (upper[digits].unicode()) {
        case u'T':
            return Timeframe{IntervalUnit::tick, count};
        case u'S':
            return Timeframe{IntervalUnit::second, count};
        case u'D':
            return Timeframe{IntervalUnit::day, count};
        case u'W':
            return Timeframe{IntervalUnit::week, count};
        case u'M':
            return Timeframe{IntervalUnit::month, count};
        case u'R':
            return Timeframe{IntervalUnit::range, count};
        case u'H':
            if (count > kMax / 60) {
                return std::nullopt;
            }
            return Timeframe{IntervalUnit::minute, count * 60};
        default:
            return std::nullopt;
    }
}

QString Timeframe::code() const {
    switch (unit) {
        case IntervalUnit::tick:
            return countWith(count, "T");
        case IntervalUnit::second:
            return countWith(count, "S");
        case IntervalUnit::minute:
            return QString::number(count);
        case IntervalUnit::day:
            return countWith(count, "D");
        case IntervalUnit::week:
            return countWith(count, "W");
        case IntervalUnit::month:
            return countWith(count, "M");
        case IntervalUnit::range:
            return countWith(count, "R");
    }
    return QString::number(count);
}

QString Timeframe::label() const {
    switch (unit) {
        case IntervalUnit::tick:
            return countWith(count, "T");
        case IntervalUnit::second:
            return countWith(count, "s");
        case IntervalUnit::minute:
            return isWholeHours(count) ? countWith(count / 60, "h") : countWith(count, "m");
        case IntervalUnit::day:
            return countOrLetter(count, "D");
        case IntervalUnit::week:
            return countOrLetter(count, "W");
        case IntervalUnit::month:
            return countOrLetter(count, "M");
        case IntervalUnit::range:
            return countWith(count, "R");
    }
    return code();
}

std::int64_t Timeframe::seconds() const {
    // Wraps as two's-complement 64-bit arithmetic does for absurd counts, without overflow UB.
    const auto times = [this](std::int64_t factor) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(count) *
                                         static_cast<std::uint64_t>(factor));
    };
    switch (unit) {
        case IntervalUnit::second:
            return count;
        case IntervalUnit::minute:
            return times(60);
        case IntervalUnit::day:
            return times(86400);
        case IntervalUnit::week:
            return times(604800);
        case IntervalUnit::month:
            return times(2592000);
        case IntervalUnit::tick:
        case IntervalUnit::range:
            return 0;
    }
    return 0;
}

QString Timeframe::section() const {
    switch (unit) {
        case IntervalUnit::tick:
            return QStringLiteral("Ticks");
        case IntervalUnit::second:
            return QStringLiteral("Seconds");
        case IntervalUnit::minute:
            return isWholeHours(count) ? QStringLiteral("Hours") : QStringLiteral("Minutes");
        case IntervalUnit::day:
        case IntervalUnit::week:
        case IntervalUnit::month:
            return QStringLiteral("Days");
        case IntervalUnit::range:
            return QStringLiteral("Ranges");
    }
    return {};
}

const std::vector<IntervalSection>& intervalSections() {
    using U = IntervalUnit;
    static const std::vector<IntervalSection> sections = {
        {QStringLiteral("Ticks"), {{U::tick, 1}, {U::tick, 10}, {U::tick, 100}, {U::tick, 1000}}},
        {QStringLiteral("Seconds"),
         {{U::second, 1},
          {U::second, 5},
          {U::second, 10},
          {U::second, 15},
          {U::second, 30},
          {U::second, 45}}},
        {QStringLiteral("Minutes"),
         {{U::minute, 1},
          {U::minute, 2},
          {U::minute, 3},
          {U::minute, 5},
          {U::minute, 10},
          {U::minute, 15},
          {U::minute, 30},
          {U::minute, 45}}},
        {QStringLiteral("Hours"),
         {{U::minute, 60}, {U::minute, 120}, {U::minute, 180}, {U::minute, 240}}},
        {QStringLiteral("Days"),
         {{U::day, 1}, {U::week, 1}, {U::month, 1}, {U::month, 3}, {U::month, 6}, {U::month, 12}}},
        {QStringLiteral("Ranges"),
         {{U::range, 1}, {U::range, 10}, {U::range, 100}, {U::range, 1000}}},
    };
    return sections;
}

const std::vector<Timeframe>& Timeframe::all() {
    static const std::vector<Timeframe> every = [] {
        std::vector<Timeframe> list;
        for (const auto& section : intervalSections()) {
            list.insert(list.end(), section.intervals.begin(), section.intervals.end());
        }
        return list;
    }();
    return every;
}

}  // namespace pm::market
