#pragma once

#include <vector>

#include "market/bar.h"
#include "market/timeframe.h"

namespace pm::market {

// Folds time-ordered base bars into bars of a coarser time interval. Buckets are aligned to
// the epoch in UTC, so day buckets start at midnight and 240-minute buckets at 00:00, 04:00 ...
class BarAggregator {
  public:
    static const BarAggregator& instance();

    // A bar lands in the bucket that contains its time (time / length, rounded towards zero);
    // consecutive bars of one bucket merge. Nothing is sorted: an out-of-order bar whose bucket
    // differs from the last output bar's starts a new one. An interval without a length in
    // time (tick, range) throws std::invalid_argument for any non-empty input.
    std::vector<Bar> aggregate(const std::vector<Bar>& bars, const Timeframe& interval) const;
};

}  // namespace pm::market
