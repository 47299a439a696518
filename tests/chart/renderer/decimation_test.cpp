/*
 * Checks how runs of neighbouring bars are merged into columns, and how few columns are computed
 * again when the bars change. The decimator's own counters serve as the measure: columnsComputed
 * adds up over all calls, while lowestComputed gives the lowest column index the latest call
 * worked on. The steps of a test therefore build on one another and cannot be reordered. The last
 * test reads the same counters through a renderer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart/renderer/decimation.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;

TEST(Decimation, BarsPerColumn) {
    EXPECT_EQ(ChartDecimator::barsPerColumn(0, 9999, 0.05, 500), 3);
    EXPECT_EQ(ChartDecimator::barsPerColumn(0, 999, 0.5, 500), 1);
    EXPECT_EQ(ChartDecimator::barsPerColumn(0, 99999, 0.001, 800), 25);
    // With no usable number to go by, all 100 bars fall into one column.
    EXPECT_EQ(ChartDecimator::barsPerColumn(0, 99, std::nan(""), 0), 100);
}

TEST(Decimation, AnAppendRecomputesOnlyTheLastColumns) {
    auto bars = risingBars(1000);
    ChartDecimator d;
    auto result = d.decimate(*bars, 1, 0, 999, 1, 400);
    ASSERT_EQ(result.barsPerColumn, 3);
    // 1000 bars in threes give 333 full columns and column 333, which holds bar 999 alone.
    EXPECT_EQ(result.columns->size(), 334u);
    EXPECT_EQ(d.columnsComputed(), 334);
    // Column 10 covers bars 30..32.
    const DeciColumn& ten = (*result.columns)[10];
    EXPECT_EQ(ten.open, bars->open(30));
    EXPECT_EQ(ten.close, bars->close(32));
    EXPECT_EQ(ten.low, std::min({bars->low(30), bars->low(31), bars->low(32)}));
    EXPECT_EQ(ten.high, std::max({bars->high(30), bars->high(31), bars->high(32)}));

    bars->append(kStart + 1000 * kMinute, {.open = 1, .high = 2, .low = 0.5, .close = 1.5});
    result = d.decimate(*bars, 1, 0, 1000, 1, 400);
    ASSERT_EQ(result.barsPerColumn, 3);
    // Bar 1000 joins bar 999 in column 333, so only that one is computed and the total goes from
    // 334 to 335.
    EXPECT_EQ(d.lowestComputed(), 333);
    EXPECT_EQ(d.columnsComputed(), 335);
    EXPECT_EQ(result.columns->back().close, 1.5);

    bars->foldLastMark(9);
    d.decimate(*bars, 1, 0, 1000, 1, 400);
    EXPECT_EQ(d.lowestComputed(), 333);
    EXPECT_EQ(d.columnsComputed(), 336);

    d.decimate(*bars, 2, 0, 1000, 1, 400);  // another series: all again
    EXPECT_EQ(d.lowestComputed(), 0);
    EXPECT_EQ(d.columnsComputed(), 336 + 334);

    bars->replaceBar(5, bars->timeMs(5), {.open = 1, .high = 1, .low = 1, .close = 1});
    d.decimate(*bars, 2, 0, 1000, 1, 400);
    EXPECT_EQ(d.lowestComputed(), 0) << "a rewritten history empties the cache";
}

TEST(Decimation, NotANumberIsPassedOver) {
    pm::market::BarSeries bars;
    const double nan = std::nan("");
    // The bar without a high and low comes first, where a minimum or maximum seeded from it could
    // stay NaN.
    bars.append(1, {.open = 1, .high = nan, .low = nan, .close = 1});
    bars.append(2, {.open = 1, .high = 3, .low = 0.5, .close = 2});
    ChartDecimator d;
    const auto result = d.decimate(bars, 1, 0, 1, 0.01, 0.01);
    ASSERT_EQ(result.columns->size(), 1u);
    EXPECT_EQ(result.columns->front().high, 3);
    EXPECT_EQ(result.columns->front().low, 0.5);
}

TEST(Decimation, ATransformRecomputesEveryColumn) {
    TestChart chart(1000);
    ChartController& c = chart.controller;
    c.setChartType(ChartType::heikinAshi);
    ChartRenderer r(c);
    c.zoomAt(0, 0, 0.05);  // 0.4 px per bar: every bar visible
    render(r, QSize(800, 500));
    // Shows that this zoom really merges bars; otherwise the counts below would say nothing.
    ASSERT_GT(r.decimator().columnsComputed(), 0);
    c.foldLastMark(c.series()->close(999) + 0.1);
    const auto before = r.decimator().columnsComputed();
    render(r, QSize(800, 500));
    EXPECT_EQ(r.decimator().lowestComputed(), 0);
    EXPECT_GT(r.decimator().columnsComputed() - before, 100);

    c.setChartType(ChartType::candles);
    // This render fills the cache for the plain candles, so the count taken after it leaves out
    // the cost of switching type.
    render(r, QSize(800, 500));
    c.foldLastMark(c.series()->close(999) + 0.1);
    const auto plain = r.decimator().columnsComputed();
    render(r, QSize(800, 500));
    EXPECT_EQ(r.decimator().columnsComputed() - plain, 1) << "only the last column";
}
