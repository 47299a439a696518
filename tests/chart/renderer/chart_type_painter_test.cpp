// The bar-style chart types (OHLC bars, hollow candles, volume candles, high-low) and the
// dispatch, seen through the recording engine and through pixels at ratios 1 and 2.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/chart_type.h"
#include "support/log_capture.h"
#include "type_frame.h"

using namespace pm::chart;
using namespace pm::chart::test;
using pm::market::BarValues;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rectangle k of a path built from addRect calls (five elements each).
QRectF rectOf(const QPainterPath& path, int k) {
    // QPainterPath::addRect stores a moveTo at the top left, three lineTo corners and a closing
    // lineTo, so elements 5k and 5k + 2 are opposite corners. For k = 1 these are elements 5 and
    // 7. The caller must know that rectangle k exists, which is why the tests assert a count or a
    // non-empty list first.
    const auto a = path.elementAt(5 * k);
    const auto b = path.elementAt(5 * k + 2);
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

// Counts correctly only while a path holds nothing but addRect calls, since any other element
// would shift the groups of five. An empty path gives 0.
int rectCount(const QPainterPath& path) {
    return path.elementCount() / 5;
}

// Compares channel by channel and ignores alpha. A single channel off by more than the tolerance
// makes the colours differ, which the negative check with a tolerance of 40 relies on.
bool near(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRgb pixelAt(const QImage& image, double x, double y) {
    const double r = image.devicePixelRatio();
    return image.pixel(static_cast<int>(std::floor(x * r)), static_cast<int>(std::floor(y * r)));
}

// Whether x is where crispCoordinate puts coordinates at this ratio.
bool onDeviceGrid(double x, double ratio) {
    // Moves x a quarter of a device pixel to the left and snaps it again; a coordinate already on
    // the grid comes back to itself. The 1e-9 absorbs the error of the floating-point arithmetic.
    return std::fabs(crispCoordinate(x - 0.25 / ratio, ratio) - x) < 1e-9;
}

}  // namespace

TEST(ChartTypePainting, OhlcStrokeAndTicksFollowTheBarWidth) {
    struct Case {
        double width;
        bool thinBars;
        double ratio;
        double stroke;
        double tick;
    };
    // A tick of 0 stands for bars drawn as the vertical stroke alone, which happens at width 2.9
    // but not at 3. The stroke of 2 / 1.5 is two whole device pixels at ratio 1.5. Only the 21
    // wide case without thinBars gets a thicker stroke; at 6.9 it is still 1.
    const Case cases[] = {
        {8, true, 1, 1, 2}, {2.9, true, 1, 1, 0},       {3, true, 1, 1, 1},    {21, false, 1, 3, 6},
        {8, true, 2, 1, 2}, {8, true, 1.5, 2 / 1.5, 2}, {6.9, false, 1, 1, 2},
    };
    for (const Case& k : cases) {
        TestChart chart(60);
        ChartController& c = chart.controller;
        auto style = styleOf(ChartType::bars);
        style->thinBars = k.thinBars;
        c.setStyle(style);
        setBarWidth(c, k.width);
        const TypeFrame f = recordType(c, k.ratio);
        const auto lines = f.inPane(Call::lines);
        // The rising bars come in the first call and the falling ones in the second. A failed
        // ASSERT leaves the whole test, so the indexing below cannot run past the list, but the
        // remaining cases are then not tried.
        ASSERT_EQ(lines.size(), 2u) << k.width;
        EXPECT_EQ(lines[0]->pen.color().rgba(), c.theme()->up);
        EXPECT_EQ(lines[1]->pen.color().rgba(), c.theme()->down);
        for (const Call* call : lines) {
            EXPECT_NEAR(call->pen.widthF(), k.stroke, 1e-9) << k.width;
            // Square or round caps would lengthen each segment by half the pen width, so the ticks
            // would run into the vertical stroke and reach further out than the segment ends
            // checked below.
            EXPECT_EQ(call->pen.capStyle(), Qt::FlatCap);
            const auto& s = call->segments;
            // With ticks each bar adds three segments in the order vertical, open, close. Without
            // them the divisor is 1, which holds for any size, so the case rests on the checks of
            // the first segment.
            ASSERT_EQ(s.size() % (k.tick > 0 ? 3 : 1), 0u) << k.width;
            ASSERT_FALSE(s.empty());
            const QLineF& bar = s[0];
            EXPECT_EQ(bar.x1(), bar.x2());
            if (k.thinBars) {
                EXPECT_TRUE(onDeviceGrid(bar.x1(), k.ratio)) << bar.x1();
            }
            if (k.tick == 0) {
                continue;
            }
            const QLineF& open = s[1];
            const QLineF& close = s[2];
            // For width 8 at ratio 1 the stroke is 1 and the tick 2, so with the bar at x the open
            // tick runs from x - 2.5 to x - 0.5 and the close tick from x + 0.5 to x + 2.5. The
            // tick length is counted from the edge of the stroke, not from its centre.
            EXPECT_NEAR(open.x2() - open.x1(), k.tick, 1e-9) << k.width;
            EXPECT_NEAR(close.x2() - close.x1(), k.tick, 1e-9) << k.width;
            EXPECT_NEAR(open.x2(), bar.x1() - k.stroke / 2, 1e-9) << "left of the stroke";
            EXPECT_NEAR(close.x1(), bar.x1() + k.stroke / 2, 1e-9) << "right of the stroke";
        }
    }
}

TEST(ChartTypePainting, FlatBarIsOnePixelTall) {
    // The outer bars span 96 to 104, which gives the price scale a real range. The third bar
    // falls, so in the OHLC case it goes to the second lines call and leaves the segments of the
    // first two together in lines[0].
    const auto bars = barsOf({{.open = 100, .high = 104, .low = 96, .close = 101},
                              flat(100),
                              {.open = 101, .high = 103, .low = 99, .close = 100}});
    for (const ChartType type : {ChartType::bars, ChartType::highLow}) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        c.setSeries(bars);
        c.setStyle(styleOf(type));
        const TypeFrame f = recordType(c);
        if (type == ChartType::bars) {
            const auto lines = f.inPane(Call::lines);
            ASSERT_EQ(lines.size(), 2u);
            // The flat bar closes at its open: up. Up bars 0 and 1 have three segments each;
            // bar 1's vertical stroke is the fourth.
            const QLineF flatBar = lines[0]->segments.at(3);
            EXPECT_NEAR(flatBar.y2() - flatBar.y1(), 1, 1e-9);
        } else {
            // High-low bars are not split by direction: all three boxes share one path in bar
            // order, so rectangle 1 is the flat bar. Its width of 5.6 is 0.7 of a bar width of 8.
            const auto paths = f.inPane(Call::path);
            ASSERT_EQ(paths.size(), 1u);
            ASSERT_EQ(rectCount(paths[0]->shape), 3);
            EXPECT_NEAR(rectOf(paths[0]->shape, 1).height(), 1, 1e-9);
            EXPECT_NEAR(rectOf(paths[0]->shape, 1).width(), 5.6, 1e-9);
        }
    }
}

TEST(ChartTypePainting, BarsWithBadPricesAreLeftOut) {
    // Bar 1 has no open, bar 2 an infinite high, bar 3 no close; bars 0 and 4 are sound.
    const BarValues sound{.open = 100, .high = 102, .low = 99, .close = 101, .volume = 5};
    // Each bad bar is a copy of the sound one with a single price spoiled, so a wrong count points
    // to the handling of that one field.
    BarValues noOpen = sound;
    noOpen.open = kNaN;
    BarValues badHigh = sound;
    badHigh.high = kInf;
    BarValues noClose = sound;
    noClose.close = kNaN;
    const auto bars = barsOf({sound, noOpen, badHigh, noClose, sound});
    struct Case {
        ChartType type;
        int drawn;
    };
    // High-low reads only highs and lows: bars 1 and 3 stay.
    const Case cases[] = {{ChartType::bars, 2},
                          {ChartType::hollowCandles, 2},
                          {ChartType::volumeCandles, 2},
                          {ChartType::highLow, 4}};
    for (const Case& k : cases) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        c.setSeries(bars);
        c.setStyle(styleOf(k.type));
        const TypeFrame f = recordType(c);
        int drawn = 0;
        for (const Call* call : f.inPane(Call::path)) {
            // A hollow body is two rectangles under the odd-even rule and a solid one is a single
            // rectangle, so halving turns rectangles into bars. Two hollow bodies give four
            // rectangles and count as 2.
            drawn += rectCount(call->shape) / (call->shape.fillRule() == Qt::OddEvenFill ? 2 : 1);
        }
        // OHLC bars have no bodies and are counted by their three segments each. For the candle
        // types the line calls hold wicks, and adding them would count the same bars twice.
        if (k.type == ChartType::bars) {
            for (const Call* call : f.inPane(Call::lines)) {
                drawn += call->count / 3;
            }
        }
        EXPECT_EQ(drawn, k.drawn) << nameOf(k.type);
    }
}

// Two comparisons are independent here: close against the previous close picks the colour, close
// against the bar's own open picks hollow or solid. The four bars cover each combination once. The
// first bar has no previous close and is compared with its own open.
TEST(ChartTypePainting, HollowCandlesTakeTheirColourFromThePreviousClose) {
    const auto bars = barsOf({
        {.open = 100, .high = 103, .low = 99, .close = 102},   // own open: rising, hollow up
        {.open = 103, .high = 104, .low = 100, .close = 101},  // below both: solid down
        {.open = 104, .high = 105, .low = 101, .close = 102},  // falls, above 101: solid up
        {.open = 99, .high = 102, .low = 98, .close = 101},    // rises, below 102: hollow down
    });
    TestChart chart(0);
    ChartController& c = chart.controller;
    c.setSeries(bars);
    auto style = styleOf(ChartType::hollowCandles);
    // If the setting were honoured, bar 2 would be coloured by its own fall from 104 to 102 and
    // come out down instead of up.
    style->colorByPreviousClose = false;  // not read
    c.setStyle(style);
    const TypeFrame f = recordType(c);
    const auto paths = f.inPane(Call::path);
    ASSERT_EQ(paths.size(), 4u);
    const ChartTheme& t = *c.theme();
    // The paths are grouped by look, not in bar order: hollow up is bar 0, hollow down bar 3,
    // solid up bar 2 and solid down bar 1. A hollow body's inner rectangle lies inside both
    // outlines, an even count, so the odd-even rule leaves it unpainted.
    const struct {
        QRgb color;
        Qt::FillRule rule;
        int rects;
    } expected[] = {{t.up, Qt::OddEvenFill, 2},
                    {t.down, Qt::OddEvenFill, 2},
                    {t.up, Qt::WindingFill, 1},
                    {t.down, Qt::WindingFill, 1}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(paths[k]->brush.color().rgba(), expected[k].color) << k;
        EXPECT_EQ(paths[k]->shape.fillRule(), expected[k].rule) << k;
        EXPECT_EQ(rectCount(paths[k]->shape), expected[k].rects) << k;
    }
    // The frame is one device pixel around the snapped body.
    const QRectF outer = rectOf(paths[0]->shape, 0);
    const QRectF inner = rectOf(paths[0]->shape, 1);
    EXPECT_NEAR(inner.left() - outer.left(), 1, 1e-9);
    EXPECT_NEAR(outer.bottom() - inner.bottom(), 1, 1e-9);
    // 2.8 is half of the 5.6 wide body. The snapped coordinate is the centre line of the frame's
    // left side, and the outer edge lies half of its 1 pixel width further left.
    EXPECT_NEAR(outer.left(), crispCoordinate(f.x(0) - 2.8, 1) - 0.5, 1e-9);
}

TEST(ChartTypePainting, HollowBodyNeedsMoreThanTwoDevicePixelsPlusOne) {
    // Bar 1 rises by 0.8 of a 100-wide range: between 3 and 3.67 pixels tall. One device pixel
    // p is 1 at ratios 1 and 2 and 2 / 1.5 at ratio 1.5, where the body must exceed 3.67.
    const auto bars = barsOf({{.open = 100, .high = 100, .low = 0, .close = 0},
                              {.open = 50, .high = 51, .low = 49, .close = 50.8}});
    for (const double ratio : {1.0, 1.5, 2.0}) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        c.setSeries(bars);
        c.setStyle(styleOf(ChartType::hollowCandles));
        const TypeFrame f = recordType(c, ratio);
        // Prices grow upwards and y grows downwards, so the lower price has the larger y and the
        // difference is positive.
        const double height = f.y(50) - f.y(50.8);
        // These bounds keep the body above the limit of 3 for p = 1 and below 3.67 for ratio 1.5.
        // Outside them every ratio would give the same answer and the test would prove nothing.
        ASSERT_GT(height, 3);
        ASSERT_LT(height, 2 * (2 / 1.5) + 1);
        // Bar 0 falls from 100 to 0 and is solid, so any odd-even path can only come from bar 1.
        bool hollow = false;
        for (const Call* call : f.inPane(Call::path)) {
            hollow = hollow || call->shape.fillRule() == Qt::OddEvenFill;
        }
        EXPECT_EQ(hollow, ratio != 1.5) << ratio;
    }
}

TEST(ChartTypePainting, HollowCandlePixelsShowTheFrameAndTheBackground) {
    const auto bars = barsOf({{.open = 100, .high = 103, .low = 99, .close = 102},
                              {.open = 102, .high = 104, .low = 100, .close = 101}});
    for (const double ratio : {1.0, 2.0}) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        c.setSeries(bars);
        c.setStyle(styleOf(ChartType::hollowCandles));
        ChartRenderer r(c);
        render(r, kTypeSize, ratio);
        // Only this second image is probed, so the pixels come from a renderer that has already
        // painted a frame.
        const QImage image = render(r, kTypeSize, ratio);
        const PaneGeometry pane = r.paneLayout(PlotGeometry(QSizeF(kTypeSize), *c.theme())).front();
        // The x of bar 0: its distance from the right edge in bars, times the bar width, taken
        // back from the pane's right side. The subtracted 0 is the bar's index.
        const double x = pane.rect.right() - (c.viewport().rightEdge - 0) * c.viewport().barWidth;
        const double p = crispStrokeWidth(ratio);
        const double outerLeft = crispCoordinate(x - 2.8, ratio) - p / 2;
        // 101 is halfway between the open of 100 and the close of 102, so both probes on this row
        // stay clear of the frame's top and bottom sides.
        const double mid = pane.valueToY(101);
        EXPECT_TRUE(near(pixelAt(image, outerLeft + p / 2, mid), c.theme()->up)) << ratio;
        // The wide tolerance makes this check stricter: some channel must differ from the up
        // colour by more than 40, so a faint tint of that colour inside the body would fail.
        EXPECT_FALSE(near(pixelAt(image, x, mid), c.theme()->up, 40)) << "hollow: " << ratio;
        // The falling bar next to it is solid.
        const double x1 = x + c.viewport().barWidth;
        // 101.5 is the middle of the second body, which runs from 102 down to 101.
        EXPECT_TRUE(near(pixelAt(image, x1, pane.valueToY(101.5)), c.theme()->down)) << ratio;
    }
}

TEST(ChartTypePainting, VolumeCandleBodiesScaleWithVolume) {
    const auto rising = [](double open, double volume) {
        return BarValues{
            .open = open, .high = open + 3, .low = open - 1, .close = open + 2, .volume = volume};
    };
    const auto bars =
        barsOf({rising(100, 100), rising(101, 0), rising(102, kNaN), rising(103, 50)});
    TestChart chart(0);
    ChartController& c = chart.controller;
    c.setSeries(bars);
    c.setStyle(styleOf(ChartType::volumeCandles));
    TypeFrame f = recordType(c);
    auto paths = f.inPane(Call::path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->brush.color().rgba(), c.theme()->upBody);
    ASSERT_EQ(rectCount(paths[0]->shape), 4);
    // The share is the bar's volume over the largest one, here 100. Bar 3 has a share of 0.5 and
    // gets 1 + 0.5 x 6 = 4. Zero and missing volumes count as a share of 0 and keep the one pixel
    // minimum instead of vanishing.
    const double widths[] = {7, 1, 1, 4};  // W = 8 - 1; p + share x (W - p)
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(rectOf(paths[0]->shape, k).width(), widths[k], 1e-9) << k;
        EXPECT_NEAR(rectOf(paths[0]->shape, k).center().x(), f.x(k), 1e-9) << k;
    }
    const auto wicks = f.inPane(Call::lines);
    ASSERT_EQ(wicks.size(), 1u);
    // The pen's kind tells the two drawing modes apart: the fallback to thin candles in the next
    // test uses a cosmetic pen.
    EXPECT_FALSE(wicks[0]->pen.isCosmetic());
    EXPECT_EQ(wicks[0]->count, 4);

    auto noBody = styleOf(ChartType::volumeCandles);
    noBody->showBody = false;
    c.setStyle(noBody);
    f = recordType(c);
    EXPECT_TRUE(f.inPane(Call::path).empty()) << "only the wicks";
    EXPECT_EQ(f.inPane(Call::lines).size(), 1u);
}

TEST(ChartTypePainting, VolumeCandlesFallBackToCandles) {
    // With every volume at 0 there is no largest volume to divide by. The expected 5.6 is the
    // ordinary body, 0.7 of 8, and differs from both widths that scaling could give at its ends, 1
    // and 7.
    const auto quiet =
        barsOf({flat(100, 0), {.open = 100, .high = 103, .low = 99, .close = 102, .volume = 0}});
    TestChart chart(0);
    ChartController& c = chart.controller;
    c.setSeries(quiet);
    c.setStyle(styleOf(ChartType::volumeCandles));
    TypeFrame f = recordType(c);
    auto paths = f.inPane(Call::path);
    ASSERT_FALSE(paths.empty());
    EXPECT_NEAR(rectOf(paths.back()->shape, 0).width(), 5.6, 1e-9) << "a candle body";

    // These volumes could be scaled, so here it is the bar width of 2 that causes the fallback:
    // thin candles are lines without bodies.
    c.setSeries(barsOf({{.open = 100, .high = 103, .low = 99, .close = 102, .volume = 5},
                        {.open = 102, .high = 104, .low = 100, .close = 101, .volume = 9}}));
    setBarWidth(c, 2);
    f = recordType(c);
    const auto lines = f.inPane(Call::lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0]->pen.isCosmetic()) << "thin candles";
    EXPECT_TRUE(f.inPane(Call::path).empty());
}

TEST(ChartTypePainting, DecimatedColumnsTakeEachTypesColours) {
    struct Case {
        ChartType type;
        QRgb up;
        QRgb down;
    };
    auto colours = [](ChartType type) {
        auto style = styleOf(type);
        // Three distinct colours show which style field each type reads. High-low takes the line
        // colour for both directions; the others take the up and down colours.
        style->upColor = 0xFF0000AA;
        style->downColor = 0xFF0000BB;
        style->lineColor = 0xFF0000CC;
        return style;
    };
    const Case cases[] = {{ChartType::bars, 0xFF0000AA, 0xFF0000BB},
                          {ChartType::hollowCandles, 0xFF0000AA, 0xFF0000BB},
                          {ChartType::highLow, 0xFF0000CC, 0xFF0000CC},
                          {ChartType::volumeCandles, 0xFF0000AA, 0xFF0000BB}};
    for (const Case& k : cases) {
        TestChart chart(3000);
        ChartController& c = chart.controller;
        c.setStyle(colours(k.type));
        // At 0.4 pixels per bar about 2.5 bars share a pixel column, so they are drawn merged.
        // Whatever the type, that leaves two line calls, up before down, and no bodies.
        setBarWidth(c, 0.4);
        const TypeFrame f = recordType(c);
        const auto lines = f.inPane(Call::lines);
        ASSERT_EQ(lines.size(), 2u) << nameOf(k.type);
        EXPECT_EQ(lines[0]->pen.color().rgba(), k.up) << nameOf(k.type);
        EXPECT_EQ(lines[1]->pen.color().rgba(), k.down) << nameOf(k.type);
        EXPECT_TRUE(f.inPane(Call::path).empty()) << nameOf(k.type);
    }
}

TEST(ChartTypePainting, HighLowBoxesOutlinesAndLabels) {
    struct Case {
        double width;
        bool labels;
        bool showBody;
        bool labelsDrawn;
    };
    const Case cases[] = {
        {64, true, true, true},                            // wide enough for the top price's label
        {20, true, true, false},                           // narrower than the label: none at all
        {64, false, true, false}, {2, true, true, false},  // thin mode
        {64, true, false, true},
    };
    for (const Case& k : cases) {
        TestChart chart(20);
        ChartController& c = chart.controller;
        auto style = styleOf(ChartType::highLow);
        style->highLowLabels = k.labels;
        style->showBody = k.showBody;
        c.setStyle(style);
        setBarWidth(c, k.width);
        const TypeFrame f = recordType(c);
        int inside = 0;
        for (int i = 0; i < 20; ++i) {
            // Bars exactly on either edge of the pane count as inside. Each bar inside carries two
            // labels, one for its high and one for its low, hence the factor of 2 below.
            inside += f.x(i) >= f.pane.rect.left() && f.x(i) <= f.pane.rect.right() ? 1 : 0;
        }
        EXPECT_EQ(static_cast<int>(f.texts().size()), k.labelsDrawn ? 2 * inside : 0) << k.width;
        const auto paths = f.inPane(Call::path);
        // Thin mode draws one set of lines and no boxes, so the box checks after this block must
        // be skipped.
        if (k.width <= 2) {
            ASSERT_EQ(f.inPane(Call::lines).size(), 1u);
            EXPECT_EQ(f.inPane(Call::lines)[0]->pen.color().rgba(), 0xFF2962FFu);
            EXPECT_TRUE(paths.empty());
            continue;
        }
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0]->brush.color().rgba(), 0xFF2962FFu);
        EXPECT_EQ(paths[0]->shape.fillRule(), k.showBody ? Qt::WindingFill : Qt::OddEvenFill);
        const QRectF outer = rectOf(paths[0]->shape, 0);
        EXPECT_NEAR(outer.width(), 0.7 * k.width, 1e-9);
        if (!k.showBody) {
            // The inner rectangle is inset by one pixel on each side; with the odd-even rule
            // checked above only that border is painted. The labels do not depend on the body, as
            // the last case expects them without it.
            EXPECT_EQ(rectOf(paths[0]->shape, 1), outer.adjusted(1, 1, -1, -1)) << "a frame";
        }
    }
}

TEST(ChartTypePainting, NoTypeFailsOnBadOrMissingPrices) {
    const BarValues sound{.open = 100, .high = 102, .low = 99, .close = 101, .volume = 5};
    // Bad bars stand both next to each other and alone between sound ones, so types that join
    // neighbouring bars meet gaps of different lengths. Bar 4 mixes sound and bad prices.
    const auto bars = barsOf({sound,
                              {.open = kNaN, .high = kNaN, .low = kNaN, .close = kNaN},
                              {.open = kInf, .high = kInf, .low = -kInf, .close = kNaN},
                              sound,
                              {.open = 100, .high = kNaN, .low = 99, .close = kInf, .volume = kNaN},
                              sound});
    // Created before the loops so that it covers every render. The log is the only thing checked:
    // a line containing "failed" breaks the test, while the pixels are not looked at.
    pm::test::LogCapture log;
    for (const ChartType type : allChartTypes()) {
        // The widths reach the different drawing modes: 0.3 puts several bars in one pixel column,
        // while 8 and 64 leave room for separate bodies.
        for (const double width : {0.3, 8.0, 64.0}) {
            for (const double ratio : {1.0, 2.0}) {
                TestChart chart(0);
                ChartController& c = chart.controller;
                c.setSeries(bars);
                c.setStyle(styleOf(type));
                setBarWidth(c, width);
                ChartRenderer r(c);
                render(r, kTypeSize, ratio);
                // Scrolled as far as it goes both ways.
                c.panBy(-50000);
                render(r, kTypeSize, ratio);
                c.panBy(50000);
                render(r, kTypeSize, ratio);
            }
        }
    }
    EXPECT_TRUE(log.lines().filter(QStringLiteral("failed")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
}
