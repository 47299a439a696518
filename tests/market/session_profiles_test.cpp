#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "market/profiles/session_profiles.h"
#include "market/studies/ta.h"

using namespace pm::market;

namespace {

using pm::market::ta::kNaN;

RowTotal totals(std::vector<double> values) {
    return [values = std::move(values)](int r) { return values.at(static_cast<std::size_t>(r)); };
}

}  // namespace

TEST(SessionProfiles, SplitSessions) {
    BarSeries s;
    const std::int64_t keys[] = {1, 1, 2, 2, 2, 1};
    for (int i = 0; i < 6; ++i) {
        s.append(i * 10, {});
    }
    int calls = 0;
    const auto sessions = splitSessions(s, [&](std::int64_t t) {
        ++calls;
        return keys[t / 10];
    });
    EXPECT_EQ(calls, 6);
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0], (ProfileSession{1, 0, 2}));
    EXPECT_EQ(sessions[1], (ProfileSession{2, 2, 5}));
    EXPECT_EQ(sessions[2], (ProfileSession{1, 5, 6}));
    EXPECT_EQ(toString(sessions[1]), QStringLiteral("ProfileSession(2, [2, 5))"));
    EXPECT_TRUE(splitSessions(BarSeries(), [](std::int64_t) { return 0; }).empty());
}

TEST(SessionProfiles, AutoRowSize) {
    struct Case {
        std::vector<double> ranges;
        std::optional<double> tick;
        double expected;
    };
    const Case cases[] = {
        {{}, std::nullopt, 1.0},
        {{0, -3, kNaN, std::numeric_limits<double>::infinity()}, 0.25, 0.25},
        {{10, 20, 30}, std::nullopt, 0.5},      // upper median 20 / 40 = 0.5
        {{10, 20, 30}, 0.25, 0.5},              // 0.5 / 0.25 = 2 ticks
        {{10, 20, 30}, 1.0, 1.0},               // below one tick: the tick
        {{30, 10, 20, 90}, std::nullopt, 1.0},  // sorted 10 20 30 90: upper median 30 → 0.75 → 1
        {{44}, std::nullopt, 2.0},              // 1.1: the 2 step
        {{100}, 0.1, 5.0},                      // 2.5 / 0.1 = 25 ticks → 50 ticks
        {{80}, std::nullopt, 2.0},              // exactly 2: no step past it
    };
    EXPECT_DOUBLE_EQ(autoRowSize({10, 20, 30}, std::nullopt), 0.5);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_DOUBLE_EQ(autoRowSize(c.ranges, c.tick), c.expected) << "case " << i;
    }
}

TEST(SessionProfiles, PointOfControlTies) {
    EXPECT_EQ(pointOfControl(8, totals({0, 0, 5, 0, 0, 5, 0, 0})), 2);  // equal distance: lower
    EXPECT_EQ(pointOfControl(8, totals({0, 5, 0, 0, 0, 5, 0, 0})), 5);  // nearer the middle
    EXPECT_EQ(pointOfControl(5, totals({1, 3, 2, 3, 1})), 1);           // both 1 from the middle
    EXPECT_EQ(pointOfControl(5, totals({7, 3, 7, 3, 1})), 2);
    EXPECT_EQ(pointOfControl(3, totals({kNaN, 1, kNaN})), 1);  // NaN never wins
    EXPECT_EQ(pointOfControl(1, totals({0})), 0);
}

TEST(SessionProfiles, ValueAreaRows) {
    // Above and below both hold 3: ties go up, then the rest below.
    EXPECT_EQ(valueAreaRows(5, 2, totals({1, 2, 10, 2, 1}), 70), std::make_pair(2, 4));
    // 10 of 20 at the POC; below (4+1) beats above (3): down first, then up.
    EXPECT_EQ(valueAreaRows(6, 2, totals({1, 4, 10, 3, 0, 2}), 70), std::make_pair(0, 2));
    EXPECT_EQ(valueAreaRows(6, 2, totals({1, 4, 10, 3, 0, 2}), 80), std::make_pair(0, 4));
    // At the top edge only downward growth remains.
    EXPECT_EQ(valueAreaRows(4, 3, totals({1, 1, 1, 5}), 90), std::make_pair(0, 3));
    // The POC alone covers the target.
    EXPECT_EQ(valueAreaRows(3, 1, totals({1, 8, 1}), 70), std::make_pair(1, 1));
}

TEST(SessionProfiles, VolumeProfileGridAndSides) {
    BarSeries s;
    s.append(1, {.open = 10, .high = 12, .low = 10, .close = 11, .volume = 4});  // up
    s.append(2, {.open = 11, .high = 11, .low = 11, .close = 11, .volume = 6});  // flat, held: up
    s.append(3, {.open = 11, .high = 11.5, .low = 10.5, .close = 10.5, .volume = 2});    // down
    s.append(4, {.open = 10.5, .high = 13, .low = 10, .close = 10.5, .volume = 0});      // skipped
    s.append(5, {.open = 10.4, .high = 10.4, .low = 10.4, .close = 10.4, .volume = 1});  // fell
    const auto p = volumeProfile(s, -3, 99, 1.0);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->low, 10);
    EXPECT_EQ(p->rows(), 4);  // 10, 11, 12 and 13 (the zero-volume bar still sets the range)
    EXPECT_EQ(p->up, (std::vector<double>{2, 2 + 6, 0, 0}));
    EXPECT_EQ(p->down, (std::vector<double>{1 + 1, 1, 0, 0}));
    EXPECT_EQ(p->pocRow, 1);
    EXPECT_DOUBLE_EQ(p->maxRow(), 9);
    // 70 % of 13 is 9.1: row 1 holds 9, then above (0) < below (2) adds row 0.
    EXPECT_EQ(p->valRow, 0);
    EXPECT_EQ(p->vahRow, 1);
    EXPECT_DOUBLE_EQ(p->val(), 10);
    EXPECT_DOUBLE_EQ(p->vah(), 12);

    // A session whose high equals its low: 24 rows of size 1, the volume in row 0.
    BarSeries flat;
    flat.append(1, {.open = 5, .high = 5, .low = 5, .close = 5, .volume = 3});
    const auto f = volumeProfile(flat, 0, 1, std::nullopt);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->rows(), 24);
    EXPECT_DOUBLE_EQ(f->rowSize, 1);
    EXPECT_DOUBLE_EQ(f->up[0], 3);

    const auto sized = volumeProfile(s, 0, 3, std::nullopt, {.rows = 4});
    ASSERT_TRUE(sized);
    EXPECT_DOUBLE_EQ(sized->rowSize, 0.5);  // 10..12 in four rows
}

TEST(SessionProfiles, VolumeProfileNothing) {
    BarSeries s;
    EXPECT_FALSE(volumeProfile(s, 0, 1, 1.0));
    s.append(1, {.open = 1, .high = 2, .low = 1, .close = 2, .volume = 0});
    EXPECT_FALSE(volumeProfile(s, 0, 1, 1.0));  // no volume
    EXPECT_FALSE(volumeProfile(s, 1, 1, 1.0));  // empty range
    BarSeries broken;
    broken.append(1, {.open = kNaN, .high = kNaN, .low = kNaN, .close = kNaN, .volume = 5});
    broken.append(2, {.open = 1, .high = 2, .low = 1, .close = 2, .volume = 5});
    EXPECT_FALSE(volumeProfile(broken, 0, 2, 1.0));  // the first bar's NaN extremes stay
    // A later broken bar adds nothing and crashes nothing.
    BarSeries later;
    later.append(1, {.open = 1, .high = 2, .low = 1, .close = 2, .volume = 5});
    later.append(2, {.open = 1, .high = kNaN, .low = kNaN, .close = 2, .volume = 5});
    const auto p = volumeProfile(later, 0, 2, 0.5);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->up[0] + p->up[1], 5);
    // An infinite high is a non-finite extreme: nothing.
    later.append(3, {.open = 1,
                     .high = std::numeric_limits<double>::infinity(),
                     .low = 1,
                     .close = 1,
                     .volume = 1});
    EXPECT_FALSE(volumeProfile(later, 0, 3, 0.5));
    // A tiny row size is capped at 5000 rows.
    const auto tiny = volumeProfile(later, 0, 2, 1e-9);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->rows(), kMaxProfileRows);
}

TEST(SessionProfiles, TpoProfile) {
    constexpr std::int64_t kPeriod = 30 * 60'000;
    const std::int64_t start = 1'000 * kPeriod;
    BarSeries s;
    // Period 0 (one bar before the session start counts as 0), 0, 1, 3.
    s.append(start - 60'000, {.open = 10.2, .high = 10.9, .low = 10.1, .close = 10.5, .volume = 1});
    s.append(start + 60'000, {.open = 10.5, .high = 11.2, .low = 10.4, .close = 11, .volume = 1});
    s.append(start + kPeriod, {.open = 11, .high = 11.8, .low = 10.8, .close = 11.5, .volume = 1});
    s.append(start + 3 * kPeriod + 5,
             {.open = 11.5, .high = 12.4, .low = 11.3, .close = 12, .volume = 1});
    const auto p = tpoProfile(s, 0, 4, 1, kPeriod, start, 0.5, 70);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->low, 10);
    ASSERT_EQ(p->rows(), 5);  // 10, 10.5, 11, 11.5, 12
    const std::vector<std::vector<int>> letters = {{0}, {0, 1}, {0, 1, 3}, {1, 3}, {3}};
    EXPECT_EQ(p->letters, letters);
    EXPECT_EQ(p->periods, 4);
    EXPECT_EQ(p->pocRow, 2);
    EXPECT_DOUBLE_EQ(p->pocPrice(), 11.25);
    // Total 9, target 6.3: POC 3, then above (2+1) ties below (2+1) and goes up to row 4;
    // with nothing left above, down to row 0.
    EXPECT_EQ(p->valRow, 0);
    EXPECT_EQ(p->vahRow, 4);
    EXPECT_DOUBLE_EQ(*p->ibLow, 10.1);
    EXPECT_DOUBLE_EQ(*p->ibHigh, 11.2);
    EXPECT_DOUBLE_EQ(p->open, 10.2);
    EXPECT_DOUBLE_EQ(p->close, 12);
    EXPECT_DOUBLE_EQ(p->sessionHigh, 12.4);
    EXPECT_DOUBLE_EQ(p->sessionLow, 10.1);
    EXPECT_DOUBLE_EQ(p->midpoint(), 11.25);
    EXPECT_EQ(p->maxCount(), 3);
    EXPECT_FALSE(p->poorLow());
    EXPECT_FALSE(p->poorHigh());
    EXPECT_EQ(p->singlePrints(), (std::vector<RowRun>{{0, 0}, {4, 4}}));
    ASSERT_TRUE(p->volume);
    EXPECT_DOUBLE_EQ(p->volume->low, p->low);
    EXPECT_EQ(p->volume->rows(), p->rows());

    // Initial balance of zero periods: none.
    EXPECT_FALSE(tpoProfile(s, 0, 4, 0, kPeriod, start, 0.5, 70)->ibLow);
    EXPECT_FALSE(tpoProfile(s, 0, 4, 1, kPeriod, start, 0, 70));
    EXPECT_FALSE(tpoProfile(s, 2, 2, 1, kPeriod, start, 0.5, 70));
    EXPECT_THROW(tpoProfile(s, 0, 4, 1, 0, start, 0.5, 70), pm::core::IntegerDivisionByZero);
    EXPECT_THROW(tpoProfile(s, 0, 4, 1, -5, start, 0.5, 70), pm::core::ArgumentError);
}

TEST(SessionProfiles, TpoDerivedValues) {
    TpoProfile p;
    p.letters = {{0, 1}, {2}, {3}, {0, 1, 2}, {4}};
    EXPECT_EQ(p.singlePrints(), (std::vector<RowRun>{{1, 2}, {4, 4}}));
    EXPECT_TRUE(p.poorLow());
    EXPECT_FALSE(p.poorHigh());
    EXPECT_EQ(p.maxCount(), 3);
    EXPECT_EQ(p.count(3), 3);
    EXPECT_TRUE(TpoProfile().singlePrints().empty());
    EXPECT_EQ(TpoProfile().maxCount(), 0);
}
