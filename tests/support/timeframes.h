#pragma once

// Intervals that tests of the chart's controls name often.

#include <cstdint>

#include "market/timeframe.h"

namespace pm::test {

inline market::Timeframe minutes(std::int64_t n) {
    return {.unit = market::IntervalUnit::minute, .count = n};
}

}  // namespace pm::test
