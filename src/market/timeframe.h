#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringView>

#include "market/bar.h"

namespace pm::market {

// Units of a bar interval. Hours are minutes (four hours is minute 240); tick and range
// intervals have no length in time.
enum class IntervalUnit { tick, second, minute, day, week, month, range };

struct Timeframe {
    IntervalUnit unit = IntervalUnit::minute;
    std::int64_t count = 1;

    // Reads a stored interval text such as "5", "240", "1D" or "10T". The text is upper-cased
    // first, so "15m" means fifteen months and "4h" is minute 240. Returns nothing for text
    // that is not an interval, for a count of 0 and for a count beyond 64 bits.
    static std::optional<Timeframe> parse(QStringView text);

    // The text that parse() reads back to this interval ("10T", "240", "1D").
    QString code() const;
    // Short display text ("10T", "5s", "15m", "4h", "D", "2D", "W", "3M", "100R").
    QString label() const;
    // Length in seconds (a month counts 30 days); 0 for tick and range.
    std::int64_t seconds() const;
    // Title of the interval menu section that holds this kind of interval.
    QString section() const;

    // Every interval of intervalSections(), section by section.
    static const std::vector<Timeframe>& all();

    friend bool operator==(const Timeframe&, const Timeframe&) = default;
};

// The text form of an interval is its label.
inline QString toString(const Timeframe& timeframe) { return timeframe.label(); }

// One section of the interval menu.
struct IntervalSection {
    QString title;
    std::vector<Timeframe> intervals;
};

// The six sections of the interval menu in menu order.
const std::vector<IntervalSection>& intervalSections();

}  // namespace pm::market

template <>
struct std::hash<pm::market::Timeframe> {
    std::size_t operator()(const pm::market::Timeframe& t) const noexcept {
        std::size_t seed = 0;
        pm::market::hashCombineValue(seed, static_cast<int>(t.unit));
        pm::market::hashCombineValue(seed, t.count);
        return seed;
    }
};
