#include <algorithm>
#include <cmath>

#include "market/chart_transforms/price_transforms.h"
#include "market/nan_math.h"

namespace pm::market {

namespace {

double trueRange(const BarSeries& s, int i) {
    const double range = s.high(i) - s.low(i);
    if (i == 0) {
        return range;
    }
    const double prevClose = s.close(i - 1);
    return nanMax(range, nanMax(std::abs(s.high(i) - prevClose), std::abs(s.low(i) - prevClose)));
}

}  // namespace

double atrAtLast(const BarSeries& source, int k) {
    const int n = source.length();
    if (n == 0 || k < 1) {
        return NAN;
    }
    const int m = std::min(k, n);
    double sum = 0;
    for (int i = 0; i < m; ++i) {
        sum += trueRange(source, i);
    }
    double average = sum / m;
    for (int i = m; i < n; ++i) {
        average = (average * (k - 1) + trueRange(source, i)) / k;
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
            return source.close(n - 1) * value / 100;
    }
    return NAN;
}

}  // namespace pm::market
