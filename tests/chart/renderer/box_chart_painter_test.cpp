// Box charts through the recording engine and pixel probes: bricks with and without kind
// bits, Kagi widths and turns, point-and-figure glyphs and their fallbacks.

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>

#include "chart/renderer/box_chart_painter.h"
#include "market/display_series.h"
#include "recording_engine.h"
#include "render_support.h"

using namespace pm::chart;
using namespace pm::chart::test;
using pm::market::BarSeries;
using pm::market::DisplaySeries;

namespace {

struct Bar {
    double open, high, low, close;
};

std::shared_ptr<BarSeries> barsOf(const std::vector<Bar>& list) {
    auto s = std::make_shared<BarSeries>();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Bar& b = list[i];
        s->append(kStart + static_cast<std::int64_t>(i) * kMinute,
                  {.open = b.open, .high = b.high, .low = b.low, .close = b.close});
    }
    return s;
}

// A chart of the given type and bar width whose box painter is called straight: the pane is
// built so that bar i is centred at x = 100 + i * barWidth, prices low..high over 400 px.
class BoxChart {
  public:
    // The base style is copied before its type is set, so neither the caller's style nor the
    // shared defaults change. The 40 rising bars only feed the controller's own frame; the bars
    // under test go to record() or image().
    BoxChart(ChartType type, double barWidth, std::optional<ChartStyle> base = std::nullopt) {
        controller.setTheme(testTheme());
        controller.setSeries(risingBars(40));
        auto style = std::make_shared<ChartStyle>(base ? *base : *ChartStyle::defaults());
        style->type = type;
        controller.setStyle(style);
        // zoomAt takes a factor, so the wanted width is divided by the present one: going from 8
        // px to 12 px needs 1.5. x() and pane() read the resulting width back from the viewport.
        controller.zoomAt(0, 0, barWidth / controller.viewport().barWidth);
    }

    PaneGeometry pane(double low, double high) const {
        const ChartViewport& v = controller.viewport();
        // The right side of the rectangle stands for rightEdge, so bar i lies (rightEdge - i) *
        // barWidth to its left, which leaves 100 + i * barWidth. With prices 5..15 one unit is 40
        // px: 15 is at y 0, 11 at 160 and 8 at 280.
        return {QRectF(0, 0, 100 + v.rightEdge * v.barWidth, 400), low, high};
    }
    double x(int i) const { return 100 + i * controller.viewport().barWidth; }

    // The renderer has to run once first, because paintBoxChart is given r.frame(). The range
    // 0..1000 reaches past the end of every series used here, so the painter also has to cope with
    // a last index beyond the bars.
    std::vector<Call> record(const DisplaySeries& shown, const PaneGeometry& pane,
                             double ratio = 1) {
        ChartRenderer r(controller);
        render(r, QSize(200, 100), ratio);  // the frame at that ratio
        RecordingDevice device;
        {
            QPainter painter(&device);
            paintBoxChart(painter, r.frame(), *r.frame().theme, pane, shown, 0, 1000);
        }
        return device.engine.calls;
    }

    // The image holds device pixels while the painter draws in logical ones, so a probe must
    // multiply its coordinates by the ratio: y 120 is pixel row 240 at ratio 2.
    QImage image(const DisplaySeries& shown, const PaneGeometry& pane, double ratio) {
        ChartRenderer r(controller);
        render(r, QSize(200, 100), ratio);
        QImage out(static_cast<int>(std::ceil(pane.rect.width() * ratio)),
                   static_cast<int>(400 * ratio), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::white);
        QPainter painter(&out);
        paintBoxChart(painter, r.frame(), *r.frame().theme, pane, shown, 0, 1000);
        return out;
    }

    // Members are built in the order they are declared, so the clock has to stand before the
    // controller that is built from it.
    pm::core::FakeClock clock{kStart};
    ChartController controller{clock};
};

// No flags at all and an empty flag vector are different inputs, hence the optionals. What extra
// means depends on the chart type: the price of the turn for Kagi, with NaN for no turn, and the
// box size for point and figure.
DisplaySeries shownOf(const BarSeries& bars, std::optional<std::vector<std::uint8_t>> flags = {},
                      std::optional<std::vector<double>> extra = {}) {
    DisplaySeries shown = DisplaySeries::plain(bars);
    shown.flags = std::move(flags);
    shown.extra = std::move(extra);
    return shown;
}

// The (from, to) pairs of a path made of moveTo/lineTo pieces.
std::vector<QLineF> piecesOf(const QPainterPath& path) {
    std::vector<QLineF> out;
    // A move directly followed by a line counts and nothing else does, so a longer polyline gives
    // just its first piece. Comparing the pieces therefore also checks that each stroke begins
    // with its own moveTo.
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        const auto a = path.elementAt(i);
        const auto b = path.elementAt(i + 1);
        if (a.isMoveTo() && b.isLineTo()) {
            out.emplace_back(a.x, a.y, b.x, b.y);
        }
    }
    return out;
}

// Finds the first path drawn in a colour, judged by the brush if there is one and else by the pen.
// The result points into the passed list, which must outlive it, and is null when nothing matches.
const Call* pathIn(const std::vector<Call>& calls, QRgb color) {
    for (const Call* call : ofKind(calls, Call::path)) {
        const QRgb c = call->brush.style() != Qt::NoBrush ? call->brush.color().rgba()
                                                          : call->pen.color().rgba();
        if (c == color) {
            return call;
        }
    }
    return nullptr;
}

int rectsIn(const QPainterPath& path) {
    return path.elementCount() / 5;  // addRect: a move and four lines
}

}  // namespace

TEST(BoxChartPainting, RenkoDirectionByFlagsElseOpenAtMostClose) {
    ChartStyle bordered = *ChartStyle::defaults();
    bordered.borderUp = 0xFF000011;
    bordered.borderDown = 0xFF000022;
    BoxChart chart(ChartType::renko, 10, bordered);
    const ChartTheme& theme = *chart.controller.theme();
    // Equal open and close, rising, falling.
    const auto bars = barsOf({{10, 10, 10, 10}, {10, 11, 10, 11}, {11, 11, 10, 10}});
    const PaneGeometry pane = chart.pane(5, 15);
    struct Case {
        std::optional<std::vector<std::uint8_t>> flags;
        int up;
        int down;
    };
    // Without flags, 10 <= 10 and 10 <= 11 are up and 11 > 10 is down. Flags {0, 1, 1} give the
    // same counts with other bricks: the first is down and the last up. With {0} the first is down
    // by its flag, the second up and the third down by their prices, so 1 and 2.
    const Case cases[] = {
        {std::nullopt, 2, 1},
        {std::vector<std::uint8_t>{0, 1, 1}, 2, 1},
        {std::vector<std::uint8_t>{0}, 1, 2},  // shorter than the bars: the rest fall back
    };
    for (const Case& c : cases) {
        const auto calls = chart.record(shownOf(*bars, c.flags), pane);
        const Call* up = pathIn(calls, 0xFF000011);
        const Call* down = pathIn(calls, 0xFF000022);
        ASSERT_TRUE(up && down);
        EXPECT_EQ(rectsIn(up->shape), c.up);
        EXPECT_EQ(rectsIn(down->shape), c.down);
        // With winding fill, overlapping rectangles of the same direction stay filled; the
        // even-odd rule would cut holes where two bricks share pixels.
        EXPECT_EQ(up->shape.fillRule(), Qt::WindingFill);
        // Borders first, then the bodies of the bricks tall enough for an inner rectangle.
        const auto paths = ofKind(calls, Call::path);
        ASSERT_GE(paths.size(), 3u);
        EXPECT_EQ(paths[0], up);
        EXPECT_EQ(paths[1], down);
        EXPECT_TRUE(paths[2]->brush.color().rgba() == theme.upBody ||
                    paths[2]->brush.color().rgba() == theme.downBody);
    }
}

TEST(BoxChartPainting, BrickWicksBordersAndThinMode) {
    // A Renko up brick whose low reaches below it (a wick), and a flat one.
    const auto bars = barsOf({{10, 11, 8, 11}, {11, 11, 11, 11}});
    const auto shown = shownOf(*bars, std::vector<std::uint8_t>{1, 1});
    {
        BoxChart chart(ChartType::renko, 10);
        const PaneGeometry pane = chart.pane(5, 15);
        const auto calls = chart.record(shown, pane);
        const auto lines = ofKind(calls, Call::lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->pen.color().rgba(), chart.controller.theme()->up) << "wick colour";
        EXPECT_EQ(lines[0]->segments[0],
                  QLineF(chart.x(0), pane.valueToY(11), chart.x(0), pane.valueToY(8)));
    }
    {
        BoxChart chart(ChartType::lineBreak, 10);
        EXPECT_TRUE(ofKind(chart.record(shown, chart.pane(5, 15)), Call::lines).empty())
            << "line break never draws wicks";
    }
    {
        // Borders without body: the brick and its inner rectangle in one even-odd path; the
        // flat brick (1 px tall) has no inner rectangle.
        ChartStyle outline = *ChartStyle::defaults();
        outline.showBody = false;
        BoxChart chart(ChartType::renko, 10, outline);
        const auto calls = chart.record(shown, chart.pane(5, 15));
        const auto paths = ofKind(calls, Call::path);
        ASSERT_EQ(paths.size(), 1u);
        // The even-odd rule leaves the inner rectangle open, so a brick shows as a frame. Outer
        // and inner rectangle of the first brick plus the single one of the flat brick make 3.
        EXPECT_EQ(paths[0]->shape.fillRule(), Qt::OddEvenFill);
        EXPECT_EQ(rectsIn(paths[0]->shape), 3);
    }
    {
        // Thin mode: one line per brick in the body colour, at least half a pixel tall.
        BoxChart chart(ChartType::renko, 2);
        const PaneGeometry thin = chart.pane(5, 15);
        const auto calls = chart.record(shown, thin);
        EXPECT_TRUE(ofKind(calls, Call::path).empty());
        const auto lines = ofKind(calls, Call::lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->pen.color().rgba(), chart.controller.theme()->upBody);
        // Both bricks are segments of one call. The flat one would have length 0 and is stretched
        // to 0.5, while the first reaches down to its low of 8, so the wick is not lost in this
        // mode.
        ASSERT_EQ(lines[0]->segments.size(), 2u);
        EXPECT_DOUBLE_EQ(lines[0]->segments[1].dy(), 0.5);
        EXPECT_DOUBLE_EQ(lines[0]->segments[0].y2(), thin.valueToY(8));
    }
}

TEST(BoxChartPainting, KagiThickWidthByBarWidthAndRatio) {
    const auto bars = barsOf({{10, 12, 10, 12}, {12, 12, 9, 9}});
    const auto shown = shownOf(*bars, std::vector<std::uint8_t>{3, 0});
    struct Case {
        double barWidth;
        double ratio;
        double thick;
        double thin;
    };
    // Widths are in logical pixels and do not change with the ratio: 12 px bars give 3 at ratios 1
    // and 2, and 6 px bars give 2 at ratios 1 and 3. At 2.9 px thick shrinks to 1, and colour
    // alone tells the two apart.
    const Case cases[] = {{12, 1, 3, 1}, {6, 1, 2, 1},   {4, 1, 2, 1}, {2.9, 1, 1, 1},
                          {12, 2, 3, 1}, {2.9, 2, 1, 1}, {6, 3, 2, 1}, {2, 3, 1, 1}};
    for (const Case& c : cases) {
        BoxChart chart(ChartType::kagi, c.barWidth);
        const ChartTheme& theme = *chart.controller.theme();
        const auto calls = chart.record(shown, chart.pane(5, 15), c.ratio);
        const auto paths = ofKind(calls, Call::path);
        ASSERT_EQ(paths.size(), 2u) << c.barWidth;
        EXPECT_EQ(paths[0]->pen.color().rgba(), theme.down);
        EXPECT_NEAR(paths[0]->pen.widthF(), c.thin, 1e-9) << c.barWidth << " " << c.ratio;
        EXPECT_EQ(paths[1]->pen.color().rgba(), theme.up);
        EXPECT_NEAR(paths[1]->pen.widthF(), c.thick, 1e-9) << c.barWidth << " " << c.ratio;
        // A square cap extends half a pen width past each end, which fills the corner where a
        // vertical and a horizontal piece meet. Without a brush the open path is stroked but not
        // filled.
        EXPECT_EQ(paths[1]->pen.capStyle(), Qt::SquareCap);
        EXPECT_EQ(paths[1]->brush.style(), Qt::NoBrush);
    }
}

TEST(BoxChartPainting, KagiTurnSwitchesExactlyAtItsPrice) {
    // Rising thick 10 -> 12; then falling from 12, starting thick, through the waist at 10 to 9.
    // The third stroke has no turn and keeps its thin start.
    const auto bars = barsOf({{10, 12, 10, 12}, {12, 12, 9, 9}, {9, 11, 9, 11}});
    // In the flags, 2 stands for a thick start and 1 for a thick end. The second stroke has 2
    // alone, so it changes at its extra value 10; the third has 1 alone, but NaN gives it no place
    // to change.
    const auto shown =
        shownOf(*bars, std::vector<std::uint8_t>{3, 2, 1}, std::vector<double>{NAN, 10, NAN});
    BoxChart chart(ChartType::kagi, 12);
    const PaneGeometry pane = chart.pane(5, 15);
    const auto calls = chart.record(shown, pane);
    const auto paths = ofKind(calls, Call::path);
    ASSERT_EQ(paths.size(), 2u);
    const auto thin = piecesOf(paths[0]->shape);
    const auto thick = piecesOf(paths[1]->shape);
    const auto snap = [](double v) { return crispCoordinate(v, 1); };
    const double x0 = snap(chart.x(0));
    const double x1 = snap(chart.x(1));
    const double x2 = snap(chart.x(2));
    const auto y = [&](double v) { return pane.valueToY(v); };
    // Each connector carries on the thickness that the stroke before it ended with: the one at 12
    // is thick, the one at 9 thin. The second stroke is split at y(10) with no gap or overlap.
    const std::vector<QLineF> expectedThick{
        {x0, y(10), x0, y(12)}, {x0, y(12), x1, y(12)}, {x1, y(12), x1, y(10)}};
    const std::vector<QLineF> expectedThin{
        {x1, y(10), x1, y(9)}, {x1, y(9), x2, y(9)}, {x2, y(9), x2, y(11)}};
    EXPECT_EQ(thick, expectedThick);
    EXPECT_EQ(thin, expectedThin);
}

TEST(BoxChartPainting, KagiProbedAtRatiosOneAndTwo) {
    const auto bars = barsOf({{10, 14, 10, 14}, {14, 14, 8, 8}});
    const auto shown = shownOf(*bars, std::vector<std::uint8_t>{3, 0});
    for (const double ratio : {1.0, 2.0}) {
        for (const auto& [barWidth, thick] : {std::pair{12.0, 3.0}, std::pair{2.5, 1.0}}) {
            BoxChart chart(ChartType::kagi, barWidth);
            const PaneGeometry pane = chart.pane(5, 15);
            const QImage image = chart.image(shown, pane, ratio);
            const QRgb up = QColor::fromRgba(chart.controller.theme()->up).rgba();
            // Price 12 is crossed by both strokes, 10 to 14 and 14 to 8, but the second is in the
            // down colour, so counting up pixels measures the thick stroke alone.
            const int row = static_cast<int>(pane.valueToY(12) * ratio);
            int run = 0;
            for (int px = 0; px < image.width(); ++px) {
                // An exact colour match leaves out blended edge pixels, so a stroke that is off
                // the pixel grid fails the count as well. At ratio 2 a width of 3 must cover
                // exactly 6 device pixels.
                run += image.pixel(px, row) == up;
            }
            EXPECT_EQ(run, static_cast<int>(thick * ratio)) << ratio << " " << barWidth;
        }
    }
}

TEST(BoxChartPainting, PointFigureGlyphsLinesAndBoxSizes) {
    // An X column over boxes 5..8 and an O column over 7..5; box size 1.
    const auto bars = barsOf({{5, 8.5, 4.5, 8}, {7, 7.5, 4.5, 5}});
    // Flag 1 is an X column and 0 an O column. High and low lie half a box beyond the outer boxes,
    // 8.5 over 8 and 4.5 under 5, which lets a lost box size be recovered from the high.
    const std::vector<std::uint8_t> flags{1, 0};
    {
        // 20 px boxes at 10 px per bar: glyphs 8 px with a 1 px stroke.
        BoxChart chart(ChartType::pointAndFigure, 10);
        const PaneGeometry pane = chart.pane(0, 20);
        const auto given = chart.record(shownOf(*bars, flags, std::vector<double>{1, 1}), pane);
        const ChartTheme& theme = *chart.controller.theme();
        const Call* crosses = pathIn(given, theme.up);
        const Call* noughts = pathIn(given, theme.down);
        ASSERT_TRUE(crosses && noughts);
        EXPECT_DOUBLE_EQ(crosses->pen.widthF(), 1);
        EXPECT_DOUBLE_EQ(noughts->pen.widthF(), 1);
        const auto pieces = piecesOf(crosses->shape);
        ASSERT_EQ(pieces.size(), 8u) << "two diagonals for each of four boxes";
        // h = 8 / 2 - 1 / 2: each diagonal spans 7 px.
        EXPECT_DOUBLE_EQ(pieces[0].dx(), 7);
        EXPECT_DOUBLE_EQ(pieces[0].p1().y() + 3.5, pane.valueToY(5));
        EXPECT_NEAR(noughts->shape.boundingRect().width(), 7, 1e-9);
        EXPECT_TRUE(ofKind(given, Call::lines).empty());

        // A missing or bad box size comes from the high: the same glyphs.
        for (const auto& extra :
             {std::optional<std::vector<double>>{}, std::optional<std::vector<double>>{{-1, 0}},
              std::optional<std::vector<double>>{{NAN}}}) {
            // Twice the distance from the top box to the high gives the size back: (8.5 - 8) * 2 =
            // 1. The inputs are no list at all, values that are not positive, and a NaN in a list
            // shorter than the bars.
            const auto derived = chart.record(shownOf(*bars, flags, extra), pane);
            const Call* derivedCrosses = pathIn(derived, theme.up);
            ASSERT_TRUE(derivedCrosses);
            EXPECT_EQ(derivedCrosses->shape, crosses->shape);
        }
    }
    {
        // 3 px boxes: glyph 2.7 < 4, every column a line 7 px wide in its colour.
        BoxChart chart(ChartType::pointAndFigure, 10);
        const auto calls = chart.record(shownOf(*bars, flags, std::vector<double>{1, 1}),
                                        chart.pane(0, 400.0 / 3));
        EXPECT_TRUE(ofKind(calls, Call::path).empty());
        const auto lines = ofKind(calls, Call::lines);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_DOUBLE_EQ(lines[0]->pen.widthF(), 7);
        EXPECT_EQ(lines[0]->pen.color().rgba(), chart.controller.theme()->up);
        EXPECT_EQ(lines[1]->pen.color().rgba(), chart.controller.theme()->down);
    }
    {
        // A column far taller than the pane draws only the boxes within one box of it.
        BoxChart chart(ChartType::pointAndFigure, 10);
        const auto tall = barsOf({{0, 1000.5, -0.5, 1000}});
        // No box size is given, so it follows from the high of 1000.5. Of the 1001 boxes the pane
        // shows 0..20; box 21 is one box above its upper edge and still counts, and the column has
        // nothing below 0, which makes 22 crosses of two diagonals.
        const auto calls =
            chart.record(shownOf(*tall, std::vector<std::uint8_t>{1}), chart.pane(0, 20));
        const Call* crosses = pathIn(calls, chart.controller.theme()->up);
        ASSERT_TRUE(crosses);
        EXPECT_EQ(piecesOf(crosses->shape).size(), 2u * 22);  // boxes 0..21
    }
}

TEST(BoxChartPainting, PointFigureColumnsKeepTheirTopBoxDespiteRounding) {
    // Box levels of a real transform: (top - bottom) / box comes out a hair below the whole
    // number of boxes (3.99999999999987 and 6.99999999999999), which must not lose the top box.
    const double box = 0.065962804582755316;
    const double xLow = 100.06557455203982;
    const double xHigh = 100.32942577037083;
    const double oLow = 99.274020897046753;
    const double oHigh = 99.73576052912604;
    // A column holds (top - bottom) / box + 1 boxes. Cutting 3.99999999999987 down to 3 would give
    // 4 crosses where 5 are due, and 6.99999999999999 would give 7 circles where 8 are due.
    const auto bars = barsOf({{xLow, xHigh + box / 2, xLow - box / 2, xHigh},
                              {oHigh, oHigh + box / 2, oLow - box / 2, oLow}});
    BoxChart chart(ChartType::pointAndFigure, 10);
    const auto calls =
        chart.record(shownOf(*bars, std::vector<std::uint8_t>{1, 0}, std::vector<double>{box, box}),
                     chart.pane(99, 100.5));
    const ChartTheme& theme = *chart.controller.theme();
    const Call* crosses = pathIn(calls, theme.up);
    const Call* noughts = pathIn(calls, theme.down);
    ASSERT_TRUE(crosses && noughts);
    EXPECT_EQ(piecesOf(crosses->shape).size(), 2u * 5);
    int circles = 0;
    for (int k = 0; k < noughts->shape.elementCount(); ++k) {
        circles += noughts->shape.elementAt(k).isMoveTo() ? 1 : 0;
    }
    EXPECT_EQ(circles, 8);
}

TEST(BoxChartPainting, EmptyOrBrokenInputDrawsNothingAndNeverThrows) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Three kinds of bad bar: all NaN, infinities, and one with a usable open and close of 1 and 2
    // but a NaN high, which would get past a check of the body alone.
    const auto broken = barsOf({{nan, nan, nan, nan}, {inf, inf, -inf, -inf}, {1, nan, 0, 2}});
    const BarSeries empty;
    for (const ChartType type :
         {ChartType::renko, ChartType::lineBreak, ChartType::kagi, ChartType::pointAndFigure}) {
        BoxChart chart(type, 10);
        const PaneGeometry pane = chart.pane(0, 10);
        EXPECT_TRUE(chart.record(shownOf(empty), pane).empty());
        EXPECT_TRUE(chart.record(DisplaySeries{}, pane).empty());
        EXPECT_NO_THROW(chart.record(
            shownOf(*broken, std::vector<std::uint8_t>{}, std::vector<double>{nan, inf, -inf}),
            pane));
        const PaneGeometry badPane{QRectF(0, 0, 700, 400), nan, inf};
        EXPECT_NO_THROW(chart.record(shownOf(*broken), badPane));
        // Not throwing is too weak a check on its own, so the recorded line segments are examined
        // too: a y that is not finite must be dropped before it reaches the painter.
        for (const Call& call : chart.record(shownOf(*broken), pane)) {
            for (const QLineF& l : call.segments) {
                EXPECT_TRUE(std::isfinite(l.y1()) && std::isfinite(l.y2()));
            }
        }
        // The entry point of the chart-type dispatch, with a frame of the controller's own
        // display that no paint has taken.
        const ChartController& c = chart.controller;
        PaintScratch scratch;
        const RenderFrame frame{.theme = c.theme(),
                                .style = c.style(),
                                .geometry = PlotGeometry(QSizeF(200, 100), *c.theme()),
                                .viewport = c.viewport(),
                                .bars = c.series(),
                                .display = c.display(),
                                .scratch = &scratch};
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        EXPECT_NO_THROW(paintBoxChart(painter, frame, *frame.theme, pane, empty, 0, 10));
        // A range whose first index 5 lies after its last index 1 must also pass without a throw.
        EXPECT_NO_THROW(paintBoxChart(painter, frame, *frame.theme, pane, *broken, 5, 1));
    }
}
