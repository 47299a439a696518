/*
 * Runs the studies of channelStudies() on synthetic bars and compares their lines with values
 * worked out by hand or with a second run under other settings. Cases look a study up by id
 * through channel() and hand it to run() with a TestBars series, plus a JSON object for inputs
 * that differ from the defaults. The output holds its lines by plot key, with NaN on bars where a
 * line has no value yet. Series from wave() serve where start bars or relations between runs
 * matter rather than exact levels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "market/studies/study_families.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

namespace channel_studies_test {

namespace {

const Study& channel(std::string_view id) {
    return studyIn(channelStudies(), id);
}

// A sine on a slow rise, so averages of different kinds drift apart. The high and low margins
// repeat every 3 and 2 bars and the volume every 7, which keeps ranges and volume weights from
// being constant.
TestBars wave(int n) {
    TestBars bars;
    for (int i = 0; i < n; ++i) {
        const double c = 100 + 10 * std::sin(i * 0.3) + 0.1 * i;
        bars.add(c - 0.5, c + 1 + (i % 3), c - 1 - (i % 2), c, 1000 + 10 * (i % 7));
    }
    return bars;
}

// Loops over the length of a, so b must be at least as long. NaN in either input stays NaN, which
// carries the warm-up bars into the result.
V difference(const V& a, const V& b) {
    V out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = a[i] - b[i];
    }
    return out;
}

}  // namespace

TEST(ChannelStudies, ListsTheFamilyInOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& s : channelStudies()) {
        ids.push_back(s->meta().id);
        const bool pane = s->meta().id == "bbpb" || s->meta().id == "bbw";
        EXPECT_EQ(s->meta().overlay, !pane) << s->meta().id;
    }
    // Compares the whole list, so adding, removing or moving a study in the family means changing
    // this line too.
    EXPECT_EQ(ids, (std::vector<std::string>{"bb", "bbpb", "bbw", "kc", "dc", "env", "pc", "seb"}));
    EXPECT_EQ(channel("bb").meta().fills[0].color, 0x0D2196F3u);
    EXPECT_EQ(channel("bbpb").meta().fills[0].color, 0x1A26A69Au);
    EXPECT_FALSE(channel("bbpb").meta().bands[1].visible);
    EXPECT_EQ(channel("bbw").meta().plots[1].color, 0x80F23645u);
    EXPECT_EQ(channel("bbw").meta().plots[2].color, 0x80089981u);
    EXPECT_TRUE(channel("pc").meta().fills.empty());
    // The regression error divides by length - 2, so a least length of 3 keeps that divisor at 1
    // or more.
    EXPECT_EQ(channel("seb").meta().inputs[0],
              StudyInput::integer("length", "Length", 21, 3, 5000));
}

TEST(ChannelStudies, BollingerFamilyByHand) {
    // Closes 1, 3 over two bars: mean 2, population deviation 1, two deviations either side.
    const TestBars bars = TestBars::fromCloses({1, 3});
    const StudyOutput bb = run(channel("bb"), bars, {{"length", 2}});
    EXPECT_TRUE(seriesNear(bb.values.at("basis"), {NaN, 2}));
    EXPECT_TRUE(seriesNear(bb.values.at("upper"), {NaN, 4}));
    EXPECT_TRUE(seriesNear(bb.values.at("lower"), {NaN, 0}));
    // The last close is 3 between bands 0 and 4: (3 - 0) / (4 - 0) = 0.75.
    EXPECT_TRUE(
        seriesNear(run(channel("bbpb"), bars, {{"length", 2}}).values.at("bbr"), {NaN, 0.75}));
    // The width is a percentage of the basis: (4 - 0) / 2 * 100 = 200.
    EXPECT_TRUE(
        seriesNear(run(channel("bbw"), bars, {{"length", 2}}).values.at("bbw"), {NaN, 200}));
    // A flat window has no %B.
    EXPECT_EQ(firstValue(run(channel("bbpb"), TestBars::fromCloses(V(30, 4.0))).values.at("bbr")),
              -1);
}

TEST(ChannelStudies, BollingerWidthAroundTheSimpleMeanForAnyBasis) {
    const TestBars bars = wave(80);
    const StudyOutput sma = run(channel("bb"), bars);
    const StudyOutput ema = run(channel("bb"), bars, {{"maType", "EMA"}});
    for (const char* type : {"EMA", "SMMA (RMA)", "WMA", "VWMA"}) {
        EXPECT_EQ(firstValue(run(channel("bb"), bars, {{"maType", type}}).values.at("basis")), 19)
            << type;
    }
    // The distance from basis to band must not depend on maType; only the line it is added to
    // changes. The tolerance absorbs the rounding of adding to and subtracting from different
    // bases.
    const V halfWidth = difference(sma.values.at("upper"), sma.values.at("basis"));
    EXPECT_TRUE(
        seriesNear(difference(ema.values.at("upper"), ema.values.at("basis")), halfWidth, 1e-9));
    EXPECT_TRUE(
        seriesNear(difference(ema.values.at("basis"), ema.values.at("lower")), halfWidth, 1e-9));
    // Without this, the two comparisons above would also pass if maType were ignored.
    EXPECT_NE(ema.values.at("basis")[50], sma.values.at("basis")[50]);
}

TEST(ChannelStudies, OffsetsOnlyMoveTheDrawing) {
    const TestBars bars = wave(40);
    for (const char* id : {"bb", "dc", "pc"}) {
        const StudyOutput plain = run(channel(id), bars);
        const StudyOutput shifted = run(channel(id), bars, {{"offset", 5}});
        for (const StudyPlot& plot : channel(id).meta().plots) {
            EXPECT_EQ(shifted.offsets.at(plot.key), 5) << id << " " << plot.key;
            // The values stay at their own bars; the shift is reported only through offsets.
            EXPECT_TRUE(seriesNear(shifted.values.at(plot.key), plain.values.at(plot.key)));
        }
    }
}

TEST(ChannelStudies, BandWidthExtremesSkipMissingValues) {
    const StudyOutput out = run(channel("bbw"), wave(200), {{"expansion", 10}});
    EXPECT_EQ(firstValue(out.values.at("bbw")), 19);
    EXPECT_EQ(firstValue(out.values.at("expansion")), 19);
    // Bar 124 fits a window of 125 bars counted from bar 0, the 19 missing widths included.
    // Waiting for 125 actual values would delay the start to bar 143.
    EXPECT_EQ(firstValue(out.values.at("contraction")), 124);
    const V& bbw = out.values.at("bbw");
    double best = bbw[19];
    // Bars 19 to 28 are the first ten-bar window in which every width exists.
    for (int i = 19; i <= 28; ++i) {
        best = std::max(best, bbw[i]);
    }
    EXPECT_DOUBLE_EQ(out.values.at("expansion")[28], best);
}

TEST(ChannelStudies, KeltnerWidths) {
    TestBars bars;
    bars.add(10, 12, 9, 11, 1).add(11, 14, 10, 13, 1).add(13, 13, 8, 9, 1);
    // Basis = the close (simple average over 1 bar); True Range widths 3, 4, 5.
    const StudyOutput tr =
        run(channel("kc"), bars,
            {{"length", 1}, {"exp", false}, {"bandsStyle", "True Range"}, {"mult", 1.0}});
    // Closes 11, 13, 9 plus the widths give 14, 17, 14; minus them, 8, 9, 4.
    EXPECT_TRUE(seriesNear(tr.values.at("upper"), {14, 17, 14}));
    EXPECT_TRUE(seriesNear(tr.values.at("lower"), {8, 9, 4}));
    // "Range" smooths high - low over the study's own length and ignores "atrLength".
    const TestBars longer = wave(60);
    const StudyOutput a = run(channel("kc"), longer, {{"bandsStyle", "Range"}, {"atrLength", 3}});
    const StudyOutput b = run(channel("kc"), longer, {{"bandsStyle", "Range"}, {"atrLength", 30}});
    EXPECT_TRUE(seriesNear(a.values.at("upper"), b.values.at("upper")));
    EXPECT_EQ(firstValue(run(channel("kc"), longer).values.at("upper")), 19);
}

TEST(ChannelStudies, DonchianEnvelopesAndPriceChannel) {
    TestBars bars;
    bars.add(10, 12, 9, 11, 1).add(11, 14, 10, 13, 1).add(13, 13, 8, 9, 1);
    const StudyOutput dc = run(channel("dc"), bars, {{"length", 2}});
    // Highs 12, 14, 13 and lows 9, 10, 8 over two bars give 14 and 9, then 14 and 8; the basis is
    // their midpoint, 11.5 and then 11.
    EXPECT_TRUE(seriesNear(dc.values.at("upper"), {NaN, 14, 14}));
    EXPECT_TRUE(seriesNear(dc.values.at("lower"), {NaN, 9, 8}));
    EXPECT_TRUE(seriesNear(dc.values.at("basis"), {NaN, 11.5, 11}));
    const StudyOutput pc = run(channel("pc"), bars, {{"length", 2}});
    EXPECT_TRUE(seriesNear(pc.values.at("center"), {NaN, 11.5, 11}));
    const StudyOutput env = run(channel("env"), bars, {{"length", 2}});
    // Closes 11, 13, 9 average to 12 and 11, and the default envelope lies 10% either side: 12 *
    // 1.1 = 13.2, 12 * 0.9 = 10.8.
    EXPECT_TRUE(seriesNear(env.values.at("basis"), {NaN, 12, 11}));
    EXPECT_TRUE(seriesNear(env.values.at("upper"), {NaN, 13.2, 12.1}));
    EXPECT_TRUE(seriesNear(env.values.at("lower"), {NaN, 10.8, 9.9}));
}

TEST(ChannelStudies, StandardErrorBands) {
    // Points on a straight line: no error, so the three lines coincide with the line itself.
    V line;
    for (int i = 0; i < 40; ++i) {
        line.push_back(3 + 0.5 * i);
    }
    const StudyOutput out = run(channel("seb"), TestBars::fromCloses(line));
    // The 21-bar regression first exists at bar 20, and smoothing over three values adds two more
    // bars.
    EXPECT_EQ(firstValue(out.values.at("middle")), 22);
    for (int i = 22; i < 40; ++i) {
        // The mean of the last three line values is the middle one.
        EXPECT_NEAR(out.values.at("middle")[i], line[i - 1], 1e-9);
        // Looser than the middle line because the square root magnifies rounding: a leftover of
        // 1e-14 in the squared residuals becomes 1e-7.
        EXPECT_NEAR(out.values.at("upper")[i], line[i - 1], 1e-6);
        EXPECT_NEAR(out.values.at("lower")[i], line[i - 1], 1e-6);
    }
    // Over 1, 2, 4 the line is 5/6 + 1.5x; residuals 1/6, -1/3, 1/6; sqrt((1/6) / 1) each side.
    const StudyOutput small = run(channel("seb"), TestBars::fromCloses({1, 2, 4}),
                                  {{"length", 3}, {"smoothing", 1}, {"mult", 1.0}});
    const double e = std::sqrt(1.0 / 6);
    // Here x counts from 0 at the oldest bar, so the line ends at x = 2: 5/6 + 1.5 * 2. A
    // smoothing of 1 leaves that value as it is.
    EXPECT_TRUE(seriesNear(small.values.at("middle"), {NaN, NaN, 5.0 / 6 + 3}));
    EXPECT_TRUE(seriesNear(small.values.at("upper"), {NaN, NaN, 5.0 / 6 + 3 + e}));
}

}  // namespace channel_studies_test
