#pragma once

// The parabolic stop and reverse of the trend studies.

#include "market/studies/ta.h"

namespace pm::market {

// Wilder's stop over the bars, from the trend of the first two usable ones: each stop moves
// toward the extreme point by the acceleration (start, rising by `increment` with each new
// extreme up to `maximum`), turns where the bar crosses it and never enters the two bars before.
// NaN before the second usable bar and at bars whose high, low or close is not finite.
ta::Series parabolicSar(const BarColumns& bars, double start, double increment, double maximum);

}  // namespace pm::market
