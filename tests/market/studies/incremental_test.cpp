/*
 * Exercises indicators that update a line from a given bar onward instead of recomputing it. The
 * caller passes back the line of the previous call with a start index, and the result tells
 * whether the line was updated in place. RSI also needs a carry, which stops one bar short of the
 * end so that the last bar can change repeatedly.
 */
#include <gtest/gtest.h>

#include "market/studies/incremental.h"
#include "study_test_support.h"

using namespace pm::market::incremental;
using namespace pm::market::testing;
using V = std::vector<double>;

TEST(IncrementalSma, ResumesInPlace) {
    V closes{1, 2, 3, 4};
    V line;
    EXPECT_FALSE(sma(closes, 3, line));
    EXPECT_TRUE(seriesNear(line, {NaN, NaN, 2, 3}));
    const double* before = line.data();
    closes[3] = 7;
    // Only bar 3 is redone: (2 + 3 + 7) / 3 = 4.
    EXPECT_TRUE(sma(closes, 3, line, 3));
    EXPECT_EQ(line.data(), before);
    EXPECT_TRUE(seriesNear(line, {NaN, NaN, 2, 4}));

    closes.push_back(8);
    EXPECT_FALSE(sma(closes, 3, line, 4));
    EXPECT_TRUE(seriesNear(line, {NaN, NaN, 2, 4, 6}));

    V none;
    sma(closes, 0, none);
    EXPECT_EQ(none, V(5, 0.0));  // length 0 leaves the fresh line as it is
}

TEST(IncrementalEma, SeedsWithTheFirstClose) {
    V closes{10, 11, 12};
    V line;
    ema(closes, 2, line);
    // The weight is 2 / (2 + 1), so bar 1 is 11 * 2/3 + 10 * 1/3 = 32/3.
    EXPECT_TRUE(seriesNear(line, {10, 32.0 / 3, 104.0 / 9}));
    closes.push_back(13);
    ema(closes, 2, line, 3);
    EXPECT_TRUE(seriesNear(line, {10, 32.0 / 3, 104.0 / 9, 13 * 2.0 / 3 + 104.0 / 27}));
    V empty;
    EXPECT_TRUE(ema(V{}, 2, empty));
    EXPECT_TRUE(empty.empty());
}

TEST(IncrementalRsi, CarriesTheStateOfTheNextToLastBar) {
    V closes{1, 2, 3, 2};
    RsiCarry carry;
    V line;
    rsi(closes, carry, 2, line);
    EXPECT_TRUE(seriesNear(line, {NaN, NaN, 100, 50}));
    // The carry holds sums, not means: bars 1 and 2 each rose by 1, giving 2 and 0.
    EXPECT_EQ(carry, (RsiCarry{2, 2.0, 0.0}));

    closes.push_back(4);
    EXPECT_FALSE(rsi(closes, carry, 2, line, carry.lastIndex + 1));
    EXPECT_TRUE(seriesNear(line, {NaN, NaN, 100, 50, 250.0 / 3}));
    EXPECT_EQ(carry, (RsiCarry{3, 1.0, 1.0}));

    // The last bar changes: same length, updated in place from the carry.
    closes[4] = 2;
    EXPECT_TRUE(rsi(closes, carry, 2, line, carry.lastIndex + 1));
    // change 0: gain = loss = 1 - 1/2 = 0.5.
    EXPECT_TRUE(seriesNear(line, {NaN, NaN, 100, 50, 50}));
}

TEST(IncrementalRsi, RecomputesWhenTheCarryDoesNotFit) {
    V closes{1, 2, 3, 2, 4};
    // A start at bar 3 needs the carry of bar 2, not of bar 0.
    RsiCarry carry{0, 123, 456};  // stale
    V line(5, 99.0);
    rsi(closes, carry, 2, line, 3);
    EXPECT_TRUE(seriesNear(line, {NaN, NaN, 100, 50, 250.0 / 3}));
    EXPECT_EQ(carry, (RsiCarry{3, 1.0, 1.0}));
}

TEST(IncrementalRsi, TooFewBarsAndFlatSeries) {
    RsiCarry carry{5, 1, 1};
    V line;
    // Fourteen bars hold thirteen changes, one short of a first value.
    rsi(V(14, 1.0), carry, 14, line);
    EXPECT_EQ(carry.lastIndex, -1);
    EXPECT_TRUE(seriesNear(line, V(14, NaN)));

    RsiCarry flat;
    V flatLine;
    rsi(V(5, 3.0), flat, 2, flatLine);
    EXPECT_TRUE(seriesNear(flatLine, {NaN, NaN, 100, 100, 100}));
}
