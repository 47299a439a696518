#pragma once

// The oscillators built from several moving sums or averages of bar quantities, each in one
// pass.

#include <array>

#include "market/studies/study.h"
#include "market/studies/ta.h"

namespace pm::market {

// The awesome oscillator: sma(hl2, 5) - sma(hl2, 34).
ta::Series awesomeOf(const BarColumns& bars);
// The ultimate oscillator of the fast, middle and slow lengths.
ta::Series ultimateOf(const BarColumns& bars, const std::array<int, 3>& lengths);
// Connors RSI: (rsi(close, rsiLength) + rsi(streak, updownLength) +
// percentrank(roc(close, 1), rocLength)) / 3.
// The commodity channel index: (src - sma) / (0.015 * mean absolute deviation), NaN where the
// deviation is 0.
ta::Series cciOf(ta::View src, int n);
ta::Series connorsRsiOf(ta::View close, int rsiLength, int updownLength, int rocLength);

}  // namespace pm::market
