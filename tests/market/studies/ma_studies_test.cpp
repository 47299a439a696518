#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <utility>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"
#include "window_reference.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

namespace ma_studies_test {

namespace {

const Study& ma(std::string_view id) {
    return studyIn(maStudies(), id);
}

V ramp(int n) {
    V out(n);
    for (int i = 0; i < n; ++i) {
        out[i] = 1 + i;
    }
    return out;
}

constexpr std::int64_t kDay = 86'400'000;

// Bars at the given open times with the given prices (o = h = l = c) and volumes.
TestBars timedBars(const std::vector<std::int64_t>& times, const V& prices, const V& volumes) {
    TestBars bars;
    for (std::size_t i = 0; i < times.size(); ++i) {
        bars.add(prices[i], prices[i], prices[i], prices[i], volumes[i]);
        bars.times.back() = static_cast<double>(times[i]);
    }
    return bars;
}

}  // namespace

TEST(MaStudies, ListsTheFamilyInOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& s : maStudies()) {
        ids.push_back(s->meta().id);
        EXPECT_TRUE(s->meta().overlay) << s->meta().id;
        EXPECT_EQ(s->meta().needs, StudyNeeds::bars);
        EXPECT_TRUE(s->meta().bands.empty());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "sma",      "ema",       "wma",          "alma",     "dema",     "tema",
                       "hma",      "lsma",      "mgd",          "mad",      "mat",      "mam",
                       "kama",     "mah",       "smma",         "vwma",     "vwap",     "gmma",
                       "ma_cross", "ema_cross", "ma_ema_cross", "avgprice", "medprice", "typprice",
                       "lrc",      "mac"}));
    EXPECT_EQ(&maStudies(), &maStudies());  // built once
}

TEST(MaStudies, MetaShapes) {
    const StudyMeta& sma = ma("sma").meta();
    EXPECT_EQ(sma.name, "Moving Average");
    EXPECT_EQ(sma.shortName, "MA");
    ASSERT_EQ(sma.inputs.size(), 2u);
    EXPECT_EQ(sma.inputs[0], StudyInput::integer("length", "Length", 9, 1, 5000));
    EXPECT_EQ(sma.inputs[1].kind, StudyInputKind::source);
    EXPECT_EQ(sma.plots, (std::vector<StudyPlot>{{.key = "ma", .label = "MA"}}));

    EXPECT_EQ(ma("dema").meta().plots[0].color, 0xFF43A047u);
    EXPECT_EQ(ma("smma").meta().inputs[0].defaultValue, StudyValue{std::int64_t{7}});
    EXPECT_EQ(ma("lsma").meta().inputs.back(),
              StudyInput::integer("offset", "Offset", 0, -500, 500));
    EXPECT_EQ(ma("avgprice").meta().shortName, "Average Price");
    EXPECT_EQ(ma("avgprice").meta().plots[0].key, "price");

    const StudyMeta& mam = ma("mam").meta();
    ASSERT_EQ(mam.inputs.size(), 8u);
    EXPECT_EQ(mam.inputs[5], StudyInput::integer("length6", "Period 6", 200, 1, 5000));
    EXPECT_EQ(mam.inputs[6].choices,
              (std::vector<std::string>{"Simple", "Exponential", "Weighted"}));
    EXPECT_EQ(mam.plots[5].label, "MA 6");
    EXPECT_EQ(mam.plots[5].color, 0xFF787B86u);

    const StudyMeta& cross = ma("ma_cross").meta();
    ASSERT_EQ(cross.plots.size(), 3u);
    EXPECT_EQ(cross.plots[2].style, PlotStyle::cross);
    EXPECT_EQ(cross.plots[2].width, 4.0);

    const StudyMeta& gmma = ma("gmma").meta();
    EXPECT_EQ(gmma.inputs.size(), 13u);
    EXPECT_EQ(gmma.inputs[12], StudyInput::integer("s6", "Long EMA 6", 60, 1, 5000));
    EXPECT_EQ(gmma.plots[0].color, 0xFF00BCD4u);

    const StudyMeta& vwap = ma("vwap").meta();
    ASSERT_EQ(vwap.inputs.size(), 11u);
    EXPECT_EQ(vwap.inputs[2].defaultValue, StudyValue{StudySource::hlc3});
    EXPECT_EQ(vwap.inputs[7], StudyInput::boolean("show2", "Bands Multiplier #2", false));
    EXPECT_EQ(vwap.inputs[8], StudyInput::decimal("mult2", "Bands Multiplier #2", 2.0, 0, 1e9));
    ASSERT_EQ(vwap.fills.size(), 3u);
    EXPECT_EQ(vwap.fills[1].color, 0x0D808000u);
    EXPECT_EQ(vwap.fills[1].key(), "upper2|lower2");

    EXPECT_EQ(ma("mac").meta().fills[0].color, 0x0D2196F3u);
}

TEST(MaStudies, SimpleAverageWarmUp) {
    EXPECT_EQ(firstValue(run(ma("sma"), TestBars::fromCloses(ramp(8))).values.at("ma")), -1);
    const V nine = run(ma("sma"), TestBars::fromCloses(ramp(9))).values.at("ma");
    EXPECT_EQ(firstValue(nine), 8);
    EXPECT_DOUBLE_EQ(nine[8], 5);
}

TEST(MaStudies, SourceInputChoosesTheColumn) {
    TestBars bars;
    bars.add(1, 4, 0, 2, 1).add(1, 6, 2, 3, 1);
    const V hl2 = run(ma("sma"), bars, {{"length", 2}, {"source", "hl2"}}).values.at("ma");
    EXPECT_TRUE(seriesNear(hl2, {NaN, 3}));
    const V high = run(ma("wma"), bars, {{"length", 2}, {"source", "high"}}).values.at("ma");
    EXPECT_TRUE(seriesNear(high, {NaN, (6 * 2 + 4) / 3.0}));
}

TEST(MaStudies, ChainedExponentialAverages) {
    const TestBars bars = TestBars::fromCloses({1, 2, 3, 4});
    // e1 = [-, 1.5, 2.5, 3.5]; e2 seeds at bar 2 with 2, then 2/3 * 3.5 + 1/3 * 2 = 3.
    EXPECT_TRUE(
        seriesNear(run(ma("dema"), bars, {{"length", 2}}).values.at("ma"), {NaN, NaN, 3, 4}));
    EXPECT_EQ(firstValue(run(ma("tema"), TestBars::fromCloses(ramp(30))).values.at("ma")), 24);
    // On a straight line every EMA lags by the same amount, which TEMA cancels.
    const V tema = run(ma("tema"), TestBars::fromCloses(ramp(60)), {{"length", 3}}).values.at("ma");
    EXPECT_NEAR(tema[59], 60, 1e-3);
    EXPECT_EQ(
        firstValue(run(ma("hma"), TestBars::fromCloses(ramp(20)), {{"length", 1}}).values.at("ma")),
        -1);
}

TEST(MaStudies, McGinleyStartsAtTheEma) {
    // ema(2) = [-, 1.5, 2.5]; then 1.5 + (3 - 1.5) / (2 * (3 / 1.5)^4).
    const V md = run(ma("mgd"), TestBars::fromCloses({1, 2, 3}), {{"length", 2}}).values.at("ma");
    EXPECT_TRUE(seriesNear(md, {NaN, 1.5, 1.5 + 1.5 / 32}));
}

// The line straight from its definition: the EMA column while md is NaN, else
// md + (c - md) / (n (c / md)^4), an infinity carried on as it is (the step after it gives NaN,
// and the EMA takes over the bar after that). A value that is not finite shows as NaN.
V mcGinleyRef(const V& c, int n) {
    const V e = ta::ema(c, n);
    V out(c.size(), NaN);
    double md = NaN;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (std::isnan(md)) {
            md = e[i];
        } else {
            md = md + (c[i] - md) / (n * std::pow(c[i] / md, 4));
        }
        out[i] = std::isfinite(md) ? md : NaN;
    }
    return out;
}

TEST(MaStudies, McGinleyMatchesItsDefinitionOverALongHistory) {
    // A random walk with gaps, a zero price, a crash and a spike, on 100,000 bars.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1, 1);
    V closes;
    double price = 100;
    for (int i = 0; i < 100'000; ++i) {
        price = std::max(1.0, price + unit(rng));
        closes.push_back(i % 9973 == 50 ? NaN : price);
    }
    closes[20'000] = 0;
    closes[20'001] = Inf;
    closes[30'000] = price / 20;
    closes[40'000] = price * 50;
    for (const int n : {1, 2, 14, 200}) {
        SCOPED_TRACE(n);
        const V md = run(ma("mgd"), TestBars::fromCloses(closes), {{"length", n}}).values.at("ma");
        const V expected = mcGinleyRef(closes, n);
        ASSERT_EQ(md.size(), expected.size());
        for (std::size_t i = 0; i < md.size(); ++i) {
            if (std::isnan(expected[i])) {
                ASSERT_TRUE(std::isnan(md[i])) << i;
            } else {
                ASSERT_NEAR(md[i], expected[i], 1e-12 * std::fabs(expected[i])) << i;
            }
        }
    }
}

TEST(MaStudies, McGinleyOfZeroPricesAndAverages) {
    struct Case {
        const char* what;
        V closes;
        V expected;
    };
    const Case cases[] = {
        // A zero average stays 0 while the price is positive; 0 / 0 at the zero price gives NaN,
        // and the line restarts from the EMA at the next bar.
        {"zero average", {0, 0, 5, 5, 0, 4}, {NaN, 0, 0, 0, NaN, 8.0 / 3 + 40.0 / 81}},
        // A zero price under a positive average steps to minus infinity (shown as NaN); the
        // step after it is NaN, and only the bar after that restarts from the EMA.
        {"zero price",
         {90, 92, 91, 0, 88, 90},
         {NaN, 91, 91, NaN, NaN, 2239.0 / 27}},  // the EMA at bar 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const V md =
            run(ma("mgd"), TestBars::fromCloses(c.closes), {{"length", 2}}).values.at("ma");
        EXPECT_TRUE(seriesNear(md, mcGinleyRef(c.closes, 2)));
        EXPECT_TRUE(seriesNear(md, c.expected));
    }
}

TEST(MaStudies, KaufmanAdaptive) {
    const V k =
        run(ma("kama"), TestBars::fromCloses({1, 2, 4, 3}), {{"length", 2}}).values.at("ma");
    // Bar 2 starts at the source. Bar 3: change 1, volatility 3, ratio 1/3.
    const double slow = 2.0 / 31;
    const double sc = std::pow((2.0 / 3 - slow) / 3 + slow, 2);
    EXPECT_TRUE(seriesNear(k, {NaN, NaN, 4, 4 + sc * (3 - 4)}, 1e-12));

    const V flat = run(ma("kama"), TestBars::fromCloses(V(30, 7.5))).values.at("ma");
    EXPECT_EQ(firstValue(flat), 10);
    EXPECT_EQ(flat[29], 7.5);
    // A gap gives no value and keeps the average for the next bar.
    const V gap = run(ma("kama"), TestBars::fromCloses({1, 2, NaN, 4, 5, 6}), {{"length", 1}})
                      .values.at("ma");
    // Length 1: every move is the whole volatility, so the ratio is 1 and sc = (2/3)^2.
    const double fast = std::pow(0.6021505376344085 + 0.06451612903225806, 2);
    const double bar4 = 2 + fast * (5 - 2);
    EXPECT_TRUE(seriesNear(gap, {NaN, 2, NaN, NaN, bar4, bar4 + fast * (6 - bar4)}));
}

// Kaufman's average a bar at a time, every test on every bar: the volatility a running sum of the
// window's moves, summed afresh at the first full window and at every 500th bar after it.
V kaufmanSteps(const V& src, int n) {
    const auto move = [&](std::size_t k) { return std::fabs(src[k] - src[k - 1]); };
    V out(src.size(), NaN);
    double volatility = 0;
    int bad = 0;
    bool started = false;
    double average = 0;
    std::size_t nextExact = n;
    for (std::size_t i = 1; i < src.size(); ++i) {
        std::isfinite(move(i)) ? volatility += move(i) : ++bad;
        if (i > static_cast<std::size_t>(n)) {
            std::isfinite(move(i - n)) ? volatility -= move(i - n) : --bad;
        }
        if (i < static_cast<std::size_t>(n) || bad != 0) {
            continue;
        }
        if (i >= nextExact) {
            nextExact = i + 500;
            volatility = 0;
            for (std::size_t k = i - n + 1; k <= i; ++k) {
                volatility += move(k);
            }
        }
        const double change = std::fabs(src[i] - src[i - n]);
        if (!std::isfinite(change)) {
            continue;
        }
        const double ratio = volatility == 0 ? 0.0 : change / volatility;
        const double root = ratio * 0.6021505376344085 + 0.06451612903225806;
        average = started ? average + root * root * (src[i] - average) : src[i];
        started = true;
        out[i] = average;
    }
    return out;
}

// The average runs the stretches between its exact sums without the per-bar tests and runs a
// stretch again with them when it held a gap: the values are the tested steps' bit for bit, with
// gaps inside stretches, at their ends and where a window of moves overflows.
TEST(MaStudies, KaufmanAdaptiveMatchesItsSteps) {
    for (const windows::Walk& walk : windows::kWalks) {
        V closes = windows::sparseGapWalk(walk.seed, 6000, walk.level, 0);
        // Moves of many sizes, so that the running sum drifts from the exact one.
        for (std::size_t i = 0; i < closes.size(); ++i) {
            closes[i] *= 1 + 1e-3 * std::sin(i * 0.7) + std::ldexp(1.0, -static_cast<int>(i % 45));
        }
        closes[1234] = NaN;
        closes[2499] = Inf;
        // Finite moves whose sum (and the change across them) overflows, then a move that does.
        closes[3700] = -1e308;
        closes[3701] = 0;
        closes[3702] = 1e308;
        closes[4321] = -1e308;
        closes[4322] = 1e308;
        const TestBars bars = TestBars::fromCloses(closes);
        for (const int n : {1, 2, 10, 37, 600}) {
            EXPECT_TRUE(bitIdentical(run(ma("kama"), bars, {{"length", n}}).values.at("ma"),
                                     kaufmanSteps(closes, n)))
                << "level " << walk.level << " length " << n;
        }
    }
}

TEST(MaStudies, HammingWeights) {
    // L = 3: weights 0.08, 1, 0.08 (newest first).
    const V h = run(ma("mah"), TestBars::fromCloses({1, 2, 4}), {{"length", 3}}).values.at("ma");
    EXPECT_TRUE(seriesNear(h, {NaN, NaN, (0.08 * 4 + 2 + 0.08 * 1) / 1.16}, 1e-12));
    const V one = run(ma("mah"), TestBars::fromCloses({1, 2, 4}), {{"length", 1}}).values.at("ma");
    EXPECT_TRUE(seriesNear(one, {1, 2, 4}));
}

TEST(MaStudies, VolumeWeightedAndPrices) {
    TestBars bars = TestBars::fromCloses({1, 2, 3});
    bars.volume = {1, 3, 0};
    EXPECT_TRUE(
        seriesNear(run(ma("vwma"), bars, {{"length", 2}}).values.at("ma"), {NaN, 7.0 / 4, 2}));

    TestBars one;
    one.add(9, 12, 8, 11, 1);
    EXPECT_TRUE(seriesNear(run(ma("avgprice"), one).values.at("price"), {10}));
    EXPECT_TRUE(seriesNear(run(ma("medprice"), one).values.at("price"), {10}));
    EXPECT_TRUE(seriesNear(run(ma("typprice"), one).values.at("price"), {31.0 / 3}));
}

TEST(MaStudies, RegressionCurves) {
    const TestBars line = TestBars::fromCloses({1, 3, 5, 7, 9});
    EXPECT_TRUE(
        seriesNear(run(ma("lsma"), line, {{"length", 3}}).values.at("ma"), {NaN, NaN, 5, 7, 9}));
    EXPECT_TRUE(seriesNear(run(ma("lrc"), line, {{"length", 3}, {"offset", -1}}).values.at("ma"),
                           {NaN, NaN, 7, 9, 11}));
}

TEST(MaStudies, MultipleAveragesFollowTheMethod) {
    const TestBars bars = TestBars::fromCloses({1, 2, 4, 8});
    const Json exp = {{"length1", 2}, {"length2", 3}, {"method", "Exponential"}};
    const StudyOutput e = run(ma("mad"), bars, exp);
    EXPECT_TRUE(seriesNear(e.values.at("ma1"),
                           {NaN, 1.5, 1.5 / 3 + 8.0 / 3, (1.5 / 3 + 8.0 / 3) / 3 + 16.0 / 3}));
    EXPECT_TRUE(seriesNear(e.values.at("ma2"), {NaN, NaN, 7.0 / 3, 7.0 / 6 + 4}));
    const StudyOutput w = run(ma("mad"), bars, {{"length1", 2}, {"method", "Weighted"}});
    EXPECT_TRUE(seriesNear(w.values.at("ma1"), {NaN, 5.0 / 3, 10.0 / 3, 20.0 / 3}));
    const StudyOutput other = run(ma("mad"), bars, {{"length1", 2}, {"method", "exponential"}});
    EXPECT_TRUE(seriesNear(other.values.at("ma1"), {NaN, 1.5, 3, 6}));
    EXPECT_EQ(run(ma("mat"), bars).values.size(), 3u);
    EXPECT_EQ(run(ma("mam"), bars).values.size(), 6u);
}

TEST(MaStudies, GuppyDrawsTwelveEmas) {
    const StudyOutput out = run(ma("gmma"), TestBars::fromCloses(ramp(70)));
    ASSERT_EQ(out.values.size(), 12u);
    EXPECT_EQ(firstValue(out.values.at("f1")), 2);
    EXPECT_EQ(firstValue(out.values.at("s6")), 59);
}

TEST(MaStudies, CrossMarksOnlyTheCrossingBar) {
    const Json fast = {{"shortLen", 1}, {"longLen", 2}};
    // short = close, long = sma(2).
    const StudyOutput rise = run(ma("ma_cross"), TestBars::fromCloses({1, 1, 2}), fast);
    EXPECT_TRUE(seriesNear(rise.values.at("cross"), {NaN, NaN, 2}));  // touch, then above
    const StudyOutput fall = run(ma("ma_cross"), TestBars::fromCloses({3, 3, 1}), fast);
    EXPECT_TRUE(seriesNear(fall.values.at("cross"), {NaN, NaN, 1}));
    const StudyOutput above = run(ma("ma_cross"), TestBars::fromCloses({1, 2, 3, 4}), fast);
    EXPECT_EQ(firstValue(above.values.at("cross")), -1);
    EXPECT_TRUE(seriesNear(above.values.at("long"), {NaN, 1.5, 2.5, 3.5}));

    const StudyOutput ema = run(ma("ema_cross"), TestBars::fromCloses({3, 3, 1}), fast);
    EXPECT_TRUE(seriesNear(ema.values.at("cross"), {NaN, NaN, 1}));
    const StudyOutput mixed =
        run(ma("ma_ema_cross"), TestBars::fromCloses({3, 3, 1}), {{"maLen", 1}, {"emaLen", 2}});
    EXPECT_TRUE(seriesNear(mixed.values.at("cross"), {NaN, NaN, 1}));
}

TEST(MaStudies, ChannelOffsets) {
    TestBars bars;
    bars.add(1, 4, 0, 2, 1).add(1, 6, 2, 3, 1);
    const StudyOutput out =
        run(ma("mac"), bars, {{"upperLength", 2}, {"lowerLength", 1}, {"upperOffset", 2}});
    EXPECT_TRUE(seriesNear(out.values.at("upper"), {NaN, 5}));
    EXPECT_TRUE(seriesNear(out.values.at("lower"), {0, 2}));
    EXPECT_EQ(out.offsets.at("upper"), 2);
    EXPECT_EQ(out.offsets.at("lower"), 0);
}

TEST(Vwap, AnchorPeriods) {
    // 1970-01-03 (Saturday), 1970-01-04 23:59, 1970-01-05 00:00 (Monday).
    const TestBars bars =
        timedBars({2 * kDay, 4 * kDay - 60'000, 4 * kDay}, {10, 20, 30}, {1, 1, 1});
    const auto vwap = [&](const char* anchor) {
        return run(ma("vwap"), bars, {{"anchor", anchor}}).values.at("vwap");
    };
    EXPECT_TRUE(seriesNear(vwap("Week"), {10, 15, 30}));
    EXPECT_TRUE(seriesNear(vwap("Session"), {10, 20, 30}));
    EXPECT_TRUE(seriesNear(vwap("anything"), {10, 20, 30}));
    EXPECT_TRUE(seriesNear(vwap("Month"), {10, 15, 20}));

    // 1970-03-31 -> 1970-04-01 starts a quarter; 1969-12-31 -> 1970-01-01 a year and a decade.
    const TestBars quarter = timedBars({89 * kDay, 90 * kDay}, {10, 30}, {1, 1});
    EXPECT_TRUE(
        seriesNear(run(ma("vwap"), quarter, {{"anchor", "Quarter"}}).values.at("vwap"), {10, 30}));
    EXPECT_TRUE(
        seriesNear(run(ma("vwap"), quarter, {{"anchor", "Year"}}).values.at("vwap"), {10, 20}));
    const TestBars newYear = timedBars({-kDay, 0}, {10, 30}, {1, 1});
    EXPECT_TRUE(
        seriesNear(run(ma("vwap"), newYear, {{"anchor", "Decade"}}).values.at("vwap"), {10, 30}));
    EXPECT_TRUE(
        seriesNear(run(ma("vwap"), newYear, {{"anchor", "Century"}}).values.at("vwap"), {10, 20}));
    // 1999 -> 2000 starts a century (years divided by 100: 19, then 20).
    const TestBars y2k = timedBars({946684800000 - kDay, 946684800000}, {10, 30}, {1, 1});
    EXPECT_TRUE(
        seriesNear(run(ma("vwap"), y2k, {{"anchor", "Century"}}).values.at("vwap"), {10, 30}));
}

TEST(Vwap, BandsAndHiding) {
    // One session: prices 10 and 20 with volumes 1 and 3. vwap = 70 / 4; E[p^2] = 1300 / 4.
    const TestBars bars = timedBars({0, 60'000}, {10, 20}, {1, 3});
    const StudyOutput sd = run(ma("vwap"), bars, {{"show2", true}});
    const double width = std::sqrt(325 - 17.5 * 17.5);
    EXPECT_TRUE(seriesNear(sd.values.at("vwap"), {10, 17.5}));
    EXPECT_TRUE(seriesNear(sd.values.at("upper1"), {10, 17.5 + width}));
    EXPECT_TRUE(seriesNear(sd.values.at("lower2"), {10, 17.5 - 2 * width}));
    EXPECT_EQ(firstValue(sd.values.at("upper3")), -1);
    EXPECT_EQ(sd.offsets.size(), 7u);

    const StudyOutput pct = run(ma("vwap"), bars, {{"bandsMode", "Percentage"}, {"offset", 3}});
    EXPECT_TRUE(seriesNear(pct.values.at("upper1"), {10.1, 17.5 * 1.01}));
    EXPECT_TRUE(seriesNear(pct.values.at("lower1"), {9.9, 17.5 * 0.99}));
    EXPECT_EQ(pct.offsets.at("lower3"), 3);

    const TestBars daily = timedBars({0, kDay}, {10, 20}, {1, 1});
    const StudyOutput hidden = run(ma("vwap"), daily, {{"hideDwm", true}});
    EXPECT_EQ(firstValue(hidden.values.at("vwap")), -1);
    EXPECT_EQ(hidden.values.at("vwap").size(), 2u);
    const TestBars fourHours = timedBars({0, kDay / 6}, {10, 20}, {1, 1});
    EXPECT_EQ(firstValue(run(ma("vwap"), fourHours, {{"hideDwm", true}}).values.at("vwap")), 0);

    const TestBars noVolume = timedBars({0, 60'000}, {10, 20}, {0, 0});
    EXPECT_EQ(firstValue(run(ma("vwap"), noVolume).values.at("vwap")), -1);
}

// Guppy's twelve lines, stepped together, are each the toolkit's exponential average of its
// length, bit for bit, on hostile bars (gaps before and after the averages are seeded) and with
// lengths that leave some unseeded for the whole series.
TEST(MaStudies, GuppyLinesAreTheToolkitsAverages) {
    for (const windows::Walk& walk : windows::kWalks) {
        const TestBars bars = windows::hostileBars(walk.seed, 2000, walk.level);
        for (const int scale : {1, 7, 400}) {
            Json saved = Json::object();
            std::vector<std::pair<std::string, int>> lengths;
            for (const char* prefix : {"f", "s"}) {
                for (int k = 1; k <= 6; ++k) {
                    const int length = std::min(5000, k * scale + (prefix[0] == 's' ? 3 : 0));
                    lengths.emplace_back(prefix + std::to_string(k), length);
                    saved[lengths.back().first] = length;
                }
            }
            const StudyOutput out = run(ma("gmma"), bars, saved);
            for (const auto& [key, length] : lengths) {
                EXPECT_TRUE(bitIdentical(out.values.at(key), ta::ema(bars.close, length)))
                    << walk.seed << " " << key << " " << length;
            }
        }
    }
}

}  // namespace ma_studies_test
