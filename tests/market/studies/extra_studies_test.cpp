// Zig Zag, Williams Fractals, 52 Week High/Low, the outside-data placeholders, pivot points and
// the volume profiles, on small series worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "core/calendar.h"
#include "market/studies/study_families.h"
#include "study_test_support.h"
#include "window_reference.h"

namespace pm::market {
namespace {

using namespace testing;
using Json = nlohmann::ordered_json;

const Study& special(std::string_view id) {
    return studyIn(specialStudies(), id);
}

// Bars whose high and low are the given values (open = close = the middle).
TestBars fromHighsLows(const std::vector<double>& highs, const std::vector<double>& lows) {
    TestBars bars;
    for (std::size_t i = 0; i < highs.size(); ++i) {
        const double mid = (highs[i] + lows[i]) / 2;
        bars.add(mid, highs[i], lows[i], mid, 1.0);
    }
    return bars;
}

TEST(ShapeStudies, ListedInTheirOrder) {
    std::vector<std::string> ids;
    for (const StudyPtr& study : specialStudies()) {
        ids.push_back(study->meta().id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"vpfr", "vpvr", "pivots", "zigzag", "fractals", "hl52",
                                             "cc", "corrlog", "ratio", "spread", "advdec"}));
}

TEST(ZigZag, TooFewBarsDrawNothing) {
    const TestBars bars = TestBars::fromCloses({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_TRUE(run(special("zigzag"), bars).segments.empty());
}

TEST(ZigZag, LegsJoinPivotsPastTheDeviation) {
    // depth 4: half 2. Highs peak at bar 2 (10) and bar 8 (12); lows bottom at bar 5 (5).
    const std::vector<double> highs = {6, 8, 10, 8, 7, 6, 7, 9, 12, 9, 8, 7};
    const std::vector<double> lows = {5.5, 7, 9, 7, 6, 5, 6, 8, 11, 8, 7, 6};
    const StudyOutput out =
        run(special("zigzag"), fromHighsLows(highs, lows), Json{{"depth", 4}, {"extend", false}});
    ASSERT_EQ(out.segments.size(), 2u);
    EXPECT_EQ(
        out.segments[0],
        (StudySegment{
            .fromIndex = 2, .fromValue = 10, .toIndex = 5, .toValue = 5, .color = 0xFF2962FF}));
    EXPECT_EQ(out.segments[1].toIndex, 8);
    EXPECT_EQ(out.segments[1].toValue, 12);

    const StudyOutput extended =
        run(special("zigzag"), fromHighsLows(highs, lows), Json{{"depth", 4}});
    ASSERT_EQ(extended.segments.size(), 3u);
    EXPECT_EQ(extended.segments[2].fromIndex, 8);
    EXPECT_EQ(extended.segments[2].toIndex, 11);
    EXPECT_EQ(extended.segments[2].toValue, 6) << "a leg from a high ends at the last low";
}

TEST(ZigZag, DepthTwoOrThreeMeansHalfTwo) {
    const std::vector<double> highs = {6, 8, 10, 8, 7, 6, 7, 9, 12, 9, 8, 7};
    const std::vector<double> lows = {5.5, 7, 9, 7, 6, 5, 6, 8, 11, 8, 7, 6};
    const TestBars bars = fromHighsLows(highs, lows);
    const StudyOutput four = run(special("zigzag"), bars, Json{{"depth", 4}});
    EXPECT_EQ(run(special("zigzag"), bars, Json{{"depth", 2}}).segments, four.segments);
    EXPECT_EQ(run(special("zigzag"), bars, Json{{"depth", 3}}).segments, four.segments);
}

TEST(ZigZag, ASmallReversalIsIgnoredAndHigherHighsReplaceTheLast) {
    // Two pivot highs (10 at bar 2, 11 at bar 6) with a low of 9.8 between: a 2% dip is below
    // the 5% deviation, so the leg keeps only the higher high.
    const std::vector<double> highs = {8, 9, 10, 9.9, 9.9, 10.5, 11, 10, 9, 8};
    const std::vector<double> lows = {7, 8, 9.9, 9.8, 9.85, 10, 10.5, 9, 8, 7};
    const StudyOutput out = run(special("zigzag"), fromHighsLows(highs, lows), Json{{"depth", 4}});
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].fromIndex, 6);
    EXPECT_EQ(out.segments[0].fromValue, 11);
    EXPECT_EQ(out.segments[0].toIndex, 9);
}

TEST(Fractals, EqualBarsMayStandLeftButNeverRight) {
    //                        0  1  2  3  4  5  6  7  8
    const std::vector<double> highs = {1, 2, 5, 5, 3, 2, 1, 6, 6};
    const TestBars bars = fromHighsLows(highs, std::vector<double>(highs.size(), 0.0));
    const StudyOutput out = run(special("fractals"), bars);
    const std::vector<double>& up = out.values.at("up");
    EXPECT_EQ(up[3], 5) << "bar 2 level on the left, bars 0 and 1 strictly lower before it";
    EXPECT_TRUE(std::isnan(up[2])) << "bar 3 is level on the right";
    EXPECT_TRUE(std::isnan(up[7])) << "too close to the end";
    EXPECT_EQ(out.values.at("down").size(), highs.size());
}

TEST(High52, RunningExtremesWithinFiftyTwoWeeks) {
    TestBars bars;
    const double day = 86'400'000.0;
    for (int i = 0; i < 5; ++i) {
        bars.add(10, 10 + i % 3, 9 - i, 10, 1);
        bars.times.back() = i * day;
    }
    const StudyOutput out = run(special("hl52"), bars);
    EXPECT_TRUE(seriesNear(out.values.at("high"), {10, 11, 12, 12, 12}));
    EXPECT_TRUE(seriesNear(out.values.at("low"), {9, 8, 7, 6, 5}));

    // A bar exactly 52 weeks older than the current one is outside the window.
    TestBars year;
    year.add(1, 20, 1, 1, 1);
    year.add(1, 5, 2, 1, 1);
    year.times = {0, 52 * 7 * day};
    EXPECT_TRUE(seriesNear(run(special("hl52"), year).values.at("high"), {20, 5}));
}

TEST(OutsideDataStudies, AlwaysNaNAndNeverPicked) {
    const TestBars bars = TestBars::fromCloses({1, 2, 3});
    const std::pair<const char*, const char*> cases[] = {{"cc", "cc"},
                                                         {"corrlog", "cc"},
                                                         {"ratio", "ratio"},
                                                         {"spread", "spread"},
                                                         {"advdec", "ad"}};
    for (const auto& [id, key] : cases) {
        const Study& study = special(id);
        EXPECT_NE(study.meta().needs, StudyNeeds::bars) << id;
        const StudyOutput out = run(study, bars);
        const std::vector<double>& values = out.values.at(key);
        ASSERT_EQ(values.size(), 3u) << id;
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) {
            return std::isnan(v);
        })) << id;
    }
}

// --- Pivot points ------------------------------------------------------------------------------

TestBars evenBars(std::int64_t startMs, std::int64_t stepMs, int count) {
    TestBars bars;
    for (int i = 0; i < count; ++i) {
        const double base = 100 + (i % 7);
        bars.add(base, base + 2, base - 2, base + 1, 1);
        bars.times.back() = static_cast<double>(startMs + i * stepMs);
    }
    return bars;
}

std::vector<double> levelStarts(const StudyOutput& out) {
    std::vector<double> starts;
    for (const StudySegment& s : out.segments) {
        if (s.text == "P") {
            starts.push_back(s.fromIndex);
        }
    }
    return starts;
}

TEST(PivotPoints, AFirstPeriodCountsOnlyFromItsStart) {
    const std::int64_t monday = core::utcMilliseconds(2024, 1, 1);  // a Monday
    const std::int64_t quarter = 15 * 60'000;
    const int perDay = 96;
    const StudyOutput aligned = run(special("pivots"), evenBars(monday, quarter, 3 * perDay));
    EXPECT_EQ(levelStarts(aligned), (std::vector<double>{96, 192}));
    const std::int64_t late = monday + (9 * 60 + 30) * 60'000;
    const StudyOutput shifted = run(special("pivots"), evenBars(late, quarter, 3 * perDay));
    // 09:30 start: bar 58 opens day two (no levels: day one was incomplete); days three and
    // four (the current one) have them.
    EXPECT_EQ(levelStarts(shifted), (std::vector<double>{58 + perDay, 58 + 2 * perDay}));
}

TEST(PivotPoints, TraditionalLevelsFromThePreviousPeriod) {
    const std::int64_t day = 86'400'000;
    const std::int64_t start = core::utcMilliseconds(2024, 1, 1);
    TestBars bars;
    bars.add(10, 12, 8, 11, 1);   // day one: H 12, L 8, C 11
    bars.add(11, 13, 10, 12, 1);  // day two
    bars.times = {double(start), double(start + day)};
    const StudyOutput out = run(special("pivots"), bars, Json{{"timeframe", "Daily"}});
    ASSERT_EQ(out.segments.size(), 11u);
    const double p = (12 + 8 + 11) / 3.0;
    EXPECT_EQ(out.segments[0].text, std::optional<std::string>("P"));
    EXPECT_DOUBLE_EQ(out.segments[0].fromValue, p);
    EXPECT_DOUBLE_EQ(out.segments[1].fromValue, 2 * p - 8);         // R1
    EXPECT_DOUBLE_EQ(out.segments[5].fromValue, 12 + 2 * (p - 8));  // R3
    EXPECT_EQ(out.segments[0].color, 0xFFFB8C00u);
    // The current period ends a day after its first bar: one projected bar at daily spacing.
    EXPECT_EQ(out.segments[0].fromIndex, 1);
    EXPECT_DOUBLE_EQ(out.segments[0].toIndex, 2);
}

TEST(PivotPoints, AutoPeriodsFollowTheBarSpacing) {
    const std::int64_t start = core::utcMilliseconds(2024, 1, 1);
    struct Case {
        std::int64_t step;
        int count;
        std::size_t expectedPeriodsWithLevels;
    };
    // Daily bars over 90 days: monthly pivots (Feb, Mar); 30-minute bars over 15 days: weekly
    // (weeks two and three); 15-minute bars over 3 days: daily (days two and three).
    for (const Case& c :
         {Case{86'400'000, 91, 2}, Case{30 * 60'000, 15 * 48, 2}, Case{15 * 60'000, 3 * 96, 2}}) {
        EXPECT_EQ(levelStarts(run(special("pivots"), evenBars(start, c.step, c.count))).size(),
                  c.expectedPeriodsWithLevels)
            << c.step;
    }
}

TEST(PivotPoints, BiyearlyBlocksStartInEvenYears) {
    TestBars bars;
    for (int year : {2024, 2025, 2026}) {
        bars.add(10, 10 + year % 10, 5, 8, 1);
        bars.times.back() = double(core::utcMilliseconds(year));
    }
    const StudyOutput out = run(special("pivots"), bars, Json{{"timeframe", "Biyearly"}});
    EXPECT_EQ(levelStarts(out), (std::vector<double>{2})) << "2024-2025 give the levels of 2026";
    const double p = (15 + 5 + 8) / 3.0;  // high of 2025, low 5, close of 2025
    EXPECT_DOUBLE_EQ(out.segments[0].fromValue, p);
}

TEST(PivotPoints, ASundayBelongsToTheWeekOfThePreviousMonday) {
    TestBars bars;
    bars.add(1, 2, 0, 1, 1);
    bars.add(1, 9, 0, 1, 1);
    bars.add(1, 2, 0, 1, 1);
    bars.times = {double(core::utcMilliseconds(2024, 1, 1)),   // Monday
                  double(core::utcMilliseconds(2024, 1, 7)),   // Sunday, same week
                  double(core::utcMilliseconds(2024, 1, 8))};  // next Monday
    const StudyOutput out = run(special("pivots"), bars, Json{{"timeframe", "Weekly"}});
    ASSERT_FALSE(out.segments.empty());
    EXPECT_EQ(out.segments[0].fromIndex, 2);
    EXPECT_DOUBLE_EQ(out.segments[0].fromValue, (9 + 0 + 1) / 3.0);
}

TEST(PivotPoints, DmUsesTheRuleOfThePreviousOpen) {
    TestBars bars;
    bars.add(11, 12, 8, 11, 1);  // close equals its own open
    bars.add(11, 13, 10, 12, 1);
    bars.times = {double(core::utcMilliseconds(2024, 1, 1)),
                  double(core::utcMilliseconds(2024, 1, 2))};
    const StudyOutput out =
        run(special("pivots"), bars, Json{{"timeframe", "Daily"}, {"type", "DM"}});
    ASSERT_EQ(out.segments.size(), 3u);
    EXPECT_DOUBLE_EQ(out.segments[0].fromValue, (12 + 8 + 2 * 11) / 4.0);
}

// --- Volume profiles ---------------------------------------------------------------------------

TEST(VolumeProfile, FlatBarsPutEverythingInRowZero) {
    TestBars bars;
    for (int i = 0; i < 5; ++i) {
        bars.add(7, 7, 7, 7, 10);
    }
    const StudyOutput out = run(special("vpfr"), bars);
    ASSERT_EQ(out.segments.size(), 1u);
    EXPECT_EQ(out.segments[0].fromValue, 7.5) << "row size 1, the middle of row 0";
    EXPECT_EQ(out.segments[0].text, std::optional<std::string>("POC"));
    ASSERT_EQ(out.boxes.size(), 1u) << "all up (each doji closes at the previous close)";
    EXPECT_EQ(out.boxes[0].color, 0xB31E88E5u);
    EXPECT_DOUBLE_EQ(out.boxes[0].toIndex - out.boxes[0].fromIndex, 5 * 0.3);
    EXPECT_EQ(out.boxes[0].toIndex, 4) << "placed right: ends at the last bar";
}

TEST(VolumeProfile, ABarSpreadsItsVolumeByOverlap) {
    TestBars bars;
    bars.add(0, 4, 0, 4, 8);  // up bar over four rows of 1
    bars.add(4, 4, 0, 0, 4);  // down bar over the same rows
    const StudyOutput out =
        run(special("vpfr"), bars, Json{{"rows", 4}, {"volume", "Total"}, {"width", 100}});
    ASSERT_EQ(out.boxes.size(), 4u);
    for (const StudyBox& box : out.boxes) {
        EXPECT_DOUBLE_EQ(box.toIndex - box.fromIndex, 2.0) << "3 of 3 per row, widest = 2 bars";
    }
    EXPECT_EQ(out.segments[0].fromValue, 0.5) << "equal rows: the lowest is the point of control";
}

TEST(VolumeProfile, DeltaColoursByTheLargerSide) {
    TestBars bars;
    bars.add(2, 2, 0, 0, 9);  // down 9 over rows 0 and 1
    bars.add(0, 2, 0, 2, 3);  // up 3 over rows 0 and 1
    const StudyOutput out =
        run(special("vpfr"), bars, Json{{"rows", 2}, {"volume", "Delta"}, {"placement", "Left"}});
    ASSERT_EQ(out.boxes.size(), 2u);
    EXPECT_EQ(out.boxes[0].color & 0xFFFFFF, 0xFBC02Du);
    EXPECT_EQ(out.boxes[0].fromIndex, 0) << "placed left: starts at the first bar";
}

TEST(VolumeProfile, ValueAreaGrowsUpwardOnTies) {
    // Five rows of volume 1, 1, 5, 1, 1: from the POC the two rows above and below tie, so the
    // area grows up first, and 5 + 2 reaches 70% of 9: rows 2 to 4.
    TestBars bars;
    const double volumes[] = {1, 1, 5, 1, 1};
    for (int r = 0; r < 5; ++r) {
        bars.add(r + 0.5, r + 0.5, r + 0.5, r + 0.5, volumes[r]);
    }
    bars.add(0, 5, 0, 5, 0);  // stretches the grid to 0..5 without volume
    const StudyOutput out = run(special("vpfr"), bars, Json{{"rows", 5}, {"volume", "Total"}});
    std::vector<double> insideLows;
    for (const StudyBox& box : out.boxes) {
        if ((box.color >> 24) == 179) {
            insideLows.push_back(box.low);
        }
    }
    EXPECT_EQ(insideLows, (std::vector<double>{2, 3, 4}));
}

TEST(VolumeProfile, VisibleRangeUsesTheShownBars) {
    TestBars bars;
    for (int i = 0; i < 10; ++i) {
        bars.add(i, i + 1, i, i + 1, 1);
    }
    const Study& study = special("vpvr");
    EXPECT_TRUE(
        study.compute(bars.columns(), StudyArgs(study.meta(), Json::object(), 5, 5)).boxes.empty());
    const StudyOutput out =
        study.compute(bars.columns(), StudyArgs(study.meta(), Json::object(), 2, 4));
    ASSERT_FALSE(out.segments.empty());
    EXPECT_EQ(out.segments[0].fromIndex, 2);
    EXPECT_EQ(out.segments[0].toIndex, 3);
    double low = 1e9;
    for (const StudyBox& box : out.boxes) {
        low = std::min(low, box.low);
    }
    EXPECT_EQ(low, 2) << "the grid spans only bars 2 and 3";
}

// The grid of the visible profile spans the lowest low and the highest high of the shown bars,
// gaps left out, as a scan of the bars one by one finds them (none where one is infinite): on
// hostile bars over ranges of every remainder by four, and on bars whose lows touch zero from both
// sides.
TEST(VolumeProfile, VisibleGridSpansTheShownBarsRange) {
    std::vector<TestBars> cases;
    for (const windows::Walk& walk : windows::kWalks) {
        cases.push_back(windows::hostileBars(walk.seed, 400, walk.level));
        TestBars gaps = cases.back();  // the same with its infinities as gaps
        for (std::vector<double>* column : {&gaps.low, &gaps.high}) {
            for (double& x : *column) {
                x = std::isinf(x) ? NaN : x;
            }
        }
        cases.push_back(gaps);
    }
    TestBars zeros;
    for (const double low : {1.0, -0.0, 0.0, 2.0, 0.0, -0.0, 3.0, 0.5, -0.0}) {
        zeros.add(2, low + 2, low, 2, 10);
    }
    cases.push_back(zeros);
    const Study& study = special("vpvr");
    const Json saved{{"volume", "Total"}};
    for (const TestBars& bars : cases) {
        const int n = static_cast<int>(bars.size());
        for (const auto& [from, to] : {std::pair{0, n}, std::pair{1, n - 2}, std::pair{3, n - 1},
                                       std::pair{2, 9}, std::pair{0, 1}}) {
            double lo = Inf;
            double hi = -Inf;
            for (int i = from; i < to; ++i) {
                lo = bars.low[i] < lo ? bars.low[i] : lo;
                hi = hi < bars.high[i] ? bars.high[i] : hi;
            }
            const StudyOutput out =
                study.compute(bars.columns(), StudyArgs(study.meta(), saved, from, to));
            if (!std::isfinite(lo) || !std::isfinite(hi)) {
                EXPECT_TRUE(out.boxes.empty()) << from << " " << to;
                continue;
            }
            ASSERT_FALSE(out.boxes.empty()) << from << " " << to;
            const double rowSize = hi > lo ? (hi - lo) / 24 : 1;
            double low = Inf;
            double high = -Inf;
            for (const StudyBox& box : out.boxes) {
                low = std::min(low, box.low);
                high = std::max(high, box.high);
            }
            EXPECT_EQ(low, lo) << from << " " << to;
            EXPECT_EQ(high, lo + 24 * rowSize) << from << " " << to;
        }
    }
}

}  // namespace
}  // namespace pm::market
