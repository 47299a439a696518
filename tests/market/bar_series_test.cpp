/*
 * Pins the contract of Bar and of BarSeries, a growable store of bars kept in strictly increasing
 * time order. Two counters run through the tests: revision rises with each successful change,
 * while structureEpoch rises only when earlier history is rewritten or cleared. Refused calls must
 * leave rows and counters as they were. Lookups and range queries rely on the time order, and
 * copies and moved-from series must work as independent stores.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "market/bar.h"
#include "market/bar_series.h"

using pm::market::Bar;
using pm::market::BarSeries;
using pm::market::BarValues;

namespace {

// Gives the four prices one value, for tests where only times, counters or row identity matter.
BarValues flat(double price, double volume = 1.0) {
    return {.open = price, .high = price, .low = price, .close = price, .volume = volume};
}

}  // namespace

TEST(Bar, EqualityHashAndNaN) {
    const Bar a{1000, 1.0, 2.0, 0.5, 1.5, 10.0};
    const Bar b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Bar>{}(a), std::hash<Bar>{}(b));
    Bar c = a;
    c.volume = 11.0;
    EXPECT_NE(a, c);
    Bar n = a;
    n.close = std::nan("");
    const Bar m = n;
    // IEEE comparison makes NaN unequal to itself, so a bar holding one cannot be found again by
    // equality.
    EXPECT_FALSE(n == m);  // NaN field: unequal even to a copy of itself
}

TEST(BarSeries, NewSeriesAndGrowth) {
    BarSeries s;
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 1024);
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(s.structureEpoch(), 0);
    EXPECT_EQ(s.close(1023), 0.0);  // zero-filled rows
    // Row reads are bounded by capacity, not by length: 1023 is readable in an empty series, 1024
    // is not.
    EXPECT_THROW(s.close(1024), std::out_of_range);
    EXPECT_THROW(s.open(-1), std::out_of_range);

    // Fills the first block exactly, with a different close and volume per row so that a misplaced
    // row shows up after the growth below.
    for (int i = 0; i < 1024; ++i) {
        s.append(i * 60000LL, flat(100.0 + i, i));
    }
    EXPECT_EQ(s.capacity(), 1024);
    s.append(1024 * 60000LL, flat(5.0));
    EXPECT_EQ(s.capacity(), 2048);
    EXPECT_EQ(s.length(), 1025);
    EXPECT_EQ(s.revision(), 1025);
    EXPECT_EQ(s.structureEpoch(), 0);
    // Growth must carry the old rows over unchanged; the new rows behind them read as zero.
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(s.timeMs(i), i * 60000LL);
        ASSERT_EQ(s.close(i), 100.0 + i);
        ASSERT_EQ(s.volume(i), i);
    }
    EXPECT_EQ(s.close(2047), 0.0);
    // Unlike the row getters, closes() stops at length: 1025 entries, not 2048.
    EXPECT_EQ(s.closes().size(), 1025u);
    EXPECT_EQ(s.closes()[1024], 5.0);
    for (int i = 1025; i < 5000; ++i) {
        s.append(i * 60000LL, flat(1.0));
    }
    // Capacity doubles until the rows fit: 2048, 4096, then 8192 for 5000 bars.
    EXPECT_EQ(s.capacity(), 8192);
}

TEST(BarSeries, AppendOutOfOrderChangesNothing) {
    BarSeries s;
    s.append(1000, {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .volume = 3});
    // An equal time, a slightly earlier one and a negative one are refused alike, since the order
    // is strict.
    for (const std::int64_t t : {1000LL, 999LL, -5LL}) {
        try {
            s.append(t, flat(9.0));
            FAIL() << "no error for " << t;
        } catch (const pm::market::ArgumentError& e) {
            EXPECT_EQ(e.name(), QStringLiteral("timeMs"));
            EXPECT_EQ(e.value(), static_cast<double>(t));
            EXPECT_EQ(e.message(), QStringLiteral("must be strictly increasing (last: 1000.0)"));
        }
    }
    EXPECT_EQ(s.length(), 1);
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(s.close(0), 1.5);
    EXPECT_EQ(s.close(1), 0.0);  // the refused row was never written
}

TEST(BarSeries, CountersPerOperation) {
    BarSeries s;
    s.append(1, flat(1));
    s.append(2, flat(2));
    ASSERT_EQ(s.revision(), 2);

    s.replaceBar(1, 2, flat(3));  // the last bar: revision only
    EXPECT_EQ(s.revision(), 3);
    EXPECT_EQ(s.structureEpoch(), 0);
    EXPECT_EQ(s.close(1), 3.0);

    // The time passed must belong to the replaced row here: bar 0 holds time 1. Values derived
    // from later bars may depend on it, hence the epoch step.
    s.replaceBar(0, 1, flat(4));  // an earlier bar rewrites history
    EXPECT_EQ(s.revision(), 4);
    EXPECT_EQ(s.structureEpoch(), 1);

    // Folding touches the last bar alone, so it counts like replacing that bar: revision moves,
    // the epoch stays.
    s.foldLastMark(2.5);
    EXPECT_EQ(s.revision(), 5);
    EXPECT_EQ(s.structureEpoch(), 1);

    // Clearing advances both counters instead of resetting them, so a cleared series does not look
    // like a new one.
    s.clear();
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.revision(), 6);
    EXPECT_EQ(s.structureEpoch(), 2);
    EXPECT_EQ(s.capacity(), 1024);
    s.append(-100, flat(1));  // any time is fine after clear
    EXPECT_EQ(s.timeMs(0), -100);
}

TEST(BarSeries, FoldLastMark) {
    BarSeries s;
    // There is no last bar to fold into, and the failed call leaves revision at 0.
    EXPECT_THROW(s.foldLastMark(1.0), std::out_of_range);
    EXPECT_EQ(s.revision(), 0);
    s.append(0, {.open = 10, .high = 12, .low = 9, .close = 11, .volume = 7});
    // The mark becomes the close and widens the range if it lies outside: 13 lifts the high from
    // 12. Open and volume stay.
    s.foldLastMark(13);
    EXPECT_EQ(s.high(0), 13);
    EXPECT_EQ(s.close(0), 13);
    EXPECT_EQ(s.low(0), 9);
    EXPECT_EQ(s.volume(0), 7);
    EXPECT_EQ(s.open(0), 10);
    s.foldLastMark(8);
    EXPECT_EQ(s.low(0), 8);
    EXPECT_EQ(s.high(0), 13);
    EXPECT_EQ(s.close(0), 8);
    // 10 lies inside the range 8..13, so only the close moves.
    s.foldLastMark(10);
    EXPECT_EQ(s.low(0), 8);
    EXPECT_EQ(s.high(0), 13);
    EXPECT_EQ(s.close(0), 10);
}

TEST(BarSeries, IndexAtOrBefore) {
    BarSeries empty;
    EXPECT_EQ(empty.indexAtOrBefore(0), std::nullopt);

    BarSeries s;
    for (const std::int64_t t : {100, 200, 300, 400, 500}) {
        s.append(t, flat(1));
    }
    // The answer is the last bar whose time is not after t: 299 still gives bar 1 (200), 300 gives
    // bar 2. Before the first bar there is none; past the end the last bar stays the answer.
    const std::pair<std::int64_t, std::optional<int>> cases[] = {
        {99, std::nullopt}, {100, 0},
        {150, 0},           {200, 1},
        {299, 1},           {300, 2},
        {450, 3},           {500, 4},
        {501, 4},           {std::numeric_limits<std::int64_t>::max(), 4},
    };
    for (const auto& [t, expected] : cases) {
        EXPECT_EQ(s.indexAtOrBefore(t), expected) << t;
    }
    BarSeries one;
    one.append(10, flat(1));
    EXPECT_EQ(one.indexAtOrBefore(10), 0);
    EXPECT_EQ(one.indexAtOrBefore(9), std::nullopt);
}

TEST(BarSeries, Extremes) {
    BarSeries s;
    EXPECT_EQ(s.extremes(0, 5).low, std::nullopt);
    s.append(1, {.open = 5, .high = 8, .low = 4, .close = 6, .volume = 10});
    s.append(2, {.open = 6, .high = 9, .low = 5, .close = 7, .volume = 30});

    // The range is half-open and clamped to the bars present, so -5..3 becomes 0..2. Volume
    // reports the largest value, 30, not the sum.
    auto all = s.extremes(-5, 3);
    EXPECT_EQ(all.low, 4.0);
    EXPECT_EQ(all.high, 9.0);
    EXPECT_EQ(all.volume, 30.0);

    // An empty range has no price extremes, but its volume is a plain 0.
    auto none = s.extremes(2, 2);
    EXPECT_EQ(none.low, std::nullopt);
    EXPECT_EQ(none.high, std::nullopt);
    EXPECT_EQ(none.volume, 0.0);
    EXPECT_EQ(s.extremes(5, 9).high, std::nullopt);  // empty after clamping
    EXPECT_EQ(s.extremes(1, 2).low, 5.0);

    // A NaN met later is ignored; a NaN in the first bar stays.
    const double nan = std::nan("");
    s.append(3, {.open = nan, .high = nan, .low = nan, .close = nan, .volume = nan});
    auto later = s.extremes(0, 3);
    EXPECT_EQ(later.low, 4.0);
    EXPECT_EQ(later.high, 9.0);
    EXPECT_EQ(later.volume, 30.0);
    auto first = s.extremes(2, 3);
    EXPECT_TRUE(std::isnan(*first.low));
}

TEST(BarSeries, CopiesAndMoves) {
    BarSeries s;
    s.append(1, flat(1));
    s.append(2, flat(2));
    BarSeries copy = s;
    // The copy takes over revision 2 with its rows, so its own append makes 3 while the source
    // stays at two bars.
    copy.append(3, flat(3));
    EXPECT_EQ(s.length(), 2);  // copies are independent
    EXPECT_EQ(copy.length(), 3);
    EXPECT_EQ(copy.revision(), 3);

    BarSeries moved = std::move(copy);
    EXPECT_EQ(moved.close(2), 3.0);
    // The moved-from series is empty and usable again.
    EXPECT_EQ(copy.length(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_THROW(copy.close(0), std::out_of_range);
    EXPECT_EQ(copy.indexAtOrBefore(5), std::nullopt);
    BarSeries copyOfEmpty = copy;
    EXPECT_EQ(copyOfEmpty.length(), 0);
    // Appending to the moved-from series allocates a fresh first block, and time order starts
    // over.
    copy.append(9, flat(9));
    EXPECT_EQ(copy.capacity(), 1024);
    EXPECT_EQ(copy.close(0), 9.0);
    s = moved;
    EXPECT_EQ(s.length(), 3);
}
