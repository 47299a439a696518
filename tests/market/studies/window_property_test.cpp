// The rolling extremes and the rolling standard deviation, and the studies built on them, against
// a per-window recompute straight from the definitions, on random walks with gaps (NaN and
// infinity), flat runs and long monotonic stretches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;
using V = std::vector<double>;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kLengths[] = {1, 2, 3, 7, 16, 20, 25, 100, 600};

// A random walk near `level` with 2% NaN, a few infinities, flat runs and monotonic stretches.
V hostileWalk(std::uint32_t seed, int n, double level) {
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
V sparseGapWalk(std::uint32_t seed, int n, double level, double tick) {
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
::testing::AssertionResult close(const V& actual, const V& expected, double floor,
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
std::optional<V> windowAt(const V& a, int i, int n) {
    if (i < n - 1) {
        return std::nullopt;
    }
    return V(a.begin() + (i - n + 1), a.begin() + i + 1);
}

bool allUsable(const V& w) {
    return std::all_of(w.begin(), w.end(), [](double x) { return std::isfinite(x); });
}

V reference(const V& a, int n, auto perWindow) {
    V out(a.size(), NaN);
    for (int i = 0; i < std::ssize(a); ++i) {
        if (const auto w = windowAt(a, i, n)) {
            out[i] = perWindow(*w);
        }
    }
    return out;
}

V extremeRef(const V& a, int n, bool highest, bool skipUnusable) {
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
V extremeBarsRef(const V& a, int n, bool highest) {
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
V stdevRef(const V& a, int n, bool biased) {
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
V correlationRef(const V& a, const V& b, int n) {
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
constexpr Walk kWalks[] = {{1, 100}, {2, 1.5}, {3, 40'000}, {4, 0.0003}};

}  // namespace

TEST(WindowProperty, ExtremesMatchEveryWindow) {
    for (const Walk walk : kWalks) {
        const V a = hostileWalk(walk.seed, 3000, walk.level);
        for (const int n : kLengths) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            EXPECT_TRUE(close(ta::highest(a, n), extremeRef(a, n, true, false), 0, 0));
            EXPECT_TRUE(close(ta::lowest(a, n), extremeRef(a, n, false, false), 0, 0));
            EXPECT_TRUE(close(ta::highestOfUsable(a, n), extremeRef(a, n, true, true), 0, 0));
            EXPECT_TRUE(close(ta::lowestOfUsable(a, n), extremeRef(a, n, false, true), 0, 0));
            EXPECT_TRUE(close(ta::extremeBars(a, n, true), extremeBarsRef(a, n, true), 0, 0));
            EXPECT_TRUE(close(ta::extremeBars(a, n, false), extremeBarsRef(a, n, false), 0, 0));
        }
    }
}

TEST(WindowProperty, ExtremeBarsKeepInfinitiesAsValues) {
    // Infinities of both signs (the block method's stand-in for NaN is then a real value).
    V a = hostileWalk(9, 800, 100);
    for (std::size_t i = 0; i < a.size(); i += 37) {
        a[i] = i % 2 == 0 ? -Inf : Inf;
    }
    for (const int n : kLengths) {
        EXPECT_TRUE(close(ta::extremeBars(a, n, true), extremeBarsRef(a, n, true), 0, 0)) << n;
        EXPECT_TRUE(close(ta::extremeBars(a, n, false), extremeBarsRef(a, n, false), 0, 0)) << n;
    }
}

TEST(WindowProperty, ExtremesOfMonotonicSeries) {
    V a;
    for (int i = 0; i < 1000; ++i) {
        a.push_back(1000 - i);
    }
    for (int i = 0; i < 1000; ++i) {
        a.push_back(i);
    }
    for (const int n : kLengths) {
        EXPECT_TRUE(close(ta::highest(a, n), extremeRef(a, n, true, false), 0, 0)) << n;
        EXPECT_TRUE(close(ta::lowest(a, n), extremeRef(a, n, false, false), 0, 0)) << n;
        EXPECT_TRUE(close(ta::extremeBars(a, n, true), extremeBarsRef(a, n, true), 0, 0)) << n;
        EXPECT_TRUE(close(ta::extremeBars(a, n, false), extremeBarsRef(a, n, false), 0, 0)) << n;
    }
}

TEST(WindowProperty, ExtremesWithManyTiesAndFullWindows) {
    // A coarse tick makes equal values common, and sparse gaps let long windows fill: the bar of
    // an extreme must be the latest of the equals, across block boundaries too.
    for (const Walk walk : kWalks) {
        const V a = sparseGapWalk(walk.seed, 6000, walk.level, walk.level * 2e-3);
        for (const int n : kLengths) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            EXPECT_TRUE(close(ta::highest(a, n), extremeRef(a, n, true, false), 0, 0));
            EXPECT_TRUE(close(ta::lowest(a, n), extremeRef(a, n, false, false), 0, 0));
            EXPECT_TRUE(close(ta::highestOfUsable(a, n), extremeRef(a, n, true, true), 0, 0));
            EXPECT_TRUE(close(ta::lowestOfUsable(a, n), extremeRef(a, n, false, true), 0, 0));
            EXPECT_TRUE(close(ta::extremeBars(a, n, true), extremeBarsRef(a, n, true), 0, 0));
            EXPECT_TRUE(close(ta::extremeBars(a, n, false), extremeBarsRef(a, n, false), 0, 0));
        }
    }
}

TEST(WindowProperty, StdevOverALongDriftingHistory) {
    // Long enough for many fresh starts of the running sums, with windows that stay whole for
    // thousands of bars while the prices drift away from every anchor.
    for (const Walk walk : kWalks) {
        const V a = sparseGapWalk(walk.seed + 20, 10'000, walk.level, 0);
        for (const int n : {2, 14, 600, 1200}) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            const double floor = walk.level * 1e-6;
            EXPECT_TRUE(close(ta::stdev(a, n), stdevRef(a, n, true), floor));
            if (n <= 14) {
                EXPECT_TRUE(close(ta::stdev(a, n, false), stdevRef(a, n, false), floor));
            }
        }
    }
}

TEST(WindowProperty, StdevMatchesTwoPassLongDouble) {
    for (const Walk walk : kWalks) {
        const V a = hostileWalk(walk.seed, 3000, walk.level);
        for (const int n : kLengths) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            // A flat window's spread is 0; its error reads against the price level.
            const double floor = walk.level * 1e-6;
            EXPECT_TRUE(close(ta::stdev(a, n), stdevRef(a, n, true), floor));
            if (n > 1) {
                EXPECT_TRUE(close(ta::stdev(a, n, false), stdevRef(a, n, false), floor));
            }
        }
    }
}

TEST(WindowProperty, CorrelationMatchesTwoPassLongDouble) {
    for (const Walk walk : kWalks) {
        const V a = hostileWalk(walk.seed, 3000, walk.level);
        const V b = hostileWalk(walk.seed + 100, 3000, 50);
        V index(a.size());
        for (std::size_t i = 0; i < index.size(); ++i) {
            index[i] = static_cast<double>(i);
        }
        for (const int n : kLengths) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            // A correlation reads against its scale of 1.
            EXPECT_TRUE(close(ta::correlation(a, b, n), correlationRef(a, b, n), 1));
            EXPECT_TRUE(close(ta::correlation(a, index, n), correlationRef(a, index, n), 1));
        }
    }
}

TEST(WindowProperty, StdevOfAFlatWindowIsZero) {
    V a = hostileWalk(5, 400, 100);
    a.insert(a.end(), 200, 0.1 + 0.2);
    const V sd = ta::stdev(a, 50);
    for (std::size_t i = a.size() - 150; i < a.size(); ++i) {
        EXPECT_EQ(sd[i], 0) << i;
    }
}

TEST(WindowProperty, StudiesOnTheExtremesAndStdev) {
    const V close_ = hostileWalk(7, 3000, 100);
    TestBars bars;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> spread(0, 1);
    for (const double c : close_) {
        bars.add(c, c + spread(rng), c - spread(rng), c, 1000);
    }
    const V& high = bars.high;
    const V& low = bars.low;
    for (const int n : {5, 14, 100, 600}) {
        SCOPED_TRACE("length " + std::to_string(n));
        const Json args = {{"length", n}};
        const V hh = extremeRef(high, n, true, false);
        const V ll = extremeRef(low, n, false, false);
        V willr(close_.size(), NaN);
        V mid(close_.size(), NaN);
        for (std::size_t i = 0; i < close_.size(); ++i) {
            const double range = hh[i] - ll[i];
            willr[i] = range == 0 || std::isnan(range) ? NaN : (close_[i] - hh[i]) * 100 / range;
            mid[i] = (hh[i] + ll[i]) / 2;
        }
        const StudyOutput r = run(studyIn(oscillatorStudies(), "willr"), bars, args);
        EXPECT_TRUE(close(r.values.at("r"), willr, 1));
        const StudyOutput dc = run(studyIn(channelStudies(), "dc"), bars, args);
        EXPECT_TRUE(close(dc.values.at("upper"), hh, 1, 0));
        EXPECT_TRUE(close(dc.values.at("lower"), ll, 1, 0));
        EXPECT_TRUE(close(dc.values.at("basis"), mid, 1, 0));

        const StudyOutput aroon = run(studyIn(trendStudies(), "aroon"), bars, args);
        const auto scale = [n](V back) {
            for (double& b : back) {
                b = (b + n) * 100 / n;
            }
            return back;
        };
        EXPECT_TRUE(close(aroon.values.at("up"), scale(extremeBarsRef(high, n + 1, true)), 1));
        EXPECT_TRUE(close(aroon.values.at("down"), scale(extremeBarsRef(low, n + 1, false)), 1));

        // Bollinger: the simple mean and two population deviations either side.
        const StudyOutput bb = run(studyIn(channelStudies(), "bb"), bars, args);
        const V sd = stdevRef(close_, n, true);
        V upper(close_.size(), NaN);
        for (std::size_t i = 0; i < close_.size(); ++i) {
            upper[i] = bb.values.at("basis")[i] + 2 * sd[i];
        }
        EXPECT_TRUE(close(bb.values.at("upper"), upper, 1));
    }
}

// --- The one-pass functions and the studies that chain them ------------------------------------

namespace {

// Bars around a hostile walk: high and low a random distance either side of the close, the
// open at the previous close, random volumes; the walk's gaps reach every column but volume.
TestBars hostileBars(std::uint32_t seed, int n, double level) {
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
V perWindow(const V& a, int n, auto f) {
    return reference(a, n, [&](const V& w) {
        return allUsable(w) ? static_cast<double>(f(LongV(w.begin(), w.end()))) : NaN;
    });
}

long double sumOf(const LongV& w) {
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

LineFit fitOf(const LongV& w) {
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
V meanRef(const V& a, int n) {
    return perWindow(a, n, [](const LongV& w) { return sumOf(w) / w.size(); });
}

// The seeded exponential average from its definition: the mean of the first n consecutive
// usable values, then alpha x + (1 - alpha) average; an unusable value after the seed gives
// no value and leaves the average.
V seededRef(const V& a, int n, long double alpha) {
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

V zipRef(const V& a, const V& b, auto f) {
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

double ratioRef(double a, double b) {
    return b == 0 || std::isnan(b) ? NaN : a / b;
}

// The window sums of a over those of b, NaN where either window holds an unusable value.
V sumRatioRef(const V& a, const V& b, int n) {
    const V sa = perWindow(a, n, sumOf);
    const V sb = perWindow(b, n, sumOf);
    return zipRef(sa, sb, ratioRef);
}

V trueRangeRef(const TestBars& b) {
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

V rsiRef(const V& a, int n) {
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
BandsRef bandsRef(const V& a, int n, double k) {
    const V basis = meanRef(a, n);
    const V sd = stdevRef(a, n, true);
    return {basis, zipRef(basis, sd, [k](double m, double s) { return m + k * s; }),
            zipRef(basis, sd, [k](double m, double s) { return m - k * s; })};
}

// The percent of the n values before each bar that are at most its value (none for a NaN bar).
V percentrankRef(const V& a, int n) {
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
V rciRef(const V& a, int n) {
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
V streakRef(const V& close) {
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
long double logRatioRef(double a, double b) {
    const long double la = a;
    const long double lb = b;
    return a > 0 && b > 0 && a / b > 0.5 && a / b < 2 ? std::log1p((la - lb) / lb)
                                                      : std::log(la / lb);
}

// ln(close[i] / close[i - 1]); NaN on bar 0.
V logReturnsRef(const TestBars& b) {
    V out(b.size(), NaN);
    for (std::size_t i = 1; i < b.size(); ++i) {
        out[i] = static_cast<double>(logRatioRef(b.close[i], b.close[i - 1]));
    }
    return out;
}

// The O-H-L-C volatility from the logarithms of the prices in long double: the Garman-Klass
// variance per second (with closed hours f), a year of 252 days, summed over the last n bars
// with unusable terms as 0, from bar 0.
V ohlcVolatilityRef(const TestBars& b, int n, double f) {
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
struct OnePassCase {
    const char* name;
    std::function<V(const TestBars&, int n)> actual;
    std::function<V(const TestBars&, int n)> expected;
    double floor = 1e-6;
    bool absolute = false;
    bool squared = false;
};

V studyLine(const StudyList& list, const char* id, const char* plot, const TestBars& bars,
            Json saved) {
    return run(studyIn(list, id), bars, saved).values.at(plot);
}

const std::vector<OnePassCase>& onePassCases() {
    static const std::vector<OnePassCase> cases = {
        {"highestAndLowest highest",
         [](const TestBars& b, int n) {
             return ta::highestAndLowest(b.high, b.low, n).highest.release();
         },
         [](const TestBars& b, int n) { return extremeRef(b.high, n, true, false); }},
        {"highestAndLowest lowest",
         [](const TestBars& b, int n) {
             return ta::highestAndLowest(b.high, b.low, n).lowest.release();
         },
         [](const TestBars& b, int n) { return extremeRef(b.low, n, false, false); }},
        {"sma", [](const TestBars& b, int n) { return ta::sma(b.close, n); },
         [](const TestBars& b, int n) { return meanRef(b.close, n); }},
        {"sma of hlcc4",
         [](const TestBars& b, int n) {
             return studyLine(maStudies(), "sma", "ma", b, {{"length", n}, {"source", "hlcc4"}});
         },
         [](const TestBars& b, int n) {
             V hlcc4(b.size());
             for (std::size_t i = 0; i < hlcc4.size(); ++i) {
                 hlcc4[i] = (b.high[i] + b.low[i] + b.close[i] * 2) / 4;
             }
             return meanRef(hlcc4, n);
         }},
        {"msum", [](const TestBars& b, int n) { return ta::msum(b.close, n); },
         [](const TestBars& b, int n) { return perWindow(b.close, n, sumOf); }},
        {"wma", [](const TestBars& b, int n) { return ta::wma(b.close, n); },
         [](const TestBars& b, int n) {
             return perWindow(b.close, n, [](const LongV& w) {
                 long double s = 0;
                 for (std::size_t j = 0; j < w.size(); ++j) {
                     s += (j + 1) * w[j];
                 }
                 return s / (w.size() * (w.size() + 1) / 2.0L);
             });
         }},
        {"linreg", [](const TestBars& b, int n) { return ta::linreg(b.close, n); },
         [](const TestBars& b, int n) {
             return n < 2
                        ? V(b.size(), NaN)
                        : perWindow(b.close, n, [n](const LongV& w) { return fitOf(w).at(n - 1); });
         }},
        {"linreg offset 3", [](const TestBars& b, int n) { return ta::linreg(b.close, n, 3); },
         [](const TestBars& b, int n) {
             return n < 2
                        ? V(b.size(), NaN)
                        : perWindow(b.close, n, [n](const LongV& w) { return fitOf(w).at(n - 4); });
         }},
        {"linregSlope", [](const TestBars& b, int n) { return ta::linregSlope(b.close, n); },
         [](const TestBars& b, int n) {
             return n < 2 ? V(b.size(), NaN)
                          : perWindow(b.close, n, [](const LongV& w) { return fitOf(w).slope; });
         }},
        {"lsma",
         [](const TestBars& b, int n) {
             return studyLine(maStudies(), "lsma", "ma", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             return n < 2
                        ? V(b.size(), NaN)
                        : perWindow(b.close, n, [n](const LongV& w) { return fitOf(w).at(n - 1); });
         }},
        {"lrslope",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "lrslope", "slope", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             return n < 2 ? V(b.size(), NaN)
                          : perWindow(b.close, n, [](const LongV& w) { return fitOf(w).slope; });
         }},
        {"standardError", [](const TestBars& b, int n) { return ta::standardError(b.close, n); },
         [](const TestBars& b, int n) {
             return n < 3 ? V(b.size(), NaN) : perWindow(b.close, n, [](const LongV& w) {
                 return std::sqrt(std::max(0.0L, fitOf(w).residual / (w.size() - 2)));
             });
         },
         1e-2, false, true},
        {"trendstrength",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "trendstrength", "tsi", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V index(b.size());
             for (std::size_t i = 0; i < index.size(); ++i) {
                 index[i] = static_cast<double>(i);
             }
             return correlationRef(b.close, index, std::max(n, 2));  // the input's minimum
         },
         1, true},
        {"movingRatio",
         [](const TestBars& b, int n) { return ta::movingRatio(b.high, b.close, n); },
         [](const TestBars& b, int n) { return sumRatioRef(b.high, b.close, n); }, 1, true},
        {"vwma", [](const TestBars& b, int n) { return ta::vwma(b.close, b.volume, n); },
         [](const TestBars& b, int n) {
             return sumRatioRef(zipRef(b.close, b.volume, std::multiplies<>()), b.volume, n);
         }},
        {"trueRange", [](const TestBars& b, int) { return ta::trueRange(b.columns()); },
         [](const TestBars& b, int) { return trueRangeRef(b); }},
        {"rsi", [](const TestBars& b, int n) { return ta::rsi(b.close, n); },
         [](const TestBars& b, int n) { return rsiRef(b.close, n); }, 1, true},
        {"bb upper",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "bb", "upper", b, {{"length", n}});
         },
         [](const TestBars& b, int n) { return bandsRef(b.close, n, 2).upper; }},
        {"bb basis",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "bb", "basis", b, {{"length", n}});
         },
         [](const TestBars& b, int n) { return bandsRef(b.close, n, 2).basis; }},
        {"bbw",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "bbw", "bbw", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const BandsRef r = bandsRef(b.close, n, 2);
             return zipRef(zipRef(r.upper, r.lower, std::minus<>()), r.basis,
                           [](double w, double m) { return ratioRef(w, m) * 100; });
         },
         1, true},
        {"ao",
         [](const TestBars& b, int) { return studyLine(oscillatorStudies(), "ao", "ao", b, {}); },
         [](const TestBars& b, int) {
             const V hl2 = zipRef(b.high, b.low, [](double h, double l) { return (h + l) / 2; });
             return zipRef(meanRef(hl2, 5), meanRef(hl2, 34), std::minus<>());
         },
         1e-4},
        {"seb middle",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "seb", "middle", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const int length = std::max(n, 3);  // the input's minimum
             const V line = perWindow(b.close, length,
                                      [length](const LongV& w) { return fitOf(w).at(length - 1); });
             return meanRef(line, 3);
         }},
        {"rvi",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "rvi", "rvi", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const V sd = stdevRef(b.close, n, true);
             V u(b.size());
             V d(b.size());
             for (std::size_t i = 0; i < b.size(); ++i) {
                 const double c = i > 0 ? b.close[i] - b.close[i - 1] : NaN;
                 u[i] = !std::isnan(c) && !(c > 0) ? 0.0 : sd[i];
                 d[i] = c > 0 ? 0.0 : sd[i];
             }
             return zipRef(seededRef(u, 14, 2.0L / 15), seededRef(d, 14, 2.0L / 15),
                           [](double x, double y) { return x / (x + y) * 100; });
         },
         1, true},
        {"stdev study",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "stdev", "stdev", b,
                              {{"periods", n}, {"deviations", 1.5}});
         },
         [](const TestBars& b, int n) {
             return map1Ref(stdevRef(b.close, n, true), [](double s) { return s * 1.5; });
         }},
        {"hv",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "hv", "hv", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const double factor = std::sqrt(365.0L) * 100;
             return map1Ref(stdevRef(logReturnsRef(b), n, true),
                            [factor](double s) { return s * factor; });
         },
         1e-6, true},
        {"volcc",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volcc", "vol", b, {{"periods", n}});
         },
         [](const TestBars& b, int n) {
             const double annual = std::sqrt(252.0L) * 100;
             return map1Ref(stdevRef(logReturnsRef(b), std::max(n, 2), false),
                            [annual](double s) { return s * annual; });
         },
         1e-6, true},
        {"volztcc",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volztcc", "vol", b, {{"periods", n}});
         },
         [](const TestBars& b, int n) {
             const V r = logReturnsRef(b);
             V q(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 const long double years = (b.times[i] - b.times[i - 1]) / 86'400'000.0L / 252;
                 q[i] = static_cast<double>(r[i] * r[i] / years);
             }
             return perWindow(q, n, [n](const LongV& w) { return std::sqrt(sumOf(w) / n) * 100; });
         },
         100, true, true},
        {"volohlc",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volohlc", "vol", b, {{"periods", n}});
         },
         [](const TestBars& b, int n) { return ohlcVolatilityRef(b, n, 0); }, 1e-6, true},
        {"volohlc closed hours",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volohlc", "vol", b,
                              {{"periods", n}, {"marketClosedPercentage", 0.3}});
         },
         [](const TestBars& b, int n) { return ohlcVolatilityRef(b, n, 0.3); }, 1e-6, true},
        {"macd",
         [](const TestBars& b, int) {
             return studyLine(oscillatorStudies(), "macd", "hist", b, {});
         },
         [](const TestBars& b, int) {
             const V macd = zipRef(seededRef(b.close, 12, 2.0L / 13),
                                   seededRef(b.close, 26, 2.0L / 27), std::minus<>());
             return zipRef(macd, seededRef(macd, 9, 2.0L / 10), std::minus<>());
         },
         1e-4},
        {"uo",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "uo", "uo", b,
                              {{"fast", n}, {"middle", 2 * n}, {"slow", 4 * n}});
         },
         [](const TestBars& b, int n) {
             V pressure(b.size(), NaN);
             V range(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 const double pc = b.close[i - 1];
                 if (std::isnan(pc) || std::isnan(b.low[i]) || std::isnan(b.high[i])) {
                     continue;
                 }
                 pressure[i] = b.close[i] - std::min(b.low[i], pc);
                 range[i] = std::max(b.high[i], pc) - std::min(b.low[i], pc);
             }
             const V f = sumRatioRef(pressure, range, n);
             const V m = sumRatioRef(pressure, range, 2 * n);
             const V s = sumRatioRef(pressure, range, 4 * n);
             V out(b.size());
             for (std::size_t i = 0; i < out.size(); ++i) {
                 out[i] = (4 * f[i] + 2 * m[i] + s[i]) * 100 / 7;
             }
             return out;
         },
         1, true},
        {"percentrank", [](const TestBars& b, int n) { return ta::percentrank(b.close, n); },
         [](const TestBars& b, int n) { return percentrankRef(b.close, n); }, 1, true},
        {"crsi",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "crsi", "crsi", b, {{"rocLength", n}});
         },
         [](const TestBars& b, int n) {
             V roc(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 roc[i] = ratioRef((b.close[i] - b.close[i - 1]) * 100, b.close[i - 1]);
             }
             const V a = rsiRef(b.close, 3);
             const V s = rsiRef(streakRef(b.close), 2);
             const V c = percentrankRef(roc, n);
             V out(b.size());
             for (std::size_t i = 0; i < out.size(); ++i) {
                 out[i] = (a[i] + s[i] + c[i]) / 3;
             }
             return out;
         },
         1, true},
        {"chop",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "chop", "chop", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const V trSum = perWindow(trueRangeRef(b), n, sumOf);
             const V hh = extremeRef(b.high, n, true, false);
             const V ll = extremeRef(b.low, n, false, false);
             V out(b.size(), NaN);
             for (std::size_t i = 0; i < out.size(); ++i) {
                 const double ratio = ratioRef(trSum[i], hh[i] - ll[i]);
                 out[i] = ratioRef(100 * std::log10(ratio), std::log10(static_cast<double>(n)));
             }
             return out;
         },
         1, true},
        {"vortex plus",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "vortex", "plus", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V move(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 move[i] = std::fabs(b.high[i] - b.low[i - 1]);
             }
             return sumRatioRef(move, trueRangeRef(b), std::max(n, 2));
         },
         1, true},
        {"vortex minus",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "vortex", "minus", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V move(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 move[i] = std::fabs(b.low[i] - b.high[i - 1]);
             }
             return sumRatioRef(move, trueRangeRef(b), std::max(n, 2));
         },
         1, true},
        {"cks short",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "cks", "short", b, {{"p", n}, {"x", 2}, {"q", n}});
         },
         [](const TestBars& b, int n) {
             const V atr = seededRef(trueRangeRef(b), n, 1.0L / n);
             const V stop = zipRef(extremeRef(b.high, n, true, false), atr,
                                   [](double h, double a) { return h - 2 * a; });
             return extremeRef(stop, n, true, false);
         }},
        {"cks long",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "cks", "long", b, {{"p", n}, {"x", 2}, {"q", n}});
         },
         [](const TestBars& b, int n) {
             const V atr = seededRef(trueRangeRef(b), n, 1.0L / n);
             const V stop = zipRef(extremeRef(b.low, n, false, false), atr,
                                   [](double l, double a) { return l + 2 * a; });
             return extremeRef(stop, n, false, false);
         }},
        {"ichimoku base",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "ichimoku", "base", b, {{"base", n}});
         },
         [](const TestBars& b, int n) {
             return zipRef(extremeRef(b.low, n, false, false), extremeRef(b.high, n, true, false),
                           [](double l, double h) { return (l + h) / 2; });
         }},
        {"stoch d",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "stoch", "d", b,
                              {{"periodK", n}, {"smoothK", 3}, {"periodD", 3}});
         },
         [](const TestBars& b, int n) {
             const V hh = extremeRef(b.high, n, true, false);
             const V ll = extremeRef(b.low, n, false, false);
             V raw(b.size());
             for (std::size_t i = 0; i < raw.size(); ++i) {
                 raw[i] = ratioRef((b.close[i] - ll[i]) * 100, hh[i] - ll[i]);
             }
             return meanRef(meanRef(raw, 3), 3);
         },
         1, true},
        {"stochrsi k",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "stochrsi", "k", b, {{"lengthStoch", n}});
         },
         [](const TestBars& b, int n) {
             // The stochastic of the toolkit's own RSI (checked by the "rsi" row): a nearly flat
             // RSI would turn its last digits into the ratio's first.
             const V r = ta::rsi(b.close, 14);
             const V hh = extremeRef(r, n, true, false);
             const V ll = extremeRef(r, n, false, false);
             V raw(b.size());
             for (std::size_t i = 0; i < raw.size(); ++i) {
                 raw[i] = ratioRef((r[i] - ll[i]) * 100, hh[i] - ll[i]);
             }
             return meanRef(raw, 3);
         },
         1, true},
        {"kst signal",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "kst", "signal", b, {{"sma1", n}});
         },
         [](const TestBars& b, int n) {
             const int rocs[] = {10, 15, 20, 30};
             const int smas[] = {n, 10, 10, 15};
             V kst(b.size(), 0.0);
             for (int k = 0; k < 4; ++k) {
                 V roc(b.size(), NaN);
                 for (std::size_t i = rocs[k]; i < b.size(); ++i) {
                     roc[i] =
                         ratioRef((b.close[i] - b.close[i - rocs[k]]) * 100, b.close[i - rocs[k]]);
                 }
                 const V r = meanRef(roc, smas[k]);
                 for (std::size_t i = 0; i < kst.size(); ++i) {
                     kst[i] += (k + 1) * r[i];
                 }
             }
             return meanRef(kst, 9);
         },
         1, true},
        {"cci",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "cci", "cci", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V hlc3(b.size());
             for (std::size_t i = 0; i < hlc3.size(); ++i) {
                 hlc3[i] = (b.high[i] + b.low[i] + b.close[i]) / 3;
             }
             // The index divides by the deviation, which can be tiny beside the prices, so it
             // reads the toolkit's own mean (checked by the "sma" row): the row checks the
             // deviations and the index made from them.
             const V mean = ta::sma(hlc3, n);
             V out(b.size(), NaN);
             for (std::size_t i = 0; i < out.size(); ++i) {
                 const auto w = windowAt(hlc3, static_cast<int>(i), n);
                 if (!w || std::isnan(mean[i])) {
                     continue;
                 }
                 long double deviation = 0;
                 for (const double x : *w) {
                     deviation += std::fabs(x - static_cast<long double>(mean[i]));
                 }
                 out[i] = ratioRef(hlc3[i] - mean[i], static_cast<double>(0.015L * deviation / n));
             }
             return out;
         },
         1, true},
        {"rci",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "rci", "rci", b, {{"length", n}});
         },
         [](const TestBars& b, int n) { return rciRef(b.close, std::max(n, 2)); }, 1, true},
    };
    return cases;
}

}  // namespace

TEST(WindowProperty, OnePassFunctionsAndStudiesMatchEveryWindow) {
    for (const Walk walk : kWalks) {
        const TestBars bars = hostileBars(walk.seed, 2500, walk.level);
        for (const OnePassCase& c : onePassCases()) {
            for (const int n : kLengths) {
                SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(walk.seed) +
                             ", length " + std::to_string(n));
                V actual = c.actual(bars, n);
                V expected = c.expected(bars, n);
                double floor = c.absolute ? c.floor : c.floor * walk.level;
                if (c.squared) {
                    for (double& x : actual) {
                        x *= x;
                    }
                    for (double& x : expected) {
                        x *= x;
                    }
                    floor *= floor;
                }
                // Equal infinities match (the tolerance test cannot read them).
                for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
                    if (std::isinf(expected[i]) && actual[i] == expected[i]) {
                        actual[i] = expected[i] = 0;
                    }
                }
                EXPECT_TRUE(close(actual, expected, floor));
            }
        }
    }
}

TEST(WindowProperty, ChopZoneColoursFollowTheirRecipe) {
    for (const Walk walk : kWalks) {
        SCOPED_TRACE("seed " + std::to_string(walk.seed));
        const TestBars bars = hostileBars(walk.seed, 2500, walk.level);
        const V hh = extremeRef(bars.high, 30, true, false);
        const V ll = extremeRef(bars.low, 30, false, false);
        const V e = pm::market::ta::ema(bars.close, 34);
        std::vector<std::uint8_t> expected(bars.size(), 8);
        for (std::size_t i = 1; i < bars.size(); ++i) {
            const double range = hh[i] - ll[i];
            const double k = range == 0 || std::isnan(range) ? NaN : 25 / range;
            const double typical = (bars.high[i] + bars.low[i] + bars.close[i]) / 3;
            const double y = (e[i - 1] - e[i]) / typical * (k * ll[i]);
            if (std::isnan(y)) {
                continue;
            }
            double angle = std::round(std::acos(1 / std::sqrt(y * y + 1)) * 180 / M_PI);
            angle = y > 0 ? -angle : angle;
            expected[i] = angle >= 5       ? 0
                          : angle >= 3.57  ? 1
                          : angle >= 2.14  ? 2
                          : angle >= 0.71  ? 3
                          : angle <= -5    ? 4
                          : angle <= -3.57 ? 5
                          : angle <= -2.14 ? 6
                          : angle <= -0.71 ? 7
                                           : 8;
        }
        // The walks reach zones on both sides, not only the flat one.
        EXPECT_GT(std::count(expected.begin(), expected.end(), 0), 10);
        EXPECT_GT(std::count(expected.begin(), expected.end(), 4), 10);
        const StudyOutput out = run(studyIn(trendStudies(), "chopzone"), bars, {});
        EXPECT_EQ(out.colors.at("zone"), expected);
    }
}

TEST(WindowProperty, AwesomeOscillatorWithoutGaps) {
    // Every median usable: the pass that steps its slow sums four bars at a time.
    for (const Walk walk : kWalks) {
        V closes = sparseGapWalk(walk.seed + 30, 5000, walk.level, 0);
        for (std::size_t i = 0; i < closes.size(); ++i) {
            if (!std::isfinite(closes[i])) {
                closes[i] = i > 0 ? closes[i - 1] : walk.level;  // no gaps here
            }
        }
        TestBars bars;
        for (std::size_t i = 0; i < closes.size(); ++i) {
            const double reach = walk.level * 5e-3 * (1 + (i % 7) / 7.0);
            bars.add(closes[i], closes[i] + reach, closes[i] - reach / 2, closes[i], 1);
        }
        SCOPED_TRACE("seed " + std::to_string(walk.seed));
        const V hl2 = zipRef(bars.high, bars.low, [](double h, double l) { return (h + l) / 2; });
        EXPECT_TRUE(close(studyLine(oscillatorStudies(), "ao", "ao", bars, {}),
                          zipRef(meanRef(hl2, 5), meanRef(hl2, 34), std::minus<>()),
                          1e-4 * walk.level));
    }
}
