/*
 * Checks the theme catalogue and the colour arithmetic behind it. The terminal's own four themes
 * come first and are compared with fixed records or values; the rest are built from ported
 * palettes, so catalogue index i matches palette i - 4. Blends are worked out on fractional
 * channels and become whole bytes only when a colour is turned into ARGB, which is why some checks
 * read channels and others read packed values. The last test covers contrast and the choice of a
 * readable colour without the catalogue.
 */
#include "app/theme/themes.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace pm::app::theme {
namespace {

// Channels are fractions from 0 to 1; this factor brings them to the scale of a colour byte.
constexpr double kByte = 255.0;

void expectChannels(const ThemeColor& colour, double r, double g, double b) {
    EXPECT_NEAR(colour.r * kByte, r, 0.05);
    EXPECT_NEAR(colour.g * kByte, g, 0.05);
    EXPECT_NEAR(colour.b * kByte, b, 0.05);
}

// Hands back a reference to the palette in the list itself, so the loop variable must stay a
// reference; returning a copy made in the loop would leave the caller with a dangling one. An
// unknown id throws, which fails the test at once.
const ThemePalette& palette(const QString& id) {
    for (const ThemePalette& p : portedPalettes()) {
        if (p.id == id) {
            return p;
        }
    }
    throw std::out_of_range("no palette");
}

TEST(Themes, ListsTheTwentyOneThemesInPickerOrder) {
    const QStringList ids{"plovermint-dark",   "plovermint-light",
                          "classic-dark",      "classic-light",
                          "catppuccin-mocha",  "catppuccin-macchiato",
                          "catppuccin-frappe", "catppuccin-latte",
                          "tokyo-night",       "nord",
                          "dracula",           "one-dark",
                          "gruvbox-dark",      "gruvbox-light",
                          "solarized-dark",    "solarized-light",
                          "rose-pine",         "everforest",
                          "ayu-dark",          "github-dark",
                          "github-light"};
    const auto& all = Themes::all();
    // Stops the test on a wrong size, because the loop below uses catalogue positions to index the
    // 21 expected ids.
    ASSERT_EQ(all.size(), 21u);
    int dark = 0;
    std::set<QString> unique;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->id, ids[static_cast<qsizetype>(i)]);
        unique.insert(all[i]->id);
        dark += all[i]->brightness == Brightness::dark ? 1 : 0;
    }
    EXPECT_EQ(unique.size(), 21u);
    // The six others are the light variants of plovermint, classic, gruvbox, solarized and github,
    // and catppuccin-latte.
    EXPECT_EQ(dark, 15);
    // Compares addresses: a later call must return the same list and not a rebuilt one.
    EXPECT_EQ(&Themes::all(), &all);
    EXPECT_EQ(Themes::byId("catppuccin-frappe")->name, QString::fromUtf8("Catppuccin Frapp\u00E9"));
    EXPECT_EQ(Themes::byId("rose-pine")->name, QString::fromUtf8("Ros\u00E9 Pine"));
    EXPECT_EQ(Themes::byId("classic-dark")->style, terminal::ThemeStyle::classic);
}

// A lookup does not fold case, trim spaces or accept a prefix. A miss gives null, so callers have
// to check before they dereference. Hits are compared as pointers, which shows that lookups share
// the catalogue's objects.
TEST(Themes, ResolvesExactIdsOnly) {
    EXPECT_EQ(Themes::byId("plovermint-dark"), Themes::all().front());
    for (const TerminalThemePtr& theme : Themes::all()) {
        EXPECT_EQ(Themes::byId(theme->id), theme);
    }
    for (const char* id : {"PloverMint-Dark", "", "solarized", "nord "}) {
        EXPECT_EQ(Themes::byId(QString::fromLatin1(id)), nullptr) << id;
    }
    // The source offers two views of a theme: byId gives a flat summary with a few colours,
    // terminalThemeById the full shared theme.
    const auto info = Themes::source().byId("classic-dark");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->chartBackground, 0xFF0F0F0Fu);
    EXPECT_EQ(info->chromeText, 0xE6FFFFFFu);
    EXPECT_EQ(Themes::source().terminalThemeById("nord"), Themes::byId("nord"));
    // The process's themes are the catalogue once it has been handed to the process.
    shell::installThemes(Themes::source());
    // Pointer equality again: the process hands out the catalogue's own object, not an equal copy.
    EXPECT_EQ(shell::processThemes().terminalThemeById("nord"), Themes::byId("nord"));
    EXPECT_EQ(shell::processThemes().byId("classic-dark")->chartBackground, 0xFF0F0F0Fu);
}

TEST(Themes, OwnThemesAreTheirConstantRecords) {
    EXPECT_EQ(*Themes::byId("plovermint-dark"), TerminalTheme::builtInDark());
    EXPECT_EQ(*Themes::byId("plovermint-light"), TerminalTheme::builtInLight());
    const auto& classicLight = *Themes::byId("classic-light");
    // A theme may have no watermark, so the field has to be tested before it is dereferenced.
    EXPECT_FALSE(classicLight.chart->watermark);
    EXPECT_EQ(classicLight.chart->panel, 0xFFF8F9FBu);
    EXPECT_EQ(classicLight.chrome.text, 0xE6000000u);
    EXPECT_EQ(Themes::byId("classic-dark")->chart->crosshairLabel, 0xFF363A45u);
}

TEST(Themes, PortedThemesShareTheSchemeConstants) {
    const auto& all = Themes::all();
    for (std::size_t i = 4; i < all.size(); ++i) {
        const TerminalTheme& theme = *all[i];
        // Skips the terminal's own four themes. Inserting another one before the ported block
        // would shift this pairing and the start of the loop.
        const ThemePalette& p = portedPalettes()[i - 4];
        SCOPED_TRACE(theme.id.toStdString());
        EXPECT_EQ(theme.id, p.id);
        EXPECT_EQ(theme.style, terminal::ThemeStyle::ink);
        const chart::ChartTheme& c = *theme.chart;
        EXPECT_EQ(c.priceAxisWidth, 76);
        EXPECT_EQ(c.timeAxisHeight, 22);
        EXPECT_EQ(c.legendTitleSize, 13);
        EXPECT_EQ(c.labelSize, 12);
        EXPECT_EQ(c.chipTextSize, 13);
        EXPECT_EQ(c.badgeSize, 10.5);
        EXPECT_EQ(c.textStyle.size, 11.0);
        EXPECT_EQ(c.textStyle.color, p.textDim.argb());
        // Fonts stay unset here because they depend on the user's settings;
        // ThemeResolver::chartThemeOf fills them in later.
        EXPECT_FALSE(c.fontFamily);
        EXPECT_FALSE(c.numberFontFamily);
        EXPECT_EQ(*c.lastPriceText, p.background.argb());
        // Chip text is normally the palette's background colour; nord alone uses a light tone.
        const ThemeColor chipText = p.id == "nord" ? ThemeColor::rgb(0xECEFF4) : p.background;
        EXPECT_EQ(c.chipText, chipText.argb());
        // Ties two equalities together: the RSI and fast plots share a colour exactly when the
        // palette's accent equals its buy colour.
        EXPECT_EQ(c.plotRsi == c.plotFast, p.accent == p.buy);
        // The two github themes have a sell chip of their own; in the other ported themes it
        // equals the down colour.
        EXPECT_EQ(*c.sellChip == c.down, !p.id.startsWith("github"));
        // The mask keeps the RGB part and the OR sets a new alpha, 0xCC being 80 % and the 0x99
        // below 60 %. An up colour of 0xFF50FA7B becomes 0xCC50FA7B.
        EXPECT_EQ(c.upMuted, (p.up.argb() & 0x00FFFFFFu) | 0xCC000000u);
        EXPECT_EQ(c.crosshair, (p.textDim.argb() & 0x00FFFFFFu) | 0x99000000u);
        EXPECT_EQ(theme.chrome.divider, c.grid);
    }
}

TEST(Themes, GitHubChannelsBlendAtFullPrecision) {
    const ThemePalette& dark = palette("github-dark");
    // The third argument is the share of the second colour. Rounded to bytes, 34.0, 39.2 and 45.8
    // give 0x22, 0x27 and 0x2E, the grid colour expected below.
    expectChannels(mix(dark.background, dark.border, 0.6), 34.0, 39.2, 45.8);
    // Rounds to 0x1C4328, the dark theme's volume colour. The light theme uses a share of 0.4
    // instead of 0.3.
    expectChannels(mix(dark.background, dark.up, 0.3), 28.0, 67.4, 40.1);
    const TerminalTheme& theme = *Themes::byId("github-dark");
    EXPECT_EQ(theme.chart->grid, 0xFF22272Eu);
    EXPECT_EQ(theme.chrome.divider, 0xFF22272Eu);
    EXPECT_EQ(theme.chart->volumeUp, 0xFF1C4328u);
    EXPECT_EQ(*theme.chart->sellChip, 0xFFDA3633u);
    EXPECT_EQ(theme.chart->down, 0xFFF85149u);

    const TerminalTheme& light = *Themes::byId("github-light");
    EXPECT_EQ(light.chart->volumeUp,
              mix(ThemeColor::rgb(0xFFFFFF), ThemeColor::rgb(0x1A7F37), 0.4).argb());
    // Alpha 0x1A is 26/255, about 10 %; nord's watermark uses 15 %, about 38/255.
    EXPECT_EQ(*light.chart->watermark, 0x1A1F2328u);
    EXPECT_EQ(*Themes::byId("nord")->chart->watermark,
              ThemeColor::rgb(0xECEFF4).withOpacity(0.15).argb());
}

TEST(Themes, PaletteBlendsAreBuiltFromTheirColours) {
    const ThemePalette& nord = palette("nord");
    // The comparison is on unrounded channels, so the expected side has to go through the same mix
    // call.
    EXPECT_EQ(nord.sunken, mix(ThemeColor::rgb(0x2E3440), ThemeColor::rgb(0), 0.15));
    EXPECT_EQ(palette("dracula").border,
              mix(ThemeColor::rgb(0x282A36), ThemeColor::rgb(0x44475A), 0.6));
    EXPECT_EQ(palette("ayu-dark").textFaint,
              mix(ThemeColor::rgb(0x5A6378), ThemeColor::rgb(0xBFBDB6), 0.25));
    // 0x36 is 54, so the channel is 54 / 255 × 0.8, about 0.169. That is 43.2 on the byte scale, a
    // value a whole byte could not hold.
    EXPECT_DOUBLE_EQ(palette("solarized-dark").sunken.b, 0x36 / kByte * 0.8);
}

// Contrast is (lighter + 0.05) / (darker + 0.05) on relative luminance, so black and white give
// 1.05 / 0.05 = 21. In the last check the three channels are equal and their weights add up to 1,
// so the luminance is simply one linearised channel, about 0.00304.
TEST(Themes, ReadableOnKeepsTheEarlierCandidateOnATie) {
    const ThemeColor black = ThemeColor::rgb(0);
    const ThemeColor white = ThemeColor::rgb(0xFFFFFF);
    const ThemeColor grey = ThemeColor::rgb(0x777777);
    EXPECT_NEAR(contrastRatio(black, white), 21.0, 1e-9);
    EXPECT_EQ(contrastRatio(grey, white), contrastRatio(white, grey));
    const std::array<ThemeColor, 1> onWhite{white};
    EXPECT_EQ(readableOn(onWhite, std::array{grey, black}), black);
    EXPECT_EQ(readableOn(onWhite, std::array{black, black}), black);
    // Against both black and white the worst contrast decides: mid grey beats either extreme.
    const std::array<ThemeColor, 2> both{black, white};
    // White on white and black on black both score 1, while 0x777777 scores about 4.5 on white and
    // 4.7 on black.
    EXPECT_EQ(readableOn(both, std::array{white, grey, black}), grey);
    // The sRGB threshold: a channel at 10/255 lies on the linear part of the curve.
    EXPECT_NEAR(relativeLuminance(ThemeColor::rgb(0x0A0A0A)), 10 / kByte / 12.92, 1e-12);
}

}  // namespace
}  // namespace pm::app::theme
