// First values with the default inputs, and flat series: a table over the moving-average and
// volume families.

#include <gtest/gtest.h>

#include <cmath>

#include "market/studies/study_families.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;

namespace {

// The closes climb by one a bar with a ripple that repeats every three bars: 100, 101.5, 103, 103,
// 104.5, 106, 106, so there are ties as well as rises. Volumes cycle through 100, 110, 120 and
// 130, so volume weights are not all equal.
TestBars risingBars(int n) {
    TestBars bars;
    for (int i = 0; i < n; ++i) {
        const double c = 100 + i + (i % 3) * 0.5;
        bars.add(c - 0.25, c + 1, c - 1, c, 100 + (i % 4) * 10);
    }
    return bars;
}

}  // namespace

TEST(StudyWarmUp, FirstValueWithDefaults) {
    const struct {
        const char* id;
        const char* plot;
        // Zero-based bar of the plot's first value. A window of 9 first fills at bar 8, and
        // chained averages add up their waits: dema starts at 8 + 8 = 16, tema at 3 * 8 = 24.
        int first;
    } cases[] = {
        {"sma", "ma", 8},          {"ema", "ma", 8},
        {"wma", "ma", 8},          {"alma", "ma", 8},
        {"dema", "ma", 16},        {"tema", "ma", 24},
        {"hma", "ma", 10},         {"lsma", "ma", 24},
        {"mgd", "ma", 13},         {"mad", "ma2", 20},
        {"mat", "ma3", 49},        {"mam", "ma6", 199},
        {"kama", "ma", 10},        {"mah", "ma", 9},
        {"smma", "ma", 6},         {"vwma", "ma", 19},
        {"vwap", "vwap", 0},       {"vwap", "upper1", 0},
        {"gmma", "s6", 59},        {"ma_cross", "long", 20},
        {"ema_cross", "long", 25}, {"ma_ema_cross", "long", 9},
        {"avgprice", "price", 0},  {"lrc", "ma", 8},
        {"mac", "upper", 19},      {"vol", "vol", 0},
        {"vol", "ma", 19},         {"obv", "obv", 0},
        {"ad", "ad", 0},           {"cmf", "mf", 19},
        {"chaikinosc", "osc", 9},  {"kvo", "kvo", 54},
        {"kvo", "signal", 66},     {"eom", "eom", 14},
        {"efi", "efi", 13},        {"pvt", "pvt", 0},
        {"netvol", "nv", 0},       {"volosc", "osc", 9},
        {"mfi", "mf", 13},         {"asi", "asi", 0},
    };
    // Must stay longer than the largest index expected, 199 for mam's ma6.
    const TestBars bars = risingBars(250);
    for (const auto& c : cases) {
        const Study* study = nullptr;
        for (const StudyList* list : {&maStudies(), &volumeStudies()}) {
            for (const StudyPtr& s : *list) {
                if (s->meta().id == c.id) {
                    study = s.get();
                }
            }
        }
        // An id found in neither list ends the test here, before the pointer is dereferenced.
        ASSERT_NE(study, nullptr) << c.id;
        const StudyOutput out = run(*study, bars);
        EXPECT_EQ(firstValue(out.values.at(c.plot)), c.first) << c.id << " " << c.plot;
    }
}

TEST(StudyWarmUp, AveragesOfAFlatSeriesAreFlat) {
    TestBars bars;
    for (int i = 0; i < 260; ++i) {
        bars.add(7.5, 7.5, 7.5, 7.5, 3);
    }
    for (const StudyPtr& study : maStudies()) {
        const StudyOutput out = run(*study, bars);
        for (const auto& [key, values] : out.values) {
            // Equal lines never cross, so this plot has to stay empty, which firstValue reports as
            // -1.
            if (key == "cross") {
                EXPECT_EQ(firstValue(values), -1) << study->meta().id;
                continue;
            }
            // Of the vwap bands, just those whose key ends in 1 are expected to show with the
            // default inputs.
            const bool hiddenBand =
                study->meta().id == "vwap" && key != "vwap" && key.back() != '1';
            // Checked both ways: a hidden band must be empty and any other plot must have a value,
            // or the loop below would pass on an all-NaN series.
            EXPECT_EQ(firstValue(values) == -1, hiddenBand) << study->meta().id << " " << key;
            for (double v : values) {
                if (!std::isnan(v)) {
                    EXPECT_NEAR(v, 7.5, 1e-9) << study->meta().id << " " << key;
                }
            }
        }
    }
}

TEST(StudyWarmUp, NaNGapsHideTheirWindowsOnly) {
    TestBars bars = risingBars(120);
    bars.open[60] = bars.high[60] = bars.low[60] = bars.close[60] = bars.volume[60] = NaN;
    const struct {
        const char* id;
        const char* plot;
        // The vwma window of 20 is clear of the gap at 60 + 20 = 80, and mah needs one bar more
        // than a window of 9. The ema and smma keep their average across the gap and resume at bar
        // 61.
        int firstAfterGap;  // windows of length 9 that hold bar 60 end at bar 68
    } cases[] = {{"sma", "ma", 69},  {"wma", "ma", 69}, {"alma", "ma", 69}, {"mah", "ma", 70},
                 {"vwma", "ma", 80}, {"lrc", "ma", 69}, {"ema", "ma", 61},  {"smma", "ma", 61}};
    for (const auto& c : cases) {
        const std::vector<double> values = run(studyIn(maStudies(), c.id), bars).values.at(c.plot);
        EXPECT_FALSE(std::isnan(values[59])) << c.id;
        EXPECT_TRUE(std::isnan(values[60])) << c.id;
        EXPECT_TRUE(std::isnan(values[c.firstAfterGap - 1])) << c.id;
        EXPECT_FALSE(std::isnan(values[c.firstAfterGap])) << c.id;
    }
}
