#pragma once

// Short windows summed from blocks: the sum of every window of N consecutive values is the sum
// of its R oldest values and of Q sums of M consecutive values after them (M near the root of N),
// oldest first, and each block sum serves the Q windows that hold it. A window then costs about
// 2 sqrt(N) additions instead of N, in loops over whole vectors, and is still summed from its
// own values (no running sum, so no drift and no restarts): exact to rounding, in one fixed
// order, the same in every vector form. A window with a value that is not finite sums to one
// that is not either, and has no value.

#include <cstddef>

namespace pm::market::ta::blocks {

using Index = std::ptrdiff_t;

// The windows summed so.
inline constexpr int kShortestSum = 17;
inline constexpr int kLongestSum = 24;
inline constexpr int kLongestVolumeWeighted = 24;
inline constexpr int kLongestLine = 25;

// The sum of every window of n values of a (size values) times `scale` into out, NaN before the
// first window and for a window whose sum is not finite (one with a value that is not). False,
// with out untouched, for an n outside kShortestSum ... kLongestSum.
bool sumsInto(const double* a, Index size, int n, double scale, double* out);

// The volume-weighted average of a (volumes v) over every window of n values into out (size
// values; NaN before the first window): sum(a * v) / sum(v). False, with out untouched, for an n
// longer than kLongestVolumeWeighted or below 1.
bool volumeWeightedInto(const double* a, const double* v, Index size, int n, double* out);

// The least-squares line of every window of n values read `at` places after the window's centre,
// into out: the windows' plain sums about one value of theirs, and their cross sums
// sum (j - (n - 1) / 2) x_j from blocks laid out the same from either end, so that a window of
// equal values has a cross sum of exactly 0 and its own value. False, with out untouched, for an
// n longer than kLongestLine or below 4.
bool lineInto(const double* a, Index size, int n, double at, double* out);

}  // namespace pm::market::ta::blocks
