// The interaction layer: the crosshair's lines and labels, and the order ghost dragged out of
// the price axis, recorded through the recording engine and probed in rendered images.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "chart/chart_intent.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/interaction_painter.h"
#include "recording_engine.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;
using pm::market::BarSeries;
using pm::market::IntervalUnit;
using pm::market::Timeframe;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace interaction_painter_test {

namespace {

const QSize kSize(800, 500);

std::int64_t utcMs(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch();
}

std::shared_ptr<BarSeries> barsAt(const std::vector<std::pair<std::int64_t, double>>& closes) {
    auto s = std::make_shared<BarSeries>();
    for (const auto& [t, close] : closes) {
        s->append(t, {.open = close, .high = close + 0.1, .low = close - 0.1, .close = close});
    }
    return s;
}

struct InteractionChart {
    explicit InteractionChart(int bars = 200) : chart(bars) {
        c.setDisplayTime(ChartDisplayTime::utc());
        render(r, kSize);
        geometry = std::make_unique<PlotGeometry>(QSizeF(kSize), *c.theme());
    }
    std::vector<Call> record() {
        RecordingDevice device;
        {
            QPainter painter(&device);
            r.recordLayer(ChartLayer::interaction, painter, QSizeF(kSize), 1);
        }
        return device.engine.calls;
    }
    // The dashed lines in one colour, as their first dash.
    std::vector<QLineF> dashesIn(const std::vector<Call>& calls, std::uint32_t argb) const {
        std::vector<QLineF> found;
        for (const Call* call : ofKind(calls, Call::lines)) {
            if (call->pen.color().rgba() == argb && !call->segments.empty()) {
                found.push_back(call->segments.front());
            }
        }
        return found;
    }
    PaneGeometry mainPane() { return r.paneLayout(*geometry).front(); }

    TestChart chart;
    ChartController& c = chart.controller;
    ChartRenderer r{c};
    std::unique_ptr<PlotGeometry> geometry;
};

}  // namespace

TEST(InteractionPainting, CrosshairPaintsInsideThePlotOnlyRightAndBottomExclusive) {
    InteractionChart t;
    const QRectF plot = t.geometry->plot;
    const std::uint32_t line = t.c.theme()->crosshair;
    struct Case {
        QPointF at;
        bool painted;
    };
    for (const Case& k :
         {Case{{plot.left(), plot.top()}, true},
          Case{{plot.right() - 0.5, plot.bottom() - 0.5}, true}, Case{{plot.right(), 100}, false},
          Case{{100, plot.bottom()}, false}, Case{{-1, 100}, false}}) {
        t.c.setCrosshair(k.at);
        const auto dashes = t.dashesIn(t.record(), line);
        EXPECT_EQ(dashes.size(), k.painted ? 2u : 0u) << k.at.x() << "," << k.at.y();
    }
    t.c.setCrosshair(QPointF(100, 100));
    t.c.setPanning(true);
    EXPECT_TRUE(t.dashesIn(t.record(), line).empty()) << "panning hides the crosshair";
}

TEST(InteractionPainting, VerticalLineSnapsToTheNearestBarEvenPastTheNewest) {
    InteractionChart t;
    const ChartViewport& v = t.c.viewport();
    const double right = t.geometry->plot.right();
    const double y = 50;
    // Just under half a bar left of the newest bar's centre, and in the space past it.
    for (const double bar : {199.0, 203.0}) {
        const double centre = right - (v.rightEdge - bar) * v.barWidth;
        t.c.setCrosshair(QPointF(centre - 0.49 * v.barWidth, y));
        const auto dashes = t.dashesIn(t.record(), t.c.theme()->crosshair);
        ASSERT_EQ(dashes.size(), 2u);
        EXPECT_NEAR(dashes[0].x1(), centre, 1e-9) << bar;
        EXPECT_NEAR(dashes[1].y1(), y, 1e-9) << "the horizontal line keeps the pointer's y";
    }
    // Past the newest bar no time label: one box fewer than over a bar (its fill, and its frame
    // where the theme's label ground is the chart's own).
    const auto boxes = [&](double bar) {
        t.c.setCrosshair(QPointF(right - (v.rightEdge - bar) * v.barWidth, y));
        return ofKind(t.record(), Call::path).size();
    };
    const ChartTheme& theme = *t.c.theme();
    const bool framed = !theme.crosshairLabel && !theme.panel;
    EXPECT_EQ(boxes(150), boxes(203) + (framed ? 2 : 1));
}

TEST(InteractionPainting, TimePartsFollowTheAxis) {
    const ChartStrings& strings = *ChartStrings::defaults();
    const ChartDisplayTime utc = ChartDisplayTime::utc();
    const std::int64_t t = utcMs(2026, 1, 5, 9, 7, 3);
    auto daily = barsAt({{utcMs(2026, 1, 5, 0, 0), 1}, {utcMs(2026, 1, 6, 0, 0), 1}});
    auto fiveSeconds = barsAt({{t, 1}, {t + 5000, 1}});
    using Parts = InteractionPainting::TimeParts;
    EXPECT_EQ(InteractionPainting::timeParts(t, daily.get(), Timeframe{IntervalUnit::day, 1}, utc,
                                             strings),
              (Parts{"Mon 5 Jan '26", std::nullopt}));
    EXPECT_EQ(InteractionPainting::timeParts(t, fiveSeconds.get(),
                                             Timeframe{IntervalUnit::second, 5}, utc, strings),
              (Parts{"Mon 5 Jan '26", "09:07:03"}));
    EXPECT_EQ(InteractionPainting::timeParts(t, fiveSeconds.get(), std::nullopt, utc, strings),
              (Parts{"Mon 5 Jan '26", "09:07:03"}))
        << "without an interval, bars 5 s apart show seconds";
    EXPECT_EQ(InteractionPainting::timeParts(t, nullptr, std::nullopt, utc, strings),
              (Parts{"Mon 5 Jan '26", "09:07"}));
    // The year's last two digits, padded.
    EXPECT_EQ(
        InteractionPainting::timeParts(utcMs(2005, 3, 1, 0, 0), nullptr, std::nullopt, utc, strings)
            .date,
        "Tue 1 Mar '05");
    // The display time decides the date: 23:30 UTC is the next day in Berlin.
    const auto berlin = ChartDisplayTime::inZone(QTimeZone("Europe/Berlin"));
    EXPECT_EQ(InteractionPainting::timeParts(utcMs(2026, 1, 5, 23, 30), nullptr, std::nullopt,
                                             berlin, strings),
              (Parts{"Tue 6 Jan '26", "00:30"}));
}

TEST(InteractionPainting, RenkoLabelsShowTheSourceSpanOfTheBrick) {
    InteractionChart t(0);
    // Quiet minutes, then a jump that forms bricks: within one day, then across midnight.
    auto source = barsAt({{utcMs(2026, 1, 5, 10, 0), 100},
                          {utcMs(2026, 1, 5, 10, 1), 100.2},
                          {utcMs(2026, 1, 5, 10, 2), 101.5},
                          {utcMs(2026, 1, 5, 23, 58), 101.6},
                          {utcMs(2026, 1, 6, 0, 3), 103.5}});
    t.c.setSeries(source);
    t.c.setInterval(Timeframe{IntervalUnit::minute, 1});
    auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
    style->type = ChartType::renko;
    style->renko = std::make_shared<const pm::market::RenkoTransform>(
        pm::market::RenkoParams{.sizing = pm::market::BoxSizing::traditional, .boxSize = 1});
    t.c.setStyle(style);
    const auto display = t.c.display();
    ASSERT_TRUE(display && display->from && display->to);
    const BarSeries& bricks = *display->series;
    // Every brick's label, checked against the source times it covers.
    bool sameDay = false;
    bool twoDays = false;
    for (int d = 0; d < bricks.length(); ++d) {
        const int from = (*display->from)[static_cast<std::size_t>(d)];
        const int to = (*display->to)[static_cast<std::size_t>(d)];
        const QString label = t.r.crosshairTimeLabel(bricks.timeMs(d));
        if (from == 2 && to == 2) {
            EXPECT_EQ(label, "Mon 5 Jan '26   10:02");
        } else if (from == 0 && to == 2) {
            EXPECT_EQ(label, "Mon 5 Jan '26   10:00 \u2013 10:02");
            sameDay = true;
        } else if (from == 3 && to == 4) {
            EXPECT_EQ(label, "Mon 5 Jan '26   23:58 \u2013 Tue 6 Jan '26   00:03");
            twoDays = true;
        } else if (from == 4 && to == 4) {
            EXPECT_EQ(label, "Tue 6 Jan '26   00:03");
        } else {
            ADD_FAILURE() << "unexpected brick " << from << ".." << to;
        }
    }
    EXPECT_TRUE(sameDay);
    EXPECT_TRUE(twoDays);
}

TEST(InteractionPainting, MainPanePriceLabelIsSnappedToTheTick) {
    InteractionChart t;
    t.c.setTickSize(0.25);
    const PaneGeometry pane = t.mainPane();
    const double y = pane.valueToY(101.13);
    const auto value = t.r.crosshairValue(*t.geometry, y);
    EXPECT_EQ(value.text, "101.25");
    EXPECT_EQ(value.pane.rect, pane.rect);
    t.c.setTickSize(std::nullopt);
    EXPECT_EQ(t.r.crosshairValue(*t.geometry, pane.valueToY(101.13)).text, "101.13");
}

TEST(AxisGhostPainting, PillSideIsTheCommittedSideOnHeikinAshi) {
    InteractionChart t(0);
    // Rising closes whose Heikin Ashi close (the bar's mean) lies under the last close.
    auto bars = std::make_shared<BarSeries>();
    bars->append(kStart, {.open = 100, .high = 101, .low = 99, .close = 100});
    bars->append(kStart + kMinute, {.open = 100, .high = 105, .low = 99, .close = 104});
    t.c.setSeries(bars);
    t.c.setTickSize(0.25);
    t.c.setChartType(ChartType::heikinAshi);
    t.c.setAxisGhostTicks(4, 2);  // brackets 1 and 0.5 away, inside the pane
    const double shownClose = t.c.series()->close(t.c.series()->length() - 1);
    ASSERT_LT(shownClose, 104.0);
    const double price = (shownClose + 104) / 2;  // above the shown close, below the source's
    render(t.r, kSize);
    ASSERT_TRUE(t.c.beginAxisGhost(price));
    const auto calls = t.record();
    const PaneGeometry pane = t.mainPane();
    const ChartTheme& theme = *t.c.theme();
    const auto tp = t.dashesIn(calls, (theme.takeProfit & 0x00FFFFFF) | 0x99000000u);
    const auto sl = t.dashesIn(calls, (theme.stopLoss & 0x00FFFFFF) | 0x99000000u);
    ASSERT_EQ(t.dashesIn(calls, theme.ghost).size(), 1u);
    ASSERT_EQ(tp.size(), 1u);
    ASSERT_EQ(sl.size(), 1u);
    const auto committed = t.c.endAxisGhost();
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->side, OrderSideLabel::buy);
    // A buy's target lies above the price: the painted brackets are the committed ones.
    EXPECT_NEAR(tp[0].y1(), pane.valueToY(committed->tp), 1e-9);
    EXPECT_NEAR(sl[0].y1(), pane.valueToY(committed->sl), 1e-9);
    EXPECT_LT(tp[0].y1(), sl[0].y1());
}

TEST(AxisGhostPainting, PillShowsTheContractDecimals) {
    InteractionChart t(0);
    t.c.setSeries(barsAt({{kStart, 1.2}, {kStart + kMinute, 1.25}}));
    t.c.setTickSize(0.00001);
    ASSERT_EQ(t.c.priceDecimals(), 5);
    render(t.r, kSize);
    ASSERT_TRUE(t.c.beginAxisGhost(1.23456));
    render(t.r, kSize);
    // The pill's text was laid out in white.
    const LabelCache* labels = t.r.recordedLabels();
    ASSERT_NE(labels, nullptr);
    EXPECT_TRUE(labels->contains(QStringLiteral("BUY LMT 1.23456"), {.foreground = 0xFFFFFFFF}));
}

TEST(AxisGhostPainting, NothingOutsideThePaneAndBracketsOnlyInside) {
    InteractionChart t;
    t.c.setTickSize(0.25);
    const PaneGeometry pane = t.mainPane();
    const ChartTheme& theme = *t.c.theme();
    // Above the pane: nothing beyond the legend.
    const auto legendOnly = t.record();
    ASSERT_TRUE(t.c.beginAxisGhost(pane.yToValue(pane.rect.top() - 5)));
    const auto above = t.record();
    EXPECT_EQ(ofKind(above, Call::lines).size(), ofKind(legendOnly, Call::lines).size());
    EXPECT_EQ(ofKind(above, Call::path).size(), ofKind(legendOnly, Call::path).size());
    t.c.cancelAxisGhost();
    // Just inside the bottom, a buy: the stop loss below falls outside and is skipped.
    const double price = pane.yToValue(pane.rect.bottom() - 1);
    ASSERT_TRUE(t.c.beginAxisGhost(price));
    ASSERT_EQ(t.c.axisGhostSide(), OrderSideLabel::buy);
    const auto calls = t.record();
    EXPECT_EQ(t.dashesIn(calls, theme.ghost).size(), 1u);
    EXPECT_EQ(t.dashesIn(calls, (theme.takeProfit & 0x00FFFFFF) | 0x99000000u).size(), 1u);
    EXPECT_TRUE(t.dashesIn(calls, (theme.stopLoss & 0x00FFFFFF) | 0x99000000u).empty());
    // The pill at the pane's left, in the ghost colour.
    const QImage image = render(t.r, kSize);
    const double y = pane.valueToY(price);
    EXPECT_EQ(image.pixel(static_cast<int>(pane.rect.left() + 10), static_cast<int>(y)),
              theme.ghost);
}

}  // namespace interaction_painter_test
