/*
 * Runs indicators through a chart controller and checks two things: how computed frames are cached
 * and resumed, and what list operations do to panes, history, redraws and intents. Synthetic
 * one-minute bars feed the frame tests, and a probe indicator records the bar from which each
 * computation was asked to start. A frame is reused as the same object while series, visible range
 * and indicator stay the same, so many checks compare pointers. The operation tests name
 * indicators by id and read back the order, the undo stack or the announced intents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "chart/chart_controller.h"
#include "chart/indicator_legend.h"
#include "chart/indicators_plugin.h"
#include "chart/study_indicator.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "market/studies/study_registry.h"
#include "support/log_capture.h"

using namespace pm::chart;
using pm::market::BarSeries;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace chart_indicators_test {

namespace {

constexpr std::int64_t kStart = 1'700'000'000'000;
constexpr std::int64_t kMinute = 60'000;

// Carries on from the series' current length, so a later call extends times and values without a
// break. The values depend only on the index: bars(100) equals the first 100 bars of a series of
// 101. The sine makes closes rise and fall, and the growing volume gives each bar its own.
void addBars(BarSeries& s, int count) {
    for (int i = 0; i < count; ++i) {
        const int n = s.length();
        const double c = 100 + std::sin(n * 0.37) * 4 + n * 0.05;
        s.append(kStart + n * kMinute,
                 {.open = c - 0.3, .high = c + 1, .low = c - 1, .close = c, .volume = 5.0 + n});
    }
}

BarSeries bars(int count) {
    BarSeries s;
    addBars(s, count);
    return s;
}

bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A resumed average sums its window afresh, so the last bits may differ.
        if (!(std::fabs(a[i] - b[i]) <= 1e-9 * std::fabs(b[i]) ||
              (std::isnan(a[i]) && std::isnan(b[i])))) {
            return false;
        }
    }
    return true;
}

// A pane study with a fixed id that records where it was asked to resume.
class PaneProbe final : public Indicator {
  public:
    explicit PaneProbe(QString id) : id_(std::move(id)) {}
    QString id() const override { return id_; }
    QString label() const override { return id_; }
    IndicatorPlacement placement() const override { return IndicatorPlacement::subpane; }
    pm::core::Json params() const override { return {{"type", "probe"}}; }
    std::vector<LinePlot> compute(const BarSeries& s) const override { return inner.compute(s); }
    std::vector<LinePlot> update(const BarSeries& s, const std::vector<LinePlot>& p,
                                 int from) const override {
        return inner.update(s, p, from);
    }
    IndicatorFramePtr computeFrame(const BarSeries& s, int from, const IndicatorFramePtr& previous,
                                   std::optional<int> vf, std::optional<int> vt) const override {
        froms.push_back(from);
        return Indicator::computeFrame(s, from, previous, vf, vt);
    }

    // Mutable because computeFrame() is const and still has to write its log.
    mutable std::vector<int> froms;
    SmaIndicator inner{5};

  private:
    QString id_;
};

std::vector<QString> ids(const std::vector<std::shared_ptr<Indicator>>& list) {
    std::vector<QString> out;
    for (const auto& indicator : list) {
        out.push_back(indicator->id());
    }
    return out;
}

std::vector<ChartIntent> drain(ChartController& chart, const std::function<void()>& action) {
    std::vector<ChartIntent> seen;
    // The subscription stays in scope until the posted work has run, so intents delivered after
    // the action returns are collected too.
    const auto sub = chart.intents().listen([&](const ChartIntent& i) { seen.push_back(i); });
    action();
    pm::core::runPostedWork();
    return seen;
}

// A registry-style study whose compute always throws.
pm::market::StudyPtr failingStudy() {
    return pm::market::fnStudy(
        {.id = "broken", .name = "Broken", .shortName = "BRK", .range = std::make_pair(0.0, 1.0)},
        [](const pm::market::BarColumns&, const pm::market::StudyArgs&) -> pm::market::StudyOutput {
            throw std::runtime_error("no data");
        });
}

}  // namespace

TEST(ChartIndicatorFrames, CacheAndResume) {
    ChartController chart;
    BarSeries series = bars(100);
    auto sma = std::make_shared<SmaIndicator>(20);
    auto ema = std::make_shared<EmaIndicator>(10);
    auto rsi = std::make_shared<RsiIndicator>(14);
    auto probe = std::make_shared<PaneProbe>("p");
    for (const auto& indicator : std::vector<IndicatorPtr>{sma, ema, rsi, probe}) {
        chart.addIndicator(indicator);
    }
    const auto first = chart.frameFor(*sma, series, 0, 100);
    EXPECT_EQ(chart.frameFor(*sma, series, 0, 100), first);  // same object while unchanged

    chart.frameFor(*probe, series, 0, 100);
    addBars(series, 1);
    chart.frameFor(*probe, series, 0, 101);
    // The first call starts at 0. After one append the second starts at 99, the last bar of the
    // old frame, and not at the new bar 100, because the old last bar may have changed since it
    // was computed.
    EXPECT_EQ(probe->froms, (std::vector<int>{0, 99}));
    for (const auto& indicator : std::vector<IndicatorPtr>{sma, ema, rsi}) {
        // Replaces the cached frames with ones for 100 bars, so the next loop has to extend them
        // by one bar.
        chart.frameFor(*indicator, bars(100), 0, 100);  // a cache entry of 100 bars
    }
    for (const auto& indicator : std::vector<IndicatorPtr>{sma, ema, rsi}) {
        chart.frameFor(*indicator, series, 0, 101);
        // Moves the close of the last bar without adding one. The resumed frame must match a full
        // computation over the same bars, which fails if the old value of that bar is left in a
        // running average.
        series.foldLastMark(series.close(100) + 0.7);
        const auto resumed = chart.frameFor(*indicator, series, 0, 101);
        const auto full = indicator->compute(series);
        EXPECT_TRUE(sameValues(*resumed->plots[0].values, *full[0].values))
            << indicator->id().toStdString();
    }

    // A cleared series or a replaced older bar starts over.
    series.replaceBar(3, kStart + 3 * kMinute,
                      {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .volume = 1});
    chart.frameFor(*probe, series, 0, 101);
    series.clear();
    addBars(series, 50);
    chart.frameFor(*probe, series, 0, 50);
    EXPECT_EQ(probe->froms, (std::vector<int>{0, 99, 0, 0}));
}

// The bars never change here; only the visible range does. This profile is built from the bars in
// view, so a cache that looked at the series alone would return the boxes of bars 0 to 100 for
// bars 100 to 200.
TEST(ChartIndicatorFrames, VisibleRangeProfileRecomputesOnANewRange) {
    ChartController chart;
    const BarSeries series = bars(200);
    auto profile = std::make_shared<StudyIndicator>(pm::market::studyById("vpvr"), false, "vpvr#1");
    chart.addIndicator(profile);
    const auto a = chart.frameFor(*profile, series, 0, 100);
    EXPECT_EQ(chart.frameFor(*profile, series, 0, 100), a);
    const auto b = chart.frameFor(*profile, series, 100, 200);
    EXPECT_NE(b, a);
    EXPECT_NE(b->boxes, a->boxes);
}

TEST(ChartIndicatorFrames, AFailingStudyIsLoggedOnceAndDrawsNothing) {
    pm::test::LogCapture log;
    ChartController chart;
    BarSeries series = bars(30);
    auto broken = std::make_shared<StudyIndicator>(failingStudy(), false, "broken#1");
    auto sma = std::make_shared<SmaIndicator>(5);
    chart.addIndicator(broken);
    chart.addIndicator(sma);
    const auto good = chart.frameFor(*sma, series, 0, 30);
    IndicatorFramePtr frame;
    // A chart asks for frames at each repaint, so a failure has to be remembered for the current
    // data. Twenty requests give one log line; without that the log would fill up.
    for (int i = 0; i < 20; ++i) {
        EXPECT_NO_THROW(frame = chart.frameFor(*broken, series, 0, 30));
    }
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("indicator failed: broken#1"))
        << log.lines()[0].toStdString();
    EXPECT_TRUE(frame->plots.empty());
    // The failed frame has no plots but keeps the study's declared range, so its pane still has a
    // scale.
    EXPECT_EQ(frame->range, std::make_pair(0.0, 1.0));
    // The failure leaves the cached frame of the neighbouring indicator untouched.
    EXPECT_EQ(chart.frameFor(*sma, series, 0, 30), good);
    addBars(series, 1);
    chart.frameFor(*broken, series, 0, 31);
    EXPECT_EQ(log.lines().size(), 2);  // a new revision is tried once more
}

TEST(ChartIndicatorOperations, PaneLimitShowsTheNewest) {
    ChartController chart;
    auto a = std::make_shared<PaneProbe>("A");
    auto b = std::make_shared<PaneProbe>("B");
    // The flag puts the volume study in the strip over the price pane, so it does not count
    // towards the pane limit until it is toggled into a pane of its own.
    auto volume = StudyIndicator::volume()->copyWith(true);
    chart.addIndicator(volume);
    chart.addIndicator(a);
    chart.addIndicator(b);
    chart.setMaxPaneStudies(1);
    EXPECT_EQ(ids(chart.paneStudies()), (std::vector<QString>{"B"}));
    // Equal addresses show that the list is kept and not rebuilt on each call.
    EXPECT_EQ(&chart.paneStudies(), &chart.paneStudies());  // cached
    EXPECT_EQ(ids(chart.shownIndicators()), (std::vector<QString>{"vol#1", "B"}));
    // The volume study was added first, yet it now takes the only place: newest means the latest
    // to enter a pane, not the last in the list. A and B are only held back, and return once there
    // is room.
    chart.toggleIndicatorPane("vol#1");
    EXPECT_EQ(ids(chart.paneStudies()), (std::vector<QString>{"vol#1"}));
    chart.removeIndicator("vol#1");
    EXPECT_EQ(ids(chart.paneStudies()), (std::vector<QString>{"B"}));
    chart.setMaxPaneStudies(std::nullopt);
    EXPECT_EQ(ids(chart.paneStudies()), (std::vector<QString>{"A", "B"}));
}

TEST(ChartIndicatorOperations, MovesSwapPaneStudies) {
    ChartController chart;
    chart.addIndicator(std::make_shared<PaneProbe>("B"));
    chart.addIndicator(std::make_shared<SmaIndicator>(20));
    chart.addIndicator(std::make_shared<PaneProbe>("C"));
    chart.clearHistory();
    // The SMA has no pane, so a move passes over it. C changes places with B, the next pane study
    // above, and the SMA keeps its index.
    chart.moveIndicator("C", -1);
    EXPECT_EQ(ids(chart.indicators()), (std::vector<QString>{"C", "sma(20)", "B"}));
    EXPECT_EQ(chart.undoStack().size(), 1u);
    EXPECT_EQ(chart.undoStack()[0]->edit.indicator->id(), "C");

    // None of the calls below changes anything: C is already at the top, B at the bottom, the SMA
    // has no pane and "nope" does not exist. They must leave no undo entry and no new layout
    // revision.
    const auto revision = chart.layoutRevision();
    for (const auto& [id, delta] :
         std::vector<std::pair<QString, int>>{{"C", -1}, {"B", +1}, {"sma(20)", +1}, {"nope", 1}}) {
        chart.moveIndicator(id, delta);
    }
    chart.toggleIndicatorPane("B");        // only the volume study changes panes
    chart.setIndicatorHidden("B", false);  // already shown
    EXPECT_EQ(ids(chart.indicators()), (std::vector<QString>{"C", "sma(20)", "B"}));
    EXPECT_EQ(chart.undoStack().size(), 1u);
    EXPECT_EQ(chart.layoutRevision(), revision);
}

TEST(ChartIndicatorOperations, HidingTheStripAndWhatIsAnnounced) {
    ChartController chart;
    chart.addIndicator(StudyIndicator::volume()->copyWith(true, {.stripFraction = 0.25}));
    auto sma = std::make_shared<SmaIndicator>(20);
    chart.addIndicator(sma);
    EXPECT_DOUBLE_EQ(chart.stripReserve(), 0.25);
    // Empties the layers marked by the setup, so the next call returns only those marked by
    // hiding.
    chart.takeDirtyLayers();
    const auto revision = chart.layoutRevision();
    auto intents = drain(chart, [&] { chart.setIndicatorHidden("vol#1", true); });
    EXPECT_EQ(chart.stripReserve(), 0.0);
    // Hiding the strip gives its quarter of the height back to the prices, which touches four
    // layers. Hiding the SMA further down moves nothing and marks only two.
    EXPECT_EQ(chart.takeDirtyLayers().size(), 4u);
    EXPECT_TRUE(intents.empty());
    EXPECT_EQ(chart.layoutRevision(), revision);

    // The same change made from the legend is announced, while the direct call above sent no
    // intent. A host that calls the chart itself gets no echo; one whose user clicked is told.
    intents = drain(chart, [&] {
        chart.indicatorLegendTap({.uid = "sma(20)", .action = IndicatorLegendAction::toggleHidden});
    });
    EXPECT_TRUE(sma->hidden());
    EXPECT_EQ(intents, (std::vector<ChartIntent>{IndicatorsChanged::instance}));
    const auto layers = chart.takeDirtyLayers();
    EXPECT_EQ(layers, (std::vector<ChartLayer>{ChartLayer::series, ChartLayer::interaction}));

    intents = drain(chart, [&] {
        chart.indicatorLegendTap({.uid = "sma(20)", .action = IndicatorLegendAction::settings});
        chart.setPaneWeights({{"sma(20)", 2}});
        chart.removeIndicator("absent");
    });
    // Three actions give two intents: the settings request with its id, and one notice that the
    // indicators changed.
    ASSERT_EQ(intents.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<IndicatorSettingsRequested>(intents[0]));
    EXPECT_EQ(std::get<IndicatorSettingsRequested>(intents[0]).uid(), "sma(20)");
    EXPECT_EQ(intents[1], ChartIntent(IndicatorsChanged::instance));
    EXPECT_EQ(chart.undoStack().back()->edit.kind, ChartEditKind::removeIndicator);
    // Removing an unknown id still ends in a removeIndicator entry, with no indicator attached, so
    // code that reads the history must allow for null.
    EXPECT_EQ(chart.undoStack().back()->edit.indicator, nullptr);
}

TEST(ChartIndicatorOperations, ListChangesEmptyTheCacheAndKeepStamps) {
    ChartController chart;
    const BarSeries series = bars(40);
    auto volume = StudyIndicator::volume();
    chart.addIndicator(volume);
    const auto frame = chart.frameFor(*volume, series, 0, 40);
    chart.setPaneWeights({{"vol#1", 2}});
    // Weights change the pane heights, not the values, so the frame stays valid.
    EXPECT_EQ(chart.frameFor(*volume, series, 0, 40), frame);  // weights keep the cache
    auto edited = volume->copyWith(false, {.inputs = pm::core::parseJson(R"({"maLength":5})")});
    chart.replaceIndicator(edited);
    EXPECT_EQ(chart.indicators()[0], edited);
    // The edited study has the same id as the old one, so a cache keyed by id alone would return
    // the old frame. The first frame is still held here, so the new one cannot happen to reuse its
    // address.
    EXPECT_NE(chart.frameFor(*edited, series, 0, 40), frame);
    chart.replaceIndicator(StudyIndicator::fromParams(
        pm::core::parseJson(R"({"type":"study","study":"vol","uid":"vol#9"})")));
    EXPECT_EQ(chart.indicators().size(), 1u);  // no indicator had that id
    chart.removeIndicator("vol#1");
    // The weight goes with its indicator; left behind, it would apply to a later study with the
    // same id.
    EXPECT_TRUE(chart.paneWeights().empty());
}

TEST(ChartIndicatorOperations, LegendIconsRunTheirOperations) {
    ChartController chart;
    chart.addIndicator(std::make_shared<PaneProbe>("A"));
    chart.addIndicator(std::make_shared<PaneProbe>("B"));
    chart.addIndicator(StudyIndicator::volume());
    using A = IndicatorLegendAction;
    struct Step {
        A action;
        QString uid;
        std::vector<QString> after;
    };
    // Each step starts from the order the one before it left. Toggling the pane keeps the order,
    // so its effect shows only in the placement checked after the loop.
    const Step steps[] = {
        {A::moveUp, "B", {"B", "A", "vol#1"}},
        {A::moveDown, "A", {"B", "vol#1", "A"}},
        {A::togglePane, "vol#1", {"B", "vol#1", "A"}},
        {A::remove, "B", {"vol#1", "A"}},
    };
    for (const Step& step : steps) {
        chart.indicatorLegendTap({.uid = step.uid, .action = step.action});
        EXPECT_EQ(ids(chart.indicators()), step.after) << static_cast<int>(step.action);
    }
    EXPECT_EQ(chart.indicators()[0]->placement(), IndicatorPlacement::strip);
}

TEST(ChartIndicatorFrames, AnAppendLeavesTheHandedOutFrameAsItWas) {
    ChartController chart;
    BarSeries series = bars(60);
    auto ema = std::make_shared<EmaIndicator>(9);
    chart.addIndicator(ema);
    const auto before = chart.frameFor(*ema, series, 0, 60);
    // A copy by value, since a second pointer to the same vector would change along with it and
    // hide the fault.
    const std::vector<double> kept = *before->plots[0].values;
    addBars(series, 1);
    const auto after = chart.frameFor(*ema, series, 0, 61);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->plots[0].values->size(), 61u);
    // A caller may still be drawing the old frame, so extending the average to 61 values must not
    // write into the vector that frame shares.
    EXPECT_EQ(*before->plots[0].values, kept);
}

}  // namespace chart_indicators_test
