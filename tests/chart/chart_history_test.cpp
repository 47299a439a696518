/*
 * Checks how chart edits become undo entries: which quick repeats merge, how a begin/end group
 * collapses into one entry, how many are kept and how snapshots compare. A chart runs on a fake
 * clock, so the tests choose the exact time between edits. Each entry pairs an edit with the state
 * before it, and the tests read that state to see which edit opened the entry. Merging depends on
 * the kind of edit, its subject and the time elapsed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "chart/chart_controller.h"
#include "chart/indicators_plugin.h"
#include "chart/study_indicator.h"
#include "core/clock.h"

using namespace pm::chart;
using namespace std::chrono_literals;

namespace {

// The clock comes before the chart because members are built in order and the chart is given the
// clock. Adding the two indicators records history of its own, so the constructor clears it and
// each test counts from zero.
struct Fixture {
    pm::core::FakeClock clock;
    ChartController chart{clock};
    std::shared_ptr<SmaIndicator> sma = std::make_shared<SmaIndicator>(20);
    std::shared_ptr<RsiIndicator> rsi = std::make_shared<RsiIndicator>(14);

    Fixture() {
        chart.addIndicator(sma);
        chart.addIndicator(rsi);
        chart.clearHistory();
    }

    // Also checks that nothing can be redone, since no test here undoes an edit.
    std::size_t entries() const {
        EXPECT_TRUE(chart.redoStack().empty());
        return chart.undoStack().size();
    }
    ChartStylePtr styleOf(ChartType type) { return chart.style()->copyWith(type); }
};

}  // namespace

TEST(ChartHistory, QuickRepeatsOfOneEditMerge) {
    Fixture f;
    f.chart.setIndicatorHidden(f.sma->id(), true);
    f.clock.advance(100ms);
    f.chart.setIndicatorHidden(f.sma->id(), false);
    EXPECT_EQ(f.entries(), 2u);  // hide and show are different kinds

    Fixture settings;
    settings.chart.setStyle(settings.styleOf(ChartType::candles));
    settings.clock.advance(300ms);
    settings.chart.setStyle(settings.styleOf(ChartType::candles));
    EXPECT_EQ(settings.entries(), 1u);

    Fixture types;
    // The new chart type is part of the edit, so line and area are two different edits and stay
    // apart even 100 ms after each other.
    types.chart.setChartType(ChartType::line);
    types.clock.advance(100ms);
    types.chart.setChartType(ChartType::area);
    EXPECT_EQ(types.entries(), 2u);

    Fixture weights;
    weights.chart.setPaneWeights({{"rsi(14)", 2}});
    weights.clock.advance(300ms);
    weights.chart.setPaneWeights({{"rsi(14)", 3}});
    EXPECT_EQ(weights.entries(), 1u);
    // The window slides: 600 ms after the merged repeat still merges, 800 ms does not.
    weights.clock.advance(600ms);
    weights.chart.setPaneWeights({{"rsi(14)", 4}});
    EXPECT_EQ(weights.entries(), 1u);
    weights.clock.advance(800ms);
    weights.chart.setPaneWeights({{"rsi(14)", 5}});
    EXPECT_EQ(weights.entries(), 2u);
    // The merged entry kept the snapshot from before its first edit.
    EXPECT_TRUE(weights.chart.undoStack()[0]->before->weights().empty());
}

TEST(ChartHistory, MovesOfDifferentIndicatorsDoNotMerge) {
    Fixture f;
    auto other = std::make_shared<RsiIndicator>(7);
    f.chart.addIndicator(other);
    f.chart.clearHistory();
    // The clock stands still, so only the indicator's id can keep entries apart. Up and down again
    // merge into one entry even though the order ends as it began; moving the other RSI then opens
    // a second.
    f.chart.moveIndicator(other->id(), -1);
    f.chart.moveIndicator(other->id(), +1);
    EXPECT_EQ(f.entries(), 1u);
    f.chart.moveIndicator(f.rsi->id(), +1);
    EXPECT_EQ(f.entries(), 2u);
}

TEST(ChartHistory, GroupsBecomeOneEntryOnlyWhenSomethingChanged) {
    Fixture f;
    // A drag that leaves the weights as they were records nothing.
    f.chart.beginEdit({.kind = ChartEditKind::resizePanes});
    f.chart.endEdit();
    EXPECT_EQ(f.entries(), 0u);

    // A drag that only adds the default weight still changed the map.
    f.chart.beginEdit({.kind = ChartEditKind::resizePanes});
    f.chart.setPaneWeights({{"rsi(14)", 1}});
    f.clock.advance(50ms);
    f.chart.setPaneWeights({{"rsi(14)", 1}});
    f.chart.endEdit();
    ASSERT_EQ(f.entries(), 1u);
    EXPECT_EQ(f.chart.undoStack()[0]->edit.kind, ChartEditKind::resizePanes);

    // A group right after never merges with it, and inner groups add nothing.
    const std::int64_t begun = f.clock.nowMilliseconds();
    f.chart.beginEdit({.kind = ChartEditKind::resizePanes});
    f.chart.beginEdit({.kind = ChartEditKind::addIndicator});
    f.chart.setPaneWeights({{"rsi(14)", 2}});
    f.chart.endEdit();
    // Only the outermost endEdit() records. The inner one just lowers the depth from 2 to 1, and
    // its addIndicator kind is dropped in favour of the outer resizePanes.
    EXPECT_EQ(f.chart.editDepth(), 1);
    EXPECT_EQ(f.entries(), 1u);
    f.clock.advance(200ms);
    f.chart.endEdit();
    ASSERT_EQ(f.entries(), 2u);
    EXPECT_EQ(f.chart.undoStack()[1]->at, begun);
    EXPECT_EQ(f.chart.undoStack()[1]->edit.kind, ChartEditKind::resizePanes);

    // A stray endEdit() must not take the depth below zero, or the next group would not close
    // properly.
    f.chart.endEdit();  // no open group
    EXPECT_EQ(f.chart.editDepth(), 0);
    EXPECT_EQ(f.entries(), 2u);
}

// An add and two removals inside one group leave a single entry under the group's own kind. Its
// snapshot still holds the SMA and the RSI, so one undo restores both. The pane limit set first
// records nothing.
TEST(ChartHistory, APickerActionIsOneEntry) {
    Fixture f;
    f.chart.setMaxPaneStudies(1);
    auto study =
        StudyIndicator::fromParams(pm::core::parseJson(R"({"type":"study","study":"vol"})"));
    f.chart.beginEdit({.kind = ChartEditKind::addIndicator, .indicator = study});
    f.chart.addIndicator(study);
    f.chart.removeIndicator(f.rsi->id());
    f.chart.removeIndicator(f.sma->id());
    f.chart.endEdit();
    ASSERT_EQ(f.entries(), 1u);
    EXPECT_EQ(f.chart.undoStack()[0]->edit.kind, ChartEditKind::addIndicator);
    EXPECT_EQ(f.chart.undoStack()[0]->before->indicators().size(), 2u);
}

TEST(ChartHistory, KeepsTheNewestHundred) {
    Fixture f;
    // A full second between edits keeps them from merging. The 101st entry pushes out the oldest,
    // whose snapshot had no weights, so the front one now holds the state after the first edit,
    // with weight 0.
    for (int i = 0; i < 101; ++i) {
        f.chart.setPaneWeights({{"rsi(14)", double(i)}});
        f.clock.advance(1s);
    }
    ASSERT_EQ(f.entries(), 100u);
    EXPECT_EQ(f.chart.undoStack().front()->before->weights().at("rsi(14)"), 0.0);
    f.chart.clearHistory();
    EXPECT_EQ(f.entries(), 0u);
}

TEST(ChartHistory, SnapshotKeyFollowsInsertionOrder) {
    Fixture f;
    // Set on the indicator itself and not through the chart, so this makes no history entry; the
    // first one comes from the weights below.
    f.sma->setHidden(true);
    f.chart.setPaneWeights({{"b", 2}, {"a", 1.5}});
    const auto state = f.chart.undoStack().empty() ? nullptr : f.chart.undoStack()[0]->before;
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->weights().empty());
    // The group keeps this edit from merging with the one just before it, which has the same kind
    // and the same time. Its snapshot therefore holds the weights b and a.
    f.chart.beginEdit({.kind = ChartEditKind::resizePanes});
    const std::string style = pm::core::writeJson(f.chart.style()->toJson());
    f.chart.setPaneWeights({{"a", 3}});
    f.chart.endEdit();
    const auto& before = *f.chart.undoStack().back()->before;
    // The key lists b before a, as they were given, and each indicator with a flag that is true
    // for the hidden SMA. The style text is taken from the chart, so the test does not depend on
    // its defaults.
    EXPECT_EQ(before.key(), R"({"i":[[{"type":"sma","period":20,"hidden":true},true],)"
                            R"([{"type":"rsi","period":14},false]],"w":{"b":2.0,"a":1.5},"s":)" +
                                style + R"(,"a":[]})");
    const ChartState swapped({}, {{"a", 1.5}, {"b", 2}}, f.chart.style(), {});
    const ChartState same({}, {{"b", 2}, {"a", 1.5}}, f.chart.style(), {});
    const ChartState again({}, {{"b", 2}, {"a", 1.5}}, f.chart.style(), {});
    // The same weights in another order count as a different state.
    EXPECT_FALSE(swapped.sameAs(same));
    EXPECT_TRUE(same.sameAs(again));
}

TEST(ChartHistory, EditsCompareByKindTypeAndIndicatorId) {
    auto a = std::make_shared<SmaIndicator>(20);
    // A separate object with the same period and therefore the same id. The edits must compare
    // equal through that id, not through the pointer, and equal edits must hash alike.
    auto a2 = std::make_shared<SmaIndicator>(20);
    auto b = std::make_shared<SmaIndicator>(50);
    const ChartEdit hideA{.kind = ChartEditKind::hideIndicator, .indicator = a};
    EXPECT_EQ(hideA, (ChartEdit{.kind = ChartEditKind::hideIndicator, .indicator = a2}));
    EXPECT_EQ(hideA.hash(),
              (ChartEdit{.kind = ChartEditKind::hideIndicator, .indicator = a2}).hash());
    EXPECT_NE(hideA, (ChartEdit{.kind = ChartEditKind::hideIndicator, .indicator = b}));
    EXPECT_NE(hideA, (ChartEdit{.kind = ChartEditKind::showIndicator, .indicator = a}));
    EXPECT_NE(hideA, (ChartEdit{.kind = ChartEditKind::hideIndicator}));
    EXPECT_EQ((ChartEdit{.kind = ChartEditKind::resizePanes}),
              (ChartEdit{.kind = ChartEditKind::resizePanes}));
    EXPECT_EQ(toString(ChartEdit{.kind = ChartEditKind::resizePanes}), "Resize panes");
    EXPECT_NE((ChartEdit{.kind = ChartEditKind::changeChartType, .chartType = ChartType::line}),
              (ChartEdit{.kind = ChartEditKind::changeChartType, .chartType = ChartType::area}));
}
