/*
 * Pins the rolling-series functions in ta to short inputs whose results can be worked out by hand,
 * with NaN standing for a bar that has no value. Most tests hand a literal series to one function
 * and compare the whole result through seriesNear, so warm-up, gaps and length are checked
 * together with the numbers. The longer tests rebuild results by direct summation or from the
 * standard library, to catch rounding that builds up in running totals. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "market/studies/ta.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;
namespace ta = pm::market::ta;
using V = std::vector<double>;

constexpr double Max = std::numeric_limits<double>::max();
// denorm_min is the smallest positive subnormal double, far below numeric_limits::min(), which is
// the smallest normal one.
constexpr double Min = std::numeric_limits<double>::denorm_min();

TEST(Ta, Combinators) {
    // A bar that is NaN or infinite adds nothing to the running total, so a leading gap gives 0
    // rather than NaN.
    EXPECT_TRUE(seriesNear(ta::cum(V{NaN, 1, NaN, 2}), {0, 1, 1, 3}));
    EXPECT_TRUE(seriesNear(ta::cum(V{1, Inf, 2}), {1, 1, 3}));
    // A gap is filled from the last value before it; the leading NaN stays because there is
    // nothing yet to carry.
    EXPECT_TRUE(seriesNear(ta::fixnan(V{NaN, 1, NaN, 2, NaN}), {NaN, 1, 1, 2, 2}));
    EXPECT_TRUE(seriesNear(ta::shift(V{1, 2, 3}, 2), {NaN, NaN, 1}));
    EXPECT_TRUE(seriesNear(ta::shift(V{1, 2, 3}, 0), {1, 2, 3}));
    // One NaN costs two bars here: its own, and the next one, which would subtract it.
    EXPECT_TRUE(seriesNear(ta::change(V{1, 4, NaN, 9}), {NaN, 3, NaN, NaN}));
    EXPECT_TRUE(seriesNear(ta::change(V{1, 4, 6, 9}, 2), {NaN, NaN, 5, 5}));
    // The second input is one bar shorter. The result keeps three bars, and the bar without a
    // partner is NaN.
    EXPECT_TRUE(seriesNear(ta::zip(V{1, 2, 3}, V{1, 1}, [](double a, double b) { return a + b; }),
                           {2, 3, NaN}));
    EXPECT_TRUE(seriesNear(ta::map1(V{1, 2}, [](double a) { return -a; }), {-1, -2}));
}

TEST(Ta, SimpleAverageAndSum) {
    // The NaN at bar 2 lies in the windows of bars 2 and 3. Bar 4 must recover fully, to (4 + 5) /
    // 2, so a NaN may never enter a running sum that lives on.
    EXPECT_TRUE(seriesNear(ta::sma(V{1, 2, NaN, 4, 5, 6}, 2), {NaN, 1.5, NaN, NaN, 4.5, 5.5}));
    EXPECT_TRUE(seriesNear(ta::msum(V{1, 2, 3, 4}, 3), {NaN, NaN, 6, 9}));
    // A zero or negative length, like one longer than the series, yields a full-size series of
    // NaN.
    EXPECT_TRUE(seriesNear(ta::sma(V{1, 2}, 0), {NaN, NaN}));
    EXPECT_TRUE(seriesNear(ta::sma(V{1, 2}, -3), {NaN, NaN}));
    EXPECT_TRUE(seriesNear(ta::sma(V{1, 2}, 3), {NaN, NaN}));
    // An infinite value spoils only the windows that hold it.
    EXPECT_TRUE(
        seriesNear(ta::sma(V{1, Inf, 3, 5, -Inf, 7, 9}, 2), {NaN, NaN, NaN, 4, NaN, NaN, 8}));
}

TEST(Ta, SimpleAverageRecomputesExactlyEvery500thBar) {
    // 0.1 added and removed 1,000 times drifts; the recomputed bars do not.
    V a(1200);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Alternating small and large terms make each add and remove round, so a sum that is
        // merely updated moves away from the direct one.
        a[i] = (i % 2 == 0) ? 0.1 : 1e6 + 0.3;
    }
    const int n = 3;
    const V out = ta::sma(a, n);
    // These are bars 502 and 1002, 500 and 1,000 bars after the first full window at bar 2.
    for (int i : {n - 1 + 500, n - 1 + 1000}) {
        // The comparison is exact, and floating-point addition depends on order, so the
        // recomputation has to add from the oldest bar to the newest as done here.
        EXPECT_EQ(out[i], (a[i - 2] + a[i - 1] + a[i]) / 3) << i;
    }
}

TEST(Ta, ExponentialAveragesSeedWithConsecutiveValues) {
    // The seed is the plain mean of the first n values in a row, (1 + 2) / 2 = 1.5 at bar 2. Then
    // the factor 2 / (n + 1) = 2/3 applies: 1.5 + (3 - 1.5) * 2/3 = 2.5.
    EXPECT_TRUE(seriesNear(ta::ema(V{NaN, 1, 2, 3, 4}, 2), {NaN, NaN, 1.5, 2.5, 3.5}));
    // A gap after the seed blanks its own bar only: bar 4 goes on from the 2.5 of bar 2 without a
    // new seed.
    EXPECT_TRUE(
        seriesNear(ta::ema(V{1, 2, 3, NaN, 5}, 2), {NaN, 1.5, 2.5, NaN, 2.0 / 3 * 5 + 2.5 / 3}));
    // A gap before the seed restarts it.
    EXPECT_TRUE(
        seriesNear(ta::ema(V{1, NaN, 2, 4, 6}, 2), {NaN, NaN, NaN, 3, 3 + (6 - 3) * 2.0 / 3}));
    // rma: factor 1/n.
    EXPECT_TRUE(seriesNear(ta::rma(V{1, 3, 5, 7}, 2), {NaN, 2, 3.5, 5.25}));
    EXPECT_TRUE(seriesNear(ta::ema(V{1, 2}, 0), {NaN, NaN}));
    // An infinite input is passed over like a NaN, and bar 3 continues from 1.5.
    EXPECT_TRUE(seriesNear(ta::ema(V{1, 2, Inf, 4}, 2), {NaN, 1.5, NaN, 1.5 / 3 + 4 * 2.0 / 3}));
}

TEST(Ta, WeightedAverages) {
    // The newest value has the weight n and the oldest 1: (1 * 1 + 2 * 2 + 3 * 3) / 6.
    EXPECT_TRUE(seriesNear(ta::wma(V{1, 2, 3}, 3), {NaN, NaN, 14.0 / 6}));
    EXPECT_TRUE(seriesNear(ta::wma(V{1, 2, 3, NaN, 5, 6, 7}, 2),
                           {NaN, 5.0 / 3, 8.0 / 3, NaN, NaN, 17.0 / 3, 20.0 / 3}));
    // The fixed weights are 1, 2, 2, 1 over 6: 1 + 4 + 6 + 4 = 15 at bar 3.
    EXPECT_TRUE(seriesNear(ta::swma(V{1, 2, 3, 4, 5}), {NaN, NaN, NaN, 15.0 / 6, 21.0 / 6}));
    // Bar 2 has no volume, so its price drops out and the average is that of bar 1 alone, 2. When
    // the whole window has no volume, as in the next check, there is no value.
    EXPECT_TRUE(seriesNear(ta::vwma(V{1, 2, 3}, V{1, 3, 0}, 2), {NaN, 7.0 / 4, 6.0 / 3}));
    EXPECT_TRUE(seriesNear(ta::vwma(V{1, 2}, V{0, 0}, 2), {NaN, NaN}));
    // Hull: n = 1 has no values; n = 4 starts at bar 4 (3 + 2 - 1).
    EXPECT_EQ(firstValue(ta::hma(V(10, 1.0), 1)), -1);
    EXPECT_EQ(firstValue(ta::hma(V{1, 2, 3, 4, 5, 6, 7, 8}, 4)), 4);
    // On a straight line the Hull average lands on the line ahead of the plain averages:
    // 2 * wma(a, 2) - wma(a, 4) at bar i of a = i is 2(i - 1/3) - (i - 1) = i + 1/3.
    const V line{0, 1, 2, 3, 4, 5, 6, 7};
    // The outer average has length 2, so bar 7 counts twice and bar 6 once: (14 2/3 + 6 1/3) / 3 =
    // 7, the line's own value.
    EXPECT_NEAR(ta::hma(line, 4)[7], (2 * (7 + 1.0 / 3) + (6 + 1.0 / 3)) / 3, 1e-12);
}

TEST(Ta, WeightedAverageStaysExactOverLongHistories) {
    V a(20'000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = 10'000 + std::sin(i * 0.37) * 50 + (i % 7) * 0.01;
    }
    const int n = 40;
    const V out = ta::wma(a, n);
    // Bar 39 is the first with a full window of 40; the later two follow thousands of window
    // moves, where drift would show.
    for (std::size_t i : {std::size_t{39}, std::size_t{7'777}, std::size_t{19'999}}) {
        double num = 0;
        for (int j = 0; j < n; ++j) {
            // j counts back from bar i, so the newest bar gets the weight 40 and the oldest 1; the
            // weights total 820.
            num += (n - j) * a[i - j];
        }
        EXPECT_NEAR(out[i], num / (n * (n + 1) / 2.0), 1e-9) << i;
    }
}

TEST(Ta, ArnaudLegoux) {
    // n = 3, offset 0.5, sigma 3: m = 1, s = 1; weights e^-0.5, 1, e^-0.5.
    const double w = std::exp(-0.5);
    // The NaN at bar 3 blanks bars 3 to 5, and bar 6 is the first window past it. Its equal values
    // give 1 because the weights are normalised.
    EXPECT_TRUE(seriesNear(ta::alma(V{1, 2, 6, NaN, 1, 1, 1}, 3, 0.5, 3),
                           {NaN, NaN, (w * 1 + 2 + w * 6) / (1 + 2 * w), NaN, NaN, NaN, 1}));
    EXPECT_TRUE(seriesNear(ta::alma(V{1, 2}, 0, 0.85, 6), {NaN, NaN}));
}

TEST(Ta, MovingAverageByName) {
    const V a{1, 2, 3, 4, 5};
    // The last volume differs on purpose: at bar 4 the volume-weighted average is (4 + 2 * 5) / 3
    // = 14/3 against a plain 4.5, so a mix-up of the two would fail.
    const V v{1, 1, 1, 1, 2};
    EXPECT_TRUE(seriesNear(ta::maByName("EMA", a, 2, v), ta::ema(a, 2)));
    EXPECT_TRUE(seriesNear(ta::maByName("RMA", a, 2, v), ta::rma(a, 2)));
    EXPECT_TRUE(seriesNear(ta::maByName("SMMA (RMA)", a, 2, v), ta::rma(a, 2)));
    EXPECT_TRUE(seriesNear(ta::maByName("WMA", a, 2, v), ta::wma(a, 2)));
    EXPECT_TRUE(seriesNear(ta::maByName("VWMA", a, 2, v), ta::vwma(a, v, 2)));
    EXPECT_TRUE(seriesNear(ta::maByName("SMA", a, 2, v), ta::sma(a, 2)));
    // An unknown name falls back to the simple average instead of failing.
    EXPECT_TRUE(seriesNear(ta::maByName("anything", a, 2, v), ta::sma(a, 2)));
}

TEST(Ta, RollingExtremes) {
    const V a{3, 1, 4, 1, 5, 9, 2, 6};
    EXPECT_TRUE(seriesNear(ta::highest(a, 3), {NaN, NaN, 4, 4, 5, 9, 9, 9}));
    EXPECT_TRUE(seriesNear(ta::lowest(a, 3), {NaN, NaN, 1, 1, 1, 1, 2, 2}));
    // A NaN or an infinity, even one that could not be the extreme, blanks each window that holds
    // it.
    EXPECT_TRUE(seriesNear(ta::highest(V{1, NaN, 2, 3, 1}, 2), {NaN, NaN, NaN, 3, 3}));
    EXPECT_TRUE(seriesNear(ta::lowest(V{1, Inf, 2, 3}, 2), {NaN, NaN, NaN, 2}));
    EXPECT_TRUE(seriesNear(ta::highest(a, 1), a));
    EXPECT_TRUE(seriesNear(ta::highest(a, 0), V(a.size(), NaN)));
}

TEST(Ta, ExtremeBarsPrefersTheMostRecentTie) {
    // The result is an offset from the current bar, 0 or negative. Of the two 7s the newer one
    // wins, hence 0 and not -1.
    EXPECT_EQ(ta::extremeBars(V{5, 7, 7}, 3, true)[2], 0);
    EXPECT_EQ(ta::extremeBars(V{5, 8, 7}, 3, true)[2], -1);
    EXPECT_EQ(ta::extremeBars(V{8, 5, 7}, 3, true)[2], -2);
    EXPECT_EQ(ta::extremeBars(V{3, 3, 5}, 3, false)[2], -1);
    // Unlike highest, this gives a value when the window holds a NaN: bar 2 finds the 9 two bars
    // back. Where the current bar is itself NaN, as at bar 3, the expected offset is 0.
    EXPECT_TRUE(seriesNear(ta::extremeBars(V{9, NaN, 1, NaN}, 3, true), {NaN, NaN, -2, 0}));
    EXPECT_TRUE(seriesNear(ta::extremeBars(V{1, 2, 3, 4}, 2, false), {NaN, -1, -1, -1}));
}

TEST(Ta, Deviations) {
    EXPECT_TRUE(seriesNear(ta::stdev(V{1, 3}, 2), {NaN, 1}));
    // The default divides by n; passing false divides by n - 1, so the squares 1 + 1 are taken
    // over 1.
    EXPECT_TRUE(seriesNear(ta::stdev(V{1, 3}, 2, false), {NaN, std::sqrt(2.0)}));
    EXPECT_TRUE(seriesNear(ta::stdev(V{5, 5, 5}, 2), {NaN, 0, 0}));
    EXPECT_TRUE(seriesNear(ta::stdev(V{1, 2}, 0), {NaN, NaN}));
    // mean 2: |1-2| + |2-2| + |3-2| = 2, over 3.
    EXPECT_TRUE(seriesNear(ta::dev(V{1, 2, 3, NaN}, 3), {NaN, NaN, 2.0 / 3, NaN}));
}

TEST(Ta, PercentRank) {
    EXPECT_TRUE(seriesNear(ta::percentrank(V{1, 2, 3}, 2), {NaN, NaN, 100}));
    // The rank is the share of the n earlier values at or below the current one. Bar 2 compares 2
    // with 3 and 1, giving 50; bar 3 compares it with 1 and 2, and the tie counts, giving 100.
    EXPECT_TRUE(seriesNear(ta::percentrank(V{3, 1, 2, 2, NaN}, 2), {NaN, NaN, 50, 100, NaN}));
    // The missing value never counts as lower but still counts in the divisor: one of two.
    EXPECT_TRUE(seriesNear(ta::percentrank(V{NaN, 1, 1}, 2), {NaN, NaN, 50}));
}

TEST(Ta, LinearRegression) {
    // y = 2x + 1 exactly: the line is the data.
    const V line{1, 3, 5, 7, 9};
    EXPECT_TRUE(seriesNear(ta::linreg(line, 3), {NaN, NaN, 5, 7, 9}));
    // The third argument moves the point read off the fitted line back by that many bars, so -1
    // extrapolates one bar ahead.
    EXPECT_TRUE(seriesNear(ta::linreg(line, 3, 1), {NaN, NaN, 3, 5, 7}));
    EXPECT_TRUE(seriesNear(ta::linreg(line, 3, -1), {NaN, NaN, 7, 9, 11}));
    EXPECT_TRUE(seriesNear(ta::linregSlope(line, 3), {NaN, NaN, 2, 2, 2}));
    // A single point has no slope.
    EXPECT_TRUE(seriesNear(ta::linregSlope(line, 1), V(5, NaN)));
    // [0, 3, 0]: slope 0, intercept 1.
    EXPECT_TRUE(seriesNear(ta::linreg(V{0, 3, 0, NaN}, 3), {NaN, NaN, 1, NaN}));
    EXPECT_TRUE(seriesNear(ta::linreg(line, 0), V(5, NaN)));
}

TEST(Ta, Correlation) {
    // Bar 3 covers 2, 3, 4 against 4, 6, 9: the products of the deviations sum to 5, the squares
    // to 2 and 38/3.
    EXPECT_TRUE(seriesNear(ta::correlation(V{1, 2, 3, 4}, V{2, 4, 6, 9}, 3),
                           {NaN, NaN, 1, 5 / std::sqrt(2 * 38.0 / 3)}));
    EXPECT_TRUE(seriesNear(ta::correlation(V{1, 2, 3}, V{3, 2, 1}, 3), {NaN, NaN, -1}));
    // A constant side has zero variance, which leaves the coefficient undefined.
    EXPECT_TRUE(seriesNear(ta::correlation(V{1, 2, 3}, V{5, 5, 5}, 2), {NaN, NaN, NaN}));
}

TEST(Ta, TrueRangeAtrAndRsi) {
    TestBars bars;
    // The arguments run open, high, low, close, volume. Bar 0 closes at 11, above its high, so
    // that the gap to bar 1's low, 11 - 8.5 = 2.5, exceeds that bar's own range of 0.5.
    bars.add(9, 10, 8, 11, 1).add(9, 9, 8.5, 9, 1).add(9, 10, 9.5, 9.8, 1);
    EXPECT_TRUE(seriesNear(ta::trueRange(bars.columns()), {2, 2.5, 1}));
    EXPECT_TRUE(seriesNear(ta::atr(bars.columns(), 2), {NaN, 2.25, 1.625}));

    EXPECT_TRUE(seriesNear(ta::rsi(V{1, 2, 3, 4, 5}, 2), {NaN, NaN, 100, 100, 100}));
    // With no losses the index is 100, and prices that never move count as having none.
    EXPECT_TRUE(seriesNear(ta::rsi(V{5, 5, 5, 5}, 2), {NaN, NaN, 100, 100}));
    EXPECT_TRUE(seriesNear(ta::rsi(V{5, 4, 3}, 2), {NaN, NaN, 0}));
    // changes +1, -1, +2: up rma(2) = 0.5, 1.25; down 0.5, 0.25.
    EXPECT_TRUE(seriesNear(ta::rsi(V{1, 2, 1, 3}, 2), {NaN, NaN, 50, 100 - 100 / (1 + 5.0)}));
}

TEST(Ta, ScaledLogsStayWithinAnUlpOfTheLibrary) {
    // Mantissas on both sides of sqrt(2), ratios next to 1, huge, tiny and subnormal values.
    V x;
    // The exponents start at the smallest subnormal power of two and go up close to the top of the
    // range.
    for (int k = -1074; k <= 1023; k += 7) {
        x.push_back(std::ldexp(1.0, k));
        x.push_back(std::ldexp(1.41421356, k));
        x.push_back(std::ldexp(1.41421357, k));
        x.push_back(std::ldexp(1.99999999, k));
    }
    for (int j = 1; j <= 20000; ++j) {
        x.push_back(1 + j * 1e-9);
        x.push_back(1 - j * 1e-9);
        x.push_back(0.5 + j * 7.5e-5);
        x.push_back(j * 0.37);
    }
    for (double v : {1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), Max, Min})
        x.push_back(v);
    // scaledLogs overwrites its argument, so x is kept for the reference.
    V logs = x;
    ta::scaledLogs(logs, 1.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double expected = std::log(x[i]);
        // The bound is twice the gap to the neighbouring double nearer zero. At x = 1 the log and
        // that gap are both 0, leaving only 1e-300, so the result there must be practically zero.
        EXPECT_LE(std::fabs(logs[i] - expected),
                  2 * std::fabs(std::nextafter(expected, 0.0) - expected) + 1e-300)
            << x[i];
    }
    V special{0.0, -0.0, -1.0, Inf, -Inf, NaN, 2.0};
    // Negative zero gives -Inf like positive zero, while numbers below zero give NaN.
    ta::scaledLogs(special, 10.0);
    EXPECT_EQ(special[0], -Inf);
    EXPECT_EQ(special[1], -Inf);
    EXPECT_TRUE(std::isnan(special[2]));
    EXPECT_EQ(special[3], Inf);
    EXPECT_TRUE(std::isnan(special[4]));
    EXPECT_TRUE(std::isnan(special[5]));
    EXPECT_DOUBLE_EQ(special[6], 10 * std::log(2.0));
}

TEST(Ta, CombinedMovingMeansMatchTheSeparateCalls) {
    V a(1600);
    V b(1600);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The gaps of a and b come at different periods, so many windows are spoiled on one side
        // only and the combined result must still be NaN. At n = 500 each window holds a gap.
        a[i] = (i % 97 == 5) ? NaN : 1e4 + std::sin(i * 0.1) * 3 + 0.1;
        b[i] = (i % 131 == 7) ? Inf : 100 + (i % 13) * 0.3;
    }
    for (int n : {1, 7, 500}) {
        for (bool sums : {false, true}) {
            const V combined =
                ta::combineMoving(a, b, n, sums, [](double x, double y) { return x - y; });
            const V x = sums ? ta::msum(a, n) : ta::sma(a, n);
            const V y = sums ? ta::msum(b, n) : ta::sma(b, n);
            // This stops the test before the loop below could index past a shorter result.
            ASSERT_EQ(combined.size(), a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                const double expected = x[i] - y[i];
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(combined[i])) << n << " " << i;
                } else {
                    // Equality is exact, so the combined pass must round in the same steps as the
                    // two separate calls.
                    EXPECT_EQ(combined[i], expected) << n << " " << i;
                }
            }
        }
    }
}
