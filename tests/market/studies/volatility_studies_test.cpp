/*
 * Checks the volatility family on small bar sets whose true ranges, log returns and deviations can
 * be worked by hand. alternatingReturns gives bars with known returns at a chosen spacing, which
 * matters because some of these studies annualise by the time between bars. The volatility index,
 * which carries state from bar to bar, is followed step by step by a reference loop and then run
 * with a repeated close and with bad bars.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "market/studies/study_families.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

namespace volatility_studies_test {

namespace {

// One day in milliseconds, the unit of the bars' times column.
constexpr double kDay = 86'400'000.0;

const Study& volatility(std::string_view id) {
    return studyIn(volatilityStudies(), id);
}

V valuesOf(std::string_view id, const TestBars& bars, const Json& saved = Json::object()) {
    const Study& study = volatility(id);
    return run(study, bars, saved).values.at(study.meta().plots.front().key);
}

TestBars wave(int n) {
    TestBars bars;
    for (int i = 0; i < n; ++i) {
        const double c = 100 + 10 * std::sin(i * 0.3) + 0.1 * i;
        bars.add(c - 0.5, c + 1 + (i % 3), c - 1 - (i % 2), c, 1000);
    }
    return bars;
}

// Closes e^0, e^0.1, e^0.3, e^0.4, ...: log returns alternate 0.1 and 0.2.
TestBars alternatingReturns(int n, double spacingMs) {
    // Bars have no range, so only closes and times carry information.
    TestBars bars;
    double logPrice = 0;
    for (int i = 0; i < n; ++i) {
        const double c = std::exp(logPrice);
        bars.add(c, c, c, c, 1);
        // This replaces the time that add() gave the bar, so the spacing is exactly spacingMs.
        bars.times.back() = spacingMs * i;
        // The step is applied after the bar is stored, so the return into bar 1 is 0.1 and the
        // return into bar 2 is 0.2.
        logPrice += i % 2 == 0 ? 0.1 : 0.2;
    }
    return bars;
}

}  // namespace

TEST(VolatilityStudies, ListsTheFamilyInOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& s : volatilityStudies()) {
        ids.push_back(s->meta().id);
        // Only the volatility index is drawn over the price; the others need their own pane.
        EXPECT_EQ(s->meta().overlay, s->meta().id == "volindex") << s->meta().id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"atr", "hv", "stdev", "stderr", "chaikinvol", "rvi",
                                             "volcc", "volztcc", "volohlc", "volindex"}));
    EXPECT_EQ(volatility("rvi").meta().fills[0].color, 0x1A7E57C2u);
    EXPECT_EQ(volatility("volztcc").meta().inputs[0],
              StudyInput::integer("periods", "Periods", 10, 1, 10000));
    EXPECT_EQ(
        volatility("volohlc").meta().inputs[1],
        StudyInput::decimal("marketClosedPercentage", "Market Closed Percentage", 0.0, 0, 0.999));
}

TEST(VolatilityStudies, WarmUpsWithDefaults) {
    const TestBars bars = wave(80);
    // first is zero-based. Studies based on returns lose one bar more than their length, since bar
    // 0 has no previous close.
    const struct {
        const char* id;
        int first;
    } cases[] = {{"atr", 13}, {"hv", 10},    {"stdev", 4},    {"stderr", 13}, {"chaikinvol", 19},
                 {"rvi", 22}, {"volcc", 10}, {"volztcc", 10}, {"volohlc", 0}, {"volindex", 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(firstValue(valuesOf(c.id, bars)), c.first) << c.id;
    }
}

TEST(VolatilityStudies, AtrSmoothings) {
    TestBars bars;
    // The true ranges are 3, 4 and 5; on bar 2 the fall from the close of 13 to the low of 8
    // equals the bar's own range. The default smoothing seeds with (3 + 4) / 2 = 3.5 and then
    // gives (3.5 + 5) / 2 = 4.25.
    bars.add(10, 12, 9, 11, 1).add(11, 14, 10, 13, 1).add(13, 13, 8, 9, 1);
    EXPECT_TRUE(
        seriesNear(valuesOf("atr", bars, {{"smoothing", "SMA"}, {"length", 1}}), {3, 4, 5}));
    EXPECT_TRUE(seriesNear(valuesOf("atr", bars, {{"length", 2}}), {NaN, 3.5, 4.25}));
}

TEST(VolatilityStudies, HistoricalVolatilityAnnualisesByTheBarSpacing) {
    // Two returns 0.1 and 0.2 have a population deviation of 0.05.
    const V daily = valuesOf("hv", alternatingReturns(6, kDay), {{"length", 2}});
    EXPECT_NEAR(daily[2], 0.05 * std::sqrt(365.0) * 100, 1e-9);
    const V twoDay = valuesOf("hv", alternatingReturns(6, 2 * kDay), {{"length", 2}});
    // Bars wider than a day are annualised as weekly ones, by 365 / 7 and not by 365 / 2.
    EXPECT_NEAR(twoDay[2], 0.05 * std::sqrt(365.0 / 7) * 100, 1e-9);
    // Weekend gaps do not change the smallest spacing of one day.
    TestBars weekdays = alternatingReturns(6, kDay);
    // The step from day 2 to day 5 is the weekend. Taking the average or the last spacing instead
    // of the smallest could change the factor.
    weekdays.times = {0, kDay, 2 * kDay, 5 * kDay, 6 * kDay, 7 * kDay};
    EXPECT_NEAR(valuesOf("hv", weekdays, {{"length", 2}})[2], daily[2], 1e-9);
}

TEST(VolatilityStudies, DeviationsAndErrorsByHand) {
    // The closes 1 and 3 have a population deviation of 1, doubled by the deviations input.
    EXPECT_TRUE(seriesNear(
        valuesOf("stdev", TestBars::fromCloses({1, 3}), {{"periods", 2}, {"deviations", 2.0}}),
        {NaN, 2}));
    // 1, 2, 4 against the line 5/6 + 1.5x: squared residuals sum to 1/6, over n - 2 = 1.
    EXPECT_TRUE(seriesNear(valuesOf("stderr", TestBars::fromCloses({1, 2, 4}), {{"length", 3}}),
                           {NaN, NaN, std::sqrt(1.0 / 6)}));
    // Returns 0.1, 0.2: sample deviation sqrt(0.005), annualised by sqrt(252) * 100.
    EXPECT_TRUE(seriesNear(valuesOf("volcc", alternatingReturns(3, kDay), {{"periods", 2}}),
                           {NaN, NaN, std::sqrt(0.005) * std::sqrt(252.0) * 100}));
    // One-day bars and 252 days a year: each return scaled by sqrt(252), no mean removed.
    EXPECT_TRUE(seriesNear(valuesOf("volztcc", alternatingReturns(3, kDay), {{"periods", 1}}),
                           {NaN, 0.1 * std::sqrt(252.0) * 100, 0.2 * std::sqrt(252.0) * 100}));
}

TEST(VolatilityStudies, OhlcVolatilityHasNoWarmUp) {
    // Open = close = 1 and high = e^0.1, low = 1: Garman-Klass 0.5 * 0.01 per one-minute bar.
    TestBars bars;
    for (int i = 0; i < 3; ++i) {
        bars.add(1, std::exp(0.1), 1, 1, 1);
    }
    // The variance of one 60-second bar, turned into a rate per second and scaled to 252 days of
    // 86,400 seconds.
    const double v = 0.005 / 60 * 252 * 86'400;
    // Bar 0 has no previous close and enters as 0, so bar 1 averages 0 and v over two bars, and
    // bar 2 is the first to hold two full terms.
    EXPECT_TRUE(seriesNear(valuesOf("volohlc", bars, {{"periods", 2}}),
                           {0, std::sqrt(v / 2) * 100, std::sqrt(v) * 100}));
}

TEST(VolatilityStudies, ChaikinAndRelativeVolatilityGiveNoInfinity) {
    // After a flat stretch the earlier average range is 0: a rise over it is an infinite rate of
    // change, which a chart cannot draw, so no value shows (nor for 0 over 0 inside the stretch).
    TestBars bars;
    // The ranges are 0, 0, 2, 2. With both lengths 1, bar 1 is 0 over 0, bar 2 is a rise from 0,
    // and bar 3 compares 2 with 2, a change of 0.
    bars.add(5, 5, 5, 5, 1).add(5, 5, 5, 5, 1).add(5, 6, 4, 5, 1).add(5, 6, 4, 5, 1);
    EXPECT_TRUE(seriesNear(valuesOf("chaikinvol", bars, {{"periods", 1}, {"rocLookback", 1}}),
                           {NaN, NaN, NaN, 0}));
    for (double x : valuesOf("rvi", TestBars::fromCloses(V(60, 3.0)))) {
        EXPECT_TRUE(std::isnan(x));
    }
}

TEST(VolatilityStudies, VolatilityIndexTrailsRisingCloses) {
    TestBars bars;
    for (int i = 0; i < 30; ++i) {
        // The closes step up by 2.5 and 1.5 in turn, so the trend never reverses and the stop
        // stays below the price.
        const double c = 100 + 2 * i + 0.5 * (i % 2);
        bars.add(c, c + 1 + 0.1 * (i % 4), c - 1, c, 1);
    }
    const V vi = valuesOf("volindex", bars);
    const auto tr = [&](int i) {
        // This reads the previous close, so i must be at least 1.
        const double prev = bars.close[i - 1];
        return std::max(bars.high[i] - bars.low[i],
                        std::max(bars.high[i] - prev, prev - bars.low[i]));
    };
    // The setup takes bar 1 by its plain range and bars 2 to 10 by their true ranges, ten terms in
    // all.
    double atr = bars.high[1] - bars.low[1];
    for (int i = 2; i <= 10; ++i) {
        atr += tr(i);
    }
    atr /= 10;
    for (int i = 0; i <= 10; ++i) {
        EXPECT_TRUE(std::isnan(vi[i])) << i;
    }
    // The stop computed from bar 10 is shown one bar later, which is why the first value is at 11.
    EXPECT_NEAR(vi[11], bars.close[10] - 3 * atr, 1e-9);
    for (int i = 11; i < 29; ++i) {
        // From here the average keeps nine tenths of itself and takes one tenth of the new true
        // range. The loop ends at bar 28 because it checks the output one bar ahead.
        atr = tr(i) / 10 + 0.9 * atr;
        EXPECT_NEAR(vi[i + 1], bars.close[i] - 3 * atr, 1e-9) << i + 1;
    }

    // A repeated close repeats the last output and changes nothing.
    TestBars repeated = bars;
    // The range of 200 would change the average sharply if this bar were processed, so equal
    // outputs show that it was skipped.
    repeated.add(repeated.close.back(), 200, 0, repeated.close.back(), 1);
    const V withRepeat = valuesOf("volindex", repeated);
    EXPECT_EQ(withRepeat[30], withRepeat[29]);

    // The exponential method shows the setup stop once, then waits for n more true ranges.
    const V exponential = valuesOf("volindex", bars, {{"method", "Exponential"}});
    EXPECT_NEAR(exponential[11], vi[11], 1e-9);
    // These bars must be blank and not repeat the setup stop; the line returns at bar 21.
    for (int i = 12; i <= 20; ++i) {
        EXPECT_TRUE(std::isnan(exponential[i])) << i;
    }
    EXPECT_FALSE(std::isnan(exponential[21]));
}

TEST(VolatilityStudies, VolatilityIndexPassesOverABadBar) {
    TestBars bars = wave(80);
    const V clean = valuesOf("volindex", bars);
    for (const double bad : {NaN, Inf}) {
        TestBars gapped = bars;
        gapped.close[40] = bad;
        // Output before bar 40 must be unaffected, bar 40 itself blank, and the bars after it
        // finite, so neither a NaN nor an infinity may stay in the averaged range or the tracked
        // extreme.
        const V vi = valuesOf("volindex", gapped);
        EXPECT_TRUE(
            seriesNear(V(vi.begin(), vi.begin() + 40), V(clean.begin(), clean.begin() + 40)));
        EXPECT_TRUE(std::isnan(vi[40]));
        for (int i = 41; i < 80; ++i) {
            EXPECT_TRUE(std::isfinite(vi[i])) << i;
        }
    }
}

}  // namespace volatility_studies_test
