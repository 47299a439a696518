// The rolling extremes and the rolling standard deviation, and the studies built on them, against
// a per-window recompute straight from the definitions, on random walks with gaps (NaN and
// infinity), flat runs and long monotonic stretches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

constexpr int kLengths[] = {1, 2, 3, 7, 20, 100, 600};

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
