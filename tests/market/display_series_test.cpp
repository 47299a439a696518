/*
 * Checks the link between source bars and the derived bars drawn from them. appendDerived keeps
 * target times strictly increasing, and DisplaySeries carries optional from/to maps that
 * indexOfSource uses to turn a source index into a derived one. Heikin Ashi is then worked through
 * by hand as a one-to-one transform, and the last test checks that transforms compare and hash by
 * type and parameters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "market/chart_transforms/heikin_ashi.h"
#include "market/chart_transforms/price_transforms.h"
#include "market/display_series.h"

using namespace pm::market;

TEST(DisplaySeries, AppendDerivedKeepsOrder) {
    BarSeries s;
    // A time not after the last one is moved to the last time plus 1 ms: the second 100 becomes
    // 101, and 90 becomes 102. A later time such as 200 is kept.
    appendDerived(s, 100, {.close = 1});
    appendDerived(s, 100, {.close = 2});
    appendDerived(s, 90, {.close = 3});
    appendDerived(s, 200, {.close = 4});
    ASSERT_EQ(s.length(), 4);
    EXPECT_EQ(s.timeMs(0), 100);
    EXPECT_EQ(s.timeMs(1), 101);
    EXPECT_EQ(s.timeMs(2), 102);
    EXPECT_EQ(s.timeMs(3), 200);
}

TEST(DisplaySeries, IndexOfSourceWithMaps) {
    BarSeries target;
    DisplaySeries d{&target};
    // Derived bar 0 covers source bars 0 to 2 and bar 1 covers 5 to 6. Source bars 3 and 4 fall in
    // the gap and go to the bar before it; 9 is past the end and goes to the last bar.
    d.from = std::vector<std::int32_t>{0, 5};
    d.to = std::vector<std::int32_t>{2, 6};
    const std::pair<int, std::optional<int>> cases[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {9, 1},
    };
    for (const auto& [s, expected] : cases) {
        EXPECT_EQ(d.indexOfSource(s), expected) << s;
    }
    // Before the first derived bar's range: nothing.
    d.from = std::vector<std::int32_t>{2, 5};
    EXPECT_EQ(d.indexOfSource(1), std::nullopt);
    // `to` without `from` still maps.
    d.from.reset();
    EXPECT_EQ(d.indexOfSource(1), 0);
    EXPECT_TRUE(d.isDerived());

    DisplaySeries empty{&target};
    empty.from = std::vector<std::int32_t>{};
    empty.to = std::vector<std::int32_t>{};
    EXPECT_EQ(empty.indexOfSource(0), std::nullopt);
}

TEST(DisplaySeries, IndexOfSourceWithoutMaps) {
    BarSeries s;
    s.append(1, {});
    s.append(2, {});
    // Without maps the index passes straight through but must exist in the series, so 2 gives
    // nothing here, whereas a mapped series answers with its last bar.
    const auto d = DisplaySeries::plain(s);
    EXPECT_FALSE(d.isDerived());
    EXPECT_EQ(d.indexOfSource(1), 1);
    EXPECT_EQ(d.indexOfSource(2), std::nullopt);
    EXPECT_EQ(d.indexOfSource(-1), std::nullopt);
}

TEST(HeikinAshi, HandCheckedBars) {
    BarSeries source;
    source.append(1000, {.open = 10, .high = 12, .low = 9, .close = 11, .volume = 5});
    source.append(2000, {.open = 11, .high = 13, .low = 10, .close = 12, .volume = 6});
    source.append(3000, {.open = 12, .high = 12, .low = 8, .close = 9, .volume = 7});
    BarSeries target;
    target.append(5, {});  // stale content is cleared
    const auto d = HeikinAshiTransform().apply(source, target);
    ASSERT_EQ(d.series, &target);
    ASSERT_EQ(target.length(), 3);
    // Bar 0: close (10+12+9+11)/4 = 10.5, open (10+11)/2 = 10.5.
    EXPECT_DOUBLE_EQ(target.open(0), 10.5);
    EXPECT_DOUBLE_EQ(target.close(0), 10.5);
    EXPECT_DOUBLE_EQ(target.high(0), 12);
    EXPECT_DOUBLE_EQ(target.low(0), 9);
    // Bar 1: close 46/4 = 11.5, open (10.5+10.5)/2 = 10.5.
    EXPECT_DOUBLE_EQ(target.open(1), 10.5);
    EXPECT_DOUBLE_EQ(target.close(1), 11.5);
    EXPECT_DOUBLE_EQ(target.high(1), 13);
    EXPECT_DOUBLE_EQ(target.low(1), 10);
    // Bar 2: close 41/4 = 10.25, open (10.5+11.5)/2 = 11; high max(12, 11, 10.25).
    EXPECT_DOUBLE_EQ(target.open(2), 11);
    EXPECT_DOUBLE_EQ(target.close(2), 10.25);
    EXPECT_DOUBLE_EQ(target.high(2), 12);
    EXPECT_DOUBLE_EQ(target.low(2), 8);
    // The transform is one-to-one: time and volume are copied and only the prices are recomputed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(target.timeMs(i), source.timeMs(i));
        EXPECT_EQ(target.volume(i), source.volume(i));
        EXPECT_EQ(d.indexOfSource(i), i);
    }
    EXPECT_EQ(d.indexOfSource(7), 2);
    EXPECT_EQ(*d.from, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(*d.to, *d.from);
    EXPECT_FALSE(d.flags);
    EXPECT_FALSE(d.extra);

    BarSeries empty;
    // The target still holds three bars from the call above, so length 0 shows it is cleared even
    // for an empty source. The maps are present but empty, which keeps the result distinct from a
    // plain series.
    const auto e = HeikinAshiTransform().apply(empty, target);
    EXPECT_EQ(target.length(), 0);
    ASSERT_TRUE(e.to);
    EXPECT_TRUE(e.to->empty());
}

TEST(BarTransform, EqualityAndHash) {
    const HeikinAshiTransform ha1, ha2;
    EXPECT_TRUE(ha1 == ha2);
    EXPECT_EQ(ha1.hash(), ha2.hash());

    const RenkoTransform r1, r2;
    const RenkoTransform noWicks({.wicks = false});
    EXPECT_TRUE(r1 == r2);
    EXPECT_EQ(r1.hash(), r2.hash());
    EXPECT_FALSE(r1 == noWicks);
    // The cast compares through the base class, where transforms of different types must be
    // unequal.
    EXPECT_FALSE(static_cast<const BarTransform&>(r1) == ha1);

    // 0.0 and -0.0 compare equal though their bits differ, so the hash must treat them as one
    // value to agree with equality.
    const RenkoTransform zero({.sizing = BoxSizing::traditional, .boxSize = 0.0});
    const RenkoTransform negZero({.sizing = BoxSizing::traditional, .boxSize = -0.0});
    EXPECT_TRUE(zero == negZero);
    EXPECT_EQ(zero.hash(), negZero.hash());

    // Spelling out a default must equal leaving it out, which also pins the defaults: three lines
    // here, and highLow for point and figure below.
    EXPECT_TRUE(LineBreakTransform() == LineBreakTransform({.lines = 3}));
    EXPECT_FALSE(LineBreakTransform() == LineBreakTransform({.lines = 2}));
    EXPECT_FALSE(KagiTransform() == KagiTransform({.reversal = 2.0}));
    EXPECT_FALSE(PointFigureTransform() == PointFigureTransform({.reversal = 2}));
    EXPECT_TRUE(PointFigureTransform() == PointFigureTransform({.source = BoxSource::highLow}));
}
