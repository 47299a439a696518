/*
 * Checks the volume family in two ways. Small bar sets with hand-worked money flows, price changes
 * and averages fix the formulas and their edge cases, such as bars without range or volume. Longer
 * hostile walks from window_reference.h are then run through the studies and through plain
 * reference loops written here, and several of these comparisons are bit for bit, so the
 * references must add and divide in the same order as the studies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"
#include "window_reference.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

namespace volume_studies_test {

namespace {

const Study& volume(std::string_view id) {
    return studyIn(volumeStudies(), id);
}

// Returns a copy of the first plot the study declares; studies with several lines are read through
// run() directly.
V valuesOf(std::string_view id, const TestBars& bars, const Json& saved = Json::object()) {
    const StudyOutput withInputs = run(volume(id), bars, saved);
    return withInputs.values.at(volume(id).meta().plots.front().key);
}

// Flat bars at these closes with these volumes.
TestBars closesAndVolumes(const V& closes, const V& volumes) {
    TestBars bars = TestBars::fromCloses(closes);
    // The volumes replace the whole column, so the caller must pass as many as there are closes;
    // nothing here checks it.
    bars.volume = volumes;
    return bars;
}

}  // namespace

TEST(VolumeStudies, ListsTheFamilyInOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& s : volumeStudies()) {
        ids.push_back(s->meta().id);
        EXPECT_FALSE(s->meta().overlay) << s->meta().id;
        EXPECT_EQ(s->meta().needs, StudyNeeds::bars);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"vol", "obv", "ad", "cmf", "chaikinosc", "kvo", "eom",
                                             "efi", "pvt", "netvol", "volosc", "mfi", "asi"}));
}

TEST(VolumeStudies, MetaShapes) {
    const StudyMeta& vol = volume("vol").meta();
    EXPECT_EQ(vol.plots[0].color, 0x80089981u);
    EXPECT_EQ(vol.plots[0].style, PlotStyle::columns);
    EXPECT_EQ(vol.plots[0].palette, (std::vector<Argb>{0x80089981, 0x80F23645}));
    // The moving average is computed either way but hidden until the user turns it on.
    EXPECT_FALSE(vol.plots[1].visible);

    const StudyMeta& obv = volume("obv").meta();
    EXPECT_EQ(obv.inputs[1], StudyInput::integer("maLength", "Smoothing Length", 14, 1, 100));
    EXPECT_EQ(obv.fills[0].color, 0x1A089981u);

    const StudyMeta& cmf = volume("cmf").meta();
    EXPECT_EQ(cmf.precision, 2);
    EXPECT_EQ(
        cmf.bands,
        (std::vector<StudyBand>{
            {.key = "zero", .label = "Zero", .value = 0.0, .color = 0xFF787B86, .visible = true}}));
    // The oscillator declares its zero line too, only hidden by default, whereas ad below has no
    // band at all.
    EXPECT_FALSE(volume("chaikinosc").meta().bands[0].visible);
    EXPECT_TRUE(volume("ad").meta().bands.empty());

    const StudyMeta& mfi = volume("mfi").meta();
    EXPECT_EQ(mfi.range, (std::pair{0.0, 100.0}));
    // An assert, because the next line indexes into the bands.
    ASSERT_EQ(mfi.bands.size(), 3u);
    EXPECT_EQ(mfi.bands[1].color, 0x80787B86u);
    EXPECT_EQ(mfi.fills[0].color, 0x1A7E57C2u);
    EXPECT_EQ(volume("eom").meta().inputs[1],
              StudyInput::integer("divisor", "Divisor", 10000, 1, 1'000'000'000));
}

TEST(VolumeStudies, VolumeColoursFallingBars) {
    TestBars bars;
    // By open, bars 0 and 2 close lower than they opened, and bar 1 is unchanged, which counts as
    // not falling. By previous close, bar 0 has nothing to compare with and also counts as not
    // falling.
    bars.add(10, 11, 8, 9, 5).add(9, 10, 8, 9, 6).add(9, 10, 7, 8, 7);
    const StudyOutput byOpen = run(volume("vol"), bars, {{"maLength", 2}});
    EXPECT_EQ(byOpen.colors.at("vol"), (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_TRUE(seriesNear(byOpen.values.at("vol"), {5, 6, 7}));
    EXPECT_TRUE(seriesNear(byOpen.values.at("ma"), {NaN, 5.5, 6.5}));
    const StudyOutput byClose = run(volume("vol"), bars, {{"prevClose", true}});
    EXPECT_EQ(byClose.colors.at("vol"), (std::vector<std::uint8_t>{0, 0, 1}));
}

// The falling bars of both colourings are those whose open (or previous close) compares above
// the close, on the edges of the doubles (signed zeros, infinities, NaN, the smallest steps) and
// on hostile bars.
TEST(VolumeStudies, VolumeColoursCompareAsTheDoublesDo) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double values[] = {0.0,    -0.0, tiny, -tiny, 1.0, std::nextafter(1.0, 0.0), -1.0, 1e308,
                             -1e308, Inf,  -Inf, NaN,   -NaN};
    TestBars edges;
    // Pairing the 13 values both ways gives 169 bars, covering each open against each close. The
    // closes also follow one another in list order, which exercises the previous-close rule.
    for (const double open : values) {
        for (const double close : values) {
            edges.add(open, 1, 1, close, 1);
        }
    }
    std::vector<TestBars> cases{edges};
    for (const windows::Walk& walk : windows::kWalks) {
        cases.push_back(windows::hostileBars(walk.seed, 1000, walk.level));
    }
    for (const TestBars& bars : cases) {
        std::vector<std::uint8_t> byOpen(bars.size());
        std::vector<std::uint8_t> byClose(bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // Any comparison with NaN is false, and 0.0 is not above -0.0, so those bars take
            // colour 0. A comparison of bit patterns would get these cases wrong.
            byOpen[i] = bars.open[i] > bars.close[i];
            byClose[i] = i > 0 && bars.close[i] < bars.close[i - 1];
        }
        EXPECT_EQ(run(volume("vol"), bars).colors.at("vol"), byOpen);
        EXPECT_EQ(run(volume("vol"), bars, {{"prevClose", true}}).colors.at("vol"), byClose);
    }
}

TEST(VolumeStudies, OnBalanceVolume) {
    // Bar 0 only sets the base and adds nothing; then +6 for the rise, 0 for the unchanged close
    // and -8 for the fall.
    const TestBars bars = closesAndVolumes({10, 11, 11, 10}, {5, 6, 7, 8});
    const StudyOutput plain = run(volume("obv"), bars);
    EXPECT_TRUE(seriesNear(plain.values.at("obv"), {0, 6, 6, -2}));
    // Without a chosen average type the smoothing line stays empty.
    EXPECT_EQ(firstValue(plain.values.at("ma")), -1);

    const StudyOutput ema = run(volume("obv"), bars, {{"maType", "EMA"}, {"maLength", 2}});
    // The average seeds at (0 + 6) / 2 = 3, moves to 3 + (6 - 3) * 2/3 = 5, and ends at -2 * 2/3 +
    // 5/3 = 1/3.
    EXPECT_TRUE(seriesNear(ema.values.at("ma"), {NaN, 3, 5, -4.0 / 3 + 5.0 / 3}));
    // The bands belong to the Bollinger type alone, so another type leaves them blank.
    EXPECT_EQ(firstValue(ema.values.at("bbUpper")), -1);

    V closes(20);
    for (int i = 0; i < 20; ++i) {
        closes[i] = 10 + (i % 3);
    }
    const StudyOutput bb = run(volume("obv"), closesAndVolumes(closes, V(20, 1.0)),
                               {{"maType", "SMA + Bollinger Bands"}});
    // The bands start together with their average, at the 14th bar, as the default length is 14.
    EXPECT_EQ(firstValue(bb.values.at("bbUpper")), 13);
    EXPECT_EQ(firstValue(bb.values.at("ma")), 13);

    // Two bars of obv [0, 6], length 2: mean 3, population deviation 3, times 2.
    const StudyOutput two = run(volume("obv"), closesAndVolumes({10, 11}, {5, 6}),
                                {{"maType", "SMA + Bollinger Bands"}, {"maLength", 2}});
    EXPECT_TRUE(seriesNear(two.values.at("bbUpper"), {NaN, 9}));
    EXPECT_TRUE(seriesNear(two.values.at("bbLower"), {NaN, -3}));
}

TEST(VolumeStudies, MoneyFlowVolumeStudies) {
    TestBars bars;
    bars.add(9, 10, 8, 9.5, 100).add(9, 10, 8, 8, 100).add(9, 9, 9, 9, 100);
    // (19 - 8 - 10) / 2 * 100 = 50; (16 - 8 - 10) / 2 * 100 = -100; no range adds 0.
    EXPECT_TRUE(seriesNear(valuesOf("ad", bars), {50, -50, -50}));
    // The divisor is the window's total volume. Bar 2 has no range, so it adds no flow but its 100
    // still counts below the line.
    EXPECT_TRUE(
        seriesNear(valuesOf("cmf", bars, {{"length", 2}}), {NaN, -50.0 / 200, -100.0 / 200}));
    // ema(ad, 1) = ad; ema(ad, 2) seeds at bar 1 with 0, then 2/3 * -50 + 1/3 * 0.
    EXPECT_TRUE(seriesNear(valuesOf("chaikinosc", bars, {{"fast", 1}, {"slow", 2}}),
                           {NaN, -50, -50 + 100.0 / 3}));
}

TEST(VolumeStudies, KlingerWarmUp) {
    V closes(80);
    for (int i = 0; i < 80; ++i) {
        closes[i] = 100 + std::sin(i * 0.5) * 5;
    }
    const StudyOutput out = run(volume("kvo"), closesAndVolumes(closes, V(80, 10.0)));
    // The signal line averages the oscillator itself, so it can only begin later, here 12 bars
    // after it.
    EXPECT_EQ(firstValue(out.values.at("kvo")), 54);
    EXPECT_EQ(firstValue(out.values.at("signal")), 66);
}

TEST(VolumeStudies, PriceChangeTimesVolume) {
    TestBars bars;
    bars.add(9, 10, 8, 9, 100).add(10, 12, 10, 11, 200);
    // hl2 moves 9 -> 11; 2 * 10000 * (12 - 10) / 200.
    EXPECT_TRUE(seriesNear(valuesOf("eom", bars, {{"length", 1}}), {NaN, 200}));
    // The close rises by 2 on a volume of 200.
    EXPECT_TRUE(seriesNear(valuesOf("efi", bars, {{"length", 1}}), {NaN, 400}));

    // The steps are +10 %, -10 % and 0 % on a volume of 10, so pvt goes 1, back to 0, and stays.
    // netvol shows the volume itself with the sign of the move. The tolerance is there because 9.9
    // has no exact double.
    const TestBars trend = closesAndVolumes({10, 11, 9.9, 9.9}, {1, 10, 10, 10});
    EXPECT_TRUE(seriesNear(valuesOf("pvt", trend), {0, 1, 0, 0}, 1e-12));
    EXPECT_TRUE(seriesNear(valuesOf("netvol", trend), {0, 10, -10, 0}));

    // ema(v, 1) = 3; ema(v, 2) seeds at (1 + 3) / 2 = 2.
    EXPECT_TRUE(seriesNear(
        valuesOf("volosc", closesAndVolumes({1, 1}, {1, 3}), {{"short", 1}, {"long", 2}}),
        {NaN, 50}));

    // A bar without volume makes an infinite term; the windows over it have no value.
    TestBars zero;
    zero.add(9, 10, 8, 9, 100)
        .add(10, 12, 10, 11, 0)
        .add(11, 13, 11, 12, 100)
        .add(11, 13, 11, 12, 100);
    // Bar 1 has no volume and spoils the windows of bars 1 and 2. Bar 3 averages bar 2's 1 * 10000
    // * 2 / 100 = 200 with its own 0, as its midpoint did not move.
    EXPECT_TRUE(seriesNear(valuesOf("eom", zero, {{"length", 2}}), {NaN, NaN, NaN, 100}));
}

TEST(VolumeStudies, MoneyFlowIndex) {
    const TestBars rising = TestBars::fromCloses({1, 2, 3, 4, 5});
    // Bar 0 has no previous price and counts on both sides. At bar 1 that gives 1 + 2 up against 1
    // down, or 75; once bar 0 leaves the window nothing has fallen and the index is 100.
    EXPECT_TRUE(seriesNear(valuesOf("mfi", rising, {{"length", 2}}),
                           {NaN, 100 - 100 / (3.0 / 1 + 1), 100, 100, 100}));
    const V flat = valuesOf("mfi", TestBars::fromCloses(V(8, 3.0)), {{"length", 4}});
    // At bar 3 the window still holds bar 0, with equal flows of 3 on both sides, hence 50. Later
    // windows have no flow on either side, and 0 over 0 shows no value.
    EXPECT_TRUE(seriesNear(flat, {NaN, NaN, NaN, 50, NaN, NaN, NaN, NaN}));
    // Flows 1, 3, 2: up 1 + 3 (bar 0 counts on both sides), down 1 + 2.
    EXPECT_TRUE(seriesNear(valuesOf("mfi", TestBars::fromCloses({1, 3, 2}), {{"length", 3}}),
                           {NaN, NaN, 100 - 100 / (4.0 / 3 + 1)}));
}

TEST(VolumeStudies, AccumulativeSwingIndex) {
    TestBars bars;
    bars.add(10, 11, 9, 10, 1).add(10, 12, 10, 11.5, 1).add(11.5, 11.5, 11.5, 11.5, 1);
    // Bar 1: d = 2, e = 0, f = 0, R = 2, K = 2: 50 * (1.5 + 0.75) / 2 * 2 / 10000.
    // Bar 2: d = e = 0 and f = |11.5 - 10| = 1.5: R = 0 + 0.375; numerator 0 + 0 + 0.375.
    const double bar1 = 50 * 2.25 / 2 * 2 / 10000;
    // Bar 2's high and low equal the previous close, so its K is 0 and the total stays at bar 1's
    // 0.01125.
    EXPECT_TRUE(seriesNear(valuesOf("asi", bars), {0, bar1, bar1}, 1e-12));

    // High, low and close at the previous close, previous open equal to it: R = 0, adds nothing.
    TestBars still;
    still.add(10, 10, 10, 10, 1).add(10, 10, 10, 10, 1);
    EXPECT_TRUE(seriesNear(valuesOf("asi", still), {0, 0}));
}

// The accumulation/distribution line and the Chaikin oscillator, which average it in the pass
// that totals it, against their formulas in plain steps, bit for bit, on hostile bars (gaps and
// infinities in every price).
TEST(VolumeStudies, ChaikinOscillatorAveragesTheLineAsItsFormulaDoes) {
    for (const windows::Walk& walk : windows::kWalks) {
        const TestBars bars = windows::hostileBars(walk.seed, 3000, walk.level);
        V line(bars.size());
        double total = 0;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double h = bars.high[i];
            const double l = bars.low[i];
            // The order of these operations matters for the bitwise comparison. A bar without
            // range gives 0 here, before the division could produce 0 / 0.
            const double flow =
                h != l ? (2 * bars.close[i] - l - h) / (h - l) * bars.volume[i] : 0.0;
            // A flow made NaN or infinite by a bad price adds 0. Added as it is, it would spoil
            // the total for all later bars.
            total += std::isfinite(flow) ? flow : 0.0;
            line[i] = total;
        }
        EXPECT_TRUE(bitIdentical(valuesOf("ad", bars), line)) << walk.seed;
        // Besides the usual lengths, this covers equal ones, where the two averages cancel, and a
        // fast length longer than the slow one.
        for (const auto& [fast, slow] : {std::pair{3, 10}, std::pair{1, 1}, std::pair{12, 5}}) {
            const V fastLine = ta::ema(line, fast);
            const V slowLine = ta::ema(line, slow);
            V expected(bars.size());
            for (std::size_t i = 0; i < bars.size(); ++i) {
                // Until both averages have their seed the difference is NaN, so the longer length
                // decides the warm-up.
                expected[i] = fastLine[i] - slowLine[i];
            }
            EXPECT_TRUE(bitIdentical(
                valuesOf("chaikinosc", bars, Json{{"fast", fast}, {"slow", slow}}), expected))
                << walk.seed << " " << fast << " " << slow;
        }
    }
}

// The money flow index from its formula: the flows of rising and falling typical prices (a bar
// without a move counts on both sides), summed afresh over each window from its oldest bar.
// Windows of up to 16 bars are summed that way by the study too, so they match bit for bit; a
// longer one matches a long-double recompute to rounding.
V moneyFlowIndexRef(const TestBars& b, int length) {
    const std::size_t size = b.size();
    V up(size);
    V down(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double typical = (b.high[i] + b.low[i] + b.close[i]) / 3;
        // The NaN at bar 0 makes its move NaN as well, which the tests below put on both sides.
        // The bar after a missing price is treated the same way.
        const double previous = i == 0 ? NaN : (b.high[i - 1] + b.low[i - 1] + b.close[i - 1]) / 3;
        const double move = typical - previous;
        // If the volume or the price is missing, the flow itself is NaN and blanks each window
        // that contains the bar.
        const double flow = b.volume[i] * typical;
        up[i] = move > 0 || std::isnan(move) ? flow : 0.0;
        down[i] = move < 0 || std::isnan(move) ? flow : 0.0;
    }
    V out(size, NaN);
    for (std::size_t i = length - 1; i < size; ++i) {
        long double u = 0;
        long double d = 0;
        // The same terms are summed in two precisions: plain doubles reproduce the rounding of a
        // short window, long doubles serve as a closer reference for a long one.
        double uShort = 0;
        double dShort = 0;
        for (std::size_t j = i + 1 - length; j <= i; ++j) {
            u += up[j];
            d += down[j];
            uShort += up[j];
            dShort += down[j];
        }
        const double su = length <= 16 ? uShort : static_cast<double>(u);
        const double sd = length <= 16 ? dShort : static_cast<double>(d);
        if (!std::isfinite(su) || !std::isfinite(sd)) {
            continue;
        }
        // No falling flow means 100, or no value if nothing rose either. Otherwise, for example,
        // flows of 4 and 3 give 100 - 100 / (4/3 + 1), about 57.14.
        out[i] = sd == 0 ? (su == 0 ? NaN : 100.0) : 100 - 100 / (su / sd + 1);
    }
    return out;
}

TEST(VolumeStudies, MoneyFlowIndexFollowsItsFormula) {
    for (const windows::Walk& walk : windows::kWalks) {
        const TestBars bars = windows::hostileBars(walk.seed, 3000, walk.level);
        // 16 is the longest length still compared bit for bit, so it checks the boundary itself.
        for (const int length : {1, 2, 14, 16}) {
            EXPECT_TRUE(bitIdentical(valuesOf("mfi", bars, Json{{"length", length}}),
                                     moneyFlowIndexRef(bars, length)))
                << walk.seed << " " << length;
        }
        // Length 40 is past that boundary, where the study's sums may round differently from the
        // reference, hence a tolerance.
        EXPECT_TRUE(seriesNear(valuesOf("mfi", bars, Json{{"length", 40}}),
                               moneyFlowIndexRef(bars, 40), 1e-9))
            << walk.seed;
    }
}

}  // namespace volume_studies_test
