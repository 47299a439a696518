/*
 * Checks the terminal theme in two halves. Plain tests read the built-in dark and light themes,
 * their derived colours, the number style and the font copy directly; fixture tests ask a resolver
 * which theme applies for the current appearance. The built-in themes are handed out by reference,
 * so a test that wants to alter one copies it first. In the second half a test changes the
 * catalogue, the saved appearance, the preview or the platform brightness and then asks the same
 * resolver again, which has to give the new answer without being rebuilt.
 */
#include "app/settings/terminal_theme.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/fonts/fonts.h"
#include "app/settings/theme_resolver.h"
#include "app/terminal/theme_fixture.h"
#include "support/run_task.h"

namespace pm::app::terminal {
namespace {

using shell::Brightness;
using shell::ThemeMode;
using test::ThemeWorld;
using test::variantOf;

// One colour under test, with the value expected in each built-in theme. The reader is a function
// because the colours sit at different depths: chrome is a direct member, chart is behind a
// pointer, and some chart colours are optional.
struct ColourRow {
    const char* field;
    std::function<std::uint32_t(const TerminalTheme&)> read;
    std::uint32_t dark;
    std::uint32_t light;
};

// Makes a missing optional colour fail its comparison as 0 instead of being dereferenced while
// empty. This relies on no row expecting 0; even the faintest one, the light watermark 0x1A000000,
// has a non-zero alpha byte.
std::uint32_t orZero(const std::optional<std::uint32_t>& value) {
    return value.value_or(0);
}

// Values are written 0xAARRGGBB. For example upMuted, 0xCC089981, is the up colour 089981 with
// alpha 0xCC, which is 204 of 255 or 80 %.
TEST(TerminalThemeTable, BuiltInThemesCarryEveryColourOfTheirTables) {
    // Several chart colours repeat a chrome colour: grid equals divider in both themes, and
    // crosshair is textFaint with alpha 0x99. Each row states its value in full, so a palette
    // change has to be made in every row that shares the colour.
    const std::vector<ColourRow> rows = {
        {"border", [](const TerminalTheme& t) { return t.chrome.border; }, 0xFF212121, 0xFFE1E0E0},
        {"divider", [](const TerminalTheme& t) { return t.chrome.divider; }, 0xFF1B1B1C,
         0xFFEFEEEE},
        {"text", [](const TerminalTheme& t) { return t.chrome.text; }, 0xFFE6E4E4, 0xFF141415},
        {"textSecondary", [](const TerminalTheme& t) { return t.chrome.textSecondary; }, 0xFF9A9898,
         0xFF515152},
        {"textFaint", [](const TerminalTheme& t) { return t.chrome.textFaint; }, 0xFF676665,
         0xFF666567},
        {"sunken", [](const TerminalTheme& t) { return t.chrome.sunken; }, 0xFF101011, 0xFFF6F5F5},
        {"background", [](const TerminalTheme& t) { return t.chrome.background; }, 0xFF141415,
         0xFFFFFFFF},
        {"raised", [](const TerminalTheme& t) { return t.chrome.raised; }, 0xFF19191A, 0xFFFAFAFA},
        {"overlay", [](const TerminalTheme& t) { return t.chrome.overlay; }, 0xFF212121,
         0xFFFFFFFF},
        {"highlight", [](const TerminalTheme& t) { return t.chrome.highlight; }, 0xFF2A2A2B,
         0xFFE1E0E0},
        {"scrollbar", [](const TerminalTheme& t) { return t.chrome.scrollbar; }, 0xFF333334,
         0xFFCFCFCF},
        {"accent", [](const TerminalTheme& t) { return t.chrome.accent; }, 0xFFF4EFE4, 0xFF141415},
        {"onAccent", [](const TerminalTheme& t) { return t.chrome.onAccent; }, 0xFF141415,
         0xFFF4EFE4},
        {"warning", [](const TerminalTheme& t) { return t.chrome.warning; }, 0xFFD97706,
         0xFFD97706},
        {"up", [](const TerminalTheme& t) { return t.chart->up; }, 0xFF089981, 0xFF089981},
        {"upBody", [](const TerminalTheme& t) { return t.chart->upBody; }, 0xFF089981, 0xFF089981},
        {"takeProfit", [](const TerminalTheme& t) { return t.chart->takeProfit; }, 0xFF089981,
         0xFF089981},
        {"legendUp", [](const TerminalTheme& t) { return orZero(t.chart->legendUp); }, 0xFF089981,
         0xFF089981},
        {"down", [](const TerminalTheme& t) { return t.chart->down; }, 0xFFF23645, 0xFFF23645},
        {"downBody", [](const TerminalTheme& t) { return t.chart->downBody; }, 0xFFF23645,
         0xFFF23645},
        {"legendDown", [](const TerminalTheme& t) { return orZero(t.chart->legendDown); },
         0xFFF23645, 0xFFF23645},
        {"sellMarker", [](const TerminalTheme& t) { return orZero(t.chart->sellMarker); },
         0xFFF23645, 0xFFF23645},
        {"sellChip", [](const TerminalTheme& t) { return orZero(t.chart->sellChip); }, 0xFFF23645,
         0xFFF23645},
        {"upMuted", [](const TerminalTheme& t) { return t.chart->upMuted; }, 0xCC089981,
         0xCC089981},
        {"grid", [](const TerminalTheme& t) { return t.chart->grid; }, 0xFF1B1B1C, 0xFFEFEEEE},
        {"label text", [](const TerminalTheme& t) { return t.chart->textStyle.color; }, 0xFF9A9898,
         0xFF515152},
        {"chart text", [](const TerminalTheme& t) { return t.chart->text; }, 0xFF9A9898,
         0xFF515152},
        {"crosshair", [](const TerminalTheme& t) { return t.chart->crosshair; }, 0x99676665,
         0x99666567},
        {"plotFast", [](const TerminalTheme& t) { return t.chart->plotFast; }, 0xFF2962FF,
         0xFF2962FF},
        {"orderLine", [](const TerminalTheme& t) { return t.chart->orderLine; }, 0xFF2962FF,
         0xFF2962FF},
        {"buyMarker", [](const TerminalTheme& t) { return orZero(t.chart->buyMarker); }, 0xFF2962FF,
         0xFF2962FF},
        {"buyChip", [](const TerminalTheme& t) { return orZero(t.chart->buyChip); }, 0xFF2962FF,
         0xFF2962FF},
        {"plotSlow", [](const TerminalTheme& t) { return t.chart->plotSlow; }, 0xFF797372,
         0xFF4A4A5E},
        {"plotRsi", [](const TerminalTheme& t) { return t.chart->plotRsi; }, 0xFF9A9898,
         0xFF515152},
        {"volumeUp", [](const TerminalTheme& t) { return t.chart->volumeUp; }, 0xFF2E4F4B,
         0x66089981},
        {"volumeDown", [](const TerminalTheme& t) { return t.chart->volumeDown; }, 0xFF66312C,
         0x66F23645},
        {"stopLoss", [](const TerminalTheme& t) { return t.chart->stopLoss; }, 0xFFFF9800,
         0xFFFF9800},
        {"addStopLoss", [](const TerminalTheme& t) { return t.chart->addStopLoss; }, 0xFFFF9800,
         0xFFFF9800},
        {"ghost", [](const TerminalTheme& t) { return t.chart->ghost; }, 0xFFF9A825, 0xFFF9A825},
        {"chart background", [](const TerminalTheme& t) { return t.chart->background; }, 0xFF141415,
         0xFFFFFFFF},
        {"pillBackground", [](const TerminalTheme& t) { return orZero(t.chart->pillBackground); },
         0xFF141415, 0xFFFFFFFF},
        {"panel", [](const TerminalTheme& t) { return orZero(t.chart->panel); }, 0xFF141415,
         0xFFFFFFFF},
        {"axisLine", [](const TerminalTheme& t) { return orZero(t.chart->axisLine); }, 0xFF212121,
         0xFFE1E0E0},
        {"textStrong", [](const TerminalTheme& t) { return orZero(t.chart->textStrong); },
         0xFFCDCBCB, 0xFF212121},
        {"crosshairLabelText",
         [](const TerminalTheme& t) { return orZero(t.chart->crosshairLabelText); }, 0xFFCDCBCB,
         0xFF212121},
        {"textSoft", [](const TerminalTheme& t) { return orZero(t.chart->textSoft); }, 0xFF9A9898,
         0xFF666567},
        {"lastPriceText", [](const TerminalTheme& t) { return orZero(t.chart->lastPriceText); },
         0xFFFFFFFF, 0xFFFFFFFF},
        {"chipText", [](const TerminalTheme& t) { return t.chart->chipText; }, 0xFFFFFFFF,
         0xFFFFFFFF},
        {"plotPill", [](const TerminalTheme& t) { return orZero(t.chart->plotPill); }, 0xFF212121,
         0xFFE1E0E0},
        {"crosshairLabel", [](const TerminalTheme& t) { return orZero(t.chart->crosshairLabel); },
         0xFF212121, 0xFFE1E0E0},
        {"watermark", [](const TerminalTheme& t) { return orZero(t.chart->watermark); }, 0x26FFFFFF,
         0x1A000000},
    };
    const TerminalTheme& dark = TerminalTheme::builtInDark();
    const TerminalTheme& light = TerminalTheme::builtInLight();
    // EXPECT_EQ goes on after a mismatch, so a single run lists every wrong colour together with
    // its theme and field.
    for (const ColourRow& row : rows) {
        EXPECT_EQ(row.read(dark), row.dark) << "dark " << row.field;
        EXPECT_EQ(row.read(light), row.light) << "light " << row.field;
    }
}

TEST(TerminalThemeTable, BuiltInThemesNamesStylesAndSizes) {
    // The list holds pointers because an initializer list cannot hold references. They point at
    // the shared built-in themes, so nothing is copied.
    for (const TerminalTheme* theme :
         {&TerminalTheme::builtInDark(), &TerminalTheme::builtInLight()}) {
        EXPECT_EQ(theme->style, ThemeStyle::ink);
        EXPECT_EQ(theme->chart->priceAxisWidth, 76);
        EXPECT_EQ(theme->chart->timeAxisHeight, 22);
        EXPECT_EQ(theme->chart->legendTitleSize, 13);
        EXPECT_EQ(theme->chart->chipTextSize, 13);
        EXPECT_EQ(theme->chart->labelSize, 12);
        // 10.5 has an exact binary form, so plain equality is enough for this fractional size.
        EXPECT_EQ(theme->chart->badgeSize, 10.5);
        // The chart's English words and number format until the app translates them.
        EXPECT_EQ(theme->chart->strings, chart::ChartStrings::defaults());
    }
    // The resolver tests further down recognise the default themes by these ids, so renaming one
    // here means renaming it there too.
    EXPECT_EQ(TerminalTheme::builtInDark().id, "plovermint-dark");
    EXPECT_EQ(TerminalTheme::builtInDark().name, "PloverMint Dark");
    EXPECT_EQ(TerminalTheme::builtInDark().brightness, Brightness::dark);
    EXPECT_EQ(TerminalTheme::builtInLight().id, "plovermint-light");
    EXPECT_EQ(TerminalTheme::builtInLight().name, "PloverMint Light");
    EXPECT_EQ(TerminalTheme::builtInLight().brightness, Brightness::light);
}

TEST(TerminalThemeTable, StyleRadiiAndNames) {
    // The radii are listed in member order. Ink has the same value four times, so only the classic
    // row, 3, 4, 6, 8, would reveal two members that were swapped.
    EXPECT_EQ(radiiOf(ThemeStyle::ink), (ThemeRadii{2, 2, 2, 2}));
    EXPECT_EQ(radiiOf(ThemeStyle::classic), (ThemeRadii{3, 4, 6, 8}));
    EXPECT_EQ(themeStyleName(ThemeStyle::ink), "ThemeStyle.ink");
    EXPECT_EQ(themeStyleName(ThemeStyle::classic), "ThemeStyle.classic");
}

// Covers the accessors that prefer an optional chart colour and otherwise take a required one:
// first with the optional colours set, then with them cleared.
TEST(TerminalThemeTable, DerivedColoursFallBackToTheChartsRequiredOnes) {
    // A copy by value, because the chart of this theme is replaced below and the built-in theme is
    // shared.
    TerminalTheme theme = TerminalTheme::builtInDark();
    EXPECT_EQ(theme.ask(), 0xFF2962FFu);  // the buy chip
    EXPECT_EQ(theme.bid(), 0xFFF23645u);  // the sell chip
    EXPECT_EQ(theme.textPrimary(), 0xFFCDCBCBu);
    EXPECT_EQ(theme.textMuted(), 0xFF9A9898u);

    // The new chart starts as a copy of the old one, is edited and is then swapped in. The chart
    // that the built-in theme points to therefore keeps its colours for the tests that run later.
    auto bare = std::make_shared<chart::ChartTheme>(*theme.chart);
    bare->buyChip.reset();
    bare->sellChip.reset();
    bare->panel.reset();
    bare->textStrong.reset();
    bare->textSoft.reset();
    // These four values are distinct and none of them occurs in the built-in table, so each result
    // below names its source: 0xFF00AA00 can only have come from up.
    bare->up = 0xFF00AA00;
    bare->down = 0xFFAA0000;
    bare->background = 0xFF010203;
    bare->text = 0xFF777777;
    theme.chart = bare;
    // Without a buy chip ask takes up, and without a sell chip bid takes down. The two text
    // accessors prefer different optional colours but end at the same required one, which is why
    // 0xFF777777 is expected twice.
    EXPECT_EQ(theme.ask(), 0xFF00AA00u);
    EXPECT_EQ(theme.bid(), 0xFFAA0000u);
    EXPECT_EQ(theme.panel(), 0xFF010203u);
    EXPECT_EQ(theme.textPrimary(), 0xFF777777u);
    EXPECT_EQ(theme.textMuted(), 0xFF777777u);
}

TEST(TerminalThemeTable, NumberStyleDefaultsAndChoices) {
    const TerminalTheme& theme = TerminalTheme::builtInLight();
    // Called without options, number takes its colour from the theme itself, so the default
    // differs between the light and the dark theme while font, size and weight are fixed.
    const TextStyle plain = theme.number();
    EXPECT_EQ(plain.font.family(), "GeistMono");
    EXPECT_EQ(plain.font.pixelSize(), 12);
    EXPECT_EQ(plain.font.weight(), QFont::Medium);
    EXPECT_EQ(plain.color, argb(theme.textPrimary()));

    // Designated initializers must follow the declaration order of the options, so these three
    // cannot be rearranged. The colour 0xFF089981 splits into alpha FF, red 08, green 99 and blue
    // 81; the QColor compared below leaves alpha out, which means 255.
    const TextStyle big = theme.number({.color = 0xFF089981, .size = 20, .weight = QFont::Bold});
    EXPECT_EQ(big.font.pixelSize(), 20);
    EXPECT_EQ(big.font.weight(), QFont::Bold);
    EXPECT_EQ(big.color, QColor(0x08, 0x99, 0x81));
}

TEST(TerminalThemeTable, ChartWithFontSetsBothFamiliesOnACopy) {
    const TerminalTheme& theme = TerminalTheme::builtInDark();
    // The families are set on a new chart. The last check of this test shows that the theme's own
    // chart still has no family, which matters because every user of the built-in theme shares
    // that chart.
    const chart::ChartThemePtr chart = theme.chartWithFont("Work Sans", "GeistMono");
    EXPECT_EQ(chart->fontFamily, "Work Sans");
    EXPECT_EQ(chart->numberFontFamily, "GeistMono");
    // One colour that the call does not touch shows that the rest of the chart was carried over.
    EXPECT_EQ(chart->up, theme.chart->up);
    EXPECT_FALSE(theme.chart->fontFamily.has_value());
}

// GoogleTest builds a new fixture for each test, so catalogue entries and saved choices do not
// reach the next one. The order of the members counts: appearance refers into world and the
// resolver is built from its catalogue, so world has to be declared first and is then destroyed
// last.
class TerminalThemeOf : public ::testing::Test {
  protected:
    ThemeWorld world;
    shell::Appearance& appearance = world.appearance;
    shell::ThemeResolver themes{world.catalogue};
};

TEST_F(TerminalThemeOf, SavedCatalogueThemeIsUsedAndAnUnbuildableIdFallsBack) {
    world.catalogue.add(variantOf(TerminalTheme::builtInDark(), "dracula", ThemeStyle::ink));
    // setTheme hands back a task; running it to its end puts the choice in place before the
    // resolver is asked.
    pm::test::runTask(appearance.setTheme("dracula"));
    EXPECT_EQ(themes.themeFor(Brightness::dark, appearance).id, "dracula");
    // The light side keeps its default.
    EXPECT_EQ(themes.themeFor(Brightness::light, appearance).id, "plovermint-light");

    // An id the source knows of but cannot give a theme for, as for a theme gone since.
    world.catalogue.infoOnly["retired-dark"] = Brightness::dark;
    pm::test::runTask(appearance.setTheme("retired-dark"));
    // Guards the meaning of the next check. The saved id is still the one that cannot be built, so
    // the built-in theme comes from the resolver's fallback and not from setTheme having turned
    // the id down.
    ASSERT_EQ(appearance.darkTheme(), "retired-dark");
    EXPECT_EQ(themes.themeFor(Brightness::dark, appearance), TerminalTheme::builtInDark());
}

TEST_F(TerminalThemeOf, SystemModeReadsThePlatformAtEveryCall) {
    pm::test::runTask(appearance.setMode(ThemeMode::system));
    // The fake platform starts out light, so system mode gives the light default first.
    EXPECT_EQ(themes.shown(appearance).id, "plovermint-light");
    // Nothing tells the resolver about this change, so the next answer is right only if the
    // brightness is read again during the call.
    world.platform.set(Brightness::dark);
    EXPECT_EQ(themes.shown(appearance).id, "plovermint-dark");

    // The platform is still dark here, so the light result shows that a fixed mode wins over it.
    pm::test::runTask(appearance.setMode(ThemeMode::light));
    EXPECT_EQ(themes.shown(appearance).id, "plovermint-light");
}

TEST_F(TerminalThemeOf, APreviewedLightThemeIsShownWhileTheSavedModeIsDark) {
    world.catalogue.add(variantOf(TerminalTheme::builtInLight(), "paper", ThemeStyle::ink));
    // If light were already the saved mode, the preview below would prove nothing about crossing
    // to the other side.
    ASSERT_EQ(appearance.mode(), ThemeMode::dark);
    // A preview names a theme, and the shown side follows that theme's brightness. The saved mode
    // is left alone, so ending the preview with nullopt brings the dark default back.
    appearance.previewTheme(QStringLiteral("paper"));
    EXPECT_EQ(themes.shown(appearance).id, "paper");
    appearance.previewTheme(std::nullopt);
    EXPECT_EQ(themes.shown(appearance).id, "plovermint-dark");
}

TEST_F(TerminalThemeOf, RadiiAndDisplayFontFollowTheShownThemesStyle) {
    world.catalogue.add(
        variantOf(TerminalTheme::builtInDark(), "classic-dark", ThemeStyle::classic));
    // The dark default has the ink style, which uses a display family of its own whatever font the
    // user has chosen.
    EXPECT_EQ(themes.radii(appearance).md, 2);
    EXPECT_EQ(themes.displayFont(appearance), "FunnelDisplay");

    // With a classic theme the display font becomes the user's chosen font, and the radii change
    // along with it.
    pm::test::runTask(appearance.setTheme("classic-dark"));
    EXPECT_EQ(themes.radii(appearance), (ThemeRadii{3, 4, 6, 8}));
    EXPECT_EQ(themes.displayFont(appearance), fonts::fontFamilyFor(appearance.fontId()));
    // This function is static and gets only the appearance, so the interface font does not depend
    // on the resolver's catalogue.
    EXPECT_EQ(shell::ThemeResolver::uiFontFamily(appearance),
              fonts::fontFamilyFor(appearance.fontId()));
}

}  // namespace
}  // namespace pm::app::terminal
