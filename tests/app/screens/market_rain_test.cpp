/*
 * Checks a rain of falling glyphs from the random draws down to the pixels. RainModel turns the
 * draws into drops, one per column; rainSprites turns the drops at a given time into atlas cells
 * with a tint and an alpha; RainPainter draws those along with a veil of the background colour.
 * The MarketRain widget runs this chain off its own clock, only while it is shown and animations
 * are allowed. Where exact values are expected, the source is fixed and the time is passed in, so
 * they can be worked out by hand.
 */
#include "app/screens/market_rain.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <set>

#include "platform/animation_setting.h"

namespace pm::app::screens {
namespace {

using terminal::Brightness;
using terminal::TerminalTheme;

// The thirteen draws of one new drop: up, price, percent, speed, length, symbol, start, and
// how far it has fallen already. Each double is two words (27 high bits, 26 low bits).
std::vector<std::uint32_t> oneDrop() {
    // The fixed source starts over when its words run out, so with thirteen words per launch each
    // new drop reads the same values. The order is the contract: a draw added, dropped or moved in
    // the launch shifts the later ones and changes the quote, the speed and the start.
    return {1,                // up
            0x80000000u, 0,   // c = 0.5: price 105.00
            0x40000000u, 0,   // d = 0.25: 2.25 %
            0x80000000u, 0,   // speed 5 + 9 × 0.5 = 9.5
            3,                // length 6 + 3
            2,                // the third symbol
            0,           0,   // the head enters row 0 at once
            0x10000000u, 0};  // u = 1/16: fallen 1/16 of the rows
}

std::vector<QString> withoutSymbols() {
    return {};
}

TEST(MarketRain, GridCoversTheCanvasCentred) {
    // Cells are 16 by 20 pixels and the counts are rounded up: 810 / 16 = 50.6 gives 51 columns,
    // and 601 / 20 gives 31 rows. The 51 columns are 816 wide, 6 too many, so x0 is −3 and both
    // sides are cut equally.
    const RainGrid grid = rainGrid(800, 600);
    EXPECT_EQ(grid.columns, 50);
    EXPECT_EQ(grid.rows, 30);
    EXPECT_EQ(grid.x0, 0);
    const RainGrid wider = rainGrid(810, 601);
    EXPECT_EQ(wider.columns, 51);
    EXPECT_EQ(wider.rows, 31);
    EXPECT_EQ(wider.x0, -3);
    EXPECT_EQ(rainGrid(0, 600).columns, 0);
}

TEST(MarketRain, LaunchDrawsInOrderAndSpellsAQuote) {
    auto random = core::RandomSource::fixed(oneDrop());
    // Lower case and the hyphen rule out "abc" and "B-B"; the rest keep their order, so the symbol
    // draw of 2 picks CCC.
    RainModel rain(*random, [] { return std::vector<QString>{"abc", "AAA", "B-B", "BBB", "CCC"}; });
    EXPECT_EQ(rain.symbols(), (std::vector<QString>{"AAA", "BBB", "CCC"}));
    const auto& drops = rain.at(50, 40, 8.0);
    ASSERT_EQ(drops.size(), 50u);
    for (const RainDrop& drop : drops) {
        EXPECT_TRUE(drop.up);
        EXPECT_EQ(drop.text, "$CCC105.00+2.25%");
        EXPECT_EQ(drop.speed, 9.5);
        EXPECT_EQ(drop.length, 9);
        // 1/16 of 40 rows is 2.5 rows, which takes 2.5 / 9.5 = 0.263 s, so the drop counts as
        // started that long before 8.0 and is already part of the way down.
        EXPECT_DOUBLE_EQ(drop.start, 8.0 - 40.0 / 16 / 9.5);
    }
    // A wider window adds drops; a narrower one leaves the extra ones alone.
    EXPECT_EQ(rain.at(52, 40, 8.0).size(), 52u);
    EXPECT_EQ(rain.at(10, 40, 8.0).size(), 52u);
}

TEST(MarketRain, DropLengthsFollowTheRowCount) {
    // The longest drop depends on the rows up to a limit: 7 for 4 rows, but 25 for both 40 and 90.
    // With this seed 400 drops are enough for both ends of the range to turn up.
    for (const auto& [rows, longest] : {std::pair{4, 7}, std::pair{40, 25}, std::pair{90, 25}}) {
        auto random = core::RandomSource::seeded(7);
        RainModel rain(*random, withoutSymbols);
        std::set<int> lengths;
        for (const RainDrop& drop : rain.at(400, rows, 8.0)) {
            lengths.insert(drop.length);
            EXPECT_GE(drop.speed, 5);
            EXPECT_LT(drop.speed, 14);
            EXPECT_TRUE(drop.text.startsWith('$'));
            EXPECT_TRUE(drop.text.endsWith('%'));
        }
        EXPECT_EQ(*lengths.begin(), 6) << rows;
        EXPECT_EQ(*lengths.rbegin(), longest) << rows;
    }
}

TEST(MarketRain, OnlySpellableSymbolsAreUsed) {
    auto random = core::RandomSource::seeded(3);
    RainModel empty(*random, withoutSymbols);
    const auto& fallback = fallbackRainSymbols();
    ASSERT_EQ(fallback.size(), 71u);
    EXPECT_EQ(fallback.front(), "CLD");
    EXPECT_EQ(fallback.back(), "AIX");
    EXPECT_EQ(empty.symbols(), fallback);
    // Lower case, a space and a letter outside ASCII each rule a symbol out. When none is left the
    // fallback list is used, as for an empty list; one good symbol, Z9 below, is enough to avoid
    // it.
    RainModel odd(*random, [] { return std::vector<QString>{"abc", "A B", "Ab", "\u00C9T"}; });
    EXPECT_EQ(odd.symbols(), fallback);
    RainModel mixed(*random, [] { return std::vector<QString>{"x1", "Z9", "QQQ."}; });
    for (const RainDrop& drop : mixed.at(30, 20, 8.0)) {
        EXPECT_TRUE(drop.text.startsWith("$Z9")) << drop.text.toStdString();
    }
    EXPECT_TRUE(spellable("ABC123"));
    EXPECT_FALSE(spellable(""));
}

TEST(MarketRain, AFrameDrawsColumnByColumnHeadFirst) {
    auto random = core::RandomSource::fixed(oneDrop());
    RainModel rain(*random, [] { return std::vector<QString>{"AAA", "BBB", "CCC"}; });
    std::vector<RainSprite> sprites;
    // 40 rows: each head has fallen 2.5 rows, so rows 2, 1 and 0 are lit.
    rainSprites(rain, 800, 800, 8.0, Brightness::dark, sprites);
    // Fifty columns with three lit rows each. A drop is 9 cells long, but the other six are still
    // above the canvas and give no sprite.
    ASSERT_EQ(sprites.size(), 150u);
    const int head = static_cast<int>(std::lround(0.95 * 0.62 * 255));
    // The trail fades with the distance i from the head as (1 − i/9)^1.6, starting from 0.75 where
    // the head has 0.95. Times 0.62, the dark theme's strength, the three alphas are 150, 98 and
    // 79.
    const int first = static_cast<int>(std::lround(0.75 * 0.62 * std::pow(8.0 / 9, 1.6) * 255));
    const int second = static_cast<int>(std::lround(0.75 * 0.62 * std::pow(7.0 / 9, 1.6) * 255));
    EXPECT_EQ(head, 150);
    for (int j = 0; j < 50; ++j) {
        const double x = 16.0 * j;
        const auto at = [&](int i) { return sprites[static_cast<std::size_t>(3 * j + i)]; };
        // floor(14 × 8) + 7 × 2 + j = 126 + j, and 126 mod 41 = 3.
        EXPECT_EQ(
            at(0),
            (RainSprite{
                .x = x, .y = 40, .cell = (3 + j) % 41, .tint = RainTint::lime, .alpha = head}));
        // Behind the head the glyphs come from the drop's text by row: row 0 shows its first
        // character, "$", and row 1 its second, "C". The head itself shows a glyph that changes
        // with time and column.
        EXPECT_EQ(at(1),
                  (RainSprite{
                      .x = x, .y = 20, .cell = 17, .tint = RainTint::up, .alpha = first}));  // "C"
        EXPECT_EQ(at(2),
                  (RainSprite{
                      .x = x, .y = 0, .cell = 14, .tint = RainTint::up, .alpha = second}));  // "$"
    }
    // The light theme shows the glyphs more strongly.
    rainSprites(rain, 800, 800, 8.0, Brightness::light, sprites);
    // 0.8075 is 0.95 × 0.85 and 0.6375 is 0.75 × 0.85: the light theme raises the strength from
    // 0.62 to 0.85 and leaves the fade alone.
    EXPECT_EQ(sprites[0].alpha, std::lround(0.8075 * 255));
    EXPECT_EQ(sprites[1].alpha, std::lround(0.6375 * std::pow(8.0 / 9, 1.6) * 255));
    // Nothing at all for a canvas without a cell.
    rainSprites(rain, 0, 800, 8.0, Brightness::dark, sprites);
    EXPECT_TRUE(sprites.empty());
    rainSprites(rain, 800, -1, 8.0, Brightness::dark, sprites);
    EXPECT_TRUE(sprites.empty());
}

TEST(MarketRain, AFinishedDropIsLaunchedAgain) {
    auto random = core::RandomSource::fixed(oneDrop());
    RainModel rain(*random, withoutSymbols);
    const RainDrop before = rain.at(1, 40, 8.0).front();
    // The last lit cell is still on the grid: nothing changes.
    const double lastInside = before.start + (40 + 9) / 9.5 - 0.01;
    EXPECT_EQ(rain.at(1, 40, lastInside).front().start, before.start);
    const double gone = before.start + (40 + 9) / 9.5 + 0.01;
    const RainDrop after = rain.at(1, 40, gone).front();
    // A relaunched drop starts exactly now: the share already fallen, 2.5 rows for a first drop,
    // is not applied again.
    EXPECT_EQ(after.start, gone);               // the start draw of the fixed source is 0
    EXPECT_EQ(after.text, "$CDX105.00+2.25%");  // the third fallback symbol
}

// The veil over a black canvas: 0.94 of the background at the centre, 0.86 at six tenths of
// the way out, none beyond the edge.
void expectVeil(const QImage& image, double ratio) {
    const auto grey = [&](double x, double y) {
        return qRed(image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
    };
    // The veil ends 360 pixels from the centre, 0.6 of the height, in both directions. The two
    // middle samples lie 0.6 × 360 = 216 pixels out, one below the centre and one to its right.
    // The figures need a background whose red is about 255.
    EXPECT_NEAR(grey(400, 300), 0.94 * 255, 2);
    EXPECT_NEAR(grey(400, 300 + 0.6 * 0.6 * 600), 0.86 * 255, 3);
    EXPECT_NEAR(grey(400 + 0.6 * 360, 300), 0.86 * 255, 3);
    EXPECT_EQ(grey(400 + 365, 300), 0);
}

QImage blackCanvas(double ratio) {
    QImage image(static_cast<int>(800 * ratio), static_cast<int>(600 * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    return image;
}

// The brightest green of a cell, where the head glyph of a column is drawn in lime.
int greenIn(const QImage& image, QRect cell) {
    int green = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            EXPECT_EQ(qBlue(pixel), 0);
            green = std::max(green, qGreen(pixel));
        }
    }
    return green;
}

TEST(MarketRain, PainterDrawsGlyphsAndTheVeilAndFollowsTheRatio) {
    auto random = core::RandomSource::fixed({0});
    RainModel rain(*random, withoutSymbols);
    RainPainter painter;
    const TerminalTheme& light = TerminalTheme::builtInLight();
    QImage image = blackCanvas(1);
    {
        QPainter p(&image);
        painter.paint(p, QSizeF(800, 600), 1, rain, 8.0, light);
    }
    // renders() counts the sets of atlases made, not the frames: one set holds all tints for one
    // ratio and one choice of colours. 41 glyphs of 16 pixels make the width of 656, doubled to
    // 1312 at ratio 2.
    EXPECT_EQ(painter.renders(), 1);
    ASSERT_TRUE(painter.atlas(RainTint::lime));
    EXPECT_EQ(painter.atlas(RainTint::lime)->pixmap().size(), QSize(656, 20));
    EXPECT_EQ(painter.atlas(RainTint::up)->colour(), QColor::fromRgba(light.chart->up));
    expectVeil(image, 1);
    // Every head is in row 0; the corner lies outside the veil.
    const int green = greenIn(image, QRect(0, 0, 16, 20));
    EXPECT_GT(green, 80);
    EXPECT_LE(green, 217);  // lime at 0.8075
    EXPECT_EQ(greenIn(image, QRect(0, 20, 16, 20)), 0);

    QImage sharp = blackCanvas(2);
    {
        QPainter p(&sharp);
        painter.paint(p, QSizeF(800, 600), 2, rain, 8.0, light);
    }
    QImage next = blackCanvas(2);
    {
        QPainter p(&next);
        painter.paint(p, QSizeF(800, 600), 2, rain, 8.0, light);  // the same atlases
    }
    EXPECT_EQ(painter.renders(), 2);
    EXPECT_EQ(painter.atlas(RainTint::down)->pixmap().size(), QSize(1312, 40));
    EXPECT_EQ(painter.atlas(RainTint::down)->pixelRatio(), 2);
    expectVeil(sharp, 2);
    EXPECT_GT(greenIn(sharp, QRect(0, 0, 32, 40)), 80);

    // A theme of other colours renders the atlases again.
    TerminalTheme greener = light;
    // The theme holds its chart by shared pointer, so a copy of the chart is altered and light
    // keeps its own colours.
    auto chart = std::make_shared<chart::ChartTheme>(*light.chart);
    chart->up = 0xFF00FF00;
    greener.chart = chart;
    QImage again = blackCanvas(2);
    {
        QPainter p(&again);
        painter.paint(p, QSizeF(800, 600), 2, rain, 8.0, greener);
    }
    EXPECT_EQ(painter.renders(), 3);
}

// The veil is kept from frame to frame: a smaller canvas or another background gets its own.
TEST(MarketRain, VeilFollowsTheCanvasAndTheBackground) {
    auto random = core::RandomSource::fixed({0});
    RainModel rain(*random, withoutSymbols);
    RainPainter painter;
    TerminalTheme blue = TerminalTheme::builtInLight();
    auto chart = std::make_shared<chart::ChartTheme>(*blue.chart);
    chart->background = 0xFF0000FF;
    blue.chart = chart;
    const auto frame = [&](QSizeF size, const TerminalTheme& theme) {
        // The canvas is 800 by 600 whatever size is painted, so the test can also look outside the
        // painted area.
        QImage image = blackCanvas(1);
        QPainter p(&image);
        painter.paint(p, size, 1, rain, 8.0, theme);
        p.end();
        return image;
    };
    const QImage first = frame(QSizeF(800, 600), blue);
    EXPECT_NEAR(qBlue(first.pixel(400, 300)), 0.94 * 255, 2);
    const QImage small = frame(QSizeF(200, 100), blue);
    EXPECT_NEAR(qBlue(small.pixel(100, 50)), 0.94 * 255, 2);
    EXPECT_EQ(small.pixel(400, 300), qRgb(0, 0, 0));
    const QImage light = frame(QSizeF(200, 100), TerminalTheme::builtInLight());
    EXPECT_NEAR(qRed(light.pixel(100, 50)),
                0.94 * qRed(TerminalTheme::builtInLight().chart->background), 2);
}

TEST(MarketRain, AnEmptyCanvasGetsNothingAtAll) {
    auto random = core::RandomSource::fixed({0});
    RainModel rain(*random, withoutSymbols);
    RainPainter painter;
    QImage image = blackCanvas(1);
    {
        QPainter p(&image);
        // An empty size returns before anything is set up: no atlas is rendered and the model
        // launches no drop.
        painter.paint(p, QSizeF(0, 0), 1, rain, 8.0, TerminalTheme::builtInLight());
        painter.paint(p, QSizeF(800, 0), 1, rain, 8.0, TerminalTheme::builtInLight());
    }
    EXPECT_EQ(painter.renders(), 0);
    EXPECT_EQ(image.pixel(400, 300), qRgb(0, 0, 0));
    EXPECT_TRUE(rain.drops().empty());
}

// The options carry plain pointers, so the source and the setting must be declared before the
// widget and outlive it.
MarketRain::Options stillOptions(core::RandomSource& random,
                                 platform::AnimationSetting& animations) {
    return {.random = &random, .symbols = withoutSymbols, .animations = &animations, .theme = [] {
                return TerminalTheme::builtInLight();
            }};
}

TEST(MarketRain, WidgetPaintsAStillFrameWhenAnimationsAreOff) {
    auto random = core::RandomSource::fixed({0});
    platform::FakeAnimationSetting animations(false);
    MarketRain rain(stillOptions(*random, animations));
    rain.resize(800, 600);
    QPalette palette;
    // expectVeil's figures hold over black, so the widget is given a black background that it
    // fills itself.
    palette.setColor(QPalette::Window, Qt::black);
    rain.setPalette(palette);
    rain.setAutoFillBackground(true);
    rain.show();
    EXPECT_FALSE(rain.running());
    EXPECT_EQ(rain.clock(), kRainClockStart);
    const QImage image = rain.grab().toImage();
    expectVeil(image, image.devicePixelRatio());
    EXPECT_EQ(rain.painter().renders(), 1);
    EXPECT_EQ(rain.rain().drops().size(), 50u);
}

TEST(MarketRain, WidgetRunsOnlyWhileShownAndAllowed) {
    auto random = core::RandomSource::seeded(1);
    platform::FakeAnimationSetting animations(true);
    MarketRain rain(stillOptions(*random, animations));
    rain.resize(200, 100);
    EXPECT_FALSE(rain.running());
    rain.show();
    EXPECT_TRUE(rain.running());
    rain.hide();
    EXPECT_FALSE(rain.running());
    rain.show();
    EXPECT_TRUE(rain.running());
    animations.set(false);
    EXPECT_FALSE(rain.running());
    // Turning animations off puts the clock back to its start, so the widget rests at the same
    // time as one that never ran.
    EXPECT_EQ(rain.clock(), kRainClockStart);
    animations.set(true);
    EXPECT_TRUE(rain.running());
}

}  // namespace
}  // namespace pm::app::screens
