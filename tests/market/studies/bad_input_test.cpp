// Every study of the library on hostile bars and inputs: no throw, and every array one element
// per bar. New families are covered as soon as their list holds studies.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "market/studies/study_families.h"
#include "study_test_support.h"

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;

namespace {

// The bars come from a function rather than a stored value, so the table holds only recipes and
// each use builds its own set. The name ends up in the failure message.
struct BarsCase {
    const char* name;
    std::function<TestBars()> make;
};

// A repeatable sine about 100, between 90 and 110, with no random part. The high is 1 to 3 above
// the close, the low 1 or 2 below it and the open 0.5 below it, so every bar is consistent before
// a case damages it. Volume cycles through 1000 to 1370 every 11 bars.
TestBars wave(int n) {
    TestBars bars;
    for (int i = 0; i < n; ++i) {
        const double c = 100 + 10 * std::sin(i * 0.3);
        bars.add(c - 0.5, c + 1 + (i % 3), c - 1 - (i % 2), c, 1000 + 37 * (i % 11));
    }
    return bars;
}

const BarsCase kBarsCases[] = {
    {"empty", [] { return TestBars(); }},
    {"one bar", [] { return TestBars().add(10, 11, 9, 10.5, 100); }},
    {"flat",
     [] {
         // High equals low and volume is zero on every bar, so a study dividing by a range, a
         // deviation or a volume sum meets a zero denominator.
         TestBars b;
         for (int i = 0; i < 120; ++i) {
             b.add(5, 5, 5, 5, 0);
         }
         return b;
     }},
    {"NaN gaps",
     [] {
         TestBars b = wave(150);
         // Whole bars go missing at 7, 20, 33, 46 and so on. Bars 40 and 41 fall between those, so
         // each of them lacks just one column while the rest of the bar stays valid.
         for (std::size_t i = 7; i < b.size(); i += 13) {
             b.open[i] = b.high[i] = b.low[i] = b.close[i] = b.volume[i] = NaN;
         }
         b.close[40] = NaN;
         b.volume[41] = NaN;
         return b;
     }},
    {"infinite",
     [] {
         // Each column gets its infinity on a bar of its own, with both signs represented, so one
         // bad field is met beside finite ones.
         TestBars b = wave(150);
         b.high[20] = Inf;
         b.low[30] = -Inf;
         b.close[50] = Inf;
         b.volume[60] = Inf;
         b.open[70] = -Inf;
         return b;
     }},
    {"zeros",
     [] {
         // Unlike the flat case, the price itself is zero here, which also reaches ratios taken
         // relative to price.
         TestBars b;
         for (int i = 0; i < 80; ++i) {
             b.add(0, 0, 0, 0, 0);
         }
         return b;
     }},
    {"daily",
     [] {
         TestBars b = wave(90);
         for (std::size_t i = 0; i < b.size(); ++i) {
             // One day in milliseconds per bar, starting 30 days before zero: bars 0 to 29 have
             // negative times and bar 30 sits exactly at 0.
             b.times[i] = 86'400'000.0 * static_cast<double>(i) - 86'400'000.0 * 30;
         }
         return b;
     }},
};

std::vector<StudyPtr> everyStudy() {
    std::vector<StudyPtr> all;
    // A study added to one of these lists is picked up by itself, but a new list has to be named
    // here.
    for (const StudyList* list :
         {&maStudies(), &oscillatorStudies(), &channelStudies(), &trendStudies(), &volumeStudies(),
          &volatilityStudies(), &specialStudies()}) {
        all.insert(all.end(), list->begin(), list->end());
    }
    return all;
}

// Saved inputs that push every number input to an extreme.
std::vector<Json> extremeInputs(const StudyMeta& meta) {
    // The empty object stands for a study's defaults.
    std::vector<Json> out{Json::object()};
    // One number goes into all numeric inputs at once, so mixed extremes are not tried. Integer
    // inputs get the fractional -0.5 too. A study without numeric inputs yields six empty objects.
    for (const Json& number : {Json(0), Json(-3), Json(1), Json(2'000'000'000), Json(-0.5)}) {
        Json saved = Json::object();
        for (const StudyInput& input : meta.inputs) {
            if (input.kind == StudyInputKind::integer || input.kind == StudyInputKind::decimal) {
                saved[input.key] = number;
            }
        }
        out.push_back(saved);
    }
    return out;
}

// Checks only the arrays that are present; a plot missing altogether is caught by the caller. For
// the empty case n is 0, so the arrays must be empty too.
void expectWellFormed(const StudyOutput& out, std::size_t n, const std::string& where) {
    for (const auto& [key, values] : out.values) {
        EXPECT_EQ(values.size(), n) << where << " plot " << key;
    }
    for (const auto& [key, colors] : out.colors) {
        EXPECT_EQ(colors.size(), n) << where << " colours " << key;
    }
    for (const auto& [key, colors] : out.fillColors) {
        EXPECT_EQ(colors.size(), n) << where << " fill " << key;
    }
}

}  // namespace

TEST(StudyBadInputs, EveryStudyKeepsItsShape) {
    const std::vector<StudyPtr> studies = everyStudy();
    // Keeps the loops below from passing because the lists came back short or empty. It is a lower
    // bound, so adding studies needs no change.
    ASSERT_GE(studies.size(), 39u);
    for (const BarsCase& c : kBarsCases) {
        const TestBars bars = c.make();
        for (const StudyPtr& study : studies) {
            const StudyMeta& meta = study->meta();
            if (meta.needs != StudyNeeds::bars) {
                continue;
            }
            for (const Json& saved : extremeInputs(meta)) {
                const std::string where = meta.id + " on " + c.name + " with " + saved.dump();
                // Declared outside the macro so it outlives it. If compute throws, it stays empty
                // and the shape check has nothing to add to the reported failure.
                StudyOutput out;
                EXPECT_NO_THROW(out = study->compute(bars.columns(), StudyArgs(meta, saved)))
                    << where;
                expectWellFormed(out, bars.size(), where);
                // Every declared plot is demanded only when nothing is saved; under extreme
                // inputs, whatever is returned just has to have the right length.
                if (saved.empty()) {
                    for (const StudyPlot& plot : meta.plots) {
                        EXPECT_TRUE(out.values.count(plot.key)) << where << " lacks " << plot.key;
                    }
                }
            }
        }
    }
}

// Equal values per plot, NaN matching NaN.
bool sameValues(const StudyOutput& a, const StudyOutput& b) {
    // Equal counts, plus finding each key of a in b, together prove that both hold the same plots.
    if (a.values.size() != b.values.size()) {
        return false;
    }
    for (const auto& [key, values] : a.values) {
        const auto other = b.values.find(key);
        if (other == b.values.end() || other->second.size() != values.size()) {
            return false;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double x = values[i];
            const double y = other->second[i];
            // NaN is unequal to itself, hence the second test. Infinities of the same sign already
            // match through ==.
            if (!(x == y || (std::isnan(x) && std::isnan(y)))) {
                return false;
            }
        }
    }
    return true;
}

TEST(StudyBadInputs, OutOfRangeLengthsAreHeldToTheirBounds) {
    const TestBars bars = wave(60);
    for (const StudyPtr& study : maStudies()) {
        const StudyMeta& meta = study->meta();
        Json below = Json::object();
        Json above = Json::object();
        Json atMin = Json::object();
        Json atMax = Json::object();
        for (const StudyInput& input : meta.inputs) {
            // All integer inputs move together while decimals keep their defaults. With a minimum
            // of 1, for example, the result at -999 must equal the result at 1.
            if (input.kind == StudyInputKind::integer) {
                below[input.key] = input.min - 1000;
                above[input.key] = 2000000000;
                atMin[input.key] = static_cast<std::int64_t>(input.min);
                atMax[input.key] = static_cast<std::int64_t>(input.max);
            }
        }
        if (below.empty()) {
            continue;
        }
        const auto compute = [&](const Json& saved) {
            return study->compute(bars.columns(), StudyArgs(meta, saved));
        };
        EXPECT_TRUE(sameValues(compute(below), compute(atMin))) << meta.id;
        EXPECT_TRUE(sameValues(compute(above), compute(atMax))) << meta.id;
    }
}

TEST(StudyBadInputs, VolumeProfileWidthsOutOfRangeDrawTheWidestBox) {
    const TestBars bars = wave(120);
    for (const StudyPtr& study : everyStudy()) {
        const StudyMeta& meta = study->meta();
        if (meta.id != "vpfr" && meta.id != "vpvr") {
            continue;
        }
        // The range 0 to 120 spans all the bars, matching the barsBack of the reference below.
        const auto boxes = [&](const Json& saved) {
            return study->compute(bars.columns(), StudyArgs(meta, saved, 0, 120)).boxes;
        };
        const auto widest = boxes({{"width", 100}, {"barsBack", 120}});
        // Without this, two empty box lists would count as equal.
        ASSERT_FALSE(widest.empty()) << meta.id;
        const auto huge = boxes({{"width", 2000000000}, {"barsBack", 2000000000}});
        ASSERT_EQ(huge.size(), widest.size()) << meta.id;
        for (std::size_t i = 0; i < huge.size(); ++i) {
            EXPECT_DOUBLE_EQ(huge[i].fromIndex, widest[i].fromIndex) << meta.id << " " << i;
            EXPECT_DOUBLE_EQ(huge[i].toIndex, widest[i].toIndex) << meta.id << " " << i;
        }
    }
}

TEST(StudyBadInputs, OneInfiniteBarSpoilsOnlyItsWindows) {
    TestBars bars = wave(100);
    bars.close[10] = Inf;
    for (const char* id : {"sma", "wma", "lsma", "ema", "alma", "hma", "mah"}) {
        const Study& study = studyIn(maStudies(), id);
        const std::vector<double> ma = run(study, bars, {{"length", 5}}).values.at("ma");
        // A running sum that adds Inf and later subtracts it stays NaN, and a recursive average
        // can carry the bad value onward. A number at bar 99 shows the average recovered.
        EXPECT_FALSE(std::isnan(ma[99])) << id;
        // With length 5, the window ending here covers bars 6 to 10 and so holds the Inf; the
        // result must be NaN, not Inf.
        EXPECT_TRUE(std::isnan(ma[10])) << id;
    }
}
