#pragma once

// The rank correlation index: the Spearman correlation of each window's prices with time.

#include "market/studies/ta.h"

namespace pm::market {

// 100 * (1 - 6 * sum d^2 / (n (n^2 - 1))) over each window of `length` bars, d being the
// difference between a bar's time rank (the newest first) and its price rank (the highest
// first), tied prices sharing their mean rank. NaN where the window holds an unusable value, and
// everywhere for a length below 2 or above the series.
ta::Series rciOf(ta::View src, int length);

}  // namespace pm::market
