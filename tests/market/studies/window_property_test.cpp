// The rolling extremes and the rolling standard deviation, and the studies built on them, against
// a per-window recompute straight from the definitions, on random walks with gaps (NaN and
// infinity), flat runs and long monotonic stretches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"
#include "window_reference.h"

using namespace pm::market;
using namespace pm::market::testing;
using namespace pm::market::testing::windows;

// Zero floor and zero tolerance ask for exact equality, which works because an extreme is a copy
// of an input and never a rounded result. The plain functions give NaN for a window with any NaN
// or infinity, while the OfUsable ones pass over such values and give NaN only when nothing finite
// is left.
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
    // The step is odd, so the index alternates between even and odd and the signs alternate with
    // it: -Inf at 0, Inf at 37, -Inf at 74. Longer windows therefore hold both signs, and several
    // equal infinities among which the latest must win.
    for (std::size_t i = 0; i < a.size(); i += 37) {
        a[i] = i % 2 == 0 ? -Inf : Inf;
    }
    for (const int n : kLengths) {
        EXPECT_TRUE(close(ta::extremeBars(a, n, true), extremeBarsRef(a, n, true), 0, 0)) << n;
        EXPECT_TRUE(close(ta::extremeBars(a, n, false), extremeBarsRef(a, n, false), 0, 0)) << n;
    }
}

// Falls from 1000 to 1, then rises from 0 to 999. While falling, the highest is the oldest value
// of the window and leaves it at the next bar, and the lowest is the newest; while rising, the
// roles swap. With length 3 at bar 999 the window is 3, 2, 1, so the highest is 3, at -2 bars, and
// the lowest is 1, at 0.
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
        // At level 100 the tick is 0.2 while a step moves the price by at most 0.011, so rounding
        // repeats the same value over many bars. In a window 5, 5, 4 the highest bar must read -1,
        // not -2.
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
        // The seed offset gives walks other than those of the ties test, and a tick of 0 leaves
        // the prices unrounded.
        const V a = sparseGapWalk(walk.seed + 20, 10'000, walk.level, 0);
        for (const int n : {2, 14, 600, 1200}) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            const double floor = walk.level * 1e-6;
            EXPECT_TRUE(close(ta::stdev(a, n), stdevRef(a, n, true), floor));
            // The sample form divides by n - 1 instead of n, which shows most in short windows:
            // the results differ by about 3.8% at 14 but by only 0.04% at 1200.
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
            // Without a third argument stdev has to give the population form, dividing by n. For
            // the window 1, 3 that is 1, against about 1.414 for the sample form below.
            EXPECT_TRUE(close(ta::stdev(a, n), stdevRef(a, n, true), floor));
            // A single value has no sample deviation: the divisor n - 1 would be 0.
            if (n > 1) {
                EXPECT_TRUE(close(ta::stdev(a, n, false), stdevRef(a, n, false), floor));
            }
        }
    }
}

TEST(WindowProperty, CorrelationMatchesTwoPassLongDouble) {
    for (const Walk walk : kWalks) {
        const V a = hostileWalk(walk.seed, 3000, walk.level);
        // Another seed puts the gaps of b on other bars than those of a, and a window counts only
        // when both sides are wholly finite.
        const V b = hostileWalk(walk.seed + 100, 3000, 50);
        V index(a.size());
        for (std::size_t i = 0; i < index.size(); ++i) {
            index[i] = static_cast<double>(i);
        }
        for (const int n : kLengths) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            // A correlation reads against its scale of 1.
            EXPECT_TRUE(close(ta::correlation(a, b, n), correlationRef(a, b, n), 1));
            // Against the bar index this is the correlation with time; the index has no gaps, so
            // only those of a can hide a window. Length 1 has no spread on either side and must
            // give NaN.
            EXPECT_TRUE(close(ta::correlation(a, index, n), correlationRef(a, index, n), 1));
        }
    }
}

TEST(WindowProperty, StdevOfAFlatWindowIsZero) {
    V a = hostileWalk(5, 400, 100);
    // The sum 0.1 + 0.2 has no exact binary form, so adding it up repeatedly rounds. The walk
    // before it sits near 100, so running sums that kept a residue of those larger values would
    // show up here.
    a.insert(a.end(), 200, 0.1 + 0.2);
    const V sd = ta::stdev(a, 50);
    // The flat run starts at bar 400 and the check at bar 450, whose window covers bars 401 to 450
    // and so holds nothing of the walk. The comparison is exact, and a NaN from a slightly
    // negative variance would fail it too.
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
        // A gap in the close carries over to high and low, so the references below, which read the
        // bars' own columns, hide the same windows as the studies should.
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
            // A window with no range has no position within it, so the value is NaN rather than a
            // division by zero. With a highest of 110, a lowest of 100 and a close of 107.5 the
            // result is -2.5 * 100 / 10 = -25.
            willr[i] = range == 0 || std::isnan(range) ? NaN : (close_[i] - hh[i]) * 100 / range;
            mid[i] = (hh[i] + ll[i]) / 2;
        }
        const StudyOutput r = run(studyIn(oscillatorStudies(), "willr"), bars, args);
        EXPECT_TRUE(close(r.values.at("r"), willr, 1));
        const StudyOutput dc = run(studyIn(channelStudies(), "dc"), bars, args);
        // The channel lines are compared with tolerance 0, as they are picked from the inputs, and
        // the basis has to round exactly as (hh + ll) / 2 does.
        EXPECT_TRUE(close(dc.values.at("upper"), hh, 1, 0));
        EXPECT_TRUE(close(dc.values.at("lower"), ll, 1, 0));
        EXPECT_TRUE(close(dc.values.at("basis"), mid, 1, 0));

        const StudyOutput aroon = run(studyIn(trendStudies(), "aroon"), bars, args);
        // Turns bars back, from -n to 0, into a percentage from 0 to 100: with n = 14, -7 becomes
        // 50. The vector is taken by value, so changing it in place touches no other copy.
        const auto scale = [n](V back) {
            for (double& b : back) {
                b = (b + n) * 100 / n;
            }
            return back;
        };
        // The window holds n + 1 bars, the current one and the n before it, so that -n can occur
        // and the scale reaches 0. A NaN newest bar has offset 0 in the reference and so reads
        // 100.
        EXPECT_TRUE(close(aroon.values.at("up"), scale(extremeBarsRef(high, n + 1, true)), 1));
        EXPECT_TRUE(close(aroon.values.at("down"), scale(extremeBarsRef(low, n + 1, false)), 1));

        // Bollinger: the simple mean and two population deviations either side.
        const StudyOutput bb = run(studyIn(channelStudies(), "bb"), bars, args);
        const V sd = stdevRef(close_, n, true);
        V upper(close_.size(), NaN);
        for (std::size_t i = 0; i < close_.size(); ++i) {
            // Built on the study's own basis, so this comparison pins the width of the band: a
            // basis of 100 and a deviation of 1.5 put the upper line at 103. Only the length is
            // passed in, so the factor 2 must be the default.
            upper[i] = bb.values.at("basis")[i] + 2 * sd[i];
        }
        EXPECT_TRUE(close(bb.values.at("upper"), upper, 1));
    }
}
