#pragma once

// The references of the per-window property tests: hostile random walks (NaN and infinity gaps,
// flat runs, long monotonic stretches) and straightforward per-window recomputes of the toolkit's
// functions, in long double, written from their definitions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"

namespace pm::market::testing::windows {

using V = std::vector<double>;
using Json = nlohmann::ordered_json;

inline constexpr int kLengths[] = {1, 2, 3, 7, 16, 20, 25, 100, 600};

// A random walk near `level` with 2% NaN, a few infinities, flat runs and monotonic stretches.
inline V hostileWalk(std::uint32_t seed, int n, double level) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    V out;
    double price = level;
    while (std::ssize(out) < n) {
        const double roll = unit(rng);
        if (roll < 0.02) {
            out.push_back(NaN);
        } else if (roll < 0.025) {
            out.push_back(unit(rng) < 0.5 ? Inf : -Inf);
        } else if (roll < 0.04) {
            const int run = 1 + static_cast<int>(unit(rng) * 40);
            out.insert(out.end(), run, price);
        } else if (roll < 0.045) {
            const double step = (unit(rng) - 0.5) * level * 1e-3;
            for (int k = 0; k < 300; ++k) {
                out.push_back(price += step);
            }
        } else {
            out.push_back(price += (unit(rng) - 0.5) * level * 1e-2);
        }
    }
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A long walk near `level` with a gap (NaN or an infinity) only every few thousand bars, so that
// long windows fill, drifting far from where it starts, with flat runs; prices on a tick of
// `tick` (0 for none) so that equal values are common.
inline V sparseGapWalk(std::uint32_t seed, int n, double level, double tick) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    V out;
    double price = level;
    const double drift = level * 2e-4;
    while (std::ssize(out) < n) {
        const double roll = unit(rng);
        if (roll < 0.0002) {
            out.push_back(NaN);
        } else if (roll < 0.0003) {
            out.push_back(unit(rng) < 0.5 ? Inf : -Inf);
        } else if (roll < 0.01) {
            const int run = 1 + static_cast<int>(unit(rng) * 60);
            out.insert(out.end(), run, price);
        } else {
            price += (unit(rng) - 0.45) * drift;
            out.push_back(tick > 0 ? std::round(price / tick) * tick : price);
        }
    }
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Element by element: NaN where the reference has none, else within 1e-10 of the reference
// relative to the larger of its size and `floor` (values near 0 read against the data's scale).
inline ::testing::AssertionResult close(const V& actual, const V& expected, double floor,
                                        double tolerance = 1e-10) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "length " << actual.size();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double a = actual[i];
        const double e = expected[i];
        const bool same = std::isnan(e)
                              ? std::isnan(a)
                              : std::fabs(a - e) <= tolerance * std::max(std::fabs(e), floor);
        if (!same) {
            return ::testing::AssertionFailure() << "at " << i << ": " << a << ", expected " << e;
        }
    }
    return ::testing::AssertionSuccess();
}

// The window of n values ending at i, or nothing while it is incomplete.
inline std::optional<V> windowAt(const V& a, int i, int n) {
    if (i < n - 1) {
        return std::nullopt;
    }
    return V(a.begin() + (i - n + 1), a.begin() + i + 1);
}

inline bool allUsable(const V& w) {
    return std::all_of(w.begin(), w.end(), [](double x) { return std::isfinite(x); });
}

// perWindow(window) at every bar whose window of n values is complete. The window is one buffer
// refilled bar by bar: a vector a window made the references' allocations most of their time.
inline V reference(const V& a, int n, auto perWindow) {
    V out(a.size(), NaN);
    V window;
    for (int i = std::max(n - 1, 0); i < std::ssize(a); ++i) {
        window.assign(a.begin() + (i - n + 1), a.begin() + i + 1);
        out[i] = perWindow(std::as_const(window));
    }
    return out;
}

inline V extremeRef(const V& a, int n, bool highest, bool skipUnusable) {
    return reference(a, n, [&](const V& w) {
        if (!skipUnusable && !allUsable(w)) {
            return NaN;
        }
        std::optional<double> best;
        for (const double x : w) {
            if (std::isfinite(x) && (!best || (highest ? x > *best : x < *best))) {
                best = x;
            }
        }
        return best.value_or(NaN);
    });
}

// Minus the bars back to the window's extreme, NaN passed over, ties to the most recent bar;
// 0 where the newest bar is NaN.
inline V extremeBarsRef(const V& a, int n, bool highest) {
    return reference(a, n, [&](const V& w) {
        if (std::isnan(w.back())) {
            return 0.0;
        }
        int best = -1;
        for (int k = 0; k < std::ssize(w); ++k) {
            if (!std::isnan(w[k]) && (best < 0 || (highest ? w[k] >= w[best] : w[k] <= w[best]))) {
                best = k;
            }
        }
        return -static_cast<double>(std::ssize(w) - 1 - best);
    });
}

// The two-pass standard deviation in long double.
inline V stdevRef(const V& a, int n, bool biased) {
    return reference(a, n, [&](const V& w) {
        if (!allUsable(w)) {
            return NaN;
        }
        long double mean = 0;
        for (const double x : w) {
            mean += x;
        }
        mean /= n;
        long double sum = 0;
        for (const double x : w) {
            sum += (x - mean) * (x - mean);
        }
        return static_cast<double>(std::sqrt(sum / (biased ? n : n - 1.0L)));
    });
}

// The two-pass correlation in long double; NaN where either window is flat.
inline V correlationRef(const V& a, const V& b, int n) {
    V out(a.size(), NaN);
    for (int i = n - 1; i < std::ssize(a); ++i) {
        const V wa(a.begin() + (i - n + 1), a.begin() + i + 1);
        const V wb(b.begin() + (i - n + 1), b.begin() + i + 1);
        if (!allUsable(wa) || !allUsable(wb)) {
            continue;
        }
        long double ma = 0;
        long double mb = 0;
        for (int k = 0; k < n; ++k) {
            ma += wa[k];
            mb += wb[k];
        }
        ma /= n;
        mb /= n;
        long double sab = 0;
        long double saa = 0;
        long double sbb = 0;
        for (int k = 0; k < n; ++k) {
            sab += (wa[k] - ma) * (wb[k] - mb);
            saa += (wa[k] - ma) * (wa[k] - ma);
            sbb += (wb[k] - mb) * (wb[k] - mb);
        }
        if (saa > 0 && sbb > 0) {
            out[i] = static_cast<double>(sab / std::sqrt(saa * sbb));
        }
    }
    return out;
}

struct Walk {
    std::uint32_t seed;
    double level;
};
inline constexpr Walk kWalks[] = {{1, 100}, {2, 1.5}, {3, 40'000}, {4, 0.0003}};

// Bars around a hostile walk: high and low a random distance either side of the close, the
// open at the previous close, random volumes; the walk's gaps reach every column but volume.
inline TestBars hostileBars(std::uint32_t seed, int n, double level) {
    const V closes = hostileWalk(seed, n, level);
    std::mt19937 rng(seed + 1000);
    std::uniform_real_distribution<double> unit(0, 1);
    TestBars bars;
    double previous = closes[0];
    for (const double c : closes) {
        const double reach = level * 5e-3;
        bars.add(previous, c + unit(rng) * reach, c - unit(rng) * reach, c, 1 + unit(rng) * 99);
        previous = c;
    }
    return bars;
}

using LongV = std::vector<long double>;

// f(window) for every bar whose window of n values of `a` is all usable.
inline V perWindow(const V& a, int n, auto f) {
    LongV wide;
    return reference(a, n, [&](const V& w) {
        if (!allUsable(w)) {
            return NaN;
        }
        wide.assign(w.begin(), w.end());
        return static_cast<double>(f(std::as_const(wide)));
    });
}

inline long double sumOf(const LongV& w) {
    long double s = 0;
    for (const long double x : w) {
        s += x;
    }
    return s;
}

// The least-squares line through a window, x = 0 at its oldest value: slope, the residual
// sum of squares, and the line's value at x.
struct LineFit {
    long double slope, residual, mean, centre;
    long double at(long double x) const { return mean + slope * (x - centre); }
};

inline LineFit fitOf(const LongV& w) {
    const long double n = w.size();
    const long double centre = (n - 1) / 2;
    const long double mean = sumOf(w) / n;
    long double sxy = 0;
    long double sxx = 0;
    long double syy = 0;
    for (std::size_t j = 0; j < w.size(); ++j) {
        sxy += (j - centre) * (w[j] - mean);
        sxx += (j - centre) * (j - centre);
        syy += (w[j] - mean) * (w[j] - mean);
    }
    const long double slope = sxy / sxx;
    return {slope, syy - slope * sxy, mean, centre};
}

// The mean of every window of n values of a (NaN where one is missing).
inline V meanRef(const V& a, int n) {
    return perWindow(a, n, [](const LongV& w) { return sumOf(w) / w.size(); });
}

// The seeded exponential average from its definition: the mean of the first n consecutive
// usable values, then alpha x + (1 - alpha) average; an unusable value after the seed gives
// no value and leaves the average.
inline V seededRef(const V& a, int n, long double alpha) {
    V out(a.size(), NaN);
    std::optional<long double> average;
    LongV seed;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!std::isfinite(a[i])) {
            if (!average) {
                seed.clear();
            }
            continue;
        }
        if (average) {
            *average = alpha * a[i] + (1 - alpha) * *average;
        } else {
            seed.push_back(a[i]);
            if (std::ssize(seed) < n) {
                continue;
            }
            average = sumOf(seed) / n;
        }
        out[i] = static_cast<double>(*average);
    }
    return out;
}

inline V zipRef(const V& a, const V& b, auto f) {
    V out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = f(a[i], b[i]);
    }
    return out;
}

V map1Ref(const V& a, auto f) {
    V out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = f(a[i]);
    }
    return out;
}

inline double ratioRef(double a, double b) {
    return b == 0 || std::isnan(b) ? NaN : a / b;
}

// The window sums of a over those of b, NaN where either window holds an unusable value.
inline V sumRatioRef(const V& a, const V& b, int n) {
    const V sa = perWindow(a, n, sumOf);
    const V sb = perWindow(b, n, sumOf);
    return zipRef(sa, sb, ratioRef);
}

inline V trueRangeRef(const TestBars& b) {
    V out(b.size(), NaN);
    out[0] = b.high[0] - b.low[0];
    for (std::size_t i = 1; i < b.size(); ++i) {
        const double parts[] = {b.high[i] - b.low[i], std::fabs(b.high[i] - b.close[i - 1]),
                                std::fabs(b.low[i] - b.close[i - 1])};
        if (std::none_of(std::begin(parts), std::end(parts),
                         [](double x) { return std::isnan(x); })) {
            out[i] = *std::max_element(std::begin(parts), std::end(parts));
        }
    }
    return out;
}

inline V rsiRef(const V& a, int n) {
    V up(a.size(), NaN);
    V down(a.size(), NaN);
    for (std::size_t i = 1; i < a.size(); ++i) {
        const double move = a[i] - a[i - 1];
        up[i] = std::isnan(move) ? move : std::max(move, 0.0);
        down[i] = std::isnan(move) ? move : std::max(-move, 0.0);
    }
    const V u = seededRef(up, n, 1.0L / n);
    const V d = seededRef(down, n, 1.0L / n);
    return zipRef(u, d, [](double x, double y) {
        return std::isnan(x) || std::isnan(y) ? NaN
               : y == 0                       ? 100.0
               : x == 0                       ? 0.0
                                              : 100 - 100 / (1 + x / y);
    });
}

// The simple mean with k population deviations either side, as the three Bollinger lines.
struct BandsRef {
    V basis, upper, lower;
};
inline BandsRef bandsRef(const V& a, int n, double k) {
    const V basis = meanRef(a, n);
    const V sd = stdevRef(a, n, true);
    return {basis, zipRef(basis, sd, [k](double m, double s) { return m + k * s; }),
            zipRef(basis, sd, [k](double m, double s) { return m - k * s; })};
}

// The percent of the n values before each bar that are at most its value (none for a NaN bar).
inline V percentrankRef(const V& a, int n) {
    V out(a.size(), NaN);
    for (std::size_t i = static_cast<std::size_t>(n); i < a.size(); ++i) {
        if (std::isnan(a[i])) {
            continue;
        }
        int count = 0;
        for (std::size_t j = i - n; j < i; ++j) {
            count += a[j] <= a[i] ? 1 : 0;
        }
        out[i] = count * 100.0 / n;
    }
    return out;
}

// The Spearman correlation of each window's values with time, in percent: every value ranked
// against every other, ties sharing their mean rank; none where the window holds an unusable
// value.
inline V rciRef(const V& a, int n) {
    return reference(a, n, [n](const V& w) {
        if (!allUsable(w)) {
            return NaN;
        }
        long double s = 0;
        for (int j = 0; j < n; ++j) {
            int greater = 0;
            int equal = 0;
            for (int k = 0; k < n; ++k) {
                greater += w[k] > w[j] ? 1 : 0;
                equal += w[k] == w[j] ? 1 : 0;
            }
            const long double priceRank = 1 + greater + (equal - 1) / 2.0L;
            const long double timeRank = n - j;  // the newest bar ranks first
            s += (timeRank - priceRank) * (timeRank - priceRank);
        }
        return static_cast<double>((1 - 6 * s / (n * (n * static_cast<long double>(n) - 1))) * 100);
    });
}

// The streak of rising (positive) or falling (negative) closes, 0 on an unchanged close.
inline V streakRef(const V& close) {
    V out(close.size());
    double s = 0;
    for (std::size_t i = 0; i < close.size(); ++i) {
        if (i > 0 && close[i] == close[i - 1]) {
            s = 0;
        } else if (i > 0 && close[i] > close[i - 1]) {
            s = s > 0 ? s + 1 : 1;
        } else {
            s = s < 0 ? s - 1 : -1;
        }
        out[i] = s;
    }
    return out;
}

// ln(a / b) in long double, from the exact difference where the two are close (the quotient
// alone would round away the digits of a ratio a hair from 1).
inline long double logRatioRef(double a, double b) {
    const long double la = a;
    const long double lb = b;
    return a > 0 && b > 0 && a / b > 0.5 && a / b < 2 ? std::log1p((la - lb) / lb)
                                                      : std::log(la / lb);
}

// ln(close[i] / close[i - 1]); NaN on bar 0.
inline V logReturnsRef(const TestBars& b) {
    V out(b.size(), NaN);
    for (std::size_t i = 1; i < b.size(); ++i) {
        out[i] = static_cast<double>(logRatioRef(b.close[i], b.close[i - 1]));
    }
    return out;
}

// The O-H-L-C volatility from the logarithms of the prices in long double: the Garman-Klass
// variance per second (with closed hours f), a year of 252 days, summed over the last n bars
// with unusable terms as 0, from bar 0.
inline V ohlcVolatilityRef(const TestBars& b, int n, double f) {
    V terms(b.size(), 0.0);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const long double hl = logRatioRef(b.high[i], b.low[i]);
        const long double co = logRatioRef(b.close[i], b.open[i]);
        const long double op = logRatioRef(b.open[i], b.close[i - 1]);
        long double g = 0.5L * hl * hl - (2 * std::log(2.0L) - 1) * co * co;
        if (f > 0) {
            g = 0.12L * op * op / f + 0.88L * g / (1 - f);
        }
        const long double v = g / ((b.times[i] - b.times[i - 1]) / 1000) * (252 * 86'400.0L);
        terms[i] = std::isfinite(static_cast<double>(v)) ? static_cast<double>(v) : 0.0;
    }
    V out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        long double sum = 0;
        for (std::size_t j = i + 1 - std::min<std::size_t>(i + 1, n); j <= i; ++j) {
            sum += terms[j];
        }
        out[i] = static_cast<double>(std::sqrt(std::max(0.0L, sum) / n) * 100);
    }
    return out;
}

// One function or study output under test against its reference, per window length. `floor`
// (times the walk's level, or absolute when `absolute`) is the size below which values read
// against it; `squared` compares squares, for the standard error, whose root of a cancelling
// difference is inherently ill-conditioned near a perfect fit.

}  // namespace pm::market::testing::windows
