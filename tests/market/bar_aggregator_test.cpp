/*
 * Checks how BarAggregator folds fine bars into coarser ones. Expected start times come from
 * cutting a bar's time down to a multiple of the interval length, counted from the epoch in UTC
 * milliseconds. One test pins the merged prices and volume; the boundary table then compares start
 * times alone, and the last test covers units that have no duration.
 */
#include <gtest/gtest.h>

#include "market/bar_aggregator.h"

using pm::market::Bar;
using pm::market::BarAggregator;
using pm::market::IntervalUnit;
using pm::market::Timeframe;

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 86'400'000;

Bar at(std::int64_t t, double o, double h, double l, double c, double v) {
    return Bar{t, o, h, l, c, v};
}

std::vector<std::int64_t> timesOf(const std::vector<Bar>& bars) {
    std::vector<std::int64_t> times;
    for (const auto& b : bars) {
        times.push_back(b.timeMs);
    }
    return times;
}

}  // namespace

TEST(BarAggregator, MergesOneBucket) {
    // 10:00 UTC on the epoch day is a multiple of five minutes, so the bars at 10:00, 10:01 and
    // 10:02 share one bucket.
    const std::int64_t ten = 10 * 60 * kMinute;
    const std::vector<Bar> in = {at(ten, 5, 6, 4, 5.5, 1), at(ten + kMinute, 5.5, 8, 5, 7, 2),
                                 at(ten + 2 * kMinute, 7, 7.5, 3, 6, 4)};
    const auto out = BarAggregator::instance().aggregate(in, {IntervalUnit::minute, 5});
    ASSERT_EQ(out.size(), 1u);
    // Open 5 comes from the first bar and close 6 from the last; high 8 and low 3 are the
    // extremes, and volume is 1 + 2 + 4 = 7.
    EXPECT_EQ(out[0], at(ten, 5, 8, 3, 6, 7));
    EXPECT_EQ(in.size(), 3u);  // the input is not changed
}

TEST(BarAggregator, BucketBoundaries) {
    const std::int64_t ten = 10 * 60 * kMinute;
    struct Case {
        const char* name;
        Timeframe interval;
        std::vector<std::int64_t> in;
        std::vector<std::int64_t> out;
    };
    // A bar merges only into the output bar just before it: 10:05, 10:00, 10:06 gives three bars,
    // two of them stamped 10:05. Division truncates, so -1 minute over 5 minutes is 0 and shares a
    // bucket with +1 minute.
    const Case cases[] = {
        {"5m across 10:05",
         {IntervalUnit::minute, 5},
         {ten + 4 * kMinute, ten + 5 * kMinute},
         {ten, ten + 5 * kMinute}},
        {"off-boundary bar lands in its bucket",
         {IntervalUnit::minute, 5},
         {ten + 3 * kMinute + 1234},
         {ten}},
        {"4h starts at 04:00 UTC",
         {IntervalUnit::minute, 240},
         {3 * 60 * kMinute + 59 * kMinute, 4 * 60 * kMinute},
         {0, 4 * 60 * kMinute}},
        {"day across midnight",
         {IntervalUnit::minute, 1440},
         {kDay - 2 * kMinute, kDay - kMinute, kDay, kDay + kMinute},
         {0, kDay}},
        {"1D equals 1440 minutes",
         {IntervalUnit::day, 1},
         {5 * kDay + 1, 6 * kDay - 1, 6 * kDay},
         {5 * kDay, 6 * kDay}},
        {"month of 30 days",
         {IntervalUnit::month, 1},
         {30 * kDay - kMinute, 30 * kDay},
         {0, 30 * kDay}},
        {"out of order starts new bars",
         {IntervalUnit::minute, 5},
         {ten + 5 * kMinute, ten, ten + 6 * kMinute},
         {ten + 5 * kMinute, ten, ten + 5 * kMinute}},
        {"rounds towards zero before the epoch",
         {IntervalUnit::minute, 5},
         {-kMinute, kMinute},
         {0}},
    };
    for (const auto& c : cases) {
        std::vector<Bar> in;
        for (const auto t : c.in) {
            in.push_back(at(t, 1, 1, 1, 1, 1));
        }
        EXPECT_EQ(timesOf(BarAggregator::instance().aggregate(in, c.interval)), c.out) << c.name;
    }
}

TEST(BarAggregator, IntervalsWithoutTime) {
    const auto& agg = BarAggregator::instance();
    // Tick and range intervals give no bucket length, so a bar cannot be placed and the call
    // throws; with no bars there is nothing to place and the result is empty.
    for (const auto unit : {IntervalUnit::tick, IntervalUnit::range}) {
        EXPECT_TRUE(agg.aggregate({}, {unit, 10}).empty());
        EXPECT_THROW(agg.aggregate({at(0, 1, 1, 1, 1, 1)}, {unit, 10}), std::invalid_argument);
    }
    EXPECT_TRUE(agg.aggregate({}, {IntervalUnit::minute, 5}).empty());
}
