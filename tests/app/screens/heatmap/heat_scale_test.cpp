// The heat scale and the treemap: pure arithmetic, by tables of cases.

#include "app/screens/heatmap/heat_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/screens/heatmap/treemap.h"

namespace heat_scale_test {
namespace {

using namespace pm::app::screens;
using pm::app::terminal::TerminalTheme;

TEST(HeatStep, RoundsToTwoDecimalsHalvesAwayFromZero) {
    const std::vector<std::pair<double, int>> cases{
        {0.004, 4}, {0.005, 5}, {-0.005, 3}, {2.994, 7}, {2.995, 8},        {-0.995, 2}, {1.0, 6},
        {-1.0, 2},  {3.0, 8},   {-3.0, 0},   {2.0, 7},   {-2.0, 1},         {0.0, 4},    {-0.0, 4},
        {0.99, 5},  {-0.99, 3}, {12.0, 8},   {-40.0, 0}, {std::nan(""), 4},
    };
    for (const auto& [change, step] : cases) {
        EXPECT_EQ(heatStep(change), step) << change;
    }
}

TEST(HeatColor, EndsAreExactAndBandsBlendFromFlat) {
    const QColor down(200, 0, 0), flat(50, 50, 50), up(0, 180, 20);
    EXPECT_EQ(heatColor(8, down, flat, up), up);
    EXPECT_EQ(heatColor(0, down, flat, up), down);
    EXPECT_EQ(heatColor(4, down, flat, up), flat);
    EXPECT_EQ(heatColor(5, down, flat, up), blendColor(flat, up, 0.4));
    EXPECT_EQ(heatColor(6, down, flat, up), blendColor(flat, up, 0.58));
    EXPECT_EQ(heatColor(7, down, flat, up), blendColor(flat, up, 0.78));
    EXPECT_EQ(heatColor(3, down, flat, up), blendColor(flat, down, 0.4));
    EXPECT_EQ(heatColor(1, down, flat, up), blendColor(flat, down, 0.78));
    EXPECT_EQ(blendColor(QColor(0, 0, 0, 0), QColor(255, 100, 10, 255), 0.5),
              QColor(127, 50, 5, 127))
        << "every channel, alpha too";
}

TEST(HeatPalette, DarkShadesUpAndDownTowardBlackAndLightKeepsThem) {
    const TerminalTheme& dark = TerminalTheme::builtInDark();
    const HeatPalette palette = HeatPalette::of(dark);
    const QColor up = pm::app::terminal::argb(dark.chart->up);
    const QColor down = pm::app::terminal::argb(dark.chart->down);
    const auto shaded = [](int c) { return static_cast<int>(c - c * 0.18); };
    EXPECT_EQ(palette.up, QColor(shaded(up.red()), shaded(up.green()), shaded(up.blue())));
    EXPECT_EQ(palette.down, QColor(shaded(down.red()), shaded(down.green()), shaded(down.blue())));
    EXPECT_EQ(palette.flat, QColor::fromRgba(0xFF3A3F47));
    EXPECT_EQ(palette.colorOf(8), palette.up);
    EXPECT_EQ(palette.colorOf(0), palette.down);

    const TerminalTheme& light = TerminalTheme::builtInLight();
    const HeatPalette lit = HeatPalette::of(light);
    EXPECT_EQ(lit.up, pm::app::terminal::argb(light.chart->up));
    EXPECT_EQ(lit.down, pm::app::terminal::argb(light.chart->down));
    EXPECT_EQ(lit.flat, QColor::fromRgba(0xFFC6CBD2));
}

TEST(HeatPalette, InkTurnsDarkAboveLuminance042) {
    // Grey 173 sits just below 0.42, grey 174 just above.
    const QColor below(173, 173, 173), above(174, 174, 174);
    ASSERT_LT(relativeLuminance(below), 0.42);
    ASSERT_GT(relativeLuminance(above), 0.42);
    EXPECT_EQ(HeatPalette::inkOn(below), QColor(Qt::white));
    EXPECT_EQ(HeatPalette::inkOn(above).rgba(), 0xE6000000u);
    EXPECT_EQ(HeatPalette::inkOn(QColor(Qt::black)), QColor(Qt::white));
    EXPECT_EQ(HeatPalette::inkOn(QColor(Qt::white)).rgba(), 0xE6000000u);
}

TEST(HeatSteps, EnglishLabelsNameTheOuterBoundAndRangesBoth) {
    const std::vector<std::pair<QString, QString>> expected{
        {"<-3%", "-3% or lower"}, {"-3%", "-3% to -2%"}, {"-2%", "-2% to -1%"},
        {"-1%", "-1% to 0%"},     {"0%", "Unchanged"},   {"+1%", "0% to +1%"},
        {"+2%", "+1% to +2%"},    {"+3%", "+2% to +3%"}, {">+3%", "+3% or higher"},
    };
    const auto steps = heatSteps();
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The minus of the number format may be a typographic one.
        QString label = steps[i].label;
        QString range = steps[i].range;
        label.replace(QChar(0x2212), '-');
        range.replace(QChar(0x2212), '-');
        EXPECT_EQ(label, expected[i].first) << i;
        EXPECT_EQ(range, expected[i].second) << i;
    }
}

TEST(SignedPercent, TwoDecimalsPlusSignAndNoNegativeZero) {
    const std::vector<std::pair<double, QString>> cases{
        {1.234, "+1.23%"}, {-0.001, "0.00%"}, {0.0, "0.00%"}, {0.005, "+0.01%"}, {2.5, "+2.50%"}};
    for (const auto& [change, text] : cases) {
        EXPECT_EQ(signedPercent(change), text) << change;
    }
    QString fall = signedPercent(-1.5);
    fall.replace(QChar(0x2212), '-');
    EXPECT_EQ(fall, "-1.50%");
}

double areaOf(const QRectF& r) {
    return r.width() * r.height();
}

// Every rectangle inside the area, areas in proportion to the weights, together the whole.
void expectTiles(const std::vector<double>& weights, const std::vector<QRectF>& rects,
                 const QRectF& area, const std::vector<double>& counted) {
    ASSERT_EQ(rects.size(), weights.size());
    double sum = 0, total = 0;
    for (const double w : counted) {
        total += w;
    }
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRectF& r = rects[i];
        EXPECT_GE(r.left(), area.left() - 1e-9) << i;
        EXPECT_GE(r.top(), area.top() - 1e-9) << i;
        EXPECT_LE(r.right(), area.right() + 1e-9) << i;
        EXPECT_LE(r.bottom(), area.bottom() + 1e-9) << i;
        EXPECT_NEAR(areaOf(r), counted[i] / total * areaOf(area), 1e-6) << i;
        sum += areaOf(r);
    }
    EXPECT_NEAR(sum, areaOf(area), 1e-6);
}

TEST(Squarify, EmptyOneAndTheClassicExample) {
    EXPECT_TRUE(squarify({}, QRectF(0, 0, 10, 10)).empty());
    const QRectF whole(5, 7, 30, 20);
    EXPECT_EQ(squarify({3.0}, whole), std::vector<QRectF>{whole});

    const std::vector<double> weights{6, 6, 4, 3, 2, 2, 1};
    const QRectF area(0, 0, 6, 4);
    const auto rects = squarify(weights, area);
    expectTiles(weights, rects, area, weights);
    EXPECT_EQ(rects[0], QRectF(0, 0, 3, 2)) << "the 6s: a column 3 wide at the left";
    EXPECT_EQ(rects[1], QRectF(0, 2, 3, 2));
    const QRectF rest(3, 0, 3, 4);
    for (std::size_t i = 2; i < rects.size(); ++i) {
        EXPECT_TRUE(rest.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(rects[i])) << i;
    }
    // The 3 x 4 left is higher than wide: the 4 and the 3 make a strip along its top.
    EXPECT_NEAR(rects[2].top(), 0, 1e-9);
    EXPECT_NEAR(rects[3].top(), 0, 1e-9);
    EXPECT_NEAR(rects[2].height(), 7.0 / 3.0, 1e-9);
    EXPECT_NEAR(rects[3].right(), 6, 1e-9);
}

TEST(Squarify, WeightsThatCountNothingAndDegenerateAreas) {
    const QRectF area(0, 0, 40, 10);
    struct Case {
        const char* name;
        std::vector<double> weights;
        std::vector<double> counted;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {"all zero", {0, 0, 0, 0}, {1, 1, 1, 1}},
        {"all negative", {-1, -5, -2}, {1, 1, 1}},
        {"all NaN", {nan, nan}, {1, 1}},
        {"a NaN and a negative among sizes", {4, nan, -3, 4}, {4, 0, 0, 4}},
        {"infinity counts nothing", {inf, 2, 2}, {0, 2, 2}},
        {"mixed", {9, 1, 5, 3, 3, 0.5}, {9, 1, 5, 3, 3, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectTiles(c.weights, squarify(c.weights, area), area, c.counted);
    }
    // Equal weights keep their input order: the first is laid first, at the left.
    const auto equal = squarify({2, 2}, QRectF(0, 0, 10, 4));
    EXPECT_EQ(equal[0], QRectF(0, 0, 5, 4));
    EXPECT_EQ(equal[1], QRectF(5, 0, 5, 4));
    for (const QRectF& none : {QRectF(0, 0, 0, 10), QRectF(0, 0, 10, -1)}) {
        const auto rects = squarify({1, 2, 3}, none);
        ASSERT_EQ(rects.size(), 3u);
        for (const auto& r : rects) {
            EXPECT_EQ(r, QRectF(0, 0, 0, 0));
        }
    }
}

TEST(TileWeight, AtLeastOnePercentOfTheTotal) {
    EXPECT_EQ(tileWeight(0, 0), 1.0) << "no trading at all: equal tiles";
    EXPECT_EQ(tileWeight(500, -1), 1.0);
    EXPECT_EQ(tileWeight(1000, 1000), 1000.0);
    EXPECT_EQ(tileWeight(0, 1000), 10.0);
    EXPECT_EQ(tileWeight(std::nan(""), 1000), 10.0);
}

}  // namespace
}  // namespace heat_scale_test
