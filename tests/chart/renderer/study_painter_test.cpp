// The study painters' rules: the value scale's ticks, fitting a pane to a frame and the text
// of a study value.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <span>

#include "chart/indicators_plugin.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/study_painter.h"
#include "chart/study_indicator.h"
#include "core/drawn_text.h"
#include "recording_engine.h"
#include "render_support.h"

using namespace pm::chart;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace study_painter_test {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 100 bars of 10 px in a 500 px pane, the newest at the right edge: bars 49..99 are seen.
const ChartViewport kViewport{.barWidth = 10, .rightEdge = 99};
const PaneGeometry kPane{QRectF(0, 0, 500, 200), 0, 1};

LinePlot plotOf(std::vector<double> values,
                pm::market::PlotStyle style = pm::market::PlotStyle::line) {
    LinePlot plot;
    plot.values = std::make_shared<std::vector<double>>(std::move(values));
    plot.style = style;
    return plot;
}

// Values that span lo..hi over the visible bars, NaN before them.
std::vector<double> spanning(double lo, double hi) {
    std::vector<double> v(100, kNaN);
    for (int i = 60; i < 100; ++i) {
        v[static_cast<std::size_t>(i)] = i % 2 == 0 ? lo : hi;
    }
    return v;
}

}  // namespace

TEST(StudyPainting, NiceTicks) {
    struct Case {
        double low, high, height;
        std::vector<double> ticks;
    };
    const std::vector<Case> cases{
        {0, 100, 200, {0, 20, 40, 60, 80, 100}},
        {27, 63, 200, {30, 40, 50, 60}},
        {1, 1, 200, {}},
        {2, 1, 200, {}},
        {0, 1, 0, {}},
        {0, 10, 10, {0, 10}},  // one tick interval at least
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StudyPainting::niceTicks(c.low, c.high, c.height), c.ticks)
            << c.low << ".." << c.high;
    }
    // Accumulated steps leave about 2.8e-17 where 0 belongs: it is emitted as exactly 0.
    const auto ticks = StudyPainting::niceTicks(-0.3, 0.3, 216);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_NEAR(ticks[0], -0.2, 1e-12);
    EXPECT_NEAR(ticks[1], -0.1, 1e-12);
    EXPECT_EQ(ticks[2], 0.0);
    EXPECT_FALSE(std::signbit(ticks[2]));
    EXPECT_NEAR(ticks[4], 0.2, 1e-12);
}

TEST(StudyPainting, FitFrame) {
    struct Case {
        const char* name;
        IndicatorFrame frame;
        double low, high;
    };
    IndicatorFrame flat{.plots = {plotOf(spanning(5, 5))}};
    IndicatorFrame zero{.plots = {plotOf(spanning(0, 0))}};
    IndicatorFrame inRange{.plots = {plotOf(spanning(30, 60))}, .range = std::pair{0.0, 100.0}};
    IndicatorFrame beyond{.plots = {plotOf(spanning(-10, 120))}, .range = std::pair{0.0, 100.0}};
    IndicatorFrame empty{.range = std::pair{0.0, 100.0}};
    IndicatorFrame nothing;
    IndicatorFrame histogram{.plots = {plotOf(spanning(10, 20), pm::market::PlotStyle::histogram)}};
    IndicatorFrame hiddenPlot{.plots = {plotOf(spanning(10, 20)), plotOf(spanning(500, 500))}};
    hiddenPlot.plots[1].visible = false;
    IndicatorFrame withBand{
        .plots = {plotOf(spanning(10, 20))},
        .bands = {IndicatorBand{.value = 30}, IndicatorBand{.value = 900, .visible = false}}};
    // Values before the visible bars play no part.
    std::vector<double> early = spanning(10, 20);
    early[10] = 1000;
    IndicatorFrame offscreen{.plots = {plotOf(early)}};
    const std::vector<Case> cases{
        {"flat", flat, 4, 6},
        {"zero", zero, -1, 1},
        {"in range", inRange, 27, 63},
        {"beyond range", beyond, -5, 105},
        {"nothing, fixed range", empty, -5, 105},
        {"nothing at all", nothing, -0.1, 1.1},
        {"histogram takes 0", histogram, -2, 22},
        {"hidden plot", hiddenPlot, 9, 21},
        {"visible band", withBand, 8, 32},
        {"offscreen", offscreen, 9, 21},
    };
    for (const Case& c : cases) {
        const PaneGeometry fitted = StudyPainting::fitFrame(kPane, c.frame, kViewport);
        EXPECT_NEAR(fitted.low, c.low, 1e-9) << c.name;
        EXPECT_NEAR(fitted.high, c.high, 1e-9) << c.name;
        EXPECT_EQ(fitted.rect, kPane.rect) << c.name;
    }
}

TEST(StudyPainting, ValueText) {
    const ChartFormat format;
    const BuiltInIndicator sma(BuiltInIndicator::Kind::sma, 20);
    struct Case {
        double v;
        QString text;
    };
    for (const Case& c :
         {Case{123456, format.compact(123456)}, Case{1234.5, "1,234.50"}, Case{12.346, "12.35"},
          Case{1.23456, "1.235"}, Case{0.123456, "0.1235"}, Case{-0.5, "-0.5000"}}) {
        EXPECT_EQ(StudyPainting::fmtValue(sma, c.v, format), c.text) << c.v;
    }
    EXPECT_EQ(StudyPainting::fmtValue(sma, kNaN, format), format.fixed(4, kNaN));
    const auto volume = StudyIndicator::volume();
    EXPECT_EQ(StudyPainting::fmtValue(*volume, 999.4, format), "999");
    EXPECT_EQ(StudyPainting::fmtValue(*volume, 2500, format), format.compact(2500));
}

// --- Painting, through the series layer ---

namespace {

using namespace pm::chart::test;

// An indicator that shows a given frame.
class FixedIndicator final : public Indicator {
  public:
    FixedIndicator(IndicatorFrame frame, IndicatorPlacement placement = IndicatorPlacement::subpane)
        : frame_(std::make_shared<IndicatorFrame>(std::move(frame))), placement_(placement) {}
    QString id() const override { return QStringLiteral("fixed"); }
    QString label() const override { return QStringLiteral("Fixed"); }
    IndicatorPlacement placement() const override { return placement_; }
    pm::core::Json params() const override { return pm::core::Json::object(); }
    std::vector<LinePlot> compute(const pm::market::BarSeries&) const override {
        return frame_->plots;
    }
    std::vector<LinePlot> update(const pm::market::BarSeries& s, const std::vector<LinePlot>&,
                                 int) const override {
        return compute(s);
    }
    IndicatorFramePtr computeFrame(const pm::market::BarSeries&, int, const IndicatorFramePtr&,
                                   std::optional<int>, std::optional<int>) const override {
        ++computes;
        return frame_;
    }
    mutable int computes = 0;

  private:
    IndicatorFramePtr frame_;
    IndicatorPlacement placement_;
};

constexpr Argb kRed = 0xFFFF0000;
constexpr Argb kBlue = 0xFF0000FF;
const QSize kView(800, 500);

LinePlot colored(std::vector<double> values, Argb color,
                 pm::market::PlotStyle style = pm::market::PlotStyle::line) {
    LinePlot plot = plotOf(std::move(values), style);
    plot.color = color;
    return plot;
}

// A chart of 200 bars with one study; the series layer's calls in the study's colours.
struct StudyChart {
    explicit StudyChart(IndicatorFrame frame,
                        IndicatorPlacement placement = IndicatorPlacement::subpane) {
        indicator = std::make_shared<FixedIndicator>(std::move(frame), placement);
        c.addIndicator(indicator);
        render(r, kView);
    }
    std::vector<Call> record() {
        RecordingDevice device;
        {
            QPainter painter(&device);
            r.recordLayer(ChartLayer::series, painter, QSizeF(kView), 1);
        }
        return device.engine.calls;
    }
    std::vector<const Call*> in(const std::vector<Call>& calls, Argb color) const {
        std::vector<const Call*> found;
        for (const Call& call : calls) {
            if (((call.kind == Call::path || call.kind == Call::rects) &&
                 call.brush.style() != Qt::NoBrush && call.brush.color().rgba() == color) ||
                ((call.kind == Call::lines || call.kind == Call::path) &&
                 call.brush.style() == Qt::NoBrush && call.pen.color().rgba() == color)) {
                found.push_back(&call);
            }
        }
        return found;
    }
    PaneGeometry subpane() {
        const PlotGeometry geometry(QSizeF(kView), *c.theme());
        return r.fittedSubpane(geometry, 1);
    }
    double x(double bar) {
        const PlotGeometry geometry(QSizeF(kView), *c.theme());
        const ChartViewport& v = c.viewport();
        return geometry.plot.right() - (v.rightEdge - bar) * v.barWidth;
    }

    TestChart chart;
    ChartController& c = chart.controller;
    ChartRenderer r{c};
    std::shared_ptr<FixedIndicator> indicator;
};

std::vector<double> ramp(int n, double start = 10) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(start + i % 7);
    }
    return v;
}

// The straight pieces of the recorded paths.
std::vector<QLineF> segmentsOf(const std::vector<const Call*>& calls) {
    std::vector<QLineF> segments;
    for (const Call* call : calls) {
        const QPainterPath& path = call->shape;
        for (int i = 1; i < path.elementCount(); ++i) {
            const auto e = path.elementAt(i);
            if (e.isLineTo()) {
                const auto from = path.elementAt(i - 1);
                segments.emplace_back(QPointF(from.x, from.y), QPointF(e.x, e.y));
            }
        }
    }
    return segments;
}

// Whether a drawn segment covers the stretch of x between `from` and `to`.
bool drawnBetween(const std::vector<QLineF>& segments, double from, double to) {
    return std::any_of(segments.begin(), segments.end(), [&](const QLineF& s) {
        return std::min(s.x1(), s.x2()) < to - 1e-6 && std::max(s.x1(), s.x2()) > from + 1e-6;
    });
}

// Whether the calls follow each other in the recording: the colour is drawn in one batch.
bool consecutive(const std::vector<const Call*>& calls) {
    return calls.empty() || calls.back() - calls.front() == std::ssize(calls) - 1;
}

}  // namespace

TEST(StudyPaintingFrames, NaNSplitsRunsAndZeroColoursLeaveBarsOut) {
    std::vector<double> values = ramp(200);
    values[190] = kNaN;
    for (const auto style : {pm::market::PlotStyle::line, pm::market::PlotStyle::stepLine}) {
        StudyChart t(IndicatorFrame{.plots = {colored(values, kRed, style)}});
        const auto all = t.record();
        const auto calls = t.in(all, kRed);
        ASSERT_FALSE(calls.empty());
        EXPECT_TRUE(consecutive(calls));
        const auto segments = segmentsOf(calls);
        EXPECT_TRUE(drawnBetween(segments, t.x(188), t.x(189)));
        EXPECT_FALSE(drawnBetween(segments, t.x(189), t.x(191))) << "a NaN ends the run";
        EXPECT_TRUE(drawnBetween(segments, t.x(191), t.x(192)));
    }
    // Entry 195 has no colour: the segment into it is missing, the next starts from it.
    LinePlot plot = colored(ramp(200), kRed);
    auto colors = std::make_shared<std::vector<Argb>>(200, kRed);
    (*colors)[195] = 0;
    plot.colors = colors;
    StudyChart t(IndicatorFrame{.plots = {plot}});
    const auto all = t.record();
    const auto calls = t.in(all, kRed);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(consecutive(calls));
    const auto segments = segmentsOf(calls);
    EXPECT_TRUE(drawnBetween(segments, t.x(193), t.x(194)));
    EXPECT_FALSE(drawnBetween(segments, t.x(194), t.x(195)));
    EXPECT_TRUE(drawnBetween(segments, t.x(195), t.x(196)));
}

TEST(StudyPaintingFrames, ZeroHistogramIsOnePixelHighAtTheZeroLine) {
    std::vector<double> values(200, 0.0);
    values[0] = 10;  // gives the pane a range
    StudyChart t(
        IndicatorFrame{.plots = {colored(values, kRed, pm::market::PlotStyle::histogram)}});
    const auto calls = t.in(t.record(), kRed);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(consecutive(calls));
    const PaneGeometry pane = t.subpane();
    // The newest bar's rectangle: the subpath that starts at its left edge, in the last call.
    const QPainterPath& path = calls.back()->shape;
    std::optional<QRectF> newest;
    for (int i = 0; i + 3 < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo() &&
            std::abs(path.elementAt(i).x - (t.x(199) - 0.5)) < 1e-6) {
            double left = path.elementAt(i).x, right = left;
            double top = path.elementAt(i).y, bottom = top;
            for (int k = 1; k <= 3; ++k) {
                left = std::min(left, path.elementAt(i + k).x);
                right = std::max(right, path.elementAt(i + k).x);
                top = std::min(top, path.elementAt(i + k).y);
                bottom = std::max(bottom, path.elementAt(i + k).y);
            }
            newest = QRectF(QPointF(left, top), QPointF(right, bottom));
        }
    }
    ASSERT_TRUE(newest);
    EXPECT_NEAR(newest->height(), 1, 1e-9);
    EXPECT_NEAR(newest->top(), pane.valueToY(0), 1e-9);
    EXPECT_NEAR(newest->width(), 1, 1e-9) << "max(1, width)";
}

TEST(StudyPaintingFrames, FillsNeedBothEdgesButNotAVisiblePlot) {
    LinePlot upper = colored(ramp(200, 20), kRed);
    upper.key = QStringLiteral("upper");
    upper.visible = false;
    LinePlot lower = colored(ramp(200, 10), kBlue);
    lower.key = QStringLiteral("lower");
    IndicatorBand hidden{
        .key = QStringLiteral("band"), .value = 15, .color = kBlue, .visible = false};
    constexpr Argb kFill = 0x3300FF00;
    IndicatorFrame frame{.plots = {upper, lower},
                         .bands = {hidden},
                         .fills = {PlotFill{.from = QStringLiteral("upper"),
                                            .to = QStringLiteral("lower"),
                                            .color = kFill},
                                   PlotFill{.from = QStringLiteral("lower"),
                                            .to = QStringLiteral("band"),
                                            .color = 0x33FF00FF}}};
    StudyChart t(frame);
    const auto calls = t.record();
    EXPECT_FALSE(t.in(calls, kFill).empty()) << "from a hidden plot the fill still draws";
    EXPECT_TRUE(t.in(calls, 0x33FF00FF).empty()) << "to a hidden band nothing";
    EXPECT_TRUE(t.in(calls, kRed).empty()) << "the hidden plot itself is not drawn";
}

TEST(StudyPaintingFrames, PillsOfCloseValuesStandApart) {
    auto theme = std::make_shared<ChartTheme>(*testTheme());
    theme->plotPill = 0xFF000000;
    IndicatorFrame frame{
        .plots = {colored(std::vector<double>(200, 50.0), kRed),
                  colored(std::vector<double>(200, 50.01), 0xFFFFFF00)},
        // Bands widen the range, so the two values lie a fraction of a pixel apart.
        .bands = {IndicatorBand{.value = 0}, IndicatorBand{.value = 100}}};
    StudyChart t(frame);
    t.c.setTheme(theme);
    const QImage image = render(t.r, kView);
    const PaneGeometry pane = t.subpane();
    const PlotGeometry geometry(QSizeF(kView), *theme);
    // Each pill's right end, clear of its text, shows its own plot's colour: the higher value's
    // at the value, the other's under it.
    const int x = static_cast<int>(geometry.plot.right() + theme->priceAxisWidth - 4);
    const int y = static_cast<int>(pane.valueToY(50));
    EXPECT_EQ(image.pixel(x, y), 0xFFFFFF00);
    bool red = false;
    for (int below = y; below < y + 40 && !red; ++below) {
        red = image.pixel(x, below) == kRed;
    }
    EXPECT_TRUE(red) << "the first plot's pill shows under the second's";
    // Yellow is light: its pill text is dark.
    EXPECT_EQ(StudyPainting::pillTextColor(0xFFFFFF00), StudyPainting::kDarkPillText);
    EXPECT_EQ(StudyPainting::pillTextColor(kBlue), StudyPainting::kLightPillText);
}

// A band study over the prices whose three values lie at the last price, just above it and on
// its countdown: as painted, no pill lies under another, and each shows its text whole inside its
// own pill.
TEST(StudyPaintingFrames, StudyPillsMakeWayForTheLastPriceAndItsCountdown) {
    auto theme = std::make_shared<ChartTheme>(*testTheme());
    theme->plotPill = 0xFF000000;
    TestChart chart;
    // 15 s into the newest bar: its countdown shows under the last price's pill.
    chart.clock.shiftWallClock(std::chrono::seconds(-15));
    ChartController& c = chart.controller;
    c.setTheme(theme);
    const double last = chart.series->close(chart.series->length() - 1);
    c.addIndicator(std::make_shared<FixedIndicator>(
        IndicatorFrame{.plots = {colored(std::vector<double>(200, last + 0.2), kBlue),
                                 colored(std::vector<double>(200, last), 0xFFFF9800),
                                 colored(std::vector<double>(200, last - 0.4), kBlue)}},
        IndicatorPlacement::overlay));
    ChartRenderer r(c);
    test::HeardTexts texts;
    render(r, kView);
    const PlotGeometry geometry(QSizeF(kView), *theme);
    const std::vector<pm::core::DrawnText> pills = test::axisBoxes(texts, geometry.plot.right());
    ASSERT_GE(pills.size(), 5U) << "the last price, its countdown and the three values";
    test::expectWholeAndApart(pills);
}

// Every kind of pill the price axis shows, close together under the newest price, which stands
// at the very top of the pane, by the currency box: the last price's with its countdown, a band
// study's three values, a position's entry, take profit and stop loss, and a working order with
// both legs. As painted, each shows whole in its own pill, and no pill lies over another or over
// the currency box.
TEST(StudyPaintingFrames, EveryKindOfPillOnThePriceAxisStandsClearOfTheOthers) {
    auto theme = std::make_shared<ChartTheme>(*testTheme());
    theme->plotPill = 0xFF000000;
    TestChart chart;
    chart.clock.shiftWallClock(std::chrono::seconds(-15));
    ChartController& c = chart.controller;
    c.setTheme(theme);
    c.setTickSize(0.25);
    c.setLegend(QStringLiteral("ZED"));
    const double last = chart.series->close(chart.series->length() - 1);
    c.addIndicator(std::make_shared<FixedIndicator>(
        IndicatorFrame{.plots = {colored(std::vector<double>(200, last - 0.25), kBlue),
                                 colored(std::vector<double>(200, last - 0.5), 0xFFFF9800),
                                 colored(std::vector<double>(200, last - 0.75), kBlue)}},
        IndicatorPlacement::overlay));
    c.addObject(std::make_shared<PositionObject>(QStringLiteral("position:ZED"),
                                                 PositionObjectArgs{.symbol = QStringLiteral("ZED"),
                                                                    .entryPrice = last - 1,
                                                                    .quantity = -2,
                                                                    .takeProfit = last - 2,
                                                                    .stopLoss = last - 0.5}));
    c.addObject(std::make_shared<OrderLineObject>(
        QStringLiteral("order:9"), OrderLineArgs{.price = last - 1.75,
                                                 .takeProfit = last - 0.6,
                                                 .stopLoss = last - 2.25,
                                                 .quantity = 1,
                                                 .orderType = QStringLiteral("limit")}));
    ChartRenderer r(c);
    render(r, kView);
    // The newest price just under the pane's top.
    c.scrollPrice(last + 0.1 - c.viewport().priceHigh);
    test::HeardTexts texts;
    render(r, kView);
    const PlotGeometry geometry(QSizeF(kView), *theme);
    const std::vector<pm::core::DrawnText> boxed = test::axisBoxes(texts, geometry.plot.right());
    ASSERT_TRUE(std::any_of(boxed.begin(), boxed.end(), [](const auto& text) {
        return text.text == QStringLiteral("ZLD");
    })) << "the currency box shows its code";
    // The currency's, the last price's and its countdown, three values, the position's three and
    // the order's three.
    ASSERT_EQ(boxed.size(), 12U);
    test::expectWholeAndApart(boxed);
}

TEST(StudyPaintingFrames, ThemeSwitchRecoloursTheVolumeStudyWithoutRecomputing) {
    TestChart chart;
    ChartController& c = chart.controller;
    c.addIndicator(StudyIndicator::volume());
    ASSERT_TRUE(StudyIndicator::volume()->themedVolume());
    ChartRenderer r(c);
    render(r, kView);
    const auto colorsSeen = [&] {
        RecordingDevice device;
        {
            QPainter painter(&device);
            r.recordLayer(ChartLayer::series, painter, QSizeF(kView), 1);
        }
        std::set<QRgb> seen;
        for (const Call& call : device.engine.calls) {
            if ((call.kind == Call::path || call.kind == Call::rects) &&
                call.brush.style() != Qt::NoBrush) {
                seen.insert(call.brush.color().rgba());
            }
        }
        return seen;
    };
    const auto before = colorsSeen();
    EXPECT_TRUE(before.contains(c.theme()->volumeUp));
    auto other = std::make_shared<ChartTheme>(*c.theme());
    other->volumeUp = 0x55123456;
    other->volumeDown = 0x55654321;
    const auto frameNow = [&] {
        return c.frameFor(*c.indicators().front(), *c.series(), 0, c.series()->length());
    };
    const auto computed = frameNow();
    c.setTheme(other);
    render(r, kView);
    const auto after = colorsSeen();
    EXPECT_TRUE(after.contains(0x55123456));
    EXPECT_TRUE(after.contains(0x55654321));
    EXPECT_EQ(frameNow(), computed) << "the study was not computed again";
}

// Each scale line of a study pane is drawn in the grid colour, also after the labels beside the
// lines above it (a label leaves its text pen on the canvas).
TEST(StudyPaintingPanes, EveryScaleLineIsAGridLine) {
    TestChart chart;
    auto theme = std::make_shared<ChartTheme>(*chart.controller.theme());
    theme->grid = 0xFF00C000;  // opaque: a line shows its colour exactly
    chart.controller.setTheme(theme);
    chart.controller.addIndicator(StudyIndicator::volume());
    ChartRenderer renderer(chart.controller);
    const QImage image = render(renderer, kView);
    // A column right of the newest bar, below the pane's top edge: background and scale lines.
    const int x = kView.width() - static_cast<int>(theme->priceAxisWidth) - 20;
    const int paneTop = kView.height() * 3 / 4;
    const QRgb background = image.pixel(x, kView.height() - 40);
    int gridRows = 0;
    for (int y = paneTop; y < kView.height() - 30; ++y) {
        const QRgb pixel = image.pixel(x, y);
        EXPECT_TRUE(pixel == background || pixel == theme->grid)
            << "y " << y << ": " << std::hex << pixel;
        gridRows += pixel == theme->grid ? 1 : 0;
    }
    EXPECT_GE(gridRows, 2) << "the scale's lines";
}

}  // namespace study_painter_test
