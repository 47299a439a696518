/*
 * Looks up the shown bar for a source index, and appends derived bars with rising times; the
 * lookup bisects the non-decreasing `to` map, while the append compares only with the target's
 * last bar.
 */
#include "market/display_series.h"

#include <stdexcept>

namespace pm::market {

std::optional<int> DisplaySeries::indexOfSource(int s) const {
    if (!to) {
        if (series != nullptr && s >= 0 && s < series->length()) {
            return s;
        }
        return std::nullopt;
    }
    const auto& ends = *to;
    const int n = static_cast<int>(ends.size());
    if (n == 0) {
        return std::nullopt;
    }
    if (ends[n - 1] < s) {
        return n - 1;
    }
    // Finds the first bar whose end reaches s: ends 2, 2, 5 give bar 0 for s = 2 and bar 2 for s =
    // 3.
    int lo = 0;
    int hi = n - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (ends[mid] < s) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (from && static_cast<std::size_t>(lo) < from->size() && s < (*from)[lo]) {
        if (lo == 0) {
            return std::nullopt;
        }
        return lo - 1;
    }
    return lo;
}

void appendDerived(BarSeries& target, std::int64_t timeMs, const BarValues& values) {
    const int n = target.length();
    if (n > 0) {
        const std::int64_t last = target.timeMs(n - 1);
        // The throw comes before the append, so a failure leaves the target unchanged.
        if (last >= timeMs && __builtin_add_overflow(last, 1, &timeMs)) {
            throw std::overflow_error("appendDerived: no time left after the last bar");
        }
    }
    target.append(timeMs, values);
}

}  // namespace pm::market
