/*
 * Checks the viewport's arithmetic for zooming, panning and fitting prices, and the choice of
 * price axis steps, against values worked out by hand. Each case starts from a new viewport, whose
 * defaults are a bar width of 8 and a price range of 0 to 1. The revision counter is checked along
 * the way because a change of it marks the drawn layers as outdated.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart/viewport.h"

using namespace pm::chart;

TEST(ChartViewportTest, ZoomKeepsTheBarUnderTheAnchor) {
    ChartViewport v;
    v.rightEdge = 100;
    // At width 8 the anchor lies 400 / 8 = 50 bars left of the edge, over bar 50. At width 16 it
    // is 25 bars, so the edge has to move to 75.
    v.zoomAt(400, 800, 2);
    EXPECT_DOUBLE_EQ(v.barWidth, 16);
    EXPECT_DOUBLE_EQ(v.rightEdge, 75);
    EXPECT_DOUBLE_EQ(800 - (v.rightEdge - 50) * v.barWidth, 400);
    EXPECT_EQ(v.revision, 1);
    v.zoomAt(400, 800, 1000);
    // Extreme factors stop at the limits of 64 and 0.02 instead of making bars huge or zero wide.
    EXPECT_DOUBLE_EQ(v.barWidth, 64);
    v.zoomAt(400, 800, 1e-9);
    EXPECT_DOUBLE_EQ(v.barWidth, 0.02);
}

TEST(ChartViewportTest, PanAndClamp) {
    ChartViewport v;
    v.rightEdge = 50;
    v.panBy(80);  // 10 bars older
    EXPECT_DOUBLE_EQ(v.rightEdge, 40);
    // The lower bound of 1 wins over the limit: with limit -3 the result is 1, not -3.
    const struct {
        double edge, limit, expected;
    } cases[] = {{-5, 100, 1}, {500, 100, 100}, {50, 100, 50}, {50, -3, 1}, {0.5, 0.5, 1}};
    for (const auto& c : cases) {
        ChartViewport w;
        w.rightEdge = c.edge;
        w.clampRightEdge(c.limit);
        EXPECT_DOUBLE_EQ(w.rightEdge, c.expected);
        EXPECT_EQ(w.revision, 1);  // also when nothing changed
    }
}

TEST(ChartViewportTest, PriceZoomAndPanTurnAutoFitOff) {
    ChartViewport v;
    v.priceLow = 90;
    v.priceHigh = 110;
    // The price at y 50 of 200 is 110 - 20 / 4 = 105 and stays there. The range halves to 10, a
    // quarter of it above: 107.5 and 97.5.
    v.zoomPrice(50, 0, 200, 0.5);
    EXPECT_DOUBLE_EQ(v.priceHigh, 107.5);
    EXPECT_DOUBLE_EQ(v.priceLow, 97.5);
    EXPECT_FALSE(v.autoFit);
    // A factor of 0 would collapse the range, so it stops at 1e-9.
    v.zoomPrice(0, 0, 200, 0);
    EXPECT_NEAR(v.priceHigh - v.priceLow, 1e-9, 1e-13);
    ChartViewport p;
    p.panPrice(2.5);
    EXPECT_DOUBLE_EQ(p.priceLow, 2.5);
    EXPECT_DOUBLE_EQ(p.priceHigh, 3.5);
    EXPECT_FALSE(p.autoFit);
    EXPECT_EQ(p.revision, 1);
}

TEST(ChartViewportTest, AutoFitPaddingAndStrip) {
    // Each side gets 8% of the range: 25 * 0.08 = 2, hence 98 and 127. A strip adds room below.
    // Equal prices count as a range of 1, a strip of 0.9 is cut to 0.6 and a negative one counts
    // as 0.
    const struct {
        double lo, hi, strip, low, high;
    } cases[] = {
        {100, 125, 0, 98, 127},
        {100, 125, 0.18, 90.87463556851311, 127.52777777777777},
        {50, 50, 0, 49.92, 51.08},
        {100, 125, 0.9, 100 - (0.6 + 2.0 / 29) * 25 / (25.0 / 29 - 0.6),
         125 + 25 / (25.0 / 29 - 0.6) * 2.0 / 29},
        {100, 125, -1, 98, 127},
    };
    for (const auto& c : cases) {
        ChartViewport v;
        v.autoFitPrice(c.lo, c.hi, c.strip);
        EXPECT_NEAR(v.priceLow, c.low, 1e-4) << c.lo << " " << c.strip;
        EXPECT_NEAR(v.priceHigh, c.high, 1e-4) << c.hi << " " << c.strip;
        EXPECT_EQ(v.revision, 1);
        v.autoFitPrice(c.lo, c.hi, c.strip);
        EXPECT_EQ(v.revision, 1) << "an unchanged range keeps the layer keys";
    }
    ChartViewport nan;
    nan.autoFitPrice(std::nan(""), 5, 0);
    EXPECT_TRUE(std::isnan(nan.priceLow));
}

TEST(PriceAxisStepTest, StepsOnNiceMultiples) {
    // A step must be a multiple of the tick, so 0.1 becomes 0.25 for a tick of 0.25. A tick of 0
    // counts as none, and an empty height or range gives 1.
    const struct {
        std::optional<double> tick;
        double height, range, step;
    } cases[] = {
        {std::nullopt, 280, 100, 10},       {std::nullopt, 280, 1, 0.1}, {0.25, 280, 1, 0.25},
        {std::nullopt, 400, 0.0123, 0.001}, {0.5, 280, 3, 0.5},          {std::nullopt, 0, 100, 1},
        {std::nullopt, 280, 0, 1},          {std::nullopt, 280, -5, 1},  {0.0, 280, 100, 10},
        {std::nullopt, 280, 25, 2.5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(priceAxisStep(c.tick, c.height, c.range), c.step, c.step * 1e-12)
            << c.range << " over " << c.height;
    }
    // A tick no candidate of twelve decades fits: the raw step.
    EXPECT_DOUBLE_EQ(priceAxisStep(0.3, 280, 1), 0.1 * 1 * 1);
}

TEST(PriceAxisStepTest, StepDecimals) {
    const struct {
        double step;
        int decimals;
    } cases[] = {{10, 0},    {0.25, 2},       {0.1, 1}, {2.5, 1},    {0.001, 3},
                 {1e-12, 0}, {0.00000005, 8}, {0.3, 1}, {1.0 / 3, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(stepDecimals(c.step), c.decimals) << c.step;
    }
}
