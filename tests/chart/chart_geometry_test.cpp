/*
 * Checks the arithmetic that places things on the chart: panes, device-pixel snapping, cached text
 * labels, hit regions, tags, pills and the bar countdown. The numbers are picked so that results
 * can be worked out by hand, for example a 576 by 522 widget that leaves a 500 by 500 plot. Tests
 * that measure text share one theme with a named font and pass it to a label cache, which the pill
 * and badge helpers also draw from. Where drawing matters, it goes to an off-screen image, and the
 * test reads either the pixels or the rectangle returned.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "chart/chart_object.h"
#include "chart/hit_testing.h"
#include "chart/label_cache.h"
#include "chart/pane_geometry.h"
#include "chart/scale_pill.h"
#include "market/bar_series.h"

using namespace pm::chart;

namespace {

// Names the font family, so that label widths and heights in these tests do not hang on the
// theme's default font.
ChartThemePtr testTheme() {
    return ChartTheme::defaults()->withFonts(QStringLiteral("DejaVu Sans"), std::nullopt);
}

}  // namespace

TEST(PaneGeometry, PlotLeavesTheAxesAndPanesStackByWeight) {
    const auto theme = testTheme();
    // The axes take 76 px on the right and 22 px at the bottom: 576 - 76 = 500 and 522 - 22 = 500.
    const PlotGeometry geometry(QSizeF(576, 522), *theme);
    EXPECT_EQ(geometry.plot, QRectF(0, 0, 500, 500));
    // The price pane weighs 3 against the listed weights. With {1, 1} it gets 500 × 3/5 = 300 px
    // and the others 100 each; with {1, 2} it gets 500 × 3/6 = 250. Values run upwards while y
    // runs downwards, so the high of 20 lies at y = 0 and the low of 10 at y = 300.
    const auto panes = layoutPanes(geometry.plot, 10, 20, {1, 1});
    ASSERT_EQ(panes.size(), 3u);
    EXPECT_DOUBLE_EQ(panes[0].rect.height(), 300);
    EXPECT_DOUBLE_EQ(panes[1].rect.top(), 300);
    EXPECT_DOUBLE_EQ(panes[2].rect.height(), 100);
    const auto weighted = layoutPanes(geometry.plot, 10, 20, {1, 2});
    EXPECT_DOUBLE_EQ(weighted[0].rect.height(), 250);
    EXPECT_NEAR(weighted[1].rect.height(), 83.333, 1e-3);
    EXPECT_NEAR(weighted[2].rect.height(), 166.667, 1e-3);
    EXPECT_EQ(layoutPanes(geometry.plot, 10, 20, {}).front().rect, geometry.plot);
    EXPECT_EQ(panes[0].valueToY(20), 0);
    EXPECT_EQ(panes[0].valueToY(10), 300);
    EXPECT_DOUBLE_EQ(panes[0].yToValue(150), 15);

    // A widget smaller than its axes must give a plot of height zero, not a negative one, and the
    // panes laid out in it inherit that.
    const PlotGeometry tiny(QSizeF(10, 10), *theme);
    EXPECT_EQ(tiny.plot.height(), 0);
    for (const auto& pane : layoutPanes(tiny.plot, 0, 1, {1})) {
        EXPECT_EQ(pane.rect.height(), 0);
    }
}

// The stroke is a whole number of device pixels, and its parity decides where the line sits. At
// ratio 2 it covers two pixels, so 10.2 × 2 = 20.4 snaps to the boundary at 20, which is 10.0. At
// ratio 2.5 it covers three, so 4 × 2.5 = 10 moves to the pixel centre at 10.5, which is 4.2. A
// line placed otherwise would smear over a neighbouring pixel.
TEST(PaneGeometry, CrispSnapsToDevicePixels) {
    struct Case {
        double ratio, v, crisp, stroke;
    };
    for (const Case& c : {Case{1, 10.2, 10.5, 1}, Case{2, 10.2, 10.0, 1.0}, Case{3, 10.2, 10.5, 1},
                          Case{1.5, 10.2, 10.0, 2 / 1.5}, Case{2.5, 4, 4.2, 3 / 2.5}}) {
        EXPECT_NEAR(crispCoordinate(c.v, c.ratio), c.crisp, 1e-9) << c.ratio;
        EXPECT_NEAR(crispStrokeWidth(c.ratio), c.stroke, 1e-9) << c.ratio;
    }
}

// layouts() counts the labels laid out, so it rises on a miss and stays put on a hit; that is how
// the test sees what was evicted. The cache holds 512 entries. Touching "0" makes "1" the oldest,
// so adding "512" pushes out "1" and leaves "0".
TEST(LabelCache, EvictsTheLeastRecentlyUsedAndKeysEveryOption) {
    const auto theme = testTheme();
    LabelCache cache;
    for (int i = 0; i < 512; ++i) {
        cache.get(QString::number(i), *theme);
    }
    cache.get(QStringLiteral("0"), *theme);  // now the most recent
    EXPECT_EQ(cache.layouts(), 512);
    cache.get(QStringLiteral("512"), *theme);
    EXPECT_EQ(cache.size(), 512);
    cache.get(QStringLiteral("0"), *theme);
    EXPECT_EQ(cache.layouts(), 513) << "0 stayed";
    cache.get(QStringLiteral("1"), *theme);
    EXPECT_EQ(cache.layouts(), 514) << "1 was the oldest and was evicted";

    LabelCache two;
    // Both references are used after the second get(), so a label must stay at its address when
    // another one is added.
    const ChartLabel& plain = two.get(QStringLiteral("12.5"), *theme);
    const ChartLabel& tabular = two.get(QStringLiteral("12.5"), *theme, {.tabular = true});
    EXPECT_EQ(two.size(), 2);
    EXPECT_NE(&plain, &tabular);
    EXPECT_DOUBLE_EQ(plain.width(), tabular.width());
    // Each of these changes one option from the plain label and must make its own entry, or a
    // label would be drawn in another's colour, size or weight: 2 + 3 = 5.
    two.get(QStringLiteral("12.5"), *theme, {.foreground = 0xFF000000});
    two.get(QStringLiteral("12.5"), *theme, {.fontSize = 16});
    two.get(QStringLiteral("12.5"), *theme, {.weight = 800});
    EXPECT_EQ(two.size(), 5);
    two.clear();
    EXPECT_EQ(two.size(), 0);
}

// If digits had different widths, a price would jitter sideways as it ticks. Four copies of a
// digit are compared with "1111", so a small difference in one advance shows up fourfold.
TEST(LabelCache, EveryDigitHasOneAdvance) {
    const auto theme = testTheme();
    LabelCache cache;
    for (const auto& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")}) {
        const double one =
            cache.get(QStringLiteral("1111"), *theme, {.fontFamily = family}).width();
        EXPECT_GT(one, 0);
        for (char d = '0'; d <= '9'; ++d) {
            const QString text(4, QLatin1Char(d));
            EXPECT_DOUBLE_EQ(cache.get(text, *theme, {.fontFamily = family}).width(), one)
                << family.toStdString() << " " << d;
        }
    }
    // Text the raw font cannot set alone still lays out.
    EXPECT_GT(cache.get(QStringLiteral("é\u0301 ١٢٣"), *theme).width(), 0);
}

TEST(HitTesting, NearestRegionWithRanksAndTolerances) {
    // 100 px per price unit, 10 px per bar, pane 0..200 px for prices 0..2.
    const ChartViewport viewport{.barWidth = 10, .rightEdge = 50, .priceLow = 0, .priceHigh = 2};
    // The helper fixes the pane, so a price p lies at y = (2 - p) × 100, and a bar b at x = 500 -
    // (50 - b) × 10, which is b × 10.
    const auto at = [&](const ChartHitTester& t, double x, double y, double minTarget = 0) {
        return t.hit(viewport, minTarget, 200, 500, 0, x, y);
    };
    ChartHitTester tester;
    EXPECT_FALSE(at(tester, 250, 100));
    tester.addRegion({QStringLiteral("line"), false, 0}, 0, 55, 1, 1);  // y = 100
    // The tolerance without a minimum target lies between 9 px, which hits, and 11 px, which
    // misses. A minimum of 44 reaches 22 px to either side of the line at y = 100, so 79 hits and
    // 77 misses.
    EXPECT_TRUE(at(tester, 250, 91));
    EXPECT_FALSE(at(tester, 250, 89));
    EXPECT_TRUE(at(tester, 250, 79, 44));
    EXPECT_FALSE(at(tester, 250, 77, 44));
    EXPECT_TRUE(at(tester, 540, 100)) << "over the price axis";
    EXPECT_FALSE(at(tester, 540, 100)->isBox);

    ChartHitTester box;
    box.addRegion({QStringLiteral("box"), false, 1}, 20, 30, 0.95, 1.05);  // x 200..300, 10 px
    // The box spans y 95 to 105. The minimum target widens the whole box to 44 px about its
    // centre, giving 78 to 122; adding 22 px beyond the edges would wrongly let 77 hit.
    EXPECT_TRUE(at(box, 250, 79, 44));
    EXPECT_FALSE(at(box, 250, 77, 44));
    EXPECT_TRUE(at(box, 250, 86));
    EXPECT_FALSE(at(box, 250, 84));
    EXPECT_FALSE(at(box, 188, 100)) << "12 px left of the box";

    tester.addRegion({QStringLiteral("handle"), true, 2}, 0, 55, 1, 1);
    tester.addRegion({QStringLiteral("box"), false, 1}, 20, 30, 0.95, 1.05);
    tester.addRegion({QStringLiteral("later"), false, 1}, 20, 30, 0.9, 1.1);
    // All four regions cover this point. The box added last wins, although the line has a lower
    // third value and the handle a higher one, so that value alone does not decide.
    const auto hit = at(tester, 250, 100);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->isBox);
    EXPECT_EQ(hit->target.id, QStringLiteral("later"));

    EXPECT_EQ((HitTarget{QStringLiteral("a"), true, 1}), (HitTarget{QStringLiteral("a"), true, 1}));
    EXPECT_NE((HitTarget{QStringLiteral("a"), true, 1}),
              (HitTarget{QStringLiteral("a"), false, 1}));
    EXPECT_EQ(qHash(HitTarget{QStringLiteral("a"), true, 1}),
              qHash(HitTarget{QStringLiteral("a"), true, 1}));
}

TEST(ChartObjectHelpers, SpreadAnchors) {
    struct Case {
        std::vector<double> anchors, expected;
    };
    // The gap is 16 and the range 0 to 200. For {190, 195} the second is pushed to 206, held at
    // 200, and then pushes the first back to 184. Anchors are spaced by position but returned in
    // input order, so {104, 100} gives {116, 100}.
    for (const Case& c : {
             Case{{}, {}},
             Case{{100, 104, 150}, {100, 116, 150}},
             Case{{190, 195}, {184, 200}},
             Case{{104, 100}, {116, 100}},
             // A bracket 300 px below the pane is clamped first: the others keep their prices.
             Case{{50, 120, 500}, {50, 120, 200}},
             Case{{-80, 10}, {0, 16}},
         }) {
        EXPECT_EQ(spreadAnchors(c.anchors, 16, 0, 200), c.expected);
    }
}

TEST(ChartObjectHelpers, PaintContextHelpersAndTags) {
    ChartPaintContext ctx;
    EXPECT_EQ(ctx.priceOf(1, 100.0), 100.0);
    ctx.priceOverrides = std::map<int, double>{{1, 101.5}};
    EXPECT_EQ(ctx.priceOf(1, 100.0), 101.5);
    EXPECT_EQ(ctx.priceOf(2, 100.0), 100.0);
    // A currency that is unset and one that is empty both leave the text alone; only a real code
    // is appended, after a space.
    EXPECT_EQ(ctx.money(QStringLiteral("+12.50")), QStringLiteral("+12.50"));
    ctx.currency = QString();
    EXPECT_EQ(ctx.money(QStringLiteral("+12.50")), QStringLiteral("+12.50"));
    ctx.currency = QStringLiteral("ZLD");
    EXPECT_EQ(ctx.money(QStringLiteral("+12.50")), QStringLiteral("+12.50 ZLD"));
    pm::market::BarSeries bars;
    bars.append(1000, {.open = 1, .high = 2, .low = 0.5, .close = 1.5});
    ctx.bars = &bars;
    EXPECT_EQ(ctx.barHigh(0), 2.0);
    // Indices before the first bar or past the last give no value instead of reading outside the
    // series.
    EXPECT_FALSE(ctx.barHigh(-1));
    EXPECT_FALSE(ctx.barLow(1));

    const ChartLabel a({}, {}, 20, 12, 0);
    const ChartLabel b({}, {}, 30, 12, 0);
    // The body ends at 492, 8 px short of the requested right edge at 500. The hit rectangle
    // covers that stretch too, so a click there still counts.
    const ArrowTag tag = layoutArrowTag(0xFF000000, {&a, &b}, 50, {.right = 500.0});
    EXPECT_DOUBLE_EQ(tag.rect.width(), 90);
    EXPECT_DOUBLE_EQ(tag.rect.left(), 402);
    EXPECT_DOUBLE_EQ(tag.rect.right(), 492);
    EXPECT_DOUBLE_EQ(tag.hitRect().right(), 500);
    // The circle is 20 px across and ends 6 px left of x = 100: 100 - 6 - 20 = 74. It is centred
    // on y = 50.
    EXPECT_EQ(circleLeftOf(100, 50), QRectF(74, 40, 20, 20));

    const auto theme = testTheme();
    LabelCache labels;
    EXPECT_DOUBLE_EQ(
        badgePitch(labels, *theme),
        labels.get(QStringLiteral("88"), *theme, {.fontSize = theme->labelSize}).height() + 4);
}

TEST(ChartObjectHelpers, DashedLineSegments) {
    QImage image(40, 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must be finished before the pixels are
        // read.
        QPainter p(&image);
        // Thirteen pixels hold a dash, a gap and a dash cut off at 3 px. The flat cap keeps the
        // ink from running past the ends, and y = 1.5 is the centre of row 1. The zero-length line
        // that follows must leave no ink at x = 20.
        drawDashedLine(p, QPointF(0, 1.5), QPointF(13, 1.5),
                       QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap), 5, 5);
        drawDashedLine(p, QPointF(20, 1.5), QPointF(20, 1.5), QPen(Qt::black, 1));
    }
    const auto inked = [&](int x) { return qAlpha(image.pixel(x, 1)) > 128; };
    for (int x = 0; x < 5; ++x)
        EXPECT_TRUE(inked(x)) << x;
    for (int x = 5; x < 10; ++x)
        EXPECT_FALSE(inked(x)) << x;
    for (int x = 10; x < 13; ++x)
        EXPECT_TRUE(inked(x)) << x;
    for (int x = 13; x < 40; ++x)
        EXPECT_FALSE(inked(x)) << x;
}

TEST(ScalePill, ClampsIntoTheAxisAndCentresInShortOnes) {
    const auto theme = testTheme();
    LabelCache labels;
    QImage image(100, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const QRectF axis(0, 100, 76, 200);
    // y = 20 lies above the axis, so the pill is held at the axis top of 100.
    const QRectF flush =
        paintScalePill(0xFF000000, axis, p, 0xFFFFFFFF, labels, QStringLiteral("1.00"), 20, *theme);
    EXPECT_DOUBLE_EQ(flush.top(), 100);
    EXPECT_DOUBLE_EQ(flush.left(), 14);
    EXPECT_DOUBLE_EQ(flush.right(), 75);
    const QRectF exact = paintScalePill(0xFF000000, axis, p, 0xFFFFFFFF, labels,
                                        QStringLiteral("1.00"), 150, *theme, {.height = 20.0});
    EXPECT_DOUBLE_EQ(exact.top(), 140);
    const QRectF shortAxis(0, 10, 76, 6);
    // A 20 px pill cannot fit in a 6 px axis, so clamping has no valid answer. It is centred
    // instead, at 10 + 6 / 2 = 13, whatever y was asked for.
    const QRectF centred = paintScalePill(0xFF000000, shortAxis, p, 0xFFFFFFFF, labels,
                                          QStringLiteral("1.00"), 100, *theme, {.height = 20.0});
    EXPECT_DOUBLE_EQ(centred.center().y(), 13);
}

TEST(BarCountdown, TimesAndTexts) {
    struct Text {
        std::int64_t ms;
        const char* text;
    };
    // Part of a second counts as a whole one: 1 ms shows "00:01" and 59,001 ms shows "01:00".
    // Hours appear only from 3,600,000 ms on, without a leading zero.
    for (const Text& t :
         {Text{1, "00:01"}, Text{59'001, "01:00"}, Text{3'600'000, "1:00:00"},
          Text{309'000, "05:09"}, Text{3'599'000, "59:59"}, Text{86'399'000, "23:59:59"}}) {
        EXPECT_EQ(formatCountdown(t.ms), QString::fromLatin1(t.text)) << t.ms;
    }
    using pm::market::IntervalUnit;
    using pm::market::Timeframe;
    pm::market::BarSeries bars;
    EXPECT_FALSE(barCountdownMs(&bars, 0, std::nullopt));
    bars.append(60'000, {.open = 1, .high = 1, .low = 1, .close = 1});
    EXPECT_FALSE(barCountdownMs(&bars, 61'000, std::nullopt)) << "one bar, no interval";
    const Timeframe minute{.unit = IntervalUnit::minute, .count = 1};
    // The bar opens at 60,000 and lasts 60,000 ms, so at 75,000 there are 45,000 left. At 120,000
    // exactly it is over and there is no countdown, not a zero.
    EXPECT_EQ(barCountdownMs(&bars, 75'000, minute), 45'000);
    EXPECT_FALSE(barCountdownMs(&bars, 120'000, minute)) << "bar over";
    for (const auto unit : {IntervalUnit::day, IntervalUnit::week, IntervalUnit::month,
                            IntervalUnit::tick, IntervalUnit::range}) {
        EXPECT_FALSE(barCountdownMs(&bars, 75'000, Timeframe{.unit = unit, .count = 1}));
    }
    EXPECT_EQ(barCountdownMs(&bars, 70'000, Timeframe{.unit = IntervalUnit::second, .count = 30}),
              20'000);
    bars.append(90'000, {.open = 1, .high = 1, .low = 1, .close = 1});
    // Without an interval the bar length is 90,000 - 60,000 = 30,000, so the newest bar ends at
    // 120,000.
    EXPECT_EQ(barCountdownMs(&bars, 100'000, std::nullopt), 20'000) << "spacing of the newest two";
}
