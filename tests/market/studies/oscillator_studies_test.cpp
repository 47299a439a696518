#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"
#include "window_reference.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

namespace oscillator_studies_test {

namespace {

const Study& osc(std::string_view id) {
    return studyIn(oscillatorStudies(), id);
}

V valuesOf(std::string_view id, const TestBars& bars, const Json& saved = Json::object(),
           std::string key = "") {
    const Study& study = osc(id);
    const StudyOutput out = run(study, bars, saved);
    return out.values.at(key.empty() ? study.meta().plots.front().key : key);
}

TestBars wave(int n) {
    TestBars bars;
    for (int i = 0; i < n; ++i) {
        const double c = 100 + 10 * std::sin(i * 0.3) + 0.1 * i;
        bars.add(c - 0.5, c + 1 + (i % 3), c - 1 - (i % 2), c, 1000);
    }
    return bars;
}

TestBars flat(int n) {
    return TestBars::fromCloses(V(static_cast<std::size_t>(n), 5.0));
}

// The rank correlation straight from its definition: every value ranked against every other.
V rciByDefinition(const V& src, int n) {
    V out(src.size(), NaN);
    for (std::size_t t = static_cast<std::size_t>(n - 1); t < src.size(); ++t) {
        double s = 0;
        for (int j = 0; j < n; ++j) {
            const double w = src[t - j];
            int greater = 0;
            int equal = 0;
            for (int k = 0; k < n; ++k) {
                greater += src[t - k] > w;
                equal += src[t - k] == w;
            }
            const double priceRank = 1 + greater + (equal - 1) / 2.0;
            s += (j + 1 - priceRank) * (j + 1 - priceRank);
        }
        out[t] = (1 - 6 * s / (n * (n * n - 1.0))) * 100;
    }
    return out;
}

}  // namespace

TEST(OscillatorStudies, ListsTheFamilyInOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& s : oscillatorStudies()) {
        ids.push_back(s->meta().id);
        EXPECT_FALSE(s->meta().overlay) << s->meta().id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "rsi", "macd", "stoch", "stochrsi", "cci", "willr",  "mom", "roc",     "ao",
                       "ac",  "uo",   "trix",  "tsi",      "smi", "fisher", "kst", "coppock", "dpo",
                       "ppo", "cmo",  "crsi",  "rvgi",     "bop", "mr",     "rci"}));
}

TEST(OscillatorStudies, MetaShapes) {
    const StudyMeta& rsi = osc("rsi").meta();
    EXPECT_EQ(rsi.fills[0].color, 0x1A7E57C2u);
    EXPECT_EQ(rsi.range, (std::pair{0.0, 100.0}));
    const StudyMeta& stoch = osc("stoch").meta();
    EXPECT_EQ(stoch.bands[1].color, 0x80787B86u);
    EXPECT_EQ(stoch.fills[0].color, 0x1A2196F3u);
    const StudyMeta& macd = osc("macd").meta();
    EXPECT_EQ(macd.inputs[3], StudyInput::integer("signal", "Signal Smoothing", 9, 1, 50));
    EXPECT_FALSE(macd.bands[0].visible);
    EXPECT_EQ(macd.plots[0].palette.size(), 4u);
    EXPECT_FALSE(macd.precision.has_value());
    EXPECT_EQ(osc("cci").meta().inputs[1].defaultValue, StudyValue(StudySource::hlc3));
    EXPECT_EQ(osc("rci").meta().inputs[0],
              StudyInput::integer("length", "RCI Length", 10, 2, 5000));
    EXPECT_EQ(osc("smi").meta().plots[0].style, PlotStyle::histogram);
    EXPECT_EQ(osc("fisher").meta().bands.size(), 5u);
    EXPECT_EQ(osc("kst").meta().inputs.size(), 9u);
}

TEST(OscillatorStudies, WarmUpsWithDefaults) {
    const TestBars bars = wave(160);
    const struct {
        const char* id;
        const char* key;
        int first;
    } cases[] = {
        {"rsi", "rsi", 14},    {"macd", "macd", 25},    {"macd", "signal", 33},
        {"stoch", "k", 13},    {"stoch", "d", 15},      {"stochrsi", "k", 29},
        {"stochrsi", "d", 31}, {"cci", "cci", 19},      {"willr", "r", 13},
        {"mom", "mom", 10},    {"roc", "roc", 9},       {"ao", "ao", 33},
        {"ac", "ac", 37},      {"uo", "uo", 28},        {"trix", "trix", 52},
        {"tsi", "tsi", 37},    {"tsi", "signal", 49},   {"smi", "smi", 24},
        {"smi", "osc", 28},    {"fisher", "fisher", 8}, {"fisher", "trigger", 9},
        {"kst", "kst", 44},    {"kst", "signal", 52},   {"coppock", "curve", 23},
        {"dpo", "dpo", 31},    {"ppo", "po", 20},       {"cmo", "cmo", 9},
        {"crsi", "crsi", 100}, {"rvgi", "rvi", 12},     {"rvgi", "signal", 15},
        {"bop", "bop", 0},     {"mr", "mr", 13},        {"rci", "rci", 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstValue(valuesOf(c.id, bars, Json::object(), c.key)), c.first)
            << c.id << " " << c.key;
    }
}

TEST(OscillatorStudies, RsiNeedsLengthPlusOneBars) {
    EXPECT_EQ(firstValue(valuesOf("rsi", wave(10))), -1);
    const V fifteen = valuesOf("rsi", wave(15));
    EXPECT_EQ(firstValue(fifteen), 14);
}

TEST(OscillatorStudies, FlatBars) {
    const TestBars bars = flat(60);
    EXPECT_EQ(valuesOf("rsi", bars)[30], 100.0);
    for (const char* id : {"stoch", "willr", "cci", "fisher", "bop", "tsi"}) {
        EXPECT_EQ(firstValue(valuesOf(id, bars)), -1) << id;
    }
    EXPECT_EQ(valuesOf("mom", bars)[30], 0.0);
    EXPECT_EQ(valuesOf("roc", bars)[30], 0.0);
    EXPECT_EQ(firstValue(valuesOf("fisher", bars, {}, "trigger")), -1);
}

TEST(OscillatorStudies, HandCheckedRatios) {
    // Highs 10, 12, 11; lows 8, 9, 7; closes 9, 11, 10: over three bars the range is 12 - 7.
    TestBars bars;
    bars.add(9, 10, 8, 9, 1).add(11, 12, 9, 11, 1).add(10, 11, 7, 10, 1);
    EXPECT_TRUE(seriesNear(valuesOf("stoch", bars, {{"periodK", 3}}), {NaN, NaN, 60}));
    EXPECT_TRUE(seriesNear(valuesOf("willr", bars, {{"length", 3}}), {NaN, NaN, -40}));
    // CCI over 1, 2, 3: mean 2, mean deviation 2/3, so (3 - 2) / (0.015 * 2/3) = 100.
    EXPECT_TRUE(seriesNear(valuesOf("cci", TestBars::fromCloses({1, 2, 3}), {{"length", 3}}),
                           {NaN, NaN, 100}));
    // A zero older value has no rate of change rather than an infinite one.
    EXPECT_TRUE(seriesNear(valuesOf("roc", TestBars::fromCloses({0, 1, 2}), {{"length", 1}}),
                           {NaN, NaN, 100}));
    // (close - open) / (high - low); none for a bar without range.
    TestBars bop;
    bop.add(10, 12, 8, 11, 1).add(5, 5, 5, 5, 1);
    EXPECT_TRUE(seriesNear(valuesOf("bop", bop), {0.25, NaN}));
    // PPO with averages over 1 and 2 bars of 1, 3: (3 - 2) / 2 * 100.
    EXPECT_TRUE(seriesNear(
        valuesOf("ppo", TestBars::fromCloses({1, 3}), {{"short", 1}, {"long", 2}}), {NaN, 50}));
    // Majority rule: rising bars 0, 1, 1, 0 over two-bar windows.
    EXPECT_TRUE(seriesNear(valuesOf("mr", TestBars::fromCloses({1, 2, 3, 2}), {{"rollPeriod", 2}}),
                           {NaN, 50, 100, 50}));
    // CMO over changes 1, -1, 2: windows (1 up, 1 down) and (2 up, 1 down).
    EXPECT_TRUE(seriesNear(valuesOf("cmo", TestBars::fromCloses({1, 2, 1, 3}), {{"length", 2}}),
                           {NaN, NaN, 0, 100.0 / 3}));
}

TEST(OscillatorStudies, MacdColoursFollowTheHistogram) {
    // With simple averages over 1 and 2 bars the line is half the change, and a two-bar simple
    // signal makes the histogram a quarter of the change's change: 1, 2, 2, -1, -2, -1.5.
    const TestBars bars = TestBars::fromCloses({0, 0, 4, 16, 36, 52, 60, 62});
    const StudyOutput out =
        run(osc("macd"), bars,
            {{"fast", 1}, {"slow", 2}, {"signal", 2}, {"oscType", "SMA"}, {"sigType", "SMA"}});
    EXPECT_TRUE(seriesNear(out.values.at("hist"), {NaN, NaN, 1, 2, 2, -1, -2, -1.5}));
    EXPECT_EQ(out.colors.at("hist"), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 3, 3, 2}));
}

TEST(OscillatorStudies, MacdAverageTypes) {
    const TestBars bars = wave(80);
    const V sma = valuesOf("macd", bars, {{"oscType", "SMA"}}, "macd");
    const V ema = valuesOf("macd", bars, {}, "macd");
    // Simple averages are defined from bar 25 like exponential ones but differ in value.
    EXPECT_EQ(firstValue(sma), 25);
    EXPECT_NE(sma[40], ema[40]);
    const V anything = valuesOf("macd", bars, {{"oscType", "WMA"}}, "macd");
    EXPECT_TRUE(seriesNear(anything, ema));
}

TEST(OscillatorStudies, AwesomeAndAcceleratorFirstColours) {
    const TestBars bars = wave(80);
    const StudyOutput ao = run(osc("ao"), bars);
    EXPECT_EQ(firstValue(ao.values.at("ao")), 33);
    EXPECT_EQ(ao.colors.at("ao")[33], 0);
    const StudyOutput ac = run(osc("ac"), bars);
    EXPECT_EQ(firstValue(ac.values.at("ac")), 37);
    EXPECT_EQ(ac.colors.at("ac")[37], 1);
    for (int i = 38; i < 80; ++i) {
        const V& v = ac.values.at("ac");
        EXPECT_EQ(ac.colors.at("ac")[i], v[i] > v[i - 1] ? 0 : 1) << i;
    }
}

TEST(OscillatorStudies, FisherFirstSteps) {
    // hl2 of 1 then 2 over two bars: x = 1, v = 0.5 * 0.66, fisher = 0.5 * ln((1 + v) / (1 - v)).
    TestBars bars;
    bars.add(1, 1, 1, 1, 1).add(2, 2, 2, 2, 1);
    const StudyOutput out = run(osc("fisher"), bars, {{"length", 2}});
    const double v = 0.33;
    EXPECT_TRUE(seriesNear(out.values.at("fisher"), {NaN, 0.5 * std::log((1 + v) / (1 - v))}));
    EXPECT_TRUE(seriesNear(out.values.at("trigger"), {NaN, NaN}));
}

TEST(OscillatorStudies, DetrendedPriceOscillatorOffsets) {
    const TestBars bars = wave(60);
    const StudyOutput plain = run(osc("dpo"), bars);
    EXPECT_EQ(plain.offsets.at("dpo"), 0);
    const StudyOutput centered = run(osc("dpo"), bars, {{"centered", true}});
    EXPECT_EQ(centered.offsets.at("dpo"), -11);
    EXPECT_EQ(firstValue(centered.values.at("dpo")), 20);
    // On closes 0, 1, 2, ... with length 3: back = 2 and the mean at i - 2 is i - 3.
    V line;
    for (int i = 0; i < 8; ++i) {
        line.push_back(i);
    }
    EXPECT_TRUE(seriesNear(valuesOf("dpo", TestBars::fromCloses(line), {{"length", 3}}),
                           {NaN, NaN, NaN, NaN, 3, 3, 3, 3}));
}

TEST(OscillatorStudies, ConnorsRsiFollowsTheStreak) {
    // Closes 10, 11, 12, 12, 11, 10: streak -1, 1, 2, 0, -1, -2, whose one-bar RSI is
    // -, 100, 100, 0, 0, 0; the closes' one-bar RSI is -, 100, 100, 100, 0, 0; and no one-bar rate
    // of change is at or above the one before it.
    const V crsi = valuesOf("crsi", TestBars::fromCloses({10, 11, 12, 12, 11, 10}),
                            {{"rsiLength", 1}, {"updownLength", 1}, {"rocLength", 1}});
    EXPECT_TRUE(seriesNear(crsi, {NaN, 200.0 / 3, 200.0 / 3, 100.0 / 3, 0, 0}));
}

TEST(OscillatorStudies, OscillatorsStayInTheirRanges) {
    const TestBars bars = wave(200);
    for (double x : valuesOf("smi", bars, {}, "smi")) {
        EXPECT_TRUE(std::isnan(x) || (x >= -1 && x <= 1));
    }
    for (double x : valuesOf("tsi", bars)) {
        EXPECT_TRUE(std::isnan(x) || (x >= -100 && x <= 100));
    }
}

TEST(OscillatorStudies, RankCorrelationIndex) {
    V rising;
    V falling;
    for (int i = 0; i < 10; ++i) {
        rising.push_back(i);
        falling.push_back(-i);
    }
    EXPECT_DOUBLE_EQ(valuesOf("rci", TestBars::fromCloses(rising))[9], 100);
    EXPECT_DOUBLE_EQ(valuesOf("rci", TestBars::fromCloses(falling))[9], -100);
    // Ten equal closes all rank 5.5: (1 - 6 * 82.5 / 990) * 100.
    EXPECT_DOUBLE_EQ(valuesOf("rci", flat(10))[9], 50);
    // Window 1, 3, 2 (newest last): price ranks 3, 1, 2 against time ranks 3, 2, 1; S = 2.
    EXPECT_TRUE(seriesNear(valuesOf("rci", TestBars::fromCloses({1, 3, 2}), {{"length", 3}}),
                           {NaN, NaN, 50}));

    // Against the definition on a series with many ties and a gap, for short windows and for
    // long ones (which take another path on processors without wide vectors).
    V src;
    for (int i = 0; i < 400; ++i) {
        src.push_back(std::round(5 * std::sin(i * 0.7) + (i % 4)));
    }
    for (int n : {2, 5, 17, 40, 100, 161, 300}) {
        EXPECT_TRUE(seriesNear(valuesOf("rci", TestBars::fromCloses(src), {{"length", n}}),
                               rciByDefinition(src, n)))
            << n;
    }
    V gapped = src;
    gapped[50] = NaN;
    for (int n : {5, 200}) {
        const V withGap = valuesOf("rci", TestBars::fromCloses(gapped), {{"length", n}});
        for (int t = 50; t < 50 + n; ++t) {
            EXPECT_TRUE(std::isnan(withGap[t])) << t;
        }
        const V expected = rciByDefinition(src, n);
        EXPECT_TRUE(seriesNear(V(withGap.begin() + 50 + n, withGap.end()),
                               V(expected.begin() + 50 + n, expected.end())))
            << n;
    }
}

// Windows of over 2,000 bars take the rank tree on every processor, shorter ones the scan on
// most: both against the definition on the last windows (each costs length^2 to recompute),
// with ties and a gap in the first window.
TEST(OscillatorStudies, RankCorrelationOfLongWindows) {
    V src;
    for (int i = 0; i < 2300; ++i) {
        src.push_back(std::round(5 * std::sin(i * 0.7) + (i % 4)));
    }
    src[40] = NaN;
    for (const int n : {1999, 2001, 2250}) {
        const V actual = valuesOf("rci", TestBars::fromCloses(src), {{"length", n}});
        for (int t = n - 1; t < 40 + n; ++t) {
            EXPECT_TRUE(std::isnan(actual[t])) << n << ", " << t;
        }
        constexpr int kChecked = 4;
        const V expected = rciByDefinition(V(src.end() - (n + kChecked - 1), src.end()), n);
        EXPECT_TRUE(seriesNear(V(actual.end() - kChecked, actual.end()),
                               V(expected.end() - kChecked, expected.end())))
            << n;
    }
}

TEST(OscillatorStudies, ChainedAveragesFollowTheirDefinition) {
    namespace ta = pm::market::ta;
    TestBars bars = wave(200);
    bars.close[60] = NaN;
    bars.close[61] = NaN;
    bars.close[120] = Inf;
    const auto div = [](double a, double b) { return b == 0 || std::isnan(b) ? NaN : a / b; };
    // TRIX: the one-bar change of three exponential averages of the log closes, times 10000.
    const V logs = ta::map1(bars.close, [](double c) { return std::log(c); });
    const V e = ta::ema(ta::ema(ta::ema(logs, 18), 18), 18);
    EXPECT_TRUE(seriesNear(valuesOf("trix", bars),
                           ta::map1(ta::change(e, 1), [](double c) { return c * 10000; })));
    // TSI and SMI: the change and its absolute value each smoothed over long, then short.
    const auto tsi = [&](int shortLength, int longLength) {
        const V pc = ta::change(bars.close, 1);
        const V absPc = ta::map1(pc, [](double c) { return std::fabs(c); });
        return ta::zip(ta::ema(ta::ema(pc, longLength), shortLength),
                       ta::ema(ta::ema(absPc, longLength), shortLength), div);
    };
    EXPECT_TRUE(
        seriesNear(valuesOf("tsi", bars), ta::map1(tsi(13, 25), [](double x) { return 100 * x; })));
    EXPECT_TRUE(seriesNear(valuesOf("smi", bars, {}, "smi"), tsi(5, 20)));
}

// The oscillator in its one pass against the close and the average shifted by the toolkit and
// subtracted, bit for bit, in both forms, on hostile bars.
TEST(OscillatorStudies, DetrendedPriceOscillatorIsTheShiftedDifference) {
    for (const windows::Walk& walk : windows::kWalks) {
        const TestBars bars = windows::hostileBars(walk.seed, 2000, walk.level);
        for (const int length : {1, 2, 21, 40, 3000}) {
            const int back = length / 2 + 1;
            const V average = ta::sma(bars.close, length);
            const V plain = ta::minus(bars.close, ta::shift(average, back));
            const V centered = ta::minus(ta::shift(bars.close, back), average);
            EXPECT_TRUE(
                bitIdentical(run(osc("dpo"), bars, {{"length", length}}).values.at("dpo"), plain))
                << walk.seed << " " << length;
            EXPECT_TRUE(bitIdentical(
                run(osc("dpo"), bars, {{"length", length}, {"centered", true}}).values.at("dpo"),
                centered))
                << walk.seed << " " << length;
        }
    }
}

// The price oscillator over exponential averages, both averages in one pass, against the two
// averages of the toolkit and their guarded percentage, bit for bit, on hostile bars.
TEST(OscillatorStudies, PriceOscillatorOverEmasIsTheToolkitsSpread) {
    for (const windows::Walk& walk : windows::kWalks) {
        const TestBars bars = windows::hostileBars(walk.seed, 2000, walk.level);
        for (const auto& [fast, slow] : {std::pair{10, 21}, std::pair{1, 1}, std::pair{30, 4}}) {
            const V expected =
                ta::zip(ta::ema(bars.close, fast), ta::ema(bars.close, slow),
                        [](double s, double l) { return ta::guardedDiv(s - l, l) * 100; });
            EXPECT_TRUE(
                bitIdentical(run(osc("ppo"), bars, {{"short", fast}, {"long", slow}, {"exp", true}})
                                 .values.at("po"),
                             expected))
                << walk.seed << " " << fast << " " << slow;
        }
    }
}

}  // namespace oscillator_studies_test
