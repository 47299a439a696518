/*
 * Runs the trend family's studies on synthetic bars and compares their plots, colours, offsets and
 * metadata with fixed expectations. trend looks a study up by id, valuesOf runs it with saved
 * inputs and picks out one plot, and wave supplies varied, repeatable bars. Values come from
 * hand-worked bars or, for the directional indices, from a second computation built out of ta
 * functions. Other tests feed in flat prices, single bars and bad bars, where a study has to show
 * no value instead of an infinity and recover afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

namespace trend_studies_test {

namespace {

const Study& trend(std::string_view id) {
    return studyIn(trendStudies(), id);
}

// An empty key means the first plot the study declares. A key the study does not produce makes
// at() throw, which fails the test. The series is returned by value because the output it comes
// from is a temporary.
V valuesOf(std::string_view id, const TestBars& bars, const Json& saved = Json::object(),
           std::string key = "") {
    const Study& study = trend(id);
    return run(study, bars, saved).values.at(key.empty() ? study.meta().plots.front().key : key);
}

// A sine with a period of about 21 bars on a slow upward drift gives both rising and falling
// stretches. The bar ranges cycle between 2 and 5, so no range is ever zero, and there is no
// randomness, so two calls with the same n give equal bars.
TestBars wave(int n) {
    TestBars bars;
    for (int i = 0; i < n; ++i) {
        const double c = 100 + 10 * std::sin(i * 0.3) + 0.1 * i;
        bars.add(c - 0.5, c + 1 + (i % 3), c - 1 - (i % 2), c, 1000);
    }
    return bars;
}

}  // namespace

TEST(TrendStudies, ListsTheFamilyInOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& s : trendStudies()) {
        ids.push_back(s->meta().id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"adx", "dmi", "aroon", "vortex", "chopzone", "chop",
                                             "trendstrength", "lrslope", "massindex", "supertrend",
                                             "psar", "ichimoku", "alligator", "cks"}));
    EXPECT_EQ(trend("dmi").meta().inputs[0],
              StudyInput::integer("adxLen", "ADX Smoothing", 14, 1, 50));
    // The adx input allows up to 5000, while the first input of dmi above stops at 50; the two
    // limits are separate.
    EXPECT_EQ(trend("adx").meta().inputs[0].max, 5000);
    EXPECT_EQ(trend("chop").meta().fills[0].color, 0x1A2196F3u);
    EXPECT_EQ(trend("supertrend").meta().fills[1].color, 0x1AFF5252u);
    EXPECT_EQ(trend("ichimoku").meta().fills[0].palette,
              (std::vector<Argb>{0x1A43A047, 0x1AF44336}));
    EXPECT_EQ(trend("chopzone").meta().plots[0].palette.size(), 9u);
    EXPECT_TRUE(trend("psar").meta().overlay);
    EXPECT_FALSE(trend("lrslope").meta().precision.has_value());
}

TEST(TrendStudies, WarmUpsWithDefaults) {
    const TestBars bars = wave(120);
    // first is the zero-based bar of the first value. For adx the price changes start at bar 1, so
    // a 14-bar average of them first exists at bar 14, and a second one over that result 13 bars
    // later, at 27.
    const struct {
        const char* id;
        const char* key;
        int first;
    } cases[] = {
        {"adx", "adx", 27},           {"dmi", "plus", 14},           {"dmi", "adx", 27},
        {"aroon", "up", 14},          {"vortex", "plus", 14},        {"chop", "chop", 13},
        {"trendstrength", "tsi", 13}, {"lrslope", "slope", 13},      {"massindex", "mi", 25},
        {"psar", "sar", 1},           {"ichimoku", "conversion", 8}, {"ichimoku", "base", 25},
        {"ichimoku", "leadB", 51},    {"ichimoku", "lagging", 0},    {"alligator", "jaw", 12},
        {"alligator", "teeth", 7},    {"alligator", "lips", 4},      {"cks", "short", 17},
        {"supertrend", "body", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstValue(valuesOf(c.id, bars, Json::object(), c.key)), c.first)
            << c.id << " " << c.key;
    }
    // The supertrend stop is split over two plots, one for each direction. A bar may have neither
    // during warm-up but never both.
    const StudyOutput st = run(trend("supertrend"), bars);
    const V& up = st.values.at("up");
    const V& down = st.values.at("down");
    for (std::size_t i = 0; i < up.size(); ++i) {
        EXPECT_FALSE(!std::isnan(up[i]) && !std::isnan(down[i])) << i;
    }
    // -1 means that a line has no value at all. It is replaced by 999 so that it cannot win the
    // minimum; the earlier of the two lines must begin at bar 9.
    EXPECT_EQ(std::min(firstValue(up) == -1 ? 999 : firstValue(up),
                       firstValue(down) == -1 ? 999 : firstValue(down)),
              9);
}

TEST(TrendStudies, OneBarAndFlatPrices) {
    const TestBars one = TestBars().add(10, 11, 9, 10.5, 1);
    for (const StudyPtr& s : trendStudies()) {
        const StudyOutput out = s->compute(one.columns(), StudyArgs(s->meta()));
        for (const auto& [key, values] : out.values) {
            // With one bar, these two are the only plots that may have a value; the other studies
            // need more history even at their defaults.
            const bool expected =
                (s->meta().id == "chopzone") || (s->meta().id == "ichimoku" && key == "lagging");
            EXPECT_EQ(!std::isnan(values[0]), expected) << s->meta().id << " " << key;
        }
    }
    // Index 8 is the last entry of the nine-colour palette.
    EXPECT_EQ(run(trend("chopzone"), one).colors.at("zone"), (std::vector<std::uint8_t>{8}));

    const TestBars flat = TestBars::fromCloses(V(60, 7.0));
    // These divide by a range or a variance that is zero on flat prices, so they must stay blank
    // throughout.
    for (const char* id : {"adx", "vortex", "chop", "trendstrength", "massindex"}) {
        EXPECT_EQ(firstValue(valuesOf(id, flat)), -1) << id;
    }
    EXPECT_EQ(firstValue(valuesOf("dmi", flat, {}, "plus")), -1);
    // A flat line does have a slope, so here 0 is a real value and not a gap.
    EXPECT_NEAR(valuesOf("lrslope", flat)[30], 0, 1e-12);
    // The most recent of equal extremes wins, so the high and the low both sit on the current bar
    // and both lines read 100.
    EXPECT_EQ(valuesOf("aroon", flat, {}, "up")[30], 100);
    EXPECT_EQ(valuesOf("aroon", flat, {}, "down")[30], 100);
}

TEST(TrendStudies, SmallWindowsByHand) {
    // Highs 1, 3, 2 and lows 2, 0.5, 1 over length 2 (three-bar windows): both extremes one bar
    // back give (-1 + 2) * 100 / 2.
    TestBars bars;
    bars.add(1.5, 1, 2, 1.5, 1).add(1, 3, 0.5, 2, 1).add(1.5, 2, 1, 1.5, 1);
    EXPECT_TRUE(seriesNear(valuesOf("aroon", bars, {{"length", 2}}, "up"), {NaN, NaN, 50}));
    EXPECT_TRUE(seriesNear(valuesOf("aroon", bars, {{"length", 2}}, "down"), {NaN, NaN, 50}));

    // Vortex over its shortest length, two bars: sum of |high - previous low| over the sum of
    // true ranges (4 and 3).
    TestBars v;
    // Plus: |14 - 9| + |15 - 10| = 10. Minus: |10 - 12| + |12 - 14| = 4. Both are divided by the
    // true ranges 4 + 3 = 7.
    v.add(10, 12, 9, 11, 1).add(11, 14, 10, 13, 1).add(13, 15, 12, 14, 1);
    EXPECT_TRUE(seriesNear(valuesOf("vortex", v, {{"length", 2}}, "plus"), {NaN, NaN, 10.0 / 7}));
    EXPECT_TRUE(seriesNear(valuesOf("vortex", v, {{"length", 2}}, "minus"), {NaN, NaN, 4.0 / 7}));
    // A saved length below the input's minimum is held to it.
    EXPECT_TRUE(seriesNear(valuesOf("vortex", v, {{"length", 1}}, "plus"), {NaN, NaN, 10.0 / 7}));

    // Closes on a line correlate perfectly with time; the slope is the line's.
    V line;
    for (int i = 0; i < 20; ++i) {
        line.push_back(50 - 0.25 * i);
    }
    EXPECT_NEAR(valuesOf("trendstrength", TestBars::fromCloses(line))[19], -1, 1e-12);
    EXPECT_NEAR(valuesOf("lrslope", TestBars::fromCloses(line))[19], -0.25, 1e-12);
    // One point defines no line, so length 1 is accepted as an input but gives no value on any
    // bar.
    EXPECT_EQ(firstValue(valuesOf("lrslope", TestBars::fromCloses(line), {{"length", 1}})), -1);
    // Length 1 divides by log10(1) = 0. Where a gap makes the true range exceed the bar's range,
    // that is a positive number over 0, an infinity, which a chart cannot draw: no value shows,
    // as where the two are equal (0 / 0).
    TestBars gaps;
    // Bar 1 gaps up from a close of 10 to a high of 14, so its true range is 4 against a range of
    // 1.5. Bar 2 has 1 for both, which is the 0 / 0 case.
    gaps.add(10, 11, 9, 10, 1).add(13, 14, 12.5, 13, 1).add(13, 13.5, 12.5, 13, 1);
    for (const TestBars& bars : {wave(30), gaps}) {
        for (double x : valuesOf("chop", bars, {{"length", 1}})) {
            EXPECT_TRUE(std::isnan(x));
        }
    }
}

TEST(TrendStudies, ParabolicSar) {
    // Rising bars: the stop starts at bar 0's low and is held under the two previous lows.
    TestBars up;
    // On bar 2 the formula gives 9 + 0.02 * (11 - 9) = 9.04, but the stop may not rise above the
    // lows of the two previous bars, 10 and 9, so it stays at 9.
    up.add(9.5, 10, 9, 9.5, 1).add(10.5, 11, 10, 10.5, 1).add(11.5, 12, 11, 11.5, 1);
    up.add(12.5, 13, 12, 12.5, 1);
    // Bar 3: 9 + 0.04 * (12 - 9) after the extreme rose to 12 (af 0.04) on bar 2.
    EXPECT_TRUE(seriesNear(valuesOf("psar", up), {NaN, 9, 9, 9.12}));

    // Bar 1 closes higher but falls through the stop: a down trend from bar 1, stop at the
    // extreme high.
    TestBars reversal;
    // Bar 1 opens an up trend with the stop at bar 0's low, 9, and its own low of 8.5 breaks that
    // at once.
    reversal.add(9.5, 10, 9, 9.5, 1).add(10, 10.5, 8.5, 10, 1).add(9, 9.5, 8, 8.2, 1);
    const V sar = valuesOf("psar", reversal);
    EXPECT_DOUBLE_EQ(sar[1], 10.5);
    // Bar 2: 10.5 + 0.02 * (8.5 - 10.5), no reversal, then held above the two previous highs.
    EXPECT_DOUBLE_EQ(sar[2], std::max({10.5 + 0.02 * (8.5 - 10.5), 10.5, 10.0}));
    // A single bar gives no direction to start from, so there is no stop.
    EXPECT_TRUE(seriesNear(valuesOf("psar", TestBars().add(1, 2, 0, 1, 1)), {NaN}));
}

TEST(TrendStudies, SupertrendWithShortAtr) {
    const StudyOutput out = run(trend("supertrend"), wave(40), {{"atrPeriod", 1}});
    for (int i = 1; i < 40; ++i) {
        // Comparing the two flags for inequality demands exactly one line per bar: no overlap, and
        // no hole when the trend flips.
        EXPECT_NE(std::isnan(out.values.at("up")[i]), std::isnan(out.values.at("down")[i])) << i;
    }
    EXPECT_TRUE(std::isnan(out.values.at("up")[0]) && std::isnan(out.values.at("down")[0]));
}

TEST(TrendStudies, IchimokuCloudAndOffsets) {
    const StudyOutput out = run(trend("ichimoku"), wave(120));
    // Values stay at the bar that produced them; these offsets only tell the chart how far to move
    // the line, backwards when negative.
    EXPECT_EQ(out.offsets.at("lagging"), -25);
    EXPECT_EQ(out.offsets.at("leadA"), 25);
    EXPECT_EQ(out.offsets.at("leadB"), 25);
    const std::vector<std::uint8_t>& cloud = out.fillColors.at("leadA|leadB");
    const V& a = out.values.at("leadA");
    const V& b = out.values.at("leadB");
    for (int i = 0; i < 51; ++i) {
        // The second span first exists at bar 51. Until then the comparison with NaN is false,
        // which selects colour 1.
        EXPECT_EQ(cloud[i], 1) << i;  // a span is missing
    }
    for (int i = 51; i < 120; ++i) {
        // Equal spans also take colour 1, since only a strictly higher leadA selects 0.
        EXPECT_EQ(cloud[i], a[i] > b[i] ? 0 : 1) << i;
    }
}

TEST(TrendStudies, OffsetInputsOnlyMoveTheDrawing) {
    const TestBars bars = wave(60);
    const StudyOutput chop = run(trend("chop"), bars);
    const StudyOutput chopShifted = run(trend("chop"), bars, {{"offset", -7}});
    EXPECT_EQ(chopShifted.offsets.at("chop"), -7);
    // The series must not be moved as well, or the shift would be applied twice on the chart.
    EXPECT_TRUE(seriesNear(chopShifted.values.at("chop"), chop.values.at("chop")));
    const StudyOutput gator = run(trend("alligator"), bars);
    const StudyOutput moved =
        run(trend("alligator"), bars, {{"jawOffset", 1}, {"teethOffset", 2}, {"lipsOffset", -3}});
    EXPECT_EQ(gator.offsets.at("jaw"), 8);
    EXPECT_EQ(moved.offsets.at("lips"), -3);
    EXPECT_TRUE(seriesNear(moved.values.at("jaw"), gator.values.at("jaw")));
}

TEST(TrendStudies, ChopZoneColoursFollowTheAverage) {
    TestBars rising;
    TestBars falling;
    for (int i = 0; i < 80; ++i) {
        // Both series move one point per bar with a constant range, so after warm-up the direction
        // and its strength stay steady.
        rising.add(10 + i, 10.5 + i, 9.5 + i, 10 + i, 1);
        falling.add(200 - i, 200.5 - i, 199.5 - i, 200 - i, 1);
    }
    const auto colors = [](const TestBars& bars) {
        return run(trend("chopzone"), bars).colors.at("zone");
    };
    const std::vector<std::uint8_t> up = colors(rising);
    const std::vector<std::uint8_t> down = colors(falling);
    // Through bar 33 the study keeps index 8, the same as for a single bar.
    for (int i = 0; i < 34; ++i) {
        EXPECT_EQ(up[i], 8) << i;
    }
    // Indices 0 to 3 belong to rising averages and 4 to 7 to falling ones; the exact shade is left
    // open.
    for (int i = 34; i < 80; ++i) {
        EXPECT_LE(up[i], 3) << i;
        EXPECT_GE(down[i], 4) << i;
        EXPECT_LE(down[i], 7) << i;
    }
}

TEST(TrendStudies, ParabolicSarPassesOverABadBar) {
    TestBars bars = wave(60);
    const V clean = valuesOf("psar", bars);
    for (const double bad : {NaN, Inf}) {
        // Each round starts from a fresh copy, so the infinity is tested without the NaN of the
        // round before.
        TestBars gapped = bars;
        gapped.high[30] = bad;
        const V sar = valuesOf("psar", gapped);
        // Bars before the bad one must match the undisturbed run, since a stop may depend on past
        // bars only.
        EXPECT_TRUE(
            seriesNear(V(sar.begin(), sar.begin() + 30), V(clean.begin(), clean.begin() + 30)));
        EXPECT_TRUE(std::isnan(sar[30]));
        // Later stops may differ from the clean run because one bar was skipped, so they only have
        // to be finite. A NaN kept in the running state would spread to all of them.
        for (int i = 31; i < 60; ++i) {
            EXPECT_TRUE(std::isfinite(sar[i])) << i;
        }
    }
}

TEST(TrendStudies, DirectionalIndicesFollowTheirDefinition) {
    namespace ta = pm::market::ta;
    TestBars bars = wave(120);
    // Each price column gets its own gap, far enough apart that the effect of one does not hide
    // the next.
    bars.high[40] = NaN;
    bars.low[70] = NaN;
    bars.close[90] = NaN;
    const BarColumns b = bars.columns();
    // +DM, -DM, the true range without bar 0, and the guarded, gap-carried indices.
    const V up = ta::change(b.high);
    // The sign is turned so that a falling low gives a positive down move, comparable with the
    // rise of the high.
    const V down = ta::map1(ta::change(b.low), [](double c) { return -c; });
    V plusDm(bars.size(), NaN);
    V minusDm(bars.size(), NaN);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (!std::isnan(up[i])) {
            // At most one side gets the move: the larger, and only if positive. If just the low is
            // missing, up > down is false and the plus side gets 0 instead of NaN.
            plusDm[i] = up[i] > down[i] && up[i] > 0 ? up[i] : 0;
        }
        if (!std::isnan(down[i])) {
            minusDm[i] = down[i] > up[i] && down[i] > 0 ? down[i] : 0;
        }
    }
    V tr = ta::trueRange(b);
    // The moves need a previous bar and start at bar 1. Dropping bar 0's range makes all three
    // averages seed over the same bars, 1 to 14.
    tr[0] = NaN;
    const V trS = ta::rma(tr, 14);
    const auto index = [&](const V& dm) {
        return ta::fixnan(ta::zip(ta::rma(dm, 14), trS, [](double s, double t) {
            // A zero or missing range leaves no index for that bar, and fixnan then repeats the
            // last one, so gaps do not reach the spread once the index has begun.
            return t == 0 || std::isnan(t) ? NaN : 100 * s / t;
        }));
    };
    const V plus = index(plusDm);
    const V minus = index(minusDm);
    const V spread = ta::zip(plus, minus, [](double p, double m) {
        // When both indices are 0 the divisor becomes 1, giving a spread of 0 in place of 0 / 0.
        return std::fabs(p - m) / (p + m == 0 ? 1.0 : p + m);
    });
    const V adx = ta::map1(ta::rma(spread, 14), [](double x) { return 100 * x; });
    const StudyOutput out = run(trend("dmi"), bars);
    EXPECT_TRUE(seriesNear(out.values.at("plus"), plus));
    EXPECT_TRUE(seriesNear(out.values.at("minus"), minus));
    EXPECT_TRUE(seriesNear(out.values.at("adx"), adx));
    // The separate adx study has to agree with the adx line of dmi, gaps included.
    EXPECT_TRUE(seriesNear(valuesOf("adx", bars), adx));
}

}  // namespace trend_studies_test
