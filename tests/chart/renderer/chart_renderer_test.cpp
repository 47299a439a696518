/*
 * Renders charts into images and checks them by the renderer's counters (records per layer, blits,
 * label layouts) and by single pixels compared with theme colours. A test changes the controller
 * and renders again, because fitting the price range, recording layers and placing hit regions all
 * happen during a render. Expected positions come from PlotGeometry and the renderer's pane
 * layout, with barX for the time direction and valueToY for the price. Several pixel checks rely
 * on the pattern of the test bars, where even ones rise and odd ones fall.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include <QDateTime>

#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/grid_painter.h"
#include "chart/scale_pill.h"
#include "render_support.h"
#include "support/log_capture.h"

using namespace pm::chart;
using namespace pm::chart::test;

namespace {

// In logical pixels. With the test theme's 76 px price axis and the 22 px time axis this leaves a
// plot of 724 by 478.
const QSize kSize(800, 500);

// A snapshot of how often each layer has been recorded so far. The counters only tell something as
// a difference, so a test takes one before a change and compares after the render. The array order
// must match the order in kInteraction, where the last entry is the interaction layer.
struct Records {
    std::array<std::int64_t, 4> counts;
    static Records of(const ChartRenderer& r) {
        return {{r.recordCount(ChartLayer::grid), r.recordCount(ChartLayer::series),
                 r.recordCount(ChartLayer::objects), r.recordCount(ChartLayer::interaction)}};
    }
    // Which layers recorded since `before`: grid, series, objects, interaction.
    std::array<bool, 4> since(const Records& before) const {
        // Tells whether a layer was recorded, not how many times: counts of 3 and 5 give the same
        // true as 3 and 4.
        std::array<bool, 4> changed{};
        for (std::size_t i = 0; i < 4; ++i) {
            changed[i] = counts[i] != before.counts[i];
        }
        return changed;
    }
};

constexpr std::array<bool, 4> kAll{true, true, true, true};
constexpr std::array<bool, 4> kNone{false, false, false, false};
constexpr std::array<bool, 4> kInteraction{false, false, false, true};

// Counts its paints and registers a line at its price.
class CountingLine : public ChartObject {
  public:
    CountingLine(QString id, double price) : ChartObject(std::move(id)), price_(price) {}
    // Counts paints into the picture: before it paints a layer into the frame, the renderer
    // runs the layer's painters on a device of its own that only notes where they draw.
    void paint(const ChartPaintContext& ctx) override {
        if (ctx.canvas->device()->devType() == QInternal::Image) {
            ++paints;
        }
    }
    void registerHit(ChartHitRegistrar& registrar, const ChartPaintContext&) override {
        // Registered as part 0, the one part canDrag accepts and the one the drag test names in
        // its target.
        registrar.addHLine(false, 0, price_);
    }
    bool canDrag(int part) const override { return part == 0; }
    int paints = 0;

  private:
    double price_;
};

// A grid line's colour as it shows over the white background.
QRgb gridOnWhite(const ChartController& c) {
    // The grid colour may be translucent, so it is blended by QPainter here just as in a frame;
    // the tests compare pixels exactly and need the same rounding.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::white);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), QColor::fromRgba(c.theme()->grid));
    // The painter is finished before the pixel is read back.
    painter.end();
    return pixel.pixel(0, 0);
}

// Centre of bar i in logical pixels, counted back from the right edge of the plot. With a right
// edge of 50, bars of 20 px and a plot ending at 724, bar 47 is at 724 - 3 * 20 = 664. The
// viewport changes when a render fits or a test zooms, so call it after that.
double barX(const ChartController& c, double plotRight, int i) {
    return plotRight - (c.viewport().rightEdge - i) * c.viewport().barWidth;
}

}  // namespace

TEST(ChartRenderer, LayerTable) {
    TestChart chart;
    ChartController& c = chart.controller;
    ChartRenderer r(c);
    render(r, kSize);
    EXPECT_EQ(r.recordCount(ChartLayer::grid), 1);
    // Applies one change, renders once and returns the layers that this render recorded. Size and
    // ratio fall back to 800 by 500 at 1, so once a step has resized, the later ones must repeat
    // its size and ratio; the defaults would be a resize of their own and record everything.
    const auto step = [&](const auto& change, QSize size = kSize, double ratio = 1) {
        const Records before = Records::of(r);
        change();
        render(r, size, ratio);
        return Records::of(r).since(before);
    };
    EXPECT_EQ(step([] {}), kNone);
    // The fit runs on every render that is free to fit; if it raised the revision without changing
    // the range, idle frames would record layers again.
    const auto revision = c.viewport().revision;
    EXPECT_EQ(step([] {}), kNone) << "an unchanged fit";
    EXPECT_EQ(c.viewport().revision, revision);
    EXPECT_EQ(step([&] { c.setCrosshair(QPointF(100, 100)); }), kInteraction);
    // Even a cent on the last close touches all the layers, the grid and the interaction layer
    // included.
    EXPECT_EQ(step([&] { c.foldLastMark(c.series()->close(199) + 0.01); }), kAll);
    EXPECT_EQ(step([] {}, QSize(700, 500)), kAll) << "resize";
    EXPECT_EQ(step([] {}, QSize(700, 500), 2), kAll) << "ratio";
    EXPECT_EQ(step([] {}, QSize(700, 500), 2), kNone);

    // Puts a label in the cache that no chart text uses, so only this test can bring it back after
    // the theme change.
    r.labels().get(QStringLiteral("stale"), *c.theme());
    EXPECT_EQ(step([&] { c.setTheme(testTheme()); }, QSize(700, 500), 2), kAll);
    // Read after the render, so that the labels the new theme laid out for the frame are not
    // counted. One more layout for the same text proves the old entry is gone; a cached one would
    // leave the count as it was.
    const auto layouts = r.labels().layouts();
    r.labels().get(QStringLiteral("stale"), *c.theme());
    EXPECT_EQ(r.labels().layouts(), layouts + 1) << "the theme change emptied the cache";
    EXPECT_LE(r.lastBlits(), 2);
    step([&] { c.setCrosshair(QPointF(120, 100)); }, QSize(700, 500), 2);
    EXPECT_LE(r.lastBlits(), 2);
}

TEST(ChartRenderer, ZoomTimeOnlySkipsExactlyOneFit) {
    TestChart chart;
    ChartController& c = chart.controller;
    ChartRenderer r(c);
    render(r, kSize);
    const double low = c.viewport().priceLow;
    const double high = c.viewport().priceHigh;
    // Makes the bars four times as wide, anchored at the right end of the plot. The next render
    // must keep the price range, and only the one after it may fit again.
    c.zoomTimeOnly(c.plotWidth(), c.plotWidth(), 4);
    render(r, kSize);
    EXPECT_EQ(c.viewport().priceLow, low);
    EXPECT_EQ(c.viewport().priceHigh, high);
    c.setCrosshair(QPointF(1, 1));
    render(r, kSize);
    // The test prices rise over time, so with only the newest bars left in view the lowest visible
    // price is higher.
    EXPECT_GT(c.viewport().priceLow, low) << "fewer bars visible, the range fits them again";
}

TEST(ChartRenderer, DraggedObjectLeavesTheObjectsLayerAndTheRangeStays) {
    TestChart chart;
    ChartController& c = chart.controller;
    auto line = std::make_shared<CountingLine>(QStringLiteral("order:1"), 150);
    auto other = std::make_shared<CountingLine>(QStringLiteral("order:2"), 160);
    c.addObject(line);
    c.addObject(other);
    ChartRenderer r(c);
    render(r, kSize);
    // One paint into the image; the renderer's measuring run is not counted by CountingLine.
    EXPECT_EQ(line->paints, 1);
    EXPECT_EQ(c.hitTester().size(), 2);
    ASSERT_TRUE(c.beginObjectDrag({line->id(), false, 0}, 150));
    const double low = c.viewport().priceLow;
    const double high = c.viewport().priceHigh;
    // A last price 50 above the visible top would stretch a fitted range, so this shows that the
    // fit is held during a drag. It also makes the objects layer record again, which is why
    // `other` gets its second paint.
    c.foldLastMark(high + 50);
    render(r, kSize);
    EXPECT_EQ(line->paints, 2) << "once more, by the drag ghost only";
    EXPECT_EQ(other->paints, 2);
    EXPECT_EQ(c.hitTester().size(), 1) << "the dragged object has no regions";
    EXPECT_EQ(c.viewport().priceLow, low);
    EXPECT_EQ(c.viewport().priceHigh, high);
    // With the drag over, the next render fits again and the range grows to take in the new last
    // price.
    c.endObjectDrag();
    render(r, kSize);
    EXPECT_GT(c.viewport().priceHigh, high);
}

TEST(ChartRenderer, RemovedObjectIsNoLongerHit) {
    TestChart chart;
    ChartController& c = chart.controller;
    const double price = c.series()->close(199);
    c.addObject(std::make_shared<CountingLine>(QStringLiteral("order:1"), price));
    ChartRenderer r(c);
    render(r, kSize);
    const PlotGeometry geometry(QSizeF(kSize), *c.theme());
    const PaneGeometry pane = r.paneLayout(geometry).front();
    const QPointF at(200, pane.valueToY(price));
    // Asks afresh at each call, so the same point can be tried before and after the removal. The
    // hit before it matters: without it the last check would also pass if the point had missed the
    // line from the start.
    const auto hitNow = [&] {
        return c.objectHitAt(at, 0, pane.rect.height(), geometry.plot.right(), pane.rect.top());
    };
    ASSERT_TRUE(hitNow());
    EXPECT_EQ(hitNow()->target.id, QStringLiteral("order:1"));
    c.removeObject(QStringLiteral("order:1"));
    // Hit regions are placed by rendering, so the removal is checked after another frame.
    render(r, kSize);
    EXPECT_FALSE(hitNow());
}

TEST(ChartRenderer, FailingPainterIsLoggedOnceAndTheOtherLayersDraw) {
    // Throws on every paint, so both renders below meet the error.
    class Thrower : public ChartObject {
      public:
        using ChartObject::ChartObject;
        void paint(const ChartPaintContext&) override { throw std::runtime_error("boom"); }
    };
    TestChart chart;
    ChartController& c = chart.controller;
    c.addObject(std::make_shared<Thrower>(QStringLiteral("bad")));
    ChartRenderer r(c);
    QImage image;
    {
        // Lives in a block of its own so that it captures just the two renders.
        pm::test::LogCapture log;
        render(r, kSize);
        const auto before = r.recordCount(ChartLayer::objects);
        image = render(r, kSize);
        // Nothing changed between the two frames, and a layer that had recorded without error
        // would have been left alone. The failed one is tried again each time, while the log still
        // holds a single line for both attempts.
        EXPECT_EQ(r.recordCount(ChartLayer::objects), before + 1) << "recorded again";
        EXPECT_EQ(log.lines().filter(QStringLiteral("boom")).size(), 1);
    }
    const int last = c.series()->length() - 1;
    const PaneGeometry pane = r.paneLayout(PlotGeometry(QSizeF(kSize), *c.theme())).front();
    // Of 200 bars this is bar 195, an odd one, so its body has the falling colour.
    const int probe = last - 4;  // clear of the last-price line
    const double x = barX(c, 800 - c.theme()->priceAxisWidth, probe);
    // Halfway between open and close is inside the body, away from its edges and from the wick's
    // ends.
    const double y = pane.valueToY((c.series()->open(probe) + c.series()->close(probe)) / 2);
    const auto body = probe % 2 == 0 ? c.theme()->upBody : c.theme()->downBody;
    EXPECT_EQ(image.pixel(int(x), int(y)), QColor::fromRgba(body).rgba());
}

TEST(ChartRenderer, FrameAtEveryRatio) {
    for (const double ratio : {1.0, 1.5, 2.0}) {
        TestChart chart(40);
        ChartController& c = chart.controller;
        ChartRenderer r(c);
        const QImage image = render(r, kSize, ratio);
        // A fractional size is rounded up so the image covers the whole widget; here 1.5 gives
        // exactly 1200.
        EXPECT_EQ(image.width(), int(std::ceil(800 * ratio)));
        const PlotGeometry geometry(QSizeF(kSize), *c.theme());
        const PaneGeometry pane = r.paneLayout(geometry).front();
        const auto& bars = *c.series();
        // One rising and one falling bar, so a mix-up of the two body colours shows.
        for (const int i : {36, 37}) {
            const double x = barX(c, geometry.plot.right(), i);
            const double y = pane.valueToY((bars.open(i) + bars.close(i)) / 2);
            const auto expected = i % 2 == 0 ? c.theme()->upBody : c.theme()->downBody;
            // Positions are worked out in logical pixels and scaled only when the image is read: x
            // = 600 at ratio 1.5 is image column 900.
            EXPECT_EQ(image.pixel(int(x * ratio), int(y * ratio)),
                      QColor::fromRgba(expected).rgba())
                << ratio << " bar " << i;
        }
        EXPECT_EQ(image.pixel(int(10 * ratio), int(10 * ratio)), QColor(Qt::white).rgba());
        EXPECT_LE(r.lastBlits(), 2);
    }
}

TEST(ChartRenderer, CrispLastPriceLineCoversWholeDevicePixels) {
    for (const double ratio : {1.0, 2.0, 3.0}) {
        // Ten bars leave the left edge of the plot free of candles, so column 0 holds just
        // background, grid and the last-price line.
        TestChart chart(10);
        ChartRenderer r(chart.controller);
        const QImage image = render(r, kSize, ratio);
        const QRgb line = QColor::fromRgba(chart.controller.theme()->down).rgba();
        const QRgb white = QColor(Qt::white).rgba();
        const QRgb grid = gridOnWhite(chart.controller);
        int full = 0;
        int blended = 0;
        // Stops above the 22 px time axis: at ratio 2 that is 1000 - 44 = 956 rows.
        for (int y = 0; y < image.height() - int(22 * ratio); ++y) {
            const QRgb p = image.pixel(0, y);
            full += p == line;
            // A line off the device pixel grid would be smeared over two rows in mixed colours,
            // and those rows are counted here.
            blended += p != line && p != white && p != grid;
        }
        // A line of one logical pixel takes 1, 2 or 3 full rows at these ratios.
        EXPECT_EQ(full, std::max(1L, std::lround(ratio))) << ratio;
        EXPECT_EQ(blended, 0) << ratio;
    }
}

TEST(ChartRenderer, WatermarkOnlyWithItsColour) {
    TestChart chart(10);
    ChartController& c = chart.controller;
    ChartRenderer r(c);
    const QImage plain = render(r, kSize);
    // A copy, so the theme in use is not altered; setTheme then sees a different object.
    auto theme = std::make_shared<ChartTheme>(*testTheme());
    // Opaque blue in ARGB order.
    theme->watermark = 0xFF0000FF;
    c.setTheme(theme);
    const QImage marked = render(r, kSize);
    const PaneGeometry pane = r.paneLayout(PlotGeometry(QSizeF(kSize), *theme)).front();
    // The lower left corner of the pane, where the watermark stands. With the pane ending at 478
    // this covers rows 448 to 469; QRect's bottom() is the last row inside, hence the `<=` in the
    // loops.
    const QRect area(12, int(pane.rect.bottom() - 30), 90, 22);
    int blue = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // White has full blue as well, so the low red is what tells the mark from the
            // background.
            blue += qBlue(marked.pixel(x, y)) > 200 && qRed(marked.pixel(x, y)) < 100;
            EXPECT_EQ(plain.pixel(x, y), QColor(Qt::white).rgba());
        }
    }
    // Some solid pixels are enough; the blended edges of the glyphs may miss the thresholds.
    EXPECT_GT(blue, 20);
}

TEST(ChartRenderer, ObjectContextCarriesTheFrame) {
    // Copies what the renderer passes to paint, since the context is only at hand during that
    // call. Later runs overwrite earlier ones. The starting values are the opposite of what the
    // test expects, so an object that was never painted fails the checks.
    class Capture : public ChartObject {
      public:
        using ChartObject::ChartObject;
        void paint(const ChartPaintContext& ctx) override {
            lastPrice = ctx.lastPrice;
            pane = ctx.mainPane.rect;
            axis = axisBoundsOf(ctx);
            first = ctx.firstVisible;
            last = ctx.lastVisible;
            currency = ctx.currency;
            currencyBox = ctx.currencyBox;
            overrides = ctx.priceOverrides.has_value();
            hasLabels = ctx.labels != nullptr && ctx.canvas != nullptr;
            // True when the chart type draws computed bars in place of the source series, as
            // heikinAshi does.
            derived = ctx.bars != ctx.sourceBars;
        }
        std::optional<double> lastPrice;
        QRectF pane;
        QRectF axis;
        double first = -1;
        double last = -1;
        std::optional<QString> currency;
        std::optional<QRectF> currencyBox;
        bool overrides = true;
        bool hasLabels = false;
        bool derived = false;
    };
    TestChart chart;
    ChartController& c = chart.controller;
    c.setLegend(QStringLiteral("ABC"));
    c.setChartType(ChartType::heikinAshi);
    auto capture = std::make_shared<Capture>(QStringLiteral("capture"));
    c.addObject(capture);
    ChartRenderer r(c);
    render(r, kSize);
    EXPECT_EQ(capture->lastPrice, chart.series->close(199)) << "the real close, not the derived";
    EXPECT_TRUE(capture->derived);
    // The size less both axes: 724 by 478. The price axis below takes the remaining 76 px beside
    // it at the same height.
    EXPECT_EQ(capture->pane, QRectF(0, 0, 800 - 76, 500 - 22));
    EXPECT_EQ(capture->axis, QRectF(724, 0, 76, 478));
    EXPECT_EQ(capture->last, 199);
    // The plot width in bars is taken off the right edge and rounded down, so a bar cut by the
    // left edge still counts. With a right edge of 202 and bars of 8 px, 202 - 90.5 = 111.5 gives
    // 111.
    EXPECT_EQ(capture->first, std::floor(c.viewport().rightEdge - 724 / c.viewport().barWidth));
    EXPECT_EQ(capture->currency, QStringLiteral("ZLD"));
    EXPECT_EQ(capture->currencyBox,
              GridPainting::scaleCurrencyRect(capture->pane, *c.theme(), capture->currency));
    EXPECT_FALSE(capture->overrides);
    EXPECT_TRUE(capture->hasLabels);
}

TEST(ChartRenderer, LastPricePillFollowsRealPricesOnScale) {
    for (const bool real : {false, true}) {
        TestChart chart;
        ChartController& c = chart.controller;
        auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
        style->type = ChartType::heikinAshi;
        style->realPricesOnScale = real;
        c.setStyle(style);
        ChartRenderer r(c);
        const QImage image = render(r, kSize);
        // The series the pill must follow: source bars with real prices on the scale, the
        // controller's derived bars without.
        const auto& shown = real ? *chart.series : *c.series();
        const int n = shown.length() - 1;
        const bool up = shown.close(n) >= shown.open(n);
        const PaneGeometry pane = r.paneLayout(PlotGeometry(QSizeF(kSize), *c.theme())).front();
        const QRgb expected = QColor::fromRgba(up ? c.theme()->up : c.theme()->down).rgba();
        // x = 740 is 16 px into the price axis, which starts at 724, so this reads the pill and
        // not the line in the plot.
        EXPECT_EQ(image.pixel(740, int(pane.valueToY(shown.close(n)))), expected) << real;
        // Keeps the test meaningful: if both series moved the same way, the colour could not tell
        // which one was used.
        EXPECT_EQ(up, !real) << "the real newest bar falls, the derived one rises";
    }
}

TEST(ChartRenderer, MissingValuesLeaveAGap) {
    // Starts without bars; the series prepared below takes their place.
    TestChart chart(0);
    ChartController& c = chart.controller;
    auto bars = risingBars(40);
    const double nan = std::nan("");
    // The bar keeps its time and its slot on the axis, only its prices are missing.
    bars->replaceBar(30, bars->timeMs(30), {.open = nan, .high = nan, .low = nan, .close = nan});
    c.setSeries(bars);
    ChartRenderer r(c);
    const QImage image = render(r, kSize);
    const PlotGeometry geometry(QSizeF(kSize), *c.theme());
    const PaneGeometry pane = r.paneLayout(geometry).front();
    const double x = barX(c, geometry.plot.right(), 30);
    const QRgb grid = gridOnWhite(c);
    // Walks the bar's whole column, so a body, a wick or a line joined across the gap would be
    // found at any height.
    for (int y = 0; y < int(pane.rect.bottom()); ++y) {
        const QRgb p = image.pixel(int(x), y);
        EXPECT_TRUE(p == QColor(Qt::white).rgba() || p == grid ||
                    p == QColor::fromRgba(c.theme()->down).rgba())
            << y;  // only the grid and the dashed last-price line may cross the gap
    }
    const double x31 = barX(c, geometry.plot.right(), 31);
    // The bar right after the gap is drawn as usual, in the falling colour because 31 is odd.
    const double y31 = pane.valueToY((bars->open(31) + bars->close(31)) / 2);
    EXPECT_EQ(image.pixel(int(x31), int(y31)), QColor::fromRgba(c.theme()->downBody).rgba());
}

// Two minutes of a floor's downtime leave no bars for them: the bars before and after stand
// side by side, the crosshair names each bar's own minute, and the time axis puts the mark of
// a missing minute between those two bars, in proportion to its time.
TEST(ChartRenderer, ADowntimeHasNoBarsAndTheAxisAndCrosshairAgreeOnTheTimes) {
    TestChart chart(0);
    ChartController& c = chart.controller;
    // Labels in UTC, like `start`, so the result does not depend on the machine's time zone.
    c.setDisplayTime(ChartDisplayTime::utc());
    c.setInterval(pm::market::Timeframe{pm::market::IntervalUnit::minute, 1});
    const std::int64_t start =
        QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    auto bars = std::make_shared<pm::market::BarSeries>();
    for (int minute = 0; minute <= 50; ++minute) {
        if (minute == 34 || minute == 35) {
            continue;  // the floor was down
        }
        // Open and close swap between 100 and 101 from bar to bar: every body spans the same
        // prices, and one y at 100.5 goes through all of them.
        const double open = 100 + (minute % 2);
        bars->append(start + minute * kMinute,
                     {.open = open, .high = 102, .low = 99, .close = 201 - open, .volume = 1});
    }
    c.setSeries(bars);
    const PlotGeometry geometry(QSizeF(kSize), *c.theme());
    const double plotRight = geometry.plot.right();
    // 20 px a bar: a time mark every five minutes, the first one that falls in the downtime.
    c.zoomAt(plotRight, plotRight, 20 / c.viewport().barWidth);
    ASSERT_DOUBLE_EQ(c.viewport().barWidth, 20);
    ChartRenderer r(c);
    const QImage image = render(r, kSize);
    // Minutes 0 to 33 have no hole, so this is index 33, and index 34 is already minute 36.
    const int before = *bars->indexAtOrBefore(start + 33 * kMinute);
    const int after = before + 1;
    ASSERT_EQ(bars->timeMs(after), start + 36 * kMinute);

    // Side by side: a body at each, and between them only the gap any two neighbours have.
    const PaneGeometry pane = r.paneLayout(geometry).front();
    const int bodyY = int(pane.valueToY(100.5));
    const auto isBody = [&](QRgb p) {
        return p == QColor::fromRgba(c.theme()->upBody).rgba() ||
               p == QColor::fromRgba(c.theme()->downBody).rgba();
    };
    EXPECT_TRUE(isBody(image.pixel(int(barX(c, plotRight, before)), bodyY)));
    EXPECT_TRUE(isBody(image.pixel(int(barX(c, plotRight, after)), bodyY)));
    EXPECT_DOUBLE_EQ(barX(c, plotRight, after) - barX(c, plotRight, before), 20);
    // The ordinary pair 32 and 33 is the control for 33 and 34 around the downtime. At 20 px a
    // bar, 10 px past a centre is midway between two bars.
    for (const int left : {before - 1, before}) {
        EXPECT_FALSE(isBody(image.pixel(int(barX(c, plotRight, left) + 10), bodyY))) << left;
    }

    // The axis as it was painted: a mark on a bar carries that bar's minute, the crosshair's
    // time there; a mark between two bars a minute between theirs.
    const RenderFrame& frame = r.frame();
    // Filled from the frame just rendered, so the marks computed here are the ones in the image.
    const GridPainting::TimeAxis axis{.bars = *frame.bars,
                                      .first = frame.first,
                                      .last = frame.last,
                                      .barWidth = frame.viewport.barWidth,
                                      .rightEdge = frame.viewport.rightEdge,
                                      .plotLeft = geometry.plot.left(),
                                      .plotRight = plotRight,
                                      .type = frame.style->type,
                                      .interval = frame.interval,
                                      .displayTime = frame.displayTime};
    const auto marks = GridPainting::timeAxisMarks(axis, r.labels(), *c.theme());
    ASSERT_GE(marks.size(), 3u);
    // Turns an axis label back into a timestamp on the test's day: "10:35" becomes start plus 35
    // minutes.
    const auto timeOf = [&](const QString& label) {
        const QTime clock = QTime::fromString(label, QStringLiteral("HH:mm"));
        return start + (clock.hour() - 10) * 60 * kMinute + clock.minute() * kMinute;
    };
    const GridPainting::LaidMark* inGap = nullptr;
    for (const GridPainting::LaidMark& mark : marks) {
        // The inverse of barX: the bar index, with a fraction, at which the mark stands.
        const double idx = frame.viewport.rightEdge - (plotRight - mark.x) / 20;
        // The small allowance keeps an index such as 33.9999999999, which is bar 34 with rounding
        // error, from falling to 33.
        const int bar = int(std::floor(idx + 1e-9));
        if (std::abs(idx - bar) < 1e-9) {
            EXPECT_EQ(r.crosshairTimeLabel(bars->timeMs(bar)), "Mon 5 Jan '26   " + mark.label);
            continue;
        }
        EXPECT_LT(bars->timeMs(bar), timeOf(mark.label)) << mark.label.toStdString();
        EXPECT_LT(timeOf(mark.label), bars->timeMs(bar + 1)) << mark.label.toStdString();
        if (bar == before) {
            // Points into `marks`, which is const and outlives every use below.
            inGap = &mark;
        }
    }
    ASSERT_NE(inGap, nullptr) << "a mark of the downtime";
    EXPECT_EQ(inGap->label, "10:35");
    // From 10:33 to 10:36 is three minutes over 20 px, and 10:35 is two of them in: 13.33 px past
    // the earlier bar.
    EXPECT_NEAR(inGap->x, barX(c, plotRight, before) + 20.0 * 2 / 3, 1e-9);
    // Its grid line runs down the plot, between the two bars.
    const QRgb grid = gridOnWhite(c);
    // A vertical grid line fills most of its column, while horizontal lines add only a few rows to
    // any column. Counting tells the two apart.
    const auto gridPixels = [&](int x) {
        int count = 0;
        for (int y = int(geometry.plot.top()); y < int(geometry.plot.bottom()); ++y) {
            count += image.pixel(x, y) == grid;
        }
        return count;
    };
    const int lineX = int(std::lround(inGap->x));
    EXPECT_GT(gridPixels(lineX), int(geometry.plot.height() / 2));
    // Three pixels to the side the line is gone, which shows that the count above came from a thin
    // line at the mark.
    EXPECT_LT(gridPixels(lineX + 3), int(geometry.plot.height() / 4));
    // The crosshair keeps to the bars' own minutes: neighbouring bars read 10:33 and 10:36, with
    // nothing for the two minutes between.
    EXPECT_EQ(r.crosshairTimeLabel(bars->timeMs(before)), "Mon 5 Jan '26   10:33");
    EXPECT_EQ(r.crosshairTimeLabel(bars->timeMs(after)), "Mon 5 Jan '26   10:36");
}
