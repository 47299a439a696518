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
// The commodity channel index: (src - sma) / (0.015 * mean absolute deviation), NaN where the
// deviation is 0.
ta::Series cciOf(ta::View src, int n);
// Know Sure Thing: sum of k * sma(roc(close, rocK), smaK) over k = 1 ... 4, and its sma over
// `signal` bars.
struct KstLines {
    ta::Series kst, signal;
};
KstLines kstOf(ta::View close, const std::array<int, 4>& rocLengths,
               const std::array<int, 4>& smaLengths, int signal);
// sma(raw, first) and the sma of that over `second` bars: the %K and %D of the stochastics.
struct SmoothedTwice {
    ta::Series once, twice;
};
SmoothedTwice smaTwice(ta::View raw, int first, int second);
// Connors RSI: (rsi(close, rsiLength) + rsi(streak, updownLength) +
// percentrank(roc(close, 1), rocLength)) / 3 (connors_rsi.cpp).
ta::Series connorsRsiOf(ta::View close, int rsiLength, int updownLength, int rocLength);

}  // namespace pm::market
