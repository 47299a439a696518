#include "market/studies/ta.h"

#include "market/studies/ta_moments.h"

#include <cstddef>

namespace pm::market::ta {

namespace {

using Index = std::ptrdiff_t;

Series copyOf(View a) {
    return Series(a.begin(), a.end());
}

// The plain sum of the window of n values ending at i, or NaN when one is not usable.
double windowSum(View a, Index i, int n) {
    double sum = 0;
    for (Index j = i - n + 1; j <= i; ++j) {
        if (!usable(a[j])) {
            return kNaN;
        }
        sum += a[j];
    }
    return sum;
}

Series seededAverage(View a, SeededAverage average) {
    Series out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = average.step(a[i]);
    }
    return out;
}

Index integerSqrt(int n) {
    Index r = static_cast<Index>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) {
        --r;
    }
    while ((r + 1) * (r + 1) <= n) {
        ++r;
    }
    return r;
}

}  // namespace

Series closes(const BarColumns& bars) {
    return copyOf(bars.close);
}
Series opens(const BarColumns& bars) {
    return copyOf(bars.open);
}
Series highs(const BarColumns& bars) {
    return copyOf(bars.high);
}
Series lows(const BarColumns& bars) {
    return copyOf(bars.low);
}
Series volumes(const BarColumns& bars) {
    return copyOf(bars.volume);
}
Series nans(std::size_t n) {
    return Series(n, kNaN);
}

Series cum(View a) {
    Series out(a.size());
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (usable(a[i])) {
            sum += a[i];
        }
        out[i] = sum;
    }
    return out;
}

Series fixnan(View a) {
    Series out(a.size(), kNaN);
    double last = kNaN;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!std::isnan(a[i])) {
            last = a[i];
        }
        out[i] = last;
    }
    return out;
}

Series shift(View a, int k) {
    Series out(a.size(), kNaN);
    if (k < 0) {
        return out;
    }
    for (Index i = k; i < std::ssize(a); ++i) {
        out[i] = a[i - k];
    }
    return out;
}

Series change(View a, int k) {
    Series out(a.size(), kNaN);
    if (k < 1) {
        return out;
    }
    for (Index i = k; i < std::ssize(a); ++i) {
        out[i] = a[i] - a[i - k];
    }
    return out;
}

namespace {

// The moving mean, or the moving sum taken as the mean times n.
Series movingMean(View a, int n, bool timesLength) {
    const Index size = std::ssize(a);
    Series out(a.size(), kNaN);
    if (n <= 0) {
        return out;
    }
    const double scale = timesLength ? static_cast<double>(n) : 1.0;
    double sum = 0;
    Index bad = 0;
    for (Index i = 0; i < size; ++i) {
        if (usable(a[i])) {
            sum += a[i];
        } else {
            ++bad;
        }
        if (i >= n) {
            if (usable(a[i - n])) {
                sum -= a[i - n];
            } else {
                --bad;
            }
        }
        if (i >= n - 1 && bad == 0) {
            out[i] = sum / n * scale;
        }
    }
    // The running sum drifts; every 500th bar gets the exact window sum. The running sum
    // itself is left alone, so the bars between keep their running values.
    for (Index i = static_cast<Index>(n) - 1 + 500; i < size; i += 500) {
        const double exact = windowSum(a, i, n);
        if (!std::isnan(exact)) {
            out[i] = exact / n * scale;
        }
    }
    return out;
}

}  // namespace

Series sma(View a, int n) {
    return movingMean(a, n, false);
}

Series msum(View a, int n) {
    return movingMean(a, n, true);
}

Series ema(View a, int n) {
    return seededAverage(a, SeededAverage::ema(n));
}

Series rma(View a, int n) {
    return seededAverage(a, SeededAverage::rma(n));
}

Series wma(View a, int n) {
    Series out(a.size(), kNaN);
    const double divisor = static_cast<double>(n) * (n + 1.0) / 2.0;
    moments::forEachWindow<false, true>(
        a, n, [&](Index i, const auto& sums) { out[i] = sums.weightedSum() / divisor; });
    return out;
}

Series swma(View a) {
    Series out(a.size(), kNaN);
    for (Index i = 3; i < std::ssize(a); ++i) {
        out[i] = (a[i - 3] + 2 * a[i - 2] + 2 * a[i - 1] + a[i]) / 6;
    }
    return out;
}

Series vwma(View a, View volume, int n) {
    const Series weighted = zip(a, volume, [](double x, double v) { return x * v; });
    return combineMoving(weighted, volume, n, false, [](double x, double y) { return x / y; });
}

Series hma(View a, int n) {
    const Series half = wma(a, n / 2);
    const Series full = wma(a, n);
    const Series diff = zip(half, full, [](double h, double f) { return 2 * h - f; });
    return wma(diff, static_cast<int>(integerSqrt(std::max(n, 0))));
}

Series alma(View a, int n, double offset, double sigma) {
    const Index size = std::ssize(a);
    Series out(a.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    const double m = offset * (n - 1);
    const double s = n / sigma;
    std::vector<double> weights(n);
    double norm = 0;
    for (int j = 0; j < n; ++j) {
        weights[j] = std::exp(-(j - m) * (j - m) / (2 * s * s));
        norm += weights[j];
    }
    Index bad = 0;
    for (Index i = 0; i < size; ++i) {
        bad += !usable(a[i]);
        if (i >= n) {
            bad -= !usable(a[i - n]);
        }
        if (i < n - 1 || bad != 0) {
            continue;
        }
        double sum = 0;
        const Index first = i - n + 1;
        for (int j = 0; j < n; ++j) {
            sum += weights[j] * a[first + j];
        }
        out[i] = sum / norm;
    }
    return out;
}

Series maByName(std::string_view name, View a, int n, View volume) {
    if (name == "EMA") {
        return ema(a, n);
    }
    if (name == "SMMA (RMA)" || name == "RMA") {
        return rma(a, n);
    }
    if (name == "WMA") {
        return wma(a, n);
    }
    if (name == "VWMA") {
        return vwma(a, volume, n);
    }
    return sma(a, n);
}

Series dev(View a, int n) {
    Series out = sma(a, n);
    for (Index i = 0; i < std::ssize(a); ++i) {
        const double mean = out[i];
        if (std::isnan(mean)) {
            continue;
        }
        double sum = 0;
        for (Index j = i - n + 1; j <= i; ++j) {
            sum += std::fabs(a[j] - mean);
        }
        out[i] = sum / n;
    }
    return out;
}

Series percentrank(View a, int n) {
    Series out(a.size(), kNaN);
    if (n <= 0) {
        return out;
    }
    for (Index i = n; i < std::ssize(a); ++i) {
        if (std::isnan(a[i])) {
            continue;
        }
        int count = 0;
        for (Index j = i - n; j < i; ++j) {
            count += a[j] <= a[i];  // false for a NaN neighbour
        }
        out[i] = count * 100.0 / n;
    }
    return out;
}

namespace {

// The sum of (j - (n - 1) / 2)^2 over a window, j = 0 ... n - 1: the regression's spread of x.
double positionSpread(int n) {
    const double dn = n;
    return dn * (dn * dn - 1) / 12;
}

}  // namespace

Series linreg(View a, int n, int offset) {
    Series out(a.size(), kNaN);
    const double spreadX = positionSpread(n);
    const double at = (n - 1.0) / 2 - offset;  // where the line is read, from the window centre
    moments::forEachWindow<false, true>(a, n, [&](Index i, const auto& sums) {
        out[i] = sums.mean() + sums.cross() / spreadX * at;
    });
    return out;
}

Series linregSlope(View a, int n) {
    Series out(a.size(), kNaN);
    const double spreadX = positionSpread(n);
    moments::forEachWindow<false, true>(
        a, n, [&](Index i, const auto& sums) { out[i] = sums.cross() / spreadX; });
    return out;
}

Series trendCorrelation(View a, int n) {
    Series out(a.size(), kNaN);
    const double spreadX = positionSpread(n);
    if (!(spreadX > 0)) {
        return out;
    }
    moments::forEachWindow<true, true>(a, n, [&](Index i, const auto& sums) {
        const double spread = sums.spread();
        if (spread > 0) {
            out[i] = sums.cross() / std::sqrt(spread * spreadX);
        }
    });
    return out;
}

Series trueRange(const BarColumns& bars) {
    const std::size_t size = bars.size();
    Series out(size, kNaN);
    for (std::size_t i = 0; i < size; ++i) {
        const double range = bars.high[i] - bars.low[i];
        if (i == 0) {
            out[i] = range;
            continue;
        }
        const double up = std::fabs(bars.high[i] - bars.close[i - 1]);
        const double down = std::fabs(bars.low[i] - bars.close[i - 1]);
        if (std::isnan(range) || std::isnan(up) || std::isnan(down)) {
            continue;
        }
        out[i] = std::max({range, up, down});
    }
    return out;
}

Series atr(const BarColumns& bars, int n) {
    return rma(trueRange(bars), n);
}

Series rsi(View a, int n) {
    const Series moves = change(a);
    const Series up =
        rma(map1(moves, [](double c) { return std::isnan(c) ? c : std::max(c, 0.0); }), n);
    const Series down =
        rma(map1(moves, [](double c) { return std::isnan(c) ? c : std::max(-c, 0.0); }), n);
    Series out(a.size(), kNaN);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(up[i]) || std::isnan(down[i])) {
            continue;
        }
        // A down average of 0 wins, so a flat window reads 100.
        out[i] = down[i] == 0 ? 100.0 : up[i] == 0 ? 0.0 : 100.0 - 100.0 / (1.0 + up[i] / down[i]);
    }
    return out;
}

}  // namespace pm::market::ta

// --- Shared by the oscillator, channel, volatility and trend studies ---------------------------

namespace pm::market::ta {

Series divide(View a, View b) {
    return zip(a, b, guardedDiv);
}

Series standardError(View a, int n) {
    Series out(a.size(), kNaN);
    if (n <= 2) {
        return out;
    }
    const double spreadX = positionSpread(n);
    moments::forEachWindow<true, true>(a, n, [&](Index i, const auto& sums) {
        const double cross = sums.cross();
        out[i] = sums.spread() - cross * cross / spreadX;
    });
    moments::rootsOf(out, 1.0 / (n - 2.0));
    return out;
}

}  // namespace pm::market::ta
