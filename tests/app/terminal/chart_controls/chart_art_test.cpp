/*
 * Checks the drawing of SVG text into images, and the ChartArt that puts a legend icon and a
 * watermark on a chart controller. rasteriseSvg is called directly, and its size, colours and
 * refusals are read from the returned image or the thrown error. ChartArt hands its drawing to a
 * post callback; the fixture queues those tasks, so a test can look at the controller before
 * anything is drawn and choose which drawing finishes first. The drawing counters and the cache
 * epoch then tell a fresh drawing from a cached image.
 */
#include "app/terminal/chart_controls/chart_art.h"

#include <gtest/gtest.h>

#include <deque>

#include "chart/chart_controller.h"
#include "core/clock.h"
#include "platform/asset_bundle.h"

namespace pm::app::terminal::chart_controls {
namespace {

// The rectangle fills the whole view box, so a transparent pixel in a result comes from fitting
// the art into its image and not from the art itself.
QByteArray rectSvg(int width, int height, const char* fill = "#00ff00") {
    return QStringLiteral(
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 %2'>"
               "<rect width='%1' height='%2' fill='%3'/></svg>")
        .arg(width)
        .arg(height)
        .arg(QString::fromLatin1(fill))
        .toUtf8();
}

TEST(RasteriseSvg, SizesFollowHeightRatioAndAspect) {
    struct Case {
        int artW, artH;
        double ratio, height;
        std::optional<double> width;
        QSize pixels;
    };
    // Pixels are the asked size times the ratio: height 13 at ratio 2 gives 26, and with no width
    // given the 20 x 10 art makes that 52 wide. A given width fixes the image whatever the shape
    // of the art, as the 30 x 10 case shows.
    const Case cases[] = {
        {20, 10, 2, 13, std::nullopt, {52, 26}},  // 2:1 follows the aspect ratio
        {10, 10, 2, 11, 11.0, {22, 22}},          // a square icon
        {10, 10, 1.5, 11, 11.0, {17, 17}},        // 16.5 rounds away from zero
        {10, 10, 1, 0.2, 0.2, {1, 1}},            // never below one pixel
        {30, 10, 1, 10, 10.0, {10, 10}},          // fitted inside a square
    };
    for (const Case& c : cases) {
        const QImage image = rasteriseSvg({.svg = rectSvg(c.artW, c.artH),
                                           .pixelRatio = c.ratio,
                                           .height = c.height,
                                           .width = c.width});
        EXPECT_EQ(image.size(), c.pixels) << c.artW << "x" << c.artH << " at " << c.ratio;
    }
}

TEST(RasteriseSvg, TintKeepsCoverageAndArtIsCentred) {
    // 3:1 art in a 30 x 30 square: a band across the middle, transparent above and below.
    const QImage image = rasteriseSvg(
        {.svg = rectSvg(30, 10), .height = 30, .width = 30.0, .tint = QColor(0xFF, 0, 0)});
    // The band covers rows 10 to 19, so row 15 shows the tint in place of the art's green, while
    // rows 2 and 27 lie outside it.
    EXPECT_EQ(image.pixelColor(15, 15), QColor(0xFF, 0, 0));
    EXPECT_EQ(image.pixelColor(15, 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(15, 27).alpha(), 0);

    const QImage plain = rasteriseSvg({.svg = rectSvg(10, 10), .height = 10});
    EXPECT_EQ(plain.pixelColor(5, 5), QColor(0, 0xFF, 0)) << "no tint: the art's own colours";
}

TEST(RasteriseSvg, CurrentColorTakesTheGivenColour) {
    // currentColor is the SVG keyword for a colour supplied from outside, so this art has no fixed
    // colour of its own.
    const QByteArray art = rectSvg(10, 10, "currentColor");
    const QImage image =
        rasteriseSvg({.svg = art, .height = 10, .currentColor = QColor(0, 0, 0xFF)});
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 0xFF));
    const QImage faint =
        rasteriseSvg({.svg = art, .height = 10, .currentColor = QColor(0, 0, 0xFF, 0x80)});
    // The tolerance of 2 leaves room for rounding when a half-transparent colour is drawn.
    EXPECT_NEAR(faint.pixelColor(5, 5).alpha(), 0x80, 2) << "the colour's alpha is kept";
}

TEST(RasteriseSvg, RefusesOutsideReferencesBrokenTextAndHugeSizes) {
    const QByteArray outside =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "viewBox='0 0 10 10'><image xlink:href='https://example.com/p.png' width='10' "
        "height='10'/></svg>";
    // A reference to an outside image must fail the whole drawing, not just leave a hole in it.
    EXPECT_THROW(rasteriseSvg({.svg = outside, .height = 10}), SvgRasterError);
    EXPECT_THROW(rasteriseSvg({.svg = "<svg><rect", .height = 10}), SvgRasterError);
    // The padding is whitespace in front of good art, so the length of the text is the one thing
    // wrong with it.
    EXPECT_THROW(rasteriseSvg({.svg = QByteArray(80 * 1024, ' ') + rectSvg(10, 10), .height = 10}),
                 SvgRasterError)
        << "over the size cap";
    EXPECT_THROW(rasteriseSvg({.svg = rectSvg(10, 10), .height = 1e9}), SvgRasterError);
    // NaN compares false with everything, so a plain test for a height below or equal to zero
    // would let it through.
    EXPECT_THROW(rasteriseSvg({.svg = rectSvg(10, 10), .height = std::nan(""), .width = 5.0}),
                 SvgRasterError);
    // A ratio of zero is an error; the minimum of one pixel does not rescue it.
    EXPECT_THROW(rasteriseSvg({.svg = rectSvg(10, 10), .pixelRatio = 0, .height = 10}),
                 SvgRasterError);
}

// ChartArt over a controller, with drawing tasks held until the test runs them.
class ChartArtTest : public ::testing::Test {
  protected:
    // The member initialiser of art has already run by now, so ChartArt cannot depend on finding
    // the logo at construction. At 20 x 10 the logo makes a watermark twice as wide as high, and
    // currentColor lets the watermark tint colour it.
    ChartArtTest() { assets.files.insert(ChartArt::kLogoAsset, rectSvg(20, 10, "currentColor")); }
    // The ChartArt goes first because it was given a pointer to the controller.
    ~ChartArtTest() override {
        art.reset();
        controller.dispose();
    }

    // The tasks belong to the fixture and not to the ChartArt, so they can still be run after it
    // is gone.
    std::unique_ptr<ChartArt> makeArt() {
        return std::make_unique<ChartArt>(ChartArt::Args{
            .controller = &controller,
            .assets = &assets,
            .post = [this](std::function<void()> task) { tasks.push_back(std::move(task)); }});
    }
    // Each task leaves the queue before it runs, so one that posts another does not disturb the
    // loop, which then runs the new one too.
    void runAll() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    // A glyph in its own colour (drawn in it).
    static SymbolGlyph glyph(const char* fill) {
        // Tint and fill are the same colour, so the drawn pixel identifies the glyph.
        return {.tint = QColor(QString::fromLatin1(fill)),
                .svg = QString::fromUtf8(rectSvg(10, 10, fill))};
    }
    // A baseline at ratio 1 with an 11 px icon; tests copy it and change one field to see what
    // that makes stale.
    ChartArtSpec request(std::optional<SymbolGlyph> g) const {
        return {.pixelRatio = 1,
                .glyph = std::move(g),
                .iconTint = QColor(0x10, 0x20, 0x30),
                .iconSize = 11,
                .watermarkTint = QColor(0x40, 0x50, 0x60)};
    }
    // Needs an icon to be set, since it reads through the optional without a check. Pixel (5, 5)
    // is the middle of the 11 x 11 icon.
    QColor iconColour() const { return controller.legendIcon()->pixelColor(5, 5); }

    // Declared before the controller, which is constructed with it.
    core::FakeClock clock;
    chart::ChartController controller{clock};
    platform::InMemoryAssetBundle assets;
    std::deque<std::function<void()>> tasks;
    // Comes last because makeArt() hands out pointers to the controller and the assets, which must
    // be built by then.
    std::unique_ptr<ChartArt> art = makeArt();
};

TEST_F(ChartArtTest, DrawsBothAndSwitchingBackComesFromTheCache) {
    const SymbolGlyph a{.svg = QString::fromUtf8(rectSvg(10, 10, "#ff0000"))};
    const SymbolGlyph b = glyph("#0000ff");
    art->update(request(a));
    EXPECT_FALSE(controller.legendIcon()) << "nothing until drawn";
    runAll();
    ASSERT_TRUE(controller.legendIcon());
    EXPECT_EQ(controller.legendIcon()->size(), QSize(11, 11));
    EXPECT_EQ(iconColour(), QColor(0x10, 0x20, 0x30)) << "a glyph without colour takes the tint";
    ASSERT_TRUE(controller.watermark());
    EXPECT_EQ(controller.watermark()->size(), QSize(26, 13));
    EXPECT_EQ(controller.watermark()->pixelColor(13, 6), QColor(0x40, 0x50, 0x60));

    art->update(request(b));
    runAll();
    // The controller has to get its icon within this call, since no task is left that could set
    // it.
    art->update(request(a));
    EXPECT_TRUE(tasks.empty()) << "A again is cached";
    ASSERT_TRUE(controller.legendIcon());
    EXPECT_EQ(art->iconDrawings(), 2);
    EXPECT_EQ(art->watermarkDrawings(), 1) << "the watermark is not redrawn for a symbol";

    art->update(request(a));
    EXPECT_TRUE(tasks.empty()) << "an equal request does nothing";

    // Same art as a, now with a colour of its own, so the image cached for the plain glyph must
    // not be reused.
    SymbolGlyph coloured = a;
    coloured.tint = QColor(0xFF, 0xA5, 0);
    art->update(request(coloured));
    runAll();
    EXPECT_EQ(iconColour(), QColor(0xFF, 0xA5, 0)) << "a glyph's own colour wins";
}

TEST_F(ChartArtTest, TheLaterOfTwoQuickSwitchesIsShownWhicheverFinishesFirst) {
    art->update(request(glyph("#ff0000")));
    runAll();
    art->update(request(glyph("#00ff00")));
    art->update(request(glyph("#0000ff")));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_FALSE(controller.legendIcon()) << "an icon not yet drawn clears the old one";
    // Pulls the green drawing out by hand so that the blue one, asked for later, completes before
    // it.
    auto first = std::move(tasks.front());
    tasks.pop_front();
    runAll();  // the later finishes first
    first();
    ASSERT_TRUE(controller.legendIcon());
    EXPECT_EQ(iconColour(), QColor(0, 0, 0xFF));
    art->update(request(glyph("#00ff00")));
    EXPECT_TRUE(tasks.empty()) << "the late drawing still filled the cache";
    // Red, green and blue were drawn once each; going back to green added none.
    EXPECT_EQ(art->iconDrawings(), 3);
}

TEST_F(ChartArtTest, RedrawsOnlyWhatAChangeMakesStale) {
    const SymbolGlyph a = glyph("#ff0000");
    art->update(request(a));
    runAll();

    ChartArtSpec tinted = request(a);
    tinted.watermarkTint = QColor(0xFF, 0xFF, 0xFF);
    art->update(tinted);
    runAll();
    EXPECT_EQ(art->iconDrawings(), 1);
    EXPECT_EQ(art->watermarkDrawings(), 2) << "a tint change redraws only the watermark";

    ChartArtSpec other = tinted;
    other.glyph = glyph("#0000ff");
    art->update(other);
    runAll();
    EXPECT_EQ(art->iconDrawings(), 2);
    EXPECT_EQ(art->watermarkDrawings(), 2) << "a glyph change redraws only the icon";

    ChartArtSpec sharp = other;
    sharp.pixelRatio = 2;
    // Read beforehand so that the checks count steps and do not rely on the starting value.
    const int epoch = art->cacheEpoch();
    art->update(sharp);
    runAll();
    EXPECT_EQ(art->cacheEpoch(), epoch + 1);
    EXPECT_EQ(art->iconDrawings(), 3);
    EXPECT_EQ(art->watermarkDrawings(), 3) << "a ratio change redraws both";
    // Both images double with the ratio: the icon from 11 to 22, the watermark from 26 x 13 to 52
    // x 26.
    EXPECT_EQ(controller.legendIcon()->size(), QSize(22, 22));
    EXPECT_EQ(controller.watermark()->size(), QSize(52, 26));

    ChartArtSpec odd = sharp;
    // NaN is not equal to itself, so a request holding it differs even from its own copy. Each
    // update with it therefore starts a new cache epoch.
    odd.iconSize = std::nan("");
    art->update(odd);
    EXPECT_EQ(art->cacheEpoch(), epoch + 2) << "a size that is not a number counts as changed";
    art->update(odd);
    EXPECT_EQ(art->cacheEpoch(), epoch + 3);
    runAll();
    EXPECT_FALSE(controller.legendIcon()) << "an icon of no size is not drawn";
}

TEST_F(ChartArtTest, NoGlyphClearsTheIconAndAStaleDrawingIsDropped) {
    art->update(request(glyph("#ff0000")));
    runAll();
    art->update(request(std::nullopt));
    EXPECT_FALSE(controller.legendIcon());
    art->update(request(SymbolGlyph{}));
    EXPECT_FALSE(controller.legendIcon()) << "an empty glyph text is none";

    art->update(request(glyph("#0000ff")));
    // Asked for before the 11 px drawing has run, so both sizes may be in flight, and the result
    // for the older size must not reach the controller.
    ChartArtSpec bigger = request(glyph("#0000ff"));
    bigger.iconSize = 14;
    art->update(bigger);
    runAll();
    ASSERT_TRUE(controller.legendIcon());
    EXPECT_EQ(controller.legendIcon()->size(), QSize(14, 14)) << "the 11 px drawing went stale";
}

TEST_F(ChartArtTest, DisposeInFlightSetsNothing) {
    art->update(request(glyph("#ff0000")));
    // The drawings are still queued here, so they run against a disposed ChartArt and must leave
    // the controller alone.
    art->dispose();
    runAll();
    EXPECT_FALSE(controller.legendIcon());
    EXPECT_FALSE(controller.watermark());
    art->update(request(glyph("#00ff00")));
    EXPECT_TRUE(tasks.empty()) << "nothing after dispose";

    art = makeArt();
    art->update(request(glyph("#ff0000")));
    // Here the object itself is destroyed, so a task that reached it through a bare pointer would
    // touch freed memory.
    art.reset();
    runAll();  // the tasks outlive their ChartArt
    EXPECT_FALSE(controller.legendIcon());
}

TEST_F(ChartArtTest, AMissingLogoLeavesTheWatermarkUnset) {
    assets.files.clear();
    art->update(request(glyph("#ff0000")));
    runAll();
    EXPECT_FALSE(controller.watermark());
    // The two images are independent: the failed watermark does not hold back the icon.
    EXPECT_TRUE(controller.legendIcon());
}

}  // namespace
}  // namespace pm::app::terminal::chart_controls
