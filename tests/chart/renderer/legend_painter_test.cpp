// The price legend and the indicator rows: the bar they read out, where the chips go, which
// texts the chips show, and the rectangles a tap can hit.

#include <gtest/gtest.h>

#include "chart/indicators_plugin.h"
#include "chart/order_line_object.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/legend_painter.h"
#include "chart/study_indicator.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;
using Action = IndicatorLegendAction;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace legend_painter_test {

namespace {

// Crosshair positions are worked out from a PlotGeometry of this same size, so a test that renders
// at another size must not reuse those x values.
const QSize kSize(800, 500);

// Fixture for the legend tests. Each test changes the controller, renders again, then reads two
// results of that paint: the label cache for texts and colours, and the controller's hit and
// toggle rectangles for layout. The constructor already paints once, in UTC and with a short
// title, so labels from that paint exist before a test begins.
struct LegendChart {
    LegendChart() {
        c.setDisplayTime(ChartDisplayTime::utc());
        c.setLegend(QStringLiteral("ZED"));
        render(r, kSize);
    }
    // Whether the text was laid out with these options by the thread that recorded the last
    // paint.
    bool laidOut(const QString& text, const LabelOptions& options) const {
        // Without a recorded cache the answer is false, so a check that a text is absent tells
        // something only next to one that finds a text. The cache also keeps labels from earlier
        // paints until clearLabels() is called.
        const LabelCache* labels = r.recordedLabels();
        return labels && labels->contains(text, options);
    }
    LabelOptions chipValue() const {
        // The lookup is by text and options together, so these must equal what the chips use:
        // another weight, size or colour counts as a different label. The number font is optional
        // and falls back to the general one.
        const ChartTheme& theme = *c.theme();
        return {.foreground = theme.chipText,
                .fontSize = theme.chipTextSize,
                .tabular = true,
                .weight = 700,
                .fontFamily = theme.numberFontFamily ? theme.numberFontFamily : theme.fontFamily};
    }
    LabelOptions spread(double size) const {
        // Takes the size as an argument and leaves the font family at its default, unlike
        // chipValue(). The soft text colour falls back to the normal one when the theme has none.
        const ChartTheme& theme = *c.theme();
        return {.foreground = theme.textSoft.value_or(theme.text),
                .fontSize = size,
                .tabular = true,
                .weight = 500};
    }
    std::vector<Action> actionsOf(const QString& id) const {
        // Keeps the order in which the hits were registered, because the tests compare whole
        // vectors and so check the order of the icons too.
        std::vector<Action> actions;
        for (const auto& hit : c.legendHits()) {
            if (hit->uid == id) {
                actions.push_back(hit->action);
            }
        }
        return actions;
    }

    // Members are initialised in this order: the reference needs the chart, and the renderer needs
    // the reference. Reordering them would bind to objects that do not exist yet.
    TestChart chart;
    ChartController& c = chart.controller;
    ChartRenderer r{c};
};

}  // namespace

TEST(LegendPainting, ReadoutRuns) {
    // A run is a text, whether it is a value, and the gap after it: 2 px after a letter, 8 after a
    // value, none after the last. Four letter and value pairs plus the change make the nine runs.
    auto bars = risingBars(3);
    const ChartFormat format;
    const ChartStrings strings;
    using Run = LegendPainting::Run;
    // The first bar measures its change against its own open.
    const auto first = LegendPainting::ohlcRuns(*bars, 0, 2, ChartType::candles, PriceSource::close,
                                                format, strings);
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first[0], (Run{"O", false, 2}));
    EXPECT_EQ(first[1], (Run{"100.00", true, 8}));
    EXPECT_EQ(first[7], (Run{"101.00", true, 8}));
    EXPECT_EQ(first[8], (Run{"+1.00 (+1.00%)", true, 0}));
    // A line chart: one price and its change against the previous bar's.
    const auto line =
        LegendPainting::ohlcRuns(*bars, 1, 2, ChartType::line, PriceSource::close, format, strings);
    // Bar 0 closes at 101.00 and bar 1 at 100.50, so the change is -0.50, and -0.50 / 101 rounds
    // to -0.50%.
    EXPECT_EQ(line, (std::vector<Run>{{"100.50", true, 8}, {"-0.50 (-0.50%)", true, 0}}));
}

// Wrapped on a narrow chart, a value's label ("C", "終") stands on its value's line: a line
// never ends in a label with its value on the next; a value starts the next line where it does
// not fit.
TEST(LegendPainting, AValuesLabelStaysOnItsValuesLine) {
    auto bars = risingBars(3);
    ChartStrings strings;
    strings.close = QStringLiteral("終");
    const auto runs = LegendPainting::ohlcRuns(*bars, 1, 2, ChartType::candles, PriceSource::close,
                                               ChartFormat(), strings);
    ASSERT_EQ(runs.size(), 9u);
    // Letters 12 wide, values 40, the change 90: "O 100.00 H 101.00 L 99.50 " is 3 × 62 = 186,
    // the close's letter would end at 198 and its value at 240.
    std::vector<double> widths{12, 40, 12, 40, 12, 40, 12, 40, 90};
    // At both widths the letter alone would fit, since it ends at 198, but its value ends at 240
    // and does not. That is the case where breaking run by run would part the two.
    for (const double width : {200.0, 230.0}) {
        const std::vector<int> lines = LegendPainting::readoutLines(runs, widths, width);
        ASSERT_EQ(lines.size(), runs.size());
        EXPECT_EQ(lines[6], 1) << "at " << width << " the close's letter starts the next line";
        EXPECT_EQ(lines[7], lines[6]) << "at " << width;
        EXPECT_EQ(lines[5], 0);
    }
    // Where the pair fits, it stays on the first line.
    const std::vector<int> wide = LegendPainting::readoutLines(runs, widths, 250);
    EXPECT_EQ(wide[7], 0);
    EXPECT_EQ(wide[8], 1) << "the change goes on alone";
}

TEST(LegendPainting, ChipsReadTheBookOrOneTickOffTheLegendBarsClose) {
    LegendChart t;
    // Bar 150 of these closes at 100.
    t.c.setSeries(risingBars(200, 24));
    // With a tick of 0.25 and a close of 100 the chips read 99.75 and 100.25, which are 0.50
    // apart.
    t.c.setTickSize(0.25);
    const PlotGeometry geometry(QSizeF(kSize), *t.c.theme());
    const ChartViewport& v = t.c.viewport();
    // Turns the bar index into an x: bars are barWidth apart, counted back from the right edge of
    // the plot. The crosshair there makes bar 150 the legend's bar instead of the newest one.
    t.c.setCrosshair(QPointF(geometry.plot.right() - (v.rightEdge - 150) * v.barWidth, 100));
    render(t.r, kSize);
    // No book: one tick either side of the close, and their spread.
    EXPECT_TRUE(t.laidOut("99.75", t.chipValue()));
    EXPECT_TRUE(t.laidOut("100.25", t.chipValue()));
    EXPECT_TRUE(t.laidOut("0.50", t.spread(t.c.theme()->labelSize)));
    // With a book both quotes and their spread.
    t.c.setBook(99.5, 100.25);
    // The first paint left 99.75 in the cache. Without clearing, the check below that it is gone
    // would find the old label.
    t.r.clearLabels();
    render(t.r, kSize);
    EXPECT_TRUE(t.laidOut("99.50", t.chipValue()));
    EXPECT_TRUE(t.laidOut("100.25", t.chipValue()));
    EXPECT_TRUE(t.laidOut("0.75", t.spread(t.c.theme()->labelSize)));
    EXPECT_FALSE(t.laidOut("99.75", t.chipValue()));
    // One side only: the other one tick off the close.
    t.c.setBook(std::nullopt, 101.0);
    t.r.clearLabels();
    render(t.r, kSize);
    // Only the ask is given, so the bid is 100 - 0.25 = 99.75 and the spread 101.00 - 99.75 =
    // 1.25.
    EXPECT_TRUE(t.laidOut("99.75", t.chipValue()));
    EXPECT_TRUE(t.laidOut("101.00", t.chipValue()));
    EXPECT_TRUE(t.laidOut("1.25", t.spread(t.c.theme()->labelSize)));
}

TEST(LegendPainting, WrappedTitlePushesTheChipsAndTheToggle) {
    LegendChart t;
    t.c.setTickSize(0.25);
    render(t.r, kSize);
    // Copied out before the next paint, which sets the rectangle anew.
    const QRectF shortToggle = *t.c.legendToggleRect();
    // Ninety wide letters leave no room for the readout beside the title, so it moves to a line
    // below and pushes down what follows. The chips are there in both paints and cancel out of the
    // difference.
    t.c.setLegend(QString(90, QLatin1Char('W')));
    render(t.r, kSize);
    const QRectF longToggle = *t.c.legendToggleRect();
    EXPECT_GT(longToggle.top(), shortToggle.top());
    const double wrap = longToggle.top() - shortToggle.top();
    EXPECT_GT(wrap, 10);
    EXPECT_LT(wrap, 30) << "the readout's height + 2";
    // Collapsed: the toggle sits 22 px below the line's top plus the wrap.
    t.c.setLegendCollapsed(true);
    render(t.r, kSize);
    // The wrap measured with the legend open must hold when it is collapsed as well: 4 px to the
    // line's top, the wrap, then 22 px.
    EXPECT_NEAR(t.c.legendToggleRect()->top(), 4 + wrap + 22, 1e-9);
}

TEST(LegendPainting, AReadoutWiderThanTheChartWrapsOntoMoreLines) {
    LegendChart t;
    t.c.setTickSize(0.25);
    t.c.setLegend(QString(90, QLatin1Char('W')));
    // Collapsing takes the chips and overlay rows out of the toggle's position, so its top depends
    // on the title and readout lines.
    t.c.setLegendCollapsed(true);
    render(t.r, kSize);
    // At 800 px this title has already pushed the readout onto its own line, so the baseline
    // includes that first wrap and the narrow paint must add to it.
    const double oneLine = t.c.legendToggleRect()->top();
    // A phone's chart: the readout needs more than one line below the title, none cut.
    render(t.r, QSize(260, 500));
    EXPECT_GT(t.c.legendToggleRect()->top() - oneLine, 10) << "the readout's next line";
}

TEST(LegendPainting, NoTickNoChipsButTheirSpace) {
    LegendChart t;
    // No tick size is set here, so there is no price step to quote with, yet the chips' 40 px stay
    // reserved. Only turning the chips off gives the space back, and the toggle moves up by it.
    render(t.r, kSize);
    const double withoutTick = t.c.legendToggleRect()->top();
    t.c.setShowTradeChips(false);
    render(t.r, kSize);
    EXPECT_NEAR(withoutTick - t.c.legendToggleRect()->top(), 40, 1e-9);
}

TEST(LegendPainting, LockChipReplacesTheChips) {
    LegendChart t;
    t.c.setTickSize(0.25);
    // The book would put 99.50 on a chip if the lock did not take precedence. The fixture's own
    // paint came before the tick and the book, so the cache needs no clearing.
    t.c.setBook(99.5, 100.25);
    t.c.setTradeLock(QStringLiteral("Trading paused"));
    render(t.r, kSize);
    const ChartTheme& theme = *t.c.theme();
    EXPECT_TRUE(t.laidOut(
        "Trading paused",
        {.foreground = theme.textStrong.value_or(theme.text),
         .fontSize = theme.badgeSize + 1,
         .weight = 600,
         .fontFamily = theme.numberFontFamily ? theme.numberFontFamily : theme.fontFamily}));
    EXPECT_FALSE(t.laidOut("99.50", t.chipValue()));
}

TEST(LegendPainting, LegendBarFollowsTheCrosshairButNotWhilePanning) {
    LegendChart t;
    const PlotGeometry geometry(QSizeF(kSize), *t.c.theme());
    const ChartViewport& v = t.c.viewport();
    // The same bar-to-x conversion as for the chips, for the viewport as it stands after the
    // fixture's paint.
    const double x150 = geometry.plot.right() - (v.rightEdge - 150) * v.barWidth;
    const auto closeText = [&](int bar) {
        return t.c.theme()->format->number(2, t.c.series()->close(bar));
    };
    const ChartTheme& theme = *t.c.theme();
    // A bar that closes at its open counts as up. The colour is part of the label's options, so
    // the checks below cover the colour of the readout as well as its number.
    const auto barColor = [&](int bar) {
        const auto& s = *t.c.series();
        return s.close(bar) >= s.open(bar) ? theme.legendUp.value_or(theme.up)
                                           : theme.legendDown.value_or(theme.down);
    };
    t.c.setCrosshair(QPointF(x150, 100));
    t.r.clearLabels();
    render(t.r, kSize);
    EXPECT_TRUE(
        t.laidOut(closeText(150), {.foreground = barColor(150), .fontSize = theme.labelSize}));
    // The crosshair is still over bar 150; only the panning flag changes, and the readout goes to
    // bar 199.
    t.c.setPanning(true);
    t.r.clearLabels();
    render(t.r, kSize);
    EXPECT_FALSE(
        t.laidOut(closeText(150), {.foreground = barColor(150), .fontSize = theme.labelSize}));
    EXPECT_TRUE(
        t.laidOut(closeText(199), {.foreground = barColor(199), .fontSize = theme.labelSize}));
}

TEST(IndicatorLegendPainting, HoveredRowsOfferTheirActionsInOrder) {
    LegendChart t;
    auto sma = std::make_shared<BuiltInIndicator>(BuiltInIndicator::Kind::sma, 20);
    t.c.addIndicator(sma);
    t.c.setLegendHover(sma->id());
    render(t.r, kSize);
    // An overlay has no pane to move, so its row offers neither move action. The row itself is
    // registered after its icons.
    EXPECT_EQ(t.actionsOf(sma->id()), (std::vector<Action>{Action::toggleHidden, Action::settings,
                                                           Action::remove, Action::row}));
    // Three subpane studies: the middle one moves both ways, the ends one way each.
    std::vector<std::shared_ptr<Indicator>> panes;
    for (const int period : {7, 14, 21}) {
        panes.push_back(std::make_shared<BuiltInIndicator>(BuiltInIndicator::Kind::rsi, period));
        t.c.addIndicator(panes.back());
    }
    // The overlay added first is no neighbour to these panes: the topmost study still has no move
    // up.
    const std::vector<std::vector<Action>> expected{
        {Action::toggleHidden, Action::settings, Action::moveDown, Action::remove, Action::row},
        {Action::toggleHidden, Action::settings, Action::moveUp, Action::moveDown, Action::remove,
         Action::row},
        {Action::toggleHidden, Action::settings, Action::moveUp, Action::remove, Action::row}};
    for (std::size_t i = 0; i < panes.size(); ++i) {
        // Icons belong to the hovered row alone, and the hits change only with a paint, so each
        // study needs its own hover and render.
        t.c.setLegendHover(panes[i]->id());
        render(t.r, kSize);
        EXPECT_EQ(t.actionsOf(panes[i]->id()), expected[i]) << i;
    }
}

TEST(IndicatorLegendPainting, TouchRowsAreTallerWithWideIconsAndShortRowsKeepTheirWidth) {
    LegendChart t;
    auto sma = std::make_shared<BuiltInIndicator>(BuiltInIndicator::Kind::sma, 20);
    t.c.addIndicator(sma);
    render(t.r, kSize);
    // Searches the current hits on each call, so it can be used again after a repaint. A missing
    // row gives an empty rectangle, whose height of 0 fails the checks.
    auto row = [&] {
        for (const auto& hit : t.c.legendHits()) {
            if (hit->uid == sma->id() && hit->action == Action::row) {
                return hit->rect;
            }
        }
        return QRectF();
    };
    EXPECT_EQ(row().height(), 20);
    EXPECT_GE(row().width(), 44);
    t.c.setTouchInput(true);
    // A row that is not hovered registers no icons, so the hover is needed to measure them.
    t.c.setLegendHover(sma->id());
    render(t.r, kSize);
    EXPECT_EQ(row().height(), 32);
    std::vector<QRectF> icons;
    for (const auto& hit : t.c.legendHits()) {
        if (hit->uid == sma->id() && hit->action != Action::row) {
            icons.push_back(hit->rect);
        }
    }
    ASSERT_EQ(icons.size(), 3u);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(icons[i].size(), QSizeF(36, 32));
        // From the second icon on, each must start exactly where the one before ends, so a tap
        // between two icons cannot miss both.
        if (i > 0) {
            EXPECT_EQ(icons[i].left(), icons[i - 1].right()) << "no gaps on touch";
        }
    }
}

TEST(LegendPainting, CollapsedLegendKeepsTheTitleLineAndTheSubpaneRows) {
    LegendChart t;
    t.c.setTickSize(0.25);
    auto sma = std::make_shared<BuiltInIndicator>(BuiltInIndicator::Kind::sma, 20);
    auto rsi = std::make_shared<BuiltInIndicator>(BuiltInIndicator::Kind::rsi, 14);
    t.c.addIndicator(sma);
    t.c.addIndicator(rsi);
    const ChartTheme& theme = *t.c.theme();
    const LabelOptions volumeWord{.foreground = theme.textStrong.value_or(theme.text),
                                  .fontSize = theme.labelSize};
    // The label is laid out with its trailing space, and the lookup compares the whole text, so
    // the space has to be here too.
    const QString word = theme.strings->volume + QLatin1Char(' ');
    t.r.clearLabels();
    render(t.r, kSize);
    EXPECT_EQ(t.actionsOf(sma->id()), std::vector<Action>{Action::row});
    EXPECT_EQ(t.actionsOf(rsi->id()), std::vector<Action>{Action::row});
    EXPECT_TRUE(t.laidOut(word, volumeWord)) << "no volume study: the volume line shows";
    const QRectF open = *t.c.legendToggleRect();

    t.c.setLegendCollapsed(true);
    // The open legend has just laid out the volume word; it must leave the cache before its
    // absence can be checked.
    t.r.clearLabels();
    render(t.r, kSize);
    // Only the subpane rows are painted and registered; no chips, volume line or overlay rows.
    EXPECT_TRUE(t.actionsOf(sma->id()).empty());
    EXPECT_EQ(t.actionsOf(rsi->id()), std::vector<Action>{Action::row});
    EXPECT_FALSE(t.laidOut(word, volumeWord));
    const QRectF collapsed = *t.c.legendToggleRect();
    // The short title does not wrap, so the wrap in the toggle's position is 0 and its top is 4 +
    // 22 = 26.
    EXPECT_NEAR(collapsed.top(), 4 + 22, 1e-9);
    EXPECT_LT(collapsed.top(), open.top());
    EXPECT_EQ(collapsed.size(), QSizeF(26, 20));
    EXPECT_EQ(collapsed.left(), open.left());
}

TEST(IndicatorLegendPainting, VolumeRowOffersThePaneToggleInTheStripAndInItsPane) {
    const std::vector<Action> withToggle{Action::toggleHidden, Action::settings, Action::togglePane,
                                         Action::remove, Action::row};
    {
        LegendChart t;
        const auto volume = StudyIndicator::volume();
        t.c.addIndicator(volume);
        t.c.setLegendHover(volume->id());
        render(t.r, kSize);
        EXPECT_EQ(t.actionsOf(volume->id()), withToggle) << "in its own pane";
    }
    {
        LegendChart t;
        const auto base = StudyIndicator::volume();
        // Builds the strip form from the same study and uid as the pane form. The base is never
        // added to the chart, so the uid is there only once.
        const auto strip = std::make_shared<StudyIndicator>(base->study(), true, base->uid());
        // The row looks the same in both places, so without this check the second half could pass
        // on a volume that still has its own pane.
        ASSERT_EQ(strip->placement(), IndicatorPlacement::strip);
        t.c.addIndicator(strip);
        t.c.setLegendHover(strip->id());
        render(t.r, kSize);
        EXPECT_EQ(t.actionsOf(strip->id()), withToggle) << "in the strip";
    }
}

}  // namespace legend_painter_test
