/*
 * Works out the price distance that a transform such as Kagi uses as its reversal amount.
 * boxAmount picks the rule; for the ATR rule, atrAtLast runs a smoothed average of true ranges
 * over the whole series. An empty series gives NaN, which callers must test for.
 */
#include <algorithm>
#include <cmath>
#include <span>

#include "market/chart_transforms/price_transforms.h"
#include "market/nan_math.h"

namespace pm::market {

namespace {

// Reads the columns directly: the average runs over the whole history on every transform.
struct TrueRanges {
    std::span<const double> highs;
    std::span<const double> lows;
    std::span<const double> closes;

    double operator()(std::size_t i) const {
        const double range = highs[i] - lows[i];
        // The first bar has no previous close, so only its own high and low count.
        if (i == 0) {
            return range;
        }
        const double prevClose = closes[i - 1];
        return nanMax(range, nanMax(std::abs(highs[i] - prevClose), std::abs(lows[i] - prevClose)));
    }
};

}  // namespace

double atrAtLast(const BarSeries& source, int k) {
    const int n = source.length();
    if (n == 0 || k < 1) {
        return NAN;
    }
    const TrueRanges trueRange{source.highs(), source.lows(), source.closes()};
    const auto m = static_cast<std::size_t>(std::min(k, n));
    double sum = 0;
    for (std::size_t i = 0; i < m; ++i) {
        sum += trueRange(i);
    }
    // For k = 3 and ranges 2, 4, 6, 8 the first three average 4, then (4 * 2 + 8) / 3 gives 5.33.
    // With no more than k bars the plain mean is the result.
    double average = sum / static_cast<double>(m);
    for (auto i = m; i < static_cast<std::size_t>(n); ++i) {
        average = (average * (k - 1) + trueRange(i)) / k;
    }
    return average;
}

double boxAmount(const BarSeries& source, BoxSizing sizing, int atrLength, double value) {
    const int n = source.length();
    if (n == 0) {
        return NAN;
    }
    switch (sizing) {
        case BoxSizing::atr:
            return atrAtLast(source, atrLength);
        case BoxSizing::traditional:
            return value;
        case BoxSizing::percentage:
            // A last close of 200 with value 1.5 gives 3.
            return source.close(n - 1) * value / 100;
    }
    return NAN;
}

}  // namespace pm::market
