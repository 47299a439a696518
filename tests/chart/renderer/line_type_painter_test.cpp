// The line-style chart types (line, markers, step line, area, HLC area, baseline, columns)
// seen through the recording engine and through pixels at ratios 1 and 2.

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/chart_type.h"
#include "type_frame.h"

using namespace pm::chart;
using namespace pm::chart::test;
using pm::market::BarValues;

// One namespace per test file keeps its helpers apart from its neighbours' in a unity build.
namespace line_type_painter_test {

namespace {

// Stands for a missing price: a bar with it keeps its place in time, but the line has to break
// there.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The opaque colour expected of a line whose style sets none.
constexpr QRgb kBlue = 0xFF2962FF;

// Sorts the recorded path calls of the pane by brush: a path without one is a stroke. The order of
// painting is kept, and the tests rely on it when they take the first line as the upper one.
std::vector<const Call*> strokes(const TypeFrame& f) {
    std::vector<const Call*> found;
    for (const Call* call : f.inPane(Call::path)) {
        if (call->brush.style() == Qt::NoBrush) {
            found.push_back(call);
        }
    }
    return found;
}

// The other half of strokes(): a path with any brush, be it a plain colour or a gradient, counts
// as a fill, so every path call in the pane lands in exactly one of the two lists.
std::vector<const Call*> fills(const TypeFrame& f) {
    std::vector<const Call*> found;
    for (const Call* call : f.inPane(Call::path)) {
        if (call->brush.style() != Qt::NoBrush) {
            found.push_back(call);
        }
    }
    return found;
}

// Closes as given; highs and lows one above and below.
std::shared_ptr<pm::market::BarSeries> closes(const std::vector<double>& values) {
    auto s = std::make_shared<pm::market::BarSeries>();
    std::int64_t t = kStart;
    for (const double v : values) {
        // A NaN close makes all four prices NaN, while the time still moves on by a minute, so the
        // gap is one bar wide.
        s->append(t, {.open = v, .high = v + 1, .low = v - 1, .close = v, .volume = 1});
        t += kMinute;
    }
    return s;
}

}  // namespace

TEST(LineTypePainting, PixelColumnKeepsOpenRangeInTimeOrderAndClose) {
    // Both patterns have the same open, close, high and low and differ only in which extreme comes
    // first. A painter that always drew the low before the high would pass one and fail the other.
    const std::vector<double> patterns[] = {{10, 8, 12, 9}, {10, 12, 8, 9}};
    for (const auto& pattern : patterns) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        auto bars = closes(std::vector<double>(2000, 10));
        c.setSeries(bars);
        c.setStyle(styleOf(ChartType::line));
        setBarWidth(c, 0.25);
        // The test rests on four bars to a pixel, so it stops here if the controller has not taken
        // that width.
        ASSERT_EQ(c.viewport().barWidth, 0.25);
        // This first recording only serves to find where the bars lie; what is checked comes from
        // the second one.
        TypeFrame f = recordType(c);
        // A column well inside the pane holds four bars; give them the pattern.
        const double column = std::floor(f.pane.rect.center().x());
        // Takes the leftmost bar of the column. The bars are 0.25 px apart, so it and the next
        // three share the pixel, which the check on the fourth confirms.
        int firstBar = -1;
        for (int i = 0; i < bars->length(); ++i) {
            if (std::floor(f.x(i)) == column) {
                firstBar = i;
                break;
            }
        }
        ASSERT_GE(firstBar, 0);
        ASSERT_EQ(std::floor(f.x(firstBar + 3)), column);
        for (int k = 0; k < 4; ++k) {
            // Changes the bars in the series the chart already holds and keeps their times, so the
            // bars stay in their column.
            bars->replaceBar(firstBar + k, bars->timeMs(firstBar + k),
                             {.open = pattern[k],
                              .high = pattern[k] + 1,
                              .low = pattern[k] - 1,
                              .close = pattern[k],
                              .volume = 1});
        }
        // The new prices widen the range, from 9..11 to 7..13 with highs and lows, so both the
        // shapes and the price-to-y mapping must come from a fresh recording.
        f = recordType(c);
        // The line is stroked in pieces, each starting at the end of the one before.
        const auto lines = strokes(f);
        ASSERT_GE(lines.size(), 1u);
        std::vector<QPointF> points;
        for (const Call* piece : lines) {
            const auto more = pointsOf(piece->shape);
            // Pieces share their joint point. Counted twice, it would spoil the count of four per
            // column and could give the probed column a fifth point.
            const bool joined = !points.empty() && !more.empty() && points.back() == more.front();
            points.insert(points.end(), more.begin() + (joined ? 1 : 0), more.end());
        }
        EXPECT_EQ(points.size() % 4, 0u) << "four points per pixel column";
        std::vector<double> ys;
        for (const QPointF& p : points) {
            // Column points sit at the pixel's centre. Halves are exact in a double, so comparing
            // with == is sound here.
            if (p.x() == column + 0.5) {
                ys.push_back(p.y());
            }
        }
        ASSERT_EQ(ys.size(), 4u);
        // For the first pattern the four points run 10, 8, 12, 9: the open, the two extremes as
        // they came, the close.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(ys[k], f.y(pattern[k]), 1e-9) << k;
        }
        EXPECT_EQ(lines[0]->pen.capStyle(), Qt::RoundCap);
        EXPECT_EQ(lines[0]->pen.joinStyle(), Qt::RoundJoin);
        EXPECT_EQ(lines[0]->pen.color().rgba(), kBlue);
        EXPECT_EQ(lines[0]->pen.widthF(), 2);
    }
}

TEST(LineTypePainting, MarkersAppearFromTwiceTheirRadius) {
    struct Case {
        double lineWidth;
        double barWidth;
        bool markers;
    };
    // The radius is 1.25 times the line width but at least 2.5. Width 2 gives 2.5 and needs 5 px
    // per bar; width 4 gives 5 and needs 10. Each limit is tried exactly at and just below it.
    const Case cases[] = {{2, 5, true}, {2, 4.9, false}, {4, 10, true}, {4, 9.9, false}};
    for (const Case& k : cases) {
        TestChart chart(30);
        ChartController& c = chart.controller;
        auto style = styleOf(ChartType::lineWithMarkers);
        style->lineWidth = k.lineWidth;
        c.setStyle(style);
        setBarWidth(c, k.barWidth);
        const TypeFrame f = recordType(c);
        const auto dots = fills(f);
        ASSERT_EQ(dots.size(), k.markers ? 1u : 0u) << k.barWidth;
        if (!k.markers) {
            continue;
        }
        // The circles share one path, which is why a single fill holds 30 subpaths.
        EXPECT_EQ(subpaths(dots[0]->shape), 30) << "one circle per point";
        const double radius = std::max(1.25 * k.lineWidth, 2.5);
        // The first circle: a move and four curves.
        double top = 1e9;
        double bottom = -1e9;
        // One move and four curves of three elements each make 13. The control points of a
        // circle's quarter curves do not reach past its top or bottom, so their extremes give the
        // true diameter.
        for (int e = 0; e < 13; ++e) {
            top = std::min(top, dots[0]->shape.elementAt(e).y);
            bottom = std::max(bottom, dots[0]->shape.elementAt(e).y);
        }
        EXPECT_NEAR(bottom - top, 2 * radius, 1e-6);
        EXPECT_NEAR((top + bottom) / 2, f.y(c.series()->close(0)), 1e-6);
    }
}

TEST(LineTypePainting, StepLineStepsOnlyFromOnePixelPerBar) {
    TestChart chart(0);
    ChartController& c = chart.controller;
    c.setSeries(closes({10, 11, 13, 12, 14}));
    c.setStyle(styleOf(ChartType::stepLine));
    TypeFrame f = recordType(c);
    auto path = strokes(f).at(0)->shape;
    // Five bars give one move and two lines for each of the four steps: 1 + 4 × 2 = 9 elements.
    ASSERT_EQ(path.elementCount(), 9);
    EXPECT_EQ(path.elementAt(1).x, f.x(1)) << "held flat to the next bar";
    EXPECT_NEAR(path.elementAt(1).y, f.y(10), 1e-9);
    // The rise comes at the next bar's x: element 1 still has the price 10, element 2 goes up to
    // 11 at the same x.
    EXPECT_NEAR(path.elementAt(2).y, f.y(11), 1e-9);

    c.setSeries(closes(std::vector<double>(1000, 10)));
    // Two bars now share each pixel, so steps could not be seen. Both types must then give the
    // same points, even though only one is a step line.
    setBarWidth(c, 0.5);
    f = recordType(c);
    const auto step = pointsOf(strokes(f).at(0)->shape);
    c.setStyle(styleOf(ChartType::line));
    const auto plain = pointsOf(strokes(recordType(c)).at(0)->shape);
    EXPECT_EQ(step, plain) << "a plain line of column points";
}

TEST(LineTypePainting, GapSplitsLineFillAndMarkers) {
    // The gap leaves a run of two bars and a run of three, both long enough to draw a line.
    const auto bars = closes({10, 11, kNaN, 12, 13, 12});
    struct Case {
        ChartType type;
        int strokes;
        int fills;
        int fillSubpaths;
    };
    // Strokes, fills, subpaths per fill. Markers have one circle for each of the five priced bars,
    // an area has one closed shape per run, and a baseline paints everything twice, once above and
    // once below its level.
    const Case cases[] = {{ChartType::line, 1, 0, 0},
                          {ChartType::lineWithMarkers, 1, 1, 5},
                          {ChartType::area, 1, 1, 2},
                          {ChartType::baseline, 2, 2, 2}};
    for (const Case& k : cases) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        c.setSeries(bars);
        c.setStyle(styleOf(k.type));
        const TypeFrame f = recordType(c);
        const auto lines = strokes(f);
        ASSERT_EQ(static_cast<int>(lines.size()), k.strokes) << nameOf(k.type);
        for (const Call* line : lines) {
            // The break stays inside one path as a second move, so a gap adds no further stroke.
            EXPECT_EQ(subpaths(line->shape), 2) << nameOf(k.type);
        }
        const auto filled = fills(f);
        ASSERT_EQ(static_cast<int>(filled.size()), k.fills) << nameOf(k.type);
        for (const Call* fill : filled) {
            EXPECT_EQ(subpaths(fill->shape), k.fillSubpaths) << nameOf(k.type);
        }
    }
}

TEST(LineTypePainting, AreaGradientRunsFromTheLineTopToThePaneBottom) {
    TestChart chart(0);
    ChartController& c = chart.controller;
    c.setSeries(closes({10, 11, 13, 12, 14}));
    c.setStyle(styleOf(ChartType::area));
    TypeFrame f = recordType(c);
    auto filled = fills(f);
    ASSERT_EQ(filled.size(), 1u);
    const QGradient* g = filled[0]->brush.gradient();
    ASSERT_NE(g, nullptr);
    // The cast below is valid only for a linear gradient, so the type is asserted and not merely
    // expected.
    ASSERT_EQ(g->type(), QGradient::LinearGradient);
    EXPECT_EQ(g->spread(), QGradient::PadSpread);
    const auto* linear = static_cast<const QLinearGradient*>(g);
    // 14 is the highest close. The gradient starts at the line's own top and not at the high of
    // 15.
    EXPECT_NEAR(linear->start().y(), f.y(14), 1e-9);
    EXPECT_NEAR(linear->finalStop().y(), f.pane.rect.bottom(), 1e-9);
    const auto stops = g->stops();
    ASSERT_EQ(stops.size(), 2);
    // Alpha is kept in 8 bits: 0.28 becomes 71 / 255, about 0.278, hence the tolerance.
    EXPECT_NEAR(stops[0].second.alphaF(), 0.28, 0.005);
    EXPECT_NEAR(stops[1].second.alphaF(), 0.05, 0.005);
    // rgb() leaves the alpha out, so this compares the hue of the line colour alone.
    EXPECT_EQ(stops[0].second.rgb(), QColor(kBlue).rgb());

    auto own = styleOf(ChartType::area);
    // An alpha of 0x40 is about a quarter. Were the default 0.28 applied on top, the stop would
    // come out far fainter than the exact value expected below.
    own->areaTopColor = 0x40123456;
    c.setStyle(own);
    f = recordType(c);
    filled = fills(f);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0]->brush.gradient()->stops()[0].second.rgba(), 0x40123456u)
        << "used with its own alpha";
}

TEST(LineTypePainting, BaselineSitsAtItsShareOfTheVisibleRange) {
    struct Case {
        double level;
        double price;  // where the baseline lies
    };
    // The level is a percentage of the visible closes, 10 to 14, not of the highs and lows, 9 to
    // 15: 50 gives 10 + 0.5 × 4 = 12. Levels outside 0 to 100 are held at the nearer end, so 150
    // acts as 100 and -20 as 0.
    const Case cases[] = {{0, 10}, {100, 14}, {150, 14}, {-20, 10}, {50, 12}};
    for (const Case& k : cases) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        c.setSeries(closes({10, 11, 13, 12, 14}));
        auto style = styleOf(ChartType::baseline);
        style->baselineLevel = k.level;
        c.setStyle(style);
        const TypeFrame f = recordType(c);
        const auto filled = fills(f);
        const auto lines = strokes(f);
        ASSERT_EQ(filled.size(), 2u) << k.level;
        ASSERT_EQ(lines.size(), 2u) << k.level;
        const double base = f.y(k.price);
        // The same outline is painted twice with different clips. The upper part ends exactly
        // where the lower one begins, so the two colours neither overlap nor leave a strip between
        // them.
        EXPECT_NEAR(filled[0]->clip.bottom(), base, 1e-9) << k.level;
        EXPECT_NEAR(filled[1]->clip.top(), base, 1e-9) << k.level;
        EXPECT_EQ(lines[0]->pen.color().rgba(), c.theme()->up);
        EXPECT_EQ(lines[1]->pen.color().rgba(), c.theme()->down);
        EXPECT_TRUE(f.inPane(Call::lines).empty()) << "no baseline stroke";
    }
}

TEST(LineTypePainting, ColumnsCompareWithTheBarBefore) {
    // Half of the colour over the background, whatever the colour's own alpha.
    const auto half = [](QRgb color, QRgb background) {
        return qRgb((qRed(color) + qRed(background)) / 2, (qGreen(color) + qGreen(background)) / 2,
                    (qBlue(color) + qBlue(background)) / 2);
    };
    // Allows each channel to be off by 3, which covers rounding when a translucent colour is
    // blended.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
               std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    for (const double ratio : {1.0, 2.0}) {
        // Falling closes: only bar 0, which has no bar before it, is up.
        TestChart chart(0);
        ChartController& c = chart.controller;
        c.setSeries(closes({14, 13, 12, 11, 10}));
        auto style = styleOf(ChartType::columns);
        // Already half transparent on purpose. The column must show half of the full red;
        // multiplying the two alphas would leave only a quarter.
        style->upColor = 0x80FF0000;
        c.setStyle(style);
        ChartRenderer r(c);
        render(r, kTypeSize, ratio);
        QImage image = render(r, kTypeSize, ratio);
        const QRgb bg = c.theme()->background;
        // Holds the image by reference and asks for the layout on each call, so after the series
        // is replaced below it reads the new picture. Positions are worked out in logical pixels
        // and scaled by the ratio only for the lookup.
        const auto probe = [&](int bar, double price) {
            const PaneGeometry pane =
                r.paneLayout(PlotGeometry(QSizeF(kTypeSize), *c.theme())).front();
            const double x =
                pane.rect.right() - (c.viewport().rightEdge - bar) * c.viewport().barWidth;
            return image.pixel(static_cast<int>(x * ratio),
                               static_cast<int>(pane.valueToY(price) * ratio));
        };
        // Probes between the price grid's lines.
        EXPECT_TRUE(near(probe(0, 12.125), half(0xFFFF0000, bg))) << ratio;
        // Bar 0 closes at 14, so just above that the background must be untouched.
        EXPECT_TRUE(near(probe(0, 14.05), bg)) << "above the column's top";
        for (int i = 1; i < 4; ++i) {  // bar 4 may meet a time-axis line
            // The closes of bars 1 to 3 are 13, 12 and 11, so 10.375 lies inside each of these
            // columns.
            EXPECT_TRUE(near(probe(i, 10.375), half(c.theme()->down, bg))) << i;
        }
        // Between two columns (0.7 of the bar width wide) the background shows.
        const PaneGeometry pane = r.paneLayout(PlotGeometry(QSizeF(kTypeSize), *c.theme())).front();
        // Index 1.5 is halfway between bars 1 and 2. At 8 px per bar a column is 0.7 × 8 = 5.6 px
        // wide, which leaves 2.4 px of background around this point.
        const double gap = pane.rect.right() - (c.viewport().rightEdge - 1.5) * 8;
        EXPECT_TRUE(near(image.pixel(static_cast<int>(gap * ratio),
                                     static_cast<int>(pane.valueToY(10.375) * ratio)),
                         bg));

        // Scrolled so that the first visible bar has one before it off screen.
        std::vector<double> falling;
        // The closes run from 400 down to 101, too many bars for the pane at 8 px each, so the
        // oldest lie off screen.
        for (int i = 0; i < 300; ++i) {
            falling.push_back(400 - i);
        }
        c.setSeries(closes(falling));
        render(r, kTypeSize, ratio);
        image = render(r, kTypeSize, ratio);
        int firstShown = 0;
        // Steps on until a column's left edge, half of 5.6 px before the bar's centre, is inside
        // the pane. The column before that one starts beyond the edge.
        while (pane.rect.right() - (c.viewport().rightEdge - firstShown) * 8 - 2.8 <
               pane.rect.left()) {
            ++firstShown;
        }
        EXPECT_GT(firstShown, 0);
        // The last close is 101, so 100.63 lies below every close and inside the column. The
        // colour must be the falling one: treating the first visible bar like bar 0, with nothing
        // before it, would make it up.
        EXPECT_TRUE(near(probe(firstShown, falling.back() - 0.37), half(c.theme()->down, bg)))
            << ratio;
    }
}

TEST(LineTypePainting, HlcAreaBreaksAllThreeLines) {
    auto bars = std::make_shared<pm::market::BarSeries>();
    // Bar 2 loses only its close; its high of 13 and low of 11 remain. The highs and lows must
    // break there all the same, or the bands would have edges that do not match.
    const double cl[] = {10, 11, 12, 11, 13, 12};
    for (int i = 0; i < 6; ++i) {
        bars->append(kStart + i * kMinute, {.open = cl[i],
                                            .high = cl[i] + 1,
                                            .low = cl[i] - 1,
                                            .close = i == 2 ? kNaN : cl[i],
                                            .volume = 1});
    }
    TestChart chart(0);
    ChartController& c = chart.controller;
    c.setSeries(bars);
    c.setStyle(styleOf(ChartType::hlcArea));
    const TypeFrame f = recordType(c);
    const auto bands = fills(f);
    const auto lines = strokes(f);
    ASSERT_EQ(bands.size(), 2u);
    ASSERT_EQ(lines.size(), 3u);
    const ChartTheme& t = *c.theme();
    EXPECT_EQ(bands[0]->brush.color().rgb(), QColor(t.up).rgb());
    EXPECT_NEAR(bands[0]->brush.color().alphaF(), 0.2, 0.005);
    EXPECT_EQ(bands[1]->brush.color().rgb(), QColor(t.down).rgb());
    // In the order of painting, with the highs line first. The two thin lines take the theme's up
    // and down colours, the thick third one a fixed grey.
    const QRgb colours[] = {t.up, t.down, 0xFF868993};
    const double widths[] = {1, 1, 2};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k]->pen.color().rgba(), colours[k]) << k;
        EXPECT_EQ(lines[k]->pen.widthF(), widths[k]) << k;
        EXPECT_EQ(subpaths(lines[k]->shape), 2) << k;
    }
    for (const Call* band : bands) {
        EXPECT_EQ(subpaths(band->shape), 2);
    }
    // The highs line runs at the highs.
    EXPECT_NEAR(lines[0]->shape.elementAt(0).y, f.y(11), 1e-9);
}

TEST(LineTypePainting, LinePixelsAtBothRatios) {
    for (const double ratio : {1.0, 2.0}) {
        TestChart chart(0);
        ChartController& c = chart.controller;
        // The stroke is 2 px wide and reaches 1 px to either side of the price's y, so the pixel
        // row that holds this y is covered in full wherever it falls. The pixel must therefore
        // have the exact colour, with no antialiasing mixed in.
        c.setSeries(closes(std::vector<double>(20, 10)));  // flat: the stroke covers its row
        c.setStyle(styleOf(ChartType::line));
        ChartRenderer r(c);
        render(r, kTypeSize, ratio);
        const QImage image = render(r, kTypeSize, ratio);
        const PaneGeometry pane = r.paneLayout(PlotGeometry(QSizeF(kTypeSize), *c.theme())).front();
        const double x = pane.rect.right() - (c.viewport().rightEdge - 3) * c.viewport().barWidth;
        const QRgb on = image.pixel(static_cast<int>(x * ratio),
                                    static_cast<int>(std::floor(pane.valueToY(10) * ratio)));
        EXPECT_EQ(on, QColor(kBlue).rgba()) << ratio;
        // Six logical pixels above the line is well clear of the stroke at either ratio.
        const QRgb off = image.pixel(static_cast<int>(x * ratio),
                                     static_cast<int>((pane.valueToY(10) - 6) * ratio));
        EXPECT_NE(off, QColor(kBlue).rgba()) << ratio;
    }
}

TEST(LineTypePainting, PriceGapInsideAPixelColumnSplitsItsGroup) {
    // Four bars per pixel column; column 100 holds bars 399..402, the second one missing.
    auto bars = closes(std::vector<double>(1000, 10));
    const double column[] = {12, kNaN, 8, 9};
    for (int k = 0; k < 4; ++k) {
        const double v = column[k];
        bars->replaceBar(399 + k, bars->timeMs(399 + k),
                         {.open = v, .high = v + 1, .low = v - 1, .close = v, .volume = 1});
    }
    // With the pane 250 px wide and bar 999 at its right edge, bar 399 lies at 250 - 600 × 0.25 =
    // 100 and bar 402 at 100.75; bar 403 starts the next column.
    const PaneGeometry pane{QRectF(0, 0, 250, 100), 0, 20};
    ChartViewport viewport;
    viewport.barWidth = 0.25;
    viewport.rightEdge = 999;
    TypeLine line;
    // Collects the points directly, without a chart, so that the segment starts can be looked at.
    collectSourceLine(line, pane, viewport, PriceSource::close, *bars, 0, 999);
    ASSERT_EQ(line.segmentStarts().size(), 2u);
    const int split = line.segmentStarts()[1];
    // Bar 399 closes the first segment as a column of its own; bars 401 and 402 open the next.
    const auto& p = line.points();
    // The four points before the split and the four after it lie in the same pixel column: a gap
    // ends a group early, and the next group begins at the same x.
    for (int k = split - 4; k < split + 4; ++k) {
        EXPECT_EQ(p[k].x(), 100.5) << k;
    }
    EXPECT_EQ(p[split - 1].y(), pane.valueToY(12));
    // Bars 401 and 402 close at 8 and 9, so open, low, high and close come out as 8, 8, 9, 9.
    EXPECT_EQ(p[split].y(), pane.valueToY(8));
    EXPECT_EQ(p[split + 1].y(), pane.valueToY(8));
    EXPECT_EQ(p[split + 2].y(), pane.valueToY(9));
    EXPECT_EQ(p[split + 3].y(), pane.valueToY(9));
    // Every group has four points, even one made of a single bar, as bar 399 shows with 12
    // throughout.
    EXPECT_EQ(line.count() % 4, 0);
}

TEST(LineTypePainting, PiecesOfAFillOrBandCoverWhatTheWholePathCovers) {
    // A long area is filled in pieces cut at whole-pixel x; translucent and antialiased, the
    // pieces must give the pixels of the single path: no seam, no gap, no doubled edge. Points
    // one per bar at fractional x, four per pixel column at one x, and a gap between.
    TypeLine upper;
    TypeLine lower;
    for (int i = 0; i < 700; ++i) {
        if (i == 450) {
            upper.gap();
            lower.gap();
        }
        // The division is between integers on purpose, so four points in a row share an x. The gap
        // at 450 falls inside such a column: 448 to 451 all lie at 451.5. The last x is 513.5,
        // still within the image.
        const double x = i < 300 ? 3.3 + i * 1.37 : 414.5 + (i - 300) / 4;
        const double y = 150 + 60 * std::sin(i * 0.37) + 25 * std::cos(i * 1.91);
        upper.add(x, y);
        // Stays at least 8 px below the upper line, so the band never closes up or crosses itself.
        lower.add(x, y + 8 + 30 * std::fabs(std::sin(i * 0.11)));
    }
    const auto render = [](const std::vector<QPainterPath>& paths) {
        QImage image(520, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QPainterPath& path : paths) {
            // Only a third opaque, so that an area painted twice would show as darker and an area
            // left out as lighter.
            painter.fillPath(path, QColor::fromRgba(0x5526A69A));
        }
        return image;
    };
    const auto maxDifference = [](const QImage& a, const QImage& b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                // Keeps the worst channel of the worst pixel. An average would hide a seam that is
                // one pixel wide.
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        }
        return most;
    };
    for (const int piecePoints : {2, 16, 128}) {
        const auto fill = upper.fillPieces(280, piecePoints);
        const auto band = upper.bandPieces(lower, piecePoints);
        // At least half of the even share of pieces: 175, 21 and 2 for the three sizes. Without
        // this lower bound a version that never cuts would pass, being compared with itself.
        EXPECT_GE(static_cast<int>(fill.size()), 700 / piecePoints / 2) << piecePoints;
        EXPECT_GE(static_cast<int>(band.size()), 700 / piecePoints / 2) << piecePoints;
        // Two levels per channel are allowed for rounding where two antialiased pieces meet.
        EXPECT_LE(maxDifference(render(fill), render({upper.fillPath(280)})), 2) << piecePoints;
        EXPECT_LE(maxDifference(render(band), render({upper.bandPath(lower)})), 2) << piecePoints;
    }
    // A short line is the single path itself.
    TypeLine shortLine;
    TypeLine shortLower;
    for (int i = 0; i < 40; ++i) {
        shortLine.add(i * 3.7, 50 + i % 7);
        shortLower.add(i * 3.7, 90);
    }
    // Forty points stay whole even when pieces of two are asked for: the length of the line
    // decides first, and the piece size matters only after that.
    const auto whole = shortLine.fillPieces(100, 2);
    ASSERT_EQ(whole.size(), 1u);
    // Compares the path element by element and not by pixels, as nothing may differ when no cut is
    // made.
    EXPECT_EQ(whole[0], shortLine.fillPath(100));
    const auto wholeBand = shortLine.bandPieces(shortLower, 2);
    ASSERT_EQ(wholeBand.size(), 1u);
    EXPECT_EQ(wholeBand[0], shortLine.bandPath(shortLower));
}

}  // namespace line_type_painter_test
