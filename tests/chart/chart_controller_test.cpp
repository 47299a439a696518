/*
 * Pins down which layers ChartController marks for repaint, when it notifies, and how its viewport
 * follows the data. Dirty layers pile up until takeDirtyLayers() empties them, so tests that
 * compare them usually drain the set before acting. Source bars pass through the style's
 * transform, if it has one, to give the display series, and rightEdge is counted in bar indexes of
 * that display. Intents take a separate path: they are queued, and a subscriber sees them once
 * runPostedWork() has run.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <limits>

#include "chart/chart_controller.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "support/log_capture.h"

using namespace pm::chart;
using pm::market::BarSeries;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace chart_controller_test {

namespace {

// Bar i of a generated series sits at kStart + i * kMinute, so a test that appends to bars(n) uses
// index n or later to stay in time order.
constexpr std::int64_t kStart = 1'700'000'000'000;
constexpr std::int64_t kMinute = 60'000;

// Each bar opens at the previous close and moves by step, with high and low 0.1 beyond the body.
// With the defaults bar 0 runs from 100 to 100.5 with a high of 100.6 and a low of 99.9, and bar 9
// closes at 105. A count of 0 gives an empty series, not a null one.
std::shared_ptr<BarSeries> bars(int count, double start = 100, double step = 0.5) {
    auto s = std::make_shared<BarSeries>();
    double price = start;
    for (int i = 0; i < count; ++i) {
        const double next = price + step;
        s->append(kStart + i * kMinute, {.open = price,
                                         .high = std::max(price, next) + 0.1,
                                         .low = std::min(price, next) - 0.1,
                                         .close = next,
                                         .volume = 10});
        price = next;
    }
    return s;
}

// Carries an id and draws nothing, which is enough for tests about ordering, replacement and
// repaint marks.
class TestObject : public ChartObject {
  public:
    using ChartObject::ChartObject;
    void paint(const ChartPaintContext&) override {}
};

// Counts notifications while it lives.
struct Listener {
    // The callback captures this, so a Listener must stay where it was built and not be copied or
    // moved. Keep count declared before handle: members are built in that order and destroyed in
    // reverse, so count is ready before the callback can run and is still there while the handle
    // goes away.
    explicit Listener(ChartController& c) : handle(c.addListener([this] { ++count; })) {}
    int count = 0;
    pm::core::ListenerList<>::Handle handle;
};

// Serves both as a snapshot of the controller's counters and as a set of expected increments.
// Fields left out of a braced initializer are zero, so {.legend = 1} also demands that the other
// four do not move.
struct Counters {
    std::int64_t legend, layout, theme, style, viewport;
    static Counters of(const ChartController& c) {
        return {c.legendEpoch(), c.layoutRevision(), c.themeEpoch(), c.styleRevision(),
                c.viewport().revision};
    }
};

using L = ChartLayer;
const std::vector<L> kAll{L::grid, L::series, L::objects, L::interaction};
// The layers marked by a change of view. Objects are not among them, unlike in kAll.
const std::vector<L> kView{L::grid, L::series, L::interaction};

QImage image(QRgb color) {
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

}  // namespace

TEST(ChartControllerTest, StartsEmptyWithEveryLayerDirty) {
    ChartController c;
    EXPECT_EQ(c.display(), nullptr);
    EXPECT_EQ(c.series(), nullptr);
    // dirtyLayers() only looks, so the takeDirtyLayers() call further down still returns the full
    // set; that call is the one that empties it.
    EXPECT_EQ(c.dirtyLayers(), kAll);
    EXPECT_EQ(c.style(), ChartStyle::defaults());
    EXPECT_EQ(c.theme(), ChartTheme::defaults());
    EXPECT_EQ(c.viewport().barWidth, 8);
    EXPECT_EQ(c.viewport().rightEdge, 0);
    EXPECT_TRUE(c.viewport().autoFit);
    EXPECT_TRUE(c.showTradeChips());
    EXPECT_EQ(c.dragPart(), -1);
    EXPECT_FALSE(c.currency().has_value());
    EXPECT_EQ(c.priceDecimals(), 2);
    EXPECT_EQ(c.displayTime(), ChartDisplayTime::local());
    EXPECT_EQ(c.takeDirtyLayers(), kAll);
    EXPECT_TRUE(c.dirtyLayers().empty());
    EXPECT_FALSE(c.consumeSkipPriceAutoFit());
}

// Each row runs on its own controller: setup brings it to a starting state, act makes the one call
// under test, and the rest of the row states the layers, notifications and counter increments that
// call may cause. A row with empty layers and zero notifications proves that the call stays quiet.
TEST(ChartControllerTest, RepaintTable) {
    const QImage icon = image(0xFF00FF00);
    struct Case {
        const char* name;
        std::function<void(ChartController&)> setup;
        std::function<void(ChartController&)> act;
        std::vector<L> layers;
        int notifications;
        Counters bumped;  // expected increments
    };
    const auto none = [](ChartController&) {};
    const auto withBars = [](ChartController& c) { c.setSeries(bars(20)); };
    // Many setters have a second row that repeats the value and expects silence. setDisplayTime,
    // setStyle and setTheme differ: they are given the value the controller already starts with
    // and still repaint. In the viewport rows, zoomAt and panBy raise the revision by two but
    // notify once, while fitContent, focusLastBars, scrollToRealtime and resetZoom notify without
    // raising it, so the revision alone does not reveal every view change.
    // autoFitPriceForVisibleRange is the reverse: it raises the revision and neither marks a layer
    // nor notifies.
    const std::vector<Case> cases = {
        {"setSeries", none, [](auto& c) { c.setSeries(bars(0)); }, {L::grid, L::series}, 1, {}},
        {"appendBar",
         withBars,
         [](auto& c) { c.appendBar(kStart + 100 * kMinute, 1, 2, 0.5, 1.5, 3); },
         {L::series, L::grid, L::interaction},
         1,
         {}},
        {"appendBar without series",
         none,
         [](auto& c) { c.appendBar(1, 1, 1, 1, 1, 1); },
         {L::series, L::grid, L::interaction},
         1,
         {}},
        {"foldLastMark",
         withBars,
         [](auto& c) { c.foldLastMark(120); },
         {L::series, L::grid, L::interaction},
         1,
         {}},
        {"foldLastMark on an empty source",
         [](auto& c) { c.setSeries(bars(0)); },
         [](auto& c) { c.foldLastMark(120); },
         {L::series, L::grid, L::interaction},
         1,
         {}},
        {"setBook",
         none,
         [](auto& c) { c.setBook(1.0, 2.0); },
         {L::series, L::interaction},
         1,
         {.legend = 1}},
        {"setBook unchanged",
         [](auto& c) { c.setBook(1.0, 2.0); },
         [](auto& c) { c.setBook(1.0, 2.0); },
         {},
         0,
         {}},
        {"setInterval",
         none,
         [](auto& c) {
             c.setInterval({pm::market::IntervalUnit::minute, 5});
         },
         kView,
         1,
         {}},
        {"setInterval unchanged",
         [](auto& c) {
             // The interval is set once in setup, so that the equal value in act is a repeat and
             // not the first change.
             c.setInterval({pm::market::IntervalUnit::minute, 5});
         },
         [](auto& c) {
             c.setInterval({pm::market::IntervalUnit::minute, 5});
         },
         {},
         0,
         {}},
        {"setDisplayTime",
         none,
         [](auto& c) { c.setDisplayTime(ChartDisplayTime::local()); },
         {L::grid, L::interaction},
         1,
         {}},
        {"tickSize", none, [](auto& c) { c.setTickSize(0.25); }, {}, 0, {}},
        {"setLegend",
         none,
         [](auto& c) { c.setLegend("ZLDUSD"); },
         {L::grid, L::objects, L::interaction},
         1,
         {.legend = 1}},
        {"setLegend unchanged",
         [](auto& c) { c.setLegend("ZLDUSD"); },
         [](auto& c) { c.setLegend("ZLDUSD"); },
         {},
         0,
         {}},
        {"setLegendStatus",
         none,
         [](auto& c) { c.setLegendStatus(LegendStatus::open); },
         {L::objects, L::interaction},
         1,
         {.legend = 1}},
        {"setLegendStatus unchanged",
         [](auto& c) { c.setLegendStatus(LegendStatus::open); },
         [](auto& c) { c.setLegendStatus(LegendStatus::open); },
         {},
         0,
         {}},
        {"setQuickQty",
         none,
         [](auto& c) { c.setQuickQty(5); },
         {L::objects, L::interaction},
         1,
         {.legend = 1}},
        {"setQuickQty unchanged",
         [](auto& c) { c.setQuickQty(5); },
         [](auto& c) { c.setQuickQty(5); },
         {},
         0,
         {}},
        {"tradeLock",
         none,
         [](auto& c) { c.setTradeLock(QStringLiteral("Locked")); },
         {L::objects, L::interaction},
         1,
         {.legend = 1}},
        {"tradeLock unchanged", none, [](auto& c) { c.setTradeLock(std::nullopt); }, {}, 0, {}},
        {"showTradeChips",
         none,
         [](auto& c) { c.setShowTradeChips(false); },
         {L::objects, L::interaction},
         1,
         {.legend = 1}},
        {"showTradeChips unchanged", none, [](auto& c) { c.setShowTradeChips(true); }, {}, 0, {}},
        {"maxPaneStudies", none, [](auto& c) { c.setMaxPaneStudies(3); }, kView, 1, {.layout = 1}},
        {"maxPaneStudies unchanged",
         none,
         [](auto& c) { c.setMaxPaneStudies(std::nullopt); },
         {},
         0,
         {}},
        {"setLegendIcon",
         none,
         [&](auto& c) { c.setLegendIcon(icon); },
         {L::objects, L::interaction},
         1,
         {.legend = 1}},
        {"setLegendIcon same image",
         [&](auto& c) { c.setLegendIcon(icon); },
         [&](auto& c) { c.setLegendIcon(icon); },
         {},
         0,
         {}},
        {"setWatermarkImage",
         none,
         [&](auto& c) { c.setWatermarkImage(icon); },
         {L::series},
         1,
         {}},
        {"setWatermarkImage same image",
         [&](auto& c) { c.setWatermarkImage(icon); },
         [&](auto& c) { c.setWatermarkImage(QImage(icon)); },
         {},
         0,
         {}},
        {"setWatermarkImage to none",
         [&](auto& c) { c.setWatermarkImage(icon); },
         [](auto& c) { c.setWatermarkImage(std::nullopt); },
         {L::series},
         1,
         {}},
        {"setStyle",
         none,
         [](auto& c) { c.setStyle(ChartStyle::defaults()); },
         kAll,
         1,
         {.style = 1}},
        {"setChartType",
         withBars,
         [](auto& c) { c.setChartType(ChartType::renko); },
         kAll,
         1,
         {.style = 1}},
        {"setTheme same theme",
         none,
         [](auto& c) { c.setTheme(ChartTheme::defaults()); },
         kAll,
         1,
         {.theme = 1}},
        {"addObject",
         none,
         [](auto& c) { c.addObject(std::make_shared<TestObject>("a")); },
         {L::objects, L::interaction},
         1,
         {}},
        {"removeObject of nothing",
         none,
         [](auto& c) { c.removeObject("missing"); },
         {L::objects, L::interaction},
         1,
         {}},
        {"refreshObjects",
         none,
         [](auto& c) { c.refreshObjects(); },
         {L::objects, L::interaction},
         1,
         {}},
        {"zoomAt", withBars, [](auto& c) { c.zoomAt(100, 800, 2); }, kView, 1, {.viewport = 2}},
        {"panBy", withBars, [](auto& c) { c.panBy(40); }, kView, 1, {.viewport = 2}},
        {"zoomAt without bars",
         none,
         [](auto& c) { c.zoomAt(100, 800, 2); },
         kView,
         1,
         {.viewport = 2}},
        {"fitContent", withBars, [](auto& c) { c.fitContent(500); }, kView, 1, {}},
        {"fitContent zero width", withBars, [](auto& c) { c.fitContent(0); }, {}, 0, {}},
        {"fitContent without bars", none, [](auto& c) { c.fitContent(500); }, {}, 0, {}},
        {"focusLastBars", withBars, [](auto& c) { c.focusLastBars(10, 500); }, kView, 1, {}},
        {"focusLastBars without bars", none, [](auto& c) { c.focusLastBars(10, 500); }, {}, 0, {}},
        {"scrollToRealtime", withBars, [](auto& c) { c.scrollToRealtime(); }, kView, 1, {}},
        {"scrollToRealtime without bars", none, [](auto& c) { c.scrollToRealtime(); }, {}, 0, {}},
        {"resetZoom", withBars, [](auto& c) { c.resetZoom(); }, kView, 1, {}},
        {"resetZoom without bars", none, [](auto& c) { c.resetZoom(); }, {}, 0, {}},
        {"resetPriceScale", none, [](auto& c) { c.resetPriceScale(); }, kView, 1, {}},
        {"autoFitPriceForVisibleRange",
         none,
         [](auto& c) { c.autoFitPriceForVisibleRange(100, 125); },
         {},
         0,
         {.viewport = 1}},
    };
    for (const auto& t : cases) {
        ChartController c;
        t.setup(c);
        // Drops the marks left by construction and setup, so what remains after act belongs to act
        // alone. The counters are read and the listener is added after setup for the same reason.
        c.takeDirtyLayers();
        const Counters before = Counters::of(c);
        Listener listener(c);
        t.act(c);
        auto layers = c.dirtyLayers();
        auto expected = t.layers;
        // Layers come back in the order they were first marked, which the rows do not try to
        // match; sorting both sides compares them as sets.
        std::sort(layers.begin(), layers.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(layers, expected) << t.name;
        EXPECT_EQ(listener.count, t.notifications) << t.name;
        const Counters after = Counters::of(c);
        EXPECT_EQ(after.legend - before.legend, t.bumped.legend) << t.name;
        EXPECT_EQ(after.layout - before.layout, t.bumped.layout) << t.name;
        EXPECT_EQ(after.theme - before.theme, t.bumped.theme) << t.name;
        EXPECT_EQ(after.style - before.style, t.bumped.style) << t.name;
        EXPECT_EQ(after.viewport - before.viewport, t.bumped.viewport) << t.name;
    }
}

// A layer keeps the place of its first mark. The watermark marks series, the legend status adds
// objects and interaction, and the display time marks grid and interaction; interaction is already
// present, so only grid is added at the end.
TEST(ChartControllerTest, DirtyMarksAccumulateInInsertionOrder) {
    ChartController c;
    c.takeDirtyLayers();
    c.setWatermarkImage(image(0xFF000000));
    c.setLegendStatus(LegendStatus::closed);
    c.setDisplayTime(ChartDisplayTime::utc());
    EXPECT_EQ(c.takeDirtyLayers(),
              (std::vector<L>{L::series, L::objects, L::interaction, L::grid}));
}

TEST(ChartControllerTest, SetSeriesFollowsTheNewestBar) {
    ChartController c;
    c.panBy(-800);
    const double edge = c.viewport().rightEdge;
    // An empty series has no newest bar to follow, so the edge set by the pan stays as it was.
    c.setSeries(bars(0));
    EXPECT_EQ(c.viewport().rightEdge, edge);
    EXPECT_TRUE(c.viewport().autoFit);
    c.setSeries(bars(50));
    // The newest bar is index 49, and following keeps a margin of 8 bars to its right, giving an
    // edge of 57.
    EXPECT_EQ(c.viewport().rightEdge, 49 + 8);
    EXPECT_FALSE(c.isDetachedFromRealtime());
    // Candles need no transform, so the displayed series is the source object itself and not a
    // copy.
    EXPECT_EQ(c.series(), c.sourceSeries().get());
}

// At a bar width of 8, dragging by 40 pixels moves the view five bars back, from edge 58 to 53.
// The next append leaves it at 53, although following would have put it at 51 + 8 = 59.
TEST(ChartControllerTest, AppendFollowsOnlyWhileFollowing) {
    ChartController c;
    c.setPlotWidth(800);
    c.setSeries(bars(50));
    c.appendBar(kStart + 50 * kMinute, 1, 2, 0.5, 1, 1);
    EXPECT_EQ(c.viewport().rightEdge, 50 + 8);
    c.panBy(40);  // five bars back
    c.appendBar(kStart + 51 * kMinute, 1, 2, 0.5, 1, 1);
    EXPECT_EQ(c.viewport().rightEdge, 53);
    EXPECT_TRUE(c.isDetachedFromRealtime());

    Listener listener(c);
    c.takeDirtyLayers();
    // kStart is the time of the first bar, so the append is out of order and throws. The exception
    // must leave before any layer is marked or listener called, or the chart would repaint for a
    // bar it never took.
    EXPECT_THROW(c.appendBar(kStart, 1, 1, 1, 1, 1), pm::market::ArgumentError);
    EXPECT_EQ(listener.count, 0);
    EXPECT_TRUE(c.dirtyLayers().empty());
}

TEST(ChartControllerTest, FoldMovesTheEdgeOnlyWhenTheDisplayGrows) {
    ChartController candles;
    candles.setSeries(bars(10));
    const double edge = candles.viewport().rightEdge;
    // Folding rewrites the close of the last source bar and adds none. Candles therefore keep ten
    // bars, and the edge stays at 9 + 8 = 17.
    candles.foldLastMark(500);
    EXPECT_EQ(candles.viewport().rightEdge, edge);
    EXPECT_EQ(candles.sourceSeries()->close(9), 500);

    ChartController bricks;
    // Edits a copy, so the default style that other tests read is not changed. The fixed box size
    // of 1 makes the number of bricks depend on the price move alone.
    auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
    style->type = ChartType::renko;
    style->renko = std::make_shared<const pm::market::RenkoTransform>(
        pm::market::RenkoParams{.sizing = pm::market::BoxSizing::traditional, .boxSize = 1});
    bricks.setStyle(style);
    bricks.setSeries(bars(10));
    const int before = bricks.series()->length();
    // The last close goes from 105 to 108, which is enough for new bricks of size 1. The display
    // grows while the source still has ten bars, so the edge has to follow the brick count.
    bricks.foldLastMark(bricks.sourceSeries()->close(9) + 3);
    EXPECT_GT(bricks.series()->length(), before);
    EXPECT_EQ(bricks.viewport().rightEdge, bricks.series()->length() - 1 + 8);
}

// Going to live matters when the transform changes, because bar indexes of the old display mean
// nothing in the new one. Panning 80 pixels puts the edge ten bars back, at 37 instead of 47; a
// change from candles to line, or of the line width, must keep it there.
TEST(ChartControllerTest, StyleChangesMoveToLiveOnlyWhenTheTransformChanges) {
    ChartController c;
    c.setPlotWidth(800);
    c.setSeries(bars(40));
    c.panBy(80);
    const double detached = c.viewport().rightEdge;
    c.setChartType(ChartType::line);  // no transform on either side
    EXPECT_EQ(c.viewport().rightEdge, detached);
    auto settings = std::make_shared<ChartStyle>(*c.style());
    settings->lineWidth = 3;
    c.setStyle(settings);  // same type: settings only
    EXPECT_EQ(c.viewport().rightEdge, detached);
    c.setChartType(ChartType::lineBreak);
    EXPECT_TRUE(c.viewport().autoFit);
    // Computed from the length of the derived display, which need not equal the 40 source bars.
    EXPECT_EQ(c.viewport().rightEdge, c.series()->length() - 1 + 8);
    EXPECT_NE(c.series(), c.sourceSeries().get());
    // Counts the three style calls above, including the one that changed only a setting.
    EXPECT_EQ(c.styleRevision(), 3);
}

// Emitting an intent only queues it, so nothing has arrived when the two style calls return. A
// subscriber that joins before the queue is drained still misses intents emitted before it joined,
// which is why late stays empty while early receives both.
TEST(ChartControllerTest, IntentsArriveAfterTheCallInOrderAndNotForLateListeners) {
    ChartController c;
    std::vector<ChartIntent> early;
    const auto first = c.intents().listen([&](const ChartIntent& i) { early.push_back(i); });
    c.setStyle(ChartStyle::defaults());
    c.setChartType(ChartType::area);
    EXPECT_TRUE(early.empty());
    std::vector<ChartIntent> late;
    const auto second = c.intents().listen([&](const ChartIntent& i) { late.push_back(i); });
    pm::core::runPostedWork();
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0], ChartIntent(ChartStyleChanged::instance));
    EXPECT_TRUE(late.empty());
    EXPECT_TRUE(c.intents().isBroadcast());
}

TEST(ChartControllerTest, ObjectsKeepPaintOrderAndReplaceById) {
    ChartController c;
    const auto a = std::make_shared<TestObject>("a");
    const auto b = std::make_shared<TestObject>("b");
    const auto a2 = std::make_shared<TestObject>("a");
    c.addObject(a);
    c.addObject(b);
    // Adding an id that is already present removes the old object and appends the new one, so a2
    // ends up after b instead of taking the first place.
    c.addObject(a2);
    const auto list = c.objects();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], b);
    EXPECT_EQ(list[1], a2);
    EXPECT_EQ(c.objectById("a"), a2);
    EXPECT_EQ(c.objectById("zzz"), nullptr);
    c.removeObject("a");
    EXPECT_EQ(c.objects().size(), 1u);
    EXPECT_EQ(list.size(), 2u) << "the copy stays as it was";
}

TEST(ChartControllerTest, LegendSetsTheCurrencyWord) {
    ChartController c;
    c.setLegend("ABC");
    EXPECT_EQ(c.legendTitle(), QStringLiteral("ABC"));
    // The currency is unset on a new controller and becomes ZLD once a legend is set, even though
    // this title does not contain that word.
    EXPECT_EQ(c.currency(), QStringLiteral("ZLD"));
}

TEST(ChartControllerTest, PriceDecimalsFollowTheTick) {
    const struct {
        std::optional<double> tick;
        int decimals;
    } cases[] = {{std::nullopt, 2}, {0.0, 2},    {-1.0, 2},       {0.25, 2}, {0.5, 1},
                 {1.0, 0},          {0.0001, 4}, {0.00000005, 6}, {0.1, 1}};
    for (const auto& t : cases) {
        ChartController c;
        c.setTickSize(t.tick);
        // The value -99 only labels the case without a tick in a failure message.
        EXPECT_EQ(c.priceDecimals(), t.decimals) << t.tick.value_or(-99);
    }
}

TEST(ChartControllerTest, DisplayIsCachedByInputsAndSerials) {
    ChartController c;
    c.setChartType(ChartType::heikinAshi);
    c.setSeries(bars(30));
    const auto first = c.display();
    const auto serial = c.displaySerial();
    EXPECT_TRUE(first->isDerived());
    // With no change in between, a second read must return the same display under the same serial,
    // so the transform does not run again.
    EXPECT_EQ(c.display(), first);
    EXPECT_EQ(c.displaySerial(), serial);
    c.appendBar(kStart + 30 * kMinute, 1, 2, 0.5, 1, 1);
    EXPECT_NE(c.display(), first);
    EXPECT_GT(c.displaySerial(), serial);
    // Heikin Ashi makes one bar for each source bar, so 30 bars plus the appended one give 31.
    EXPECT_EQ(c.series()->length(), 31);

    // A new source gets a new serial, even when it reuses the old one's address.
    const auto before = c.sourceSerial();
    c.setSeries(c.sourceSeries());
    EXPECT_GT(c.sourceSerial(), before);
    const auto reinstalled = c.displaySerial();
    // The display serial has to rise as well, or code comparing serials would take the display of
    // the reinstalled source for the old one.
    EXPECT_GT(reinstalled, serial);

    c.setChartType(ChartType::candles);
    EXPECT_FALSE(c.display()->isDerived());
    EXPECT_EQ(c.series(), c.sourceSeries().get());
}

// A failed transform yields an empty display, not a null one, and the failure is remembered along
// with the inputs that caused it. Repeated reads then neither run the transform again nor fill the
// log; a new source revision or a style change allows one more try.
TEST(ChartControllerTest, AFailingTransformIsLoggedOnceAndRetriedAfterAChange) {
    ChartController c;
    auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
    style->type = ChartType::renko;
    style->renko = std::make_shared<const pm::market::RenkoTransform>(
        pm::market::RenkoParams{.sizing = pm::market::BoxSizing::traditional, .boxSize = 1});
    c.setStyle(style);
    // Bricks formed on the last possible time leave no room for a second brick's time.
    auto source = std::make_shared<BarSeries>();
    // The rise from 100 to 110 calls for several bricks of size 1, all from a bar whose time is
    // the largest 64-bit value, so no later time is left for the second one.
    source->append(1000, {.open = 100, .high = 100, .low = 100, .close = 100, .volume = 1});
    source->append(std::numeric_limits<std::int64_t>::max(),
                   {.open = 100, .high = 110, .low = 100, .close = 110, .volume = 1});
    // Starts capturing before setSeries(), so a failure logged during that call is counted too.
    pm::test::LogCapture log;
    c.setSeries(source);
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(c.display(), nullptr);
        EXPECT_EQ(c.series()->length(), 0);
    }
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("chart transform failed: "))
        << log.lines()[0].toStdString();

    c.foldLastMark(111);  // a new revision tries again
    c.display();
    // The second read after the fold must add no line, so the total goes from 1 to 2 and not to 3.
    c.display();
    EXPECT_EQ(log.lines().size(), 2);
    c.setStyle(c.style()->copyWith(ChartType::renko));  // so does a style change
    c.display();
    EXPECT_EQ(log.lines().size(), 3);
    c.setChartType(ChartType::candles);
    // Candles use no transform, so both source bars appear again; the fold changed the second bar
    // without adding one.
    EXPECT_EQ(c.series()->length(), 2);
}

// --- Viewport through the controller ---

TEST(ChartControllerViewportTest, ZoomWhileFollowingKeepsTheNewestBarAtTheMargin) {
    ChartController c;
    c.setPlotWidth(800);
    c.setSeries(bars(200));
    // While following, the newest bar holds its place and the x position of 100 is ignored: the
    // width doubles to 16 and the edge stays at 207.
    c.zoomAt(100, 800, 2);
    EXPECT_EQ(c.viewport().barWidth, 16);
    EXPECT_EQ(c.viewport().rightEdge, 199 + 8);

    c.panBy(800);  // 50 bars back: detached
    ASSERT_TRUE(c.isDetachedFromRealtime());
    const double edge = c.viewport().rightEdge;
    // The bar under x = 400 lies (800 - 400) / 16 = 25 bars left of the edge at 157, so it is bar
    // 132. Once detached, zooming must keep that bar under the pointer: at width 8 it lies 50 bars
    // from the edge, which therefore becomes 182.
    const double anchorBar = edge - (800 - 400) / 16.0;
    c.zoomAt(400, 800, 0.5);
    EXPECT_DOUBLE_EQ(c.viewport().rightEdge - (800 - 400) / 8.0, anchorBar);
}

TEST(ChartControllerViewportTest, PanStopsAtBothEnds) {
    ChartController c;
    c.setPlotWidth(800);
    c.setSeries(bars(100));
    c.panBy(1e6);
    // Panning back stops at edge 1, so the view cannot run off before the first bar.
    EXPECT_EQ(c.viewport().rightEdge, 1);
    c.panBy(-1e6);
    // The other end is the newest index plus one screen of bars, 99 + 100. On the narrow chart a
    // screen holds only 16 / 8 = 2 bars, fewer than the margin of 8, so the margin sets the limit
    // there.
    EXPECT_EQ(c.viewport().rightEdge, 99 + 800 / 8.0);
    ChartController narrow;
    narrow.setPlotWidth(16);
    narrow.setSeries(bars(100));
    narrow.panBy(-1e6);
    EXPECT_EQ(narrow.viewport().rightEdge, 99 + 8);
}

TEST(ChartControllerViewportTest, DetachThresholdIsHalfABar) {
    ChartController c;
    c.setPlotWidth(800);
    EXPECT_FALSE(c.isDetachedFromRealtime());
    c.setSeries(bars(10));
    // Negative pixels move the view forward. The following edge for ten bars is 17; four pixels
    // bring it to 17.5, exactly half a bar away, which still counts as following. The further 0.08
    // pixels cross the threshold.
    c.panBy(-0.5 * 8);
    EXPECT_DOUBLE_EQ(c.viewport().rightEdge, 9 + 8 + 0.5);
    EXPECT_FALSE(c.isDetachedFromRealtime());
    c.panBy(-0.01 * 8);
    EXPECT_TRUE(c.isDetachedFromRealtime());
}

TEST(ChartControllerViewportTest, FocusAndFit) {
    const struct {
        int bars, k;
        std::optional<int> anchor;
        double width, edge;
    } cases[] = {
        {10, 1, std::nullopt, 250, 9 + 8},
        {1, 5, std::nullopt, 800, 0 + 8},
        {10, 50, std::nullopt, 500, 9 + 8},
        {10, 4, 3, 400, 3 + 8},
        {10, 4, 99, 400, 9 + 8},
        {10, 4, -5, 400, 0 + 8},
    };
    for (const auto& t : cases) {
        ChartController c;
        c.setSeries(bars(t.bars));
        c.focusLastBars(t.k, t.width, t.anchor);
        // At least two bars are shown when the series has them, and never more than it holds. One
        // bar is handled apart because std::clamp with a lower bound of 2 and an upper bound of 1
        // is undefined. For k = 50 and ten bars, 500 / 10 gives a width of 50. Anchors are clamped
        // to the series too, so 99 becomes index 9 and -5 becomes 0.
        const int shown = t.bars > 1 ? std::clamp(t.k, 2, t.bars) : 1;
        EXPECT_DOUBLE_EQ(c.viewport().barWidth, ChartViewport::clampBarWidth(t.width / shown));
        EXPECT_DOUBLE_EQ(c.viewport().rightEdge, t.edge);
    }
    ChartController fit;
    fit.setSeries(bars(92));
    fit.fitContent(500);
    // The right margin counts as content: 500 / (92 + 8) = 5. With a huge width the result stops
    // at the upper bound of 64.
    EXPECT_DOUBLE_EQ(fit.viewport().barWidth, 5);
    EXPECT_DOUBLE_EQ(fit.viewport().rightEdge, 91 + 8);
    fit.fitContent(1e9);
    EXPECT_DOUBLE_EQ(fit.viewport().barWidth, 64);
}

// The zoom widens bars from 8 to 32, and the reset restores 8 although there is nothing to draw.
// Neither a listener nor a dirty layer reports that change.
TEST(ChartControllerViewportTest, ResetZoomOnAnEmptyChartChangesTheWidthSilently) {
    ChartController c;
    c.zoomAt(0, 800, 4);
    c.takeDirtyLayers();
    Listener listener(c);
    c.resetZoom();
    EXPECT_EQ(c.viewport().barWidth, 8);
    EXPECT_EQ(listener.count, 0);
    EXPECT_TRUE(c.dirtyLayers().empty());
}

TEST(ChartControllerViewportTest, AutoFitReportsItsRangeOnlyOnChange) {
    ChartController c;
    c.autoFitPriceForVisibleRange(100, 125);
    // The range of 25 gets a padding of 2 on each side, 8% of it, which gives 98 to 127.
    EXPECT_DOUBLE_EQ(c.viewport().priceLow, 98);
    EXPECT_DOUBLE_EQ(c.viewport().priceHigh, 127);
    const auto revision = c.viewport().revision;
    c.autoFitPriceForVisibleRange(100, 125);
    EXPECT_EQ(c.viewport().revision, revision);
}

// Disposal releases the source and both images and ends the intent stream. The done callback is
// checked after the posted work has run, and a later refreshObjects() must be accepted without
// reaching the listener.
TEST(ChartControllerTest, DisposeDropsImagesClosesIntentsAndStopsNotifying) {
    ChartController c;
    c.setSeries(bars(3));
    c.setLegendIcon(image(0xFFFF0000));
    c.setWatermarkImage(image(0xFF0000FF));
    bool done = false;
    const auto sub = c.intents().listen([](const ChartIntent&) {}, {}, [&] { done = true; });
    Listener listener(c);
    c.dispose();
    pm::core::runPostedWork();
    EXPECT_TRUE(done);
    EXPECT_EQ(c.sourceSeries(), nullptr);
    EXPECT_FALSE(c.legendIcon().has_value());
    EXPECT_FALSE(c.watermark().has_value());
    c.refreshObjects();
    EXPECT_EQ(listener.count, 0);
}

TEST(ChartControllerTest, ClockIsTheInjectedOne) {
    // The controller reads this clock on each call, as the second check shows after the advance,
    // so the clock is declared first and outlives it.
    pm::core::FakeClock clock(1234);
    ChartController c(clock);
    EXPECT_EQ(c.clock(), 1234);
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(c.clock(), 1244);
}

}  // namespace chart_controller_test
