/*
 * Checks how a theme id, a brightness and the user's appearance settings become colours, radii and
 * fonts. The fixture pairs settings kept in memory with a resolver over the full catalogue and a
 * platform fixed to dark. A test changes a setting by running its task through runTask, then
 * passes the same appearance to the resolver, which reads the new choice at that call. Chart
 * themes take two steps: the settings give a look, and the look is laid over a terminal theme.
 */
#include "app/settings/theme_resolver.h"

#include <gtest/gtest.h>

#include "app/fonts/fonts.h"
#include "app/settings/appearance.h"
#include "app/settings/system_brightness.h"
#include "app/theme/themes.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"

namespace pm::app::shell {
namespace {

using pm::test::runTask;
using terminal::TerminalTheme;
using terminal::ThemeStyle;

// Members are built in declaration order, so the store must stay above the appearance that is
// given it. GoogleTest makes a new fixture for each test, so no choice leaks into the next one.
class ThemeResolverTest : public ::testing::Test {
  protected:
    platform::InMemoryPreferencesStore store;
    Appearance appearance{{.preferences = store, .themes = theme::Themes::source()}};
    FixedBrightness platform{Brightness::dark};
    ThemeResolver themes{theme::Themes::source()};
};

// Colours are written alpha first: 0xE6FFFFFF is white at 230/255, about 90 % opaque. The platform
// stays dark throughout, so the light rows also prove that picking a light theme puts light on the
// screen.
TEST_F(ThemeResolverTest, ThemeIdAndBrightnessGiveTheCataloguesColours) {
    const struct {
        const char* id;
        Brightness brightness;
        ThemeStyle style;
        std::uint32_t chromeBackground;
        std::uint32_t chromeText;
        std::uint32_t chartBackground;
        std::uint32_t up;
    } rows[] = {
        {"plovermint-dark", Brightness::dark, ThemeStyle::ink, 0xFF141415, 0xFFE6E4E4, 0xFF141415,
         0xFF089981},
        {"plovermint-light", Brightness::light, ThemeStyle::ink, 0xFFFFFFFF, 0xFF141415, 0xFFFFFFFF,
         0xFF089981},
        {"classic-dark", Brightness::dark, ThemeStyle::classic, 0xFF181818, 0xE6FFFFFF, 0xFF0F0F0F,
         0xFF089981},
        {"classic-light", Brightness::light, ThemeStyle::classic, 0xFFFFFFFF, 0xE6000000,
         0xFFFFFFFF, 0xFF089981},
        {"dracula", Brightness::dark, ThemeStyle::ink, 0xFF282A36, 0xFFF8F8F2, 0xFF282A36,
         0xFF50FA7B},
        {"nord", Brightness::dark, ThemeStyle::ink, 0xFF2E3440, 0xFFECEFF4, 0xFF2E3440, 0xFFA3BE8C},
        {"github-light", Brightness::light, ThemeStyle::ink, 0xFFFFFFFF, 0xFF1F2328, 0xFFFFFFFF,
         0xFF1A7F37},
        {"gruvbox-light", Brightness::light, ThemeStyle::ink, 0xFFFBF1C7, 0xFF282828, 0xFFFBF1C7,
         0xFF79740E},
    };
    // The rows share one appearance, so each choice replaces what the rows before it left behind.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        runTask(appearance.setTheme(QString::fromLatin1(row.id)));
        const TerminalTheme theme = themes.themeFor(row.brightness, appearance);
        EXPECT_EQ(theme.id, row.id);
        EXPECT_EQ(theme.brightness, row.brightness);
        EXPECT_EQ(theme.style, row.style);
        EXPECT_EQ(theme.chrome.background, row.chromeBackground);
        EXPECT_EQ(theme.chrome.text, row.chromeText);
        EXPECT_EQ(theme.chart->background, row.chartBackground);
        EXPECT_EQ(theme.chart->up, row.up);
        // The theme follows its brightness onto the screen.
        EXPECT_EQ(themes.shown(appearance, platform).id, row.id);
        // Radii depend on the style alone, so two ink themes with different colours share them.
        EXPECT_EQ(themes.radii(appearance), terminal::radiiOf(row.style));
    }
}

TEST_F(ThemeResolverTest, AnIdTheCatalogueCannotBuildFallsBackToTheBuiltInOfItsBrightness) {
    // The appearance knows every theme of the catalogue; a resolver over the terminal's own
    // themes alone does not know the ported ones.
    const ThemeResolver own(builtInThemes());
    runTask(appearance.setTheme(QStringLiteral("dracula")));
    runTask(appearance.setTheme(QStringLiteral("github-light")));
    // The appearance keeps one choice per brightness: picking github-light leaves dracula as the
    // dark one. This resolver can build neither, so each brightness falls back separately.
    EXPECT_EQ(own.themeFor(Brightness::dark, appearance), TerminalTheme::builtInDark());
    EXPECT_EQ(own.themeFor(Brightness::light, appearance), TerminalTheme::builtInLight());
    // The same settings through the full catalogue still give dracula, so falling back does not
    // overwrite the stored choice.
    EXPECT_EQ(themes.themeFor(Brightness::dark, appearance).id, "dracula");

    runTask(appearance.setTheme(QStringLiteral("classic-dark")));
    EXPECT_EQ(own.themeFor(Brightness::dark, appearance).id, "classic-dark");
    // An id nobody knows changes nothing.
    runTask(appearance.setTheme(QStringLiteral("no-such-theme")));
    EXPECT_EQ(themes.themeFor(Brightness::dark, appearance).id, "classic-dark");
}

// The scale is the size's factor, times 1.1 in the compact layout: large and compact gives 1.12 ×
// 1.1 = 1.232.
TEST_F(ThemeResolverTest, TextSizeFontAndLayoutGiveTheChartsLook) {
    const struct {
        TextSize size;
        bool compact;
        double scale;
    } rows[] = {
        {TextSize::small, false, 0.9},   {TextSize::standard, false, 1.0},
        {TextSize::large, false, 1.12},  {TextSize::larger, false, 1.25},
        {TextSize::standard, true, 1.1}, {TextSize::large, true, 1.12 * 1.1},
    };
    const QString family = fonts::fontFamilyFor(appearance.fontId());
    for (const auto& row : rows) {
        runTask(appearance.setTextSize(row.size));
        const ChartLook look = ThemeResolver::chartLookOf(appearance, row.compact);
        EXPECT_EQ(look.fontFamily, family);
        EXPECT_DOUBLE_EQ(look.textScale, row.scale) << textSizeName(row.size).toStdString() << row.compact;

        // The look supplies both font families, while the colours pass through from the terminal
        // theme.
        const chart::ChartThemePtr chart =
            ThemeResolver::chartThemeOf(TerminalTheme::builtInLight(), look);
        EXPECT_EQ(chart->fontFamily, family);
        EXPECT_EQ(chart->numberFontFamily, family);
        EXPECT_EQ(chart->up, 0xFF089981u);
        EXPECT_EQ(chart->background, 0xFFFFFFFFu);
    }
    // No theme has been picked in this test yet, so this is the starting theme's display font.
    // Under classic-dark the display font is the chosen family instead.
    EXPECT_EQ(themes.displayFont(appearance), "FunnelDisplay");
    runTask(appearance.setTheme(QStringLiteral("classic-dark")));
    EXPECT_EQ(themes.displayFont(appearance), family);
}

}  // namespace
}  // namespace pm::app::shell
