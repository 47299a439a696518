#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "market/chart_transforms/price_transforms.h"
#include "market/studies/ta.h"
#include "support/log_capture.h"

using namespace pm::market;

namespace {

using pm::market::ta::kNaN;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Ohlc {
    double o, h, l, c, v = 1.0;
};

BarSeries seriesOf(const std::vector<Ohlc>& bars, std::int64_t step = 60'000) {
    BarSeries s;
    std::int64_t t = 1'000'000;
    for (const auto& b : bars) {
        s.append(t, {.open = b.o, .high = b.h, .low = b.l, .close = b.c, .volume = b.v});
        t += step;
    }
    return s;
}

BarSeries closesOf(const std::vector<double>& closes) {
    std::vector<Ohlc> bars;
    for (const double c : closes) {
        bars.push_back({c, c, c, c});
    }
    return seriesOf(bars);
}

struct Derived {
    double open, high, low, close, volume;
    int from, to, flag;
};

void expectDerived(const DisplaySeries& d, const std::vector<Derived>& expected) {
    const BarSeries& s = *d.series;
    ASSERT_EQ(s.length(), static_cast<int>(expected.size()));
    ASSERT_EQ(d.from->size(), expected.size());
    for (int i = 0; i < s.length(); ++i) {
        const auto& e = expected[static_cast<std::size_t>(i)];
        EXPECT_DOUBLE_EQ(s.open(i), e.open) << "bar " << i;
        EXPECT_DOUBLE_EQ(s.high(i), e.high) << "bar " << i;
        EXPECT_DOUBLE_EQ(s.low(i), e.low) << "bar " << i;
        EXPECT_DOUBLE_EQ(s.close(i), e.close) << "bar " << i;
        EXPECT_DOUBLE_EQ(s.volume(i), e.volume) << "bar " << i;
        EXPECT_EQ((*d.from)[i], e.from) << "bar " << i;
        EXPECT_EQ((*d.to)[i], e.to) << "bar " << i;
        EXPECT_EQ((*d.flags)[i], e.flag) << "bar " << i;
    }
}

}  // namespace

TEST(AtrAtLast, WilderAverage) {
    // True ranges: 2 (11-9), 2 (max(2, |12-10|, |10-10|)), 3 (max(3, |11-11|, |8-11|)).
    const auto s = seriesOf({{10, 11, 9, 10}, {10, 12, 10, 11}, {11, 11, 8, 9}});
    EXPECT_DOUBLE_EQ(atrAtLast(s, 2), 2.5);  // seed (2+2)/2, then (2×1 + 3)/2
    EXPECT_DOUBLE_EQ(atrAtLast(s, 3), 7.0 / 3);
    EXPECT_DOUBLE_EQ(atrAtLast(s, 14), 7.0 / 3);  // fewer bars than the length: plain mean
    EXPECT_DOUBLE_EQ(atrAtLast(s, 1), 3);
    EXPECT_TRUE(std::isnan(atrAtLast(s, 0)));
    EXPECT_TRUE(std::isnan(atrAtLast(BarSeries(), 14)));

    EXPECT_DOUBLE_EQ(boxAmount(s, BoxSizing::traditional, 14, 0.7), 0.7);
    EXPECT_DOUBLE_EQ(boxAmount(s, BoxSizing::percentage, 14, 10), 0.9);  // 10 % of close 9
    EXPECT_DOUBLE_EQ(boxAmount(s, BoxSizing::atr, 2, 123), 2.5);
    EXPECT_TRUE(std::isnan(boxAmount(BarSeries(), BoxSizing::traditional, 14, 1)));
}

TEST(PriceTransforms, EmptyOrUnusableAmountGivesEmptyTarget) {
    const auto source = closesOf({10, 12, 9, 14});
    std::vector<std::pair<const char*, std::shared_ptr<BarTransform>>> transforms;
    for (const double amount : {0.0, -1.0, kNaN, kInf}) {
        transforms.emplace_back("renko", std::make_shared<RenkoTransform>(RenkoParams{
                                             .sizing = BoxSizing::traditional, .boxSize = amount}));
        transforms.emplace_back("kagi", std::make_shared<KagiTransform>(KagiParams{
                                            .sizing = BoxSizing::traditional, .reversal = amount}));
        transforms.emplace_back("p&f", std::make_shared<PointFigureTransform>(PointFigureParams{
                                           .sizing = BoxSizing::percentage, .boxSize = amount}));
    }
    for (const auto& [name, transform] : transforms) {
        BarSeries target;
        target.append(1, {});
        const auto d = transform->apply(source, target);
        EXPECT_EQ(target.length(), 0) << name;
        EXPECT_TRUE(d.to && d.to->empty()) << name;
    }
    const BarSeries empty;
    const std::pair<std::shared_ptr<BarTransform>, bool> all[] = {
        {std::make_shared<RenkoTransform>(), false},
        {std::make_shared<LineBreakTransform>(), false},
        {std::make_shared<KagiTransform>(), true},
        {std::make_shared<PointFigureTransform>(), true},
    };
    for (const auto& [transform, withExtra] : all) {
        BarSeries target;
        const auto d = transform->apply(empty, target);
        EXPECT_EQ(target.length(), 0);
        EXPECT_EQ(d.extra.has_value(), withExtra);
        if (withExtra) {
            EXPECT_TRUE(d.extra->empty());
        }
    }
}

TEST(Renko, BricksWicksAndVolume) {
    const auto source = closesOf({10, 11, 12, 10.5, 9});
    BarSeries target;
    const auto d =
        RenkoTransform({.sizing = BoxSizing::traditional, .boxSize = 1.0}).apply(source, target);
    expectDerived(d, {
                         {10, 11, 10, 11, 2, 0, 1, 1},
                         {11, 12, 11, 12, 1, 2, 2, 1},
                         {11, 12, 10, 10, 1.5, 3, 4, 0},  // wick up to the 12 since the last brick
                         {10, 10, 9, 9, 0.5, 4, 4, 0},
                     });
    EXPECT_FALSE(d.extra);
    // Two bricks formed on source bar 4: its time, then +1 ms.
    EXPECT_EQ(target.timeMs(2), source.timeMs(4));
    EXPECT_EQ(target.timeMs(3), source.timeMs(4) + 1);
    EXPECT_EQ(d.indexOfSource(3), 2);

    const auto plain =
        RenkoTransform({.sizing = BoxSizing::traditional, .boxSize = 1.0, .wicks = false})
            .apply(source, target);
    EXPECT_DOUBLE_EQ(target.high(2), 11);  // brick bounds only
}

TEST(Renko, JumpSplitsVolumeAcrossBricks) {
    const auto source =
        seriesOf({{10, 10, 10, 10, 4}, {10.2, 10.2, 10.2, 10.2, 2}, {10.2, 13.1, 10.2, 13.1, 9}});
    BarSeries target;
    const auto d =
        RenkoTransform({.sizing = BoxSizing::traditional, .boxSize = 1.0}).apply(source, target);
    expectDerived(d, {
                         {10, 11, 10, 11, 3 + 6, 0, 2, 1},  // a third plus the carried 4 + 2
                         {11, 12, 11, 12, 3, 2, 2, 1},
                         {12, 13, 12, 13, 3, 2, 2, 1},
                     });
    EXPECT_EQ(target.timeMs(0), source.timeMs(2));
    EXPECT_EQ(target.timeMs(1), source.timeMs(2) + 1);
    EXPECT_EQ(target.timeMs(2), source.timeMs(2) + 2);
}

TEST(Renko, HighLowPathAndAtrBox) {
    // One bar from 10 down to 8.9 then up to 12.2, closing at 12: with close-only nothing but
    // the close counts; with the full path the dip makes a down brick first.
    const auto source = seriesOf({{10, 10, 10, 10}, {10, 12.2, 8.9, 12}});
    BarSeries target;
    const RenkoParams highLow{
        .sizing = BoxSizing::traditional, .boxSize = 1.0, .source = BoxSource::highLow};
    const auto d = RenkoTransform(highLow).apply(source, target);
    // Path open 10, low 8.9 (down brick 10→9), high 12.2 (up bricks need 11 then 12: a turn
    // from the 9..10 brick starts at its top 10), close 12.
    expectDerived(d, {
                         {10, 10, 9, 9, 1.0 / 3 + 1, 0, 1, 0},
                         {10, 11, 8.9, 11, 1.0 / 3, 1, 1, 1},  // wick: the low since the last brick
                         {11, 12, 11, 12, 1.0 / 3, 1, 1, 1},
                     });

    // With ATR sizing the box is the Wilder ATR at the last bar: true ranges 0 and 3.3.
    BarSeries atrTarget;
    BarSeries fixedTarget;
    RenkoTransform({.sizing = BoxSizing::atr, .atrLength = 14}).apply(source, atrTarget);
    RenkoTransform({.sizing = BoxSizing::traditional, .boxSize = 1.65}).apply(source, fixedTarget);
    ASSERT_EQ(atrTarget.length(), fixedTarget.length());
    ASSERT_EQ(atrTarget.length(), 1);
    EXPECT_DOUBLE_EQ(atrTarget.close(0), fixedTarget.close(0));
    // Renko base floor(10 / 1.65) × 1.65 = 9.9; one brick to 11.55 on the close of 12.
    EXPECT_NEAR(atrTarget.open(0), 9.9, 1e-12);
    EXPECT_NEAR(atrTarget.close(0), 11.55, 1e-12);

    // With atr sizing, boxSize changes equality but not the output.
    BarSeries other;
    const RenkoTransform a({.boxSize = 3.0});
    const RenkoTransform b({.boxSize = 7.0});
    EXPECT_FALSE(a == b);
    a.apply(source, atrTarget);
    b.apply(source, other);
    EXPECT_EQ(atrTarget.length(), other.length());
}

TEST(LineBreak, ThreeLineReversal) {
    std::vector<Ohlc> bars;
    for (const double c : {10.0, 11.0, 12.0, 13.0, 11.5, 9.5, 11.0, 13.5}) {
        bars.push_back({c, c + 0.5, c - 0.5, c, 2});
    }
    const auto source = seriesOf(bars);
    BarSeries target;
    const auto d = LineBreakTransform({.lines = 3}).apply(source, target);
    expectDerived(d, {
                         {10, 11, 10, 11, 4, 0, 1, 1},
                         {11, 12, 11, 12, 2, 2, 2, 1},
                         {12, 13, 12, 13, 2, 3, 3, 1},
                         // 11.5 breaks nothing; 9.5 is below the lowest low (10) of the last
                         // three lines and opens at the last up line's open.
                         {12, 12, 9.5, 9.5, 4, 4, 5, 0},
                         // 11 stays inside 9.5..13; 13.5 breaks above the highest high (13).
                         {12, 13.5, 12, 13.5, 4, 6, 7, 1},
                     });
    // lines below 1 count as 1: 11.5 and 9.5 break down, 11 breaks nothing, 13.5 breaks up.
    LineBreakTransform({.lines = 0}).apply(source, target);
    EXPECT_EQ(target.length(), 6);
}

TEST(Kagi, ShouldersWaistsAndThickness) {
    const auto source = closesOf({10, 12, 11, 13, 10.5, 9});
    BarSeries target;
    const auto d =
        KagiTransform({.sizing = BoxSizing::traditional, .reversal = 1.0}).apply(source, target);
    expectDerived(d, {
                         {10, 12, 10, 12, 2, 0, 1, 3},
                         {12, 12, 11, 11, 1, 2, 2, 2},
                         {11, 13, 11, 13, 1, 3, 3, 3},
                         {13, 13, 9, 9, 2, 4, 5, 2},
                     });
    ASSERT_TRUE(d.extra);
    EXPECT_TRUE(std::isnan((*d.extra)[0]));
    EXPECT_TRUE(std::isnan((*d.extra)[2]));
    EXPECT_DOUBLE_EQ((*d.extra)[3], 11);  // turns thin through the waist at 11

    // A thin line turns thick when it rises through the last shoulder.
    const auto rising = closesOf({10, 8, 9, 7, 10});
    const auto r =
        KagiTransform({.sizing = BoxSizing::traditional, .reversal = 1.0}).apply(rising, target);
    // Lines: 10→8 thin (down first), 8→9 thin, 9→7 thin, 7→10 crosses the shoulder 9.
    ASSERT_EQ(target.length(), 4);
    EXPECT_EQ((*r.flags)[3], 1);
    EXPECT_DOUBLE_EQ((*r.extra)[3], 9);
    // A move smaller than the reversal changes nothing.
    KagiTransform({.sizing = BoxSizing::traditional, .reversal = 5.0}).apply(rising, target);
    EXPECT_EQ(target.length(), 0);
}

TEST(PointFigure, ColumnsAndReversal) {
    // Box 1, reversal 3, closes only: 10 → X to 20, 18 nothing, 17 O 17..19, 16 grows, 19 X.
    const auto source = closesOf({10, 20, 18, 17, 16, 19, 20});
    BarSeries target;
    const auto d = PointFigureTransform({.sizing = BoxSizing::traditional,
                                         .boxSize = 1.0,
                                         .reversal = 3,
                                         .source = BoxSource::close})
                       .apply(source, target);
    expectDerived(d, {
                         {11, 20.5, 10.5, 20, 3, 0, 2, 1},
                         {19, 19.5, 15.5, 16, 2, 3, 4, 0},
                         {17, 20.5, 16.5, 20, 2, 5, 6, 1},
                     });
    ASSERT_TRUE(d.extra);
    EXPECT_EQ(*d.extra, (std::vector<double>{1, 1, 1}));

    // The first bar passing the base box both ways starts an X column.
    const auto wide = seriesOf({{10, 12, 8, 10}});
    PointFigureTransform({.sizing = BoxSizing::traditional, .boxSize = 1.0}).apply(wide, target);
    ASSERT_EQ(target.length(), 1);
    EXPECT_DOUBLE_EQ(target.open(0), 11);
    EXPECT_DOUBLE_EQ(target.close(0), 12);
}

TEST(PriceTransforms, TinyBoxesAreCapped) {
    // A box too small to move the price at all (100 + 1e-300 == 100) must not hang.
    BarSeries target;
    const auto high = closesOf({100, 200});
    {
        const pm::test::LogCapture log;
        RenkoTransform({.sizing = BoxSizing::traditional, .boxSize = 1e-300}).apply(high, target);
        EXPECT_EQ(target.length(), 0);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("chart transforms: Renko stopped")));
    }

    // A column is a range of boxes: any number of boxes fits in one.
    const auto source = closesOf({0, 100});
    const auto d = PointFigureTransform({.sizing = BoxSizing::traditional, .boxSize = 1e-12})
                       .apply(source, target);
    ASSERT_EQ(target.length(), 1);
    EXPECT_NEAR(target.close(0), 100, 1e-9);
    EXPECT_TRUE(d.extra && d.extra->size() == 1);

    const auto swings = closesOf({0, 0.5, 0, 0.9, 0});
    PointFigureTransform(
        {.sizing = BoxSizing::traditional, .boxSize = 1e-6, .source = BoxSource::close})
        .apply(swings, target);
    EXPECT_EQ(target.length(), 4);
}

TEST(PriceTransforms, PastTheLimitTheNewestBricksAndColumnsStay) {
    // Closes 0 then 1,000,001 with box 1: one X column of a million boxes, ending at the last
    // close, not an empty chart.
    BarSeries target;
    const auto pfSource = closesOf({0, 1'000'001});
    const auto pf =
        PointFigureTransform(
            {.sizing = BoxSizing::traditional, .boxSize = 1.0, .source = BoxSource::close})
            .apply(pfSource, target);
    expectDerived(pf, {{1, 1'000'001.5, 0.5, 1'000'001, 2, 0, 1, 1}});

    // Renko, closes 0 then 600,000 with box 1: the newest 500,000 bricks, the last one closing
    // at the last price; each brick has its share of the bar's volume.
    const pm::test::LogCapture log;
    const auto renkoSource = closesOf({0, 600'000});
    const auto renko =
        RenkoTransform(
            {.sizing = BoxSizing::traditional, .boxSize = 1.0, .source = BoxSource::close})
            .apply(renkoSource, target);
    ASSERT_EQ(target.length(), kMaxTransformBricks);
    EXPECT_DOUBLE_EQ(target.open(0), 100'000);
    EXPECT_DOUBLE_EQ(target.close(target.length() - 1), 600'000);
    EXPECT_DOUBLE_EQ(target.volume(0), 1.0 / 600'000);
    EXPECT_EQ((*renko.from)[0], 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("newest")));

    // Many bars each making many bricks: the oldest bars' bricks go, the newest stay in order.
    std::vector<double> closes;
    for (int i = 0; i <= 12; ++i) {
        closes.push_back(i * 50'000.0);
    }
    RenkoTransform({.sizing = BoxSizing::traditional, .boxSize = 1.0, .source = BoxSource::close})
        .apply(closesOf(closes), target);
    ASSERT_EQ(target.length(), kMaxTransformBricks);
    EXPECT_DOUBLE_EQ(target.open(0), 100'000);
    EXPECT_DOUBLE_EQ(target.close(target.length() - 1), 600'000);

    // Point and figure columns past their limit: the oldest go, the newest stay.
    std::vector<double> zigzag;
    const int swings = static_cast<int>(kMaxPointFigureColumns) + 10;
    for (int i = 0; i <= swings; ++i) {
        zigzag.push_back(i % 2 == 0 ? 0.0 : 10.0);
    }
    zigzag.push_back(20.0);
    const auto many =
        PointFigureTransform(
            {.sizing = BoxSizing::traditional, .boxSize = 1.0, .source = BoxSource::close})
            .apply(closesOf(zigzag), target);
    ASSERT_EQ(static_cast<std::size_t>(target.length()), kMaxPointFigureColumns);
    EXPECT_DOUBLE_EQ(target.close(target.length() - 1), 20.0);
    EXPECT_EQ((*many.to)[many.to->size() - 1], static_cast<int>(zigzag.size()) - 1);
    EXPECT_GT((*many.from)[0], 0) << "the first kept column covers only its own bars";
}

TEST(PriceTransforms, NonFinitePricesNeverCrash) {
    const auto source = seriesOf({{10, 10, 10, 10},
                                  {kNaN, kNaN, kNaN, kNaN, kNaN},
                                  {kInf, kInf, -kInf, kInf},
                                  {12, 12, 12, 12},
                                  {-kInf, kInf, -kInf, -kInf},
                                  {8, 8, 8, 8}});
    BarSeries target;
    const auto renko =
        RenkoTransform(
            {.sizing = BoxSizing::traditional, .boxSize = 1.0, .source = BoxSource::highLow})
            .apply(source, target);
    for (int i = 0; i < target.length(); ++i) {
        EXPECT_TRUE(std::isfinite(target.open(i)) && std::isfinite(target.close(i)));
    }
    EXPECT_EQ(target.length(), 5);  // 10→11→12, then 11→10→9→8
    const auto lb = LineBreakTransform().apply(source, target);
    EXPECT_EQ(target.length(), 2);  // 10→12, then 12 down to 8 (below the 10..12 line)
    KagiTransform({.sizing = BoxSizing::traditional, .reversal = 1.0}).apply(source, target);
    EXPECT_EQ(target.length(), 2);
    PointFigureTransform({.sizing = BoxSizing::traditional, .boxSize = 1.0}).apply(source, target);
    EXPECT_EQ(target.length(), 2);
    // ATR over non-finite bars is not usable: empty output, no crash.
    RenkoTransform().apply(source, target);
    EXPECT_EQ(target.length(), 0);
}
