/*
 * Turns an appearance into drawable values in steps: settle the brightness, look up the theme id
 * chosen for it in the catalogue, then take radii, fonts and chart colours from the theme found.
 * Only the theme lookup needs the catalogue, so the font and scale helpers are static. The
 * resolver stores just a pointer to its catalogue, which must outlive it.
 */
#include "app/settings/theme_resolver.h"

#include "app/fonts/fonts.h"
#include "app/settings/appearance.h"
#include "app/settings/system_brightness.h"

namespace pm::app::shell {

using terminal::TerminalTheme;
using terminal::ThemeStyle;

namespace {
// Text in the compact layout's charts is this much larger again.
}  // namespace

// Built once and still current after installThemes, because processThemes() looks up the installed
// catalogue on each call.
const ThemeResolver& ThemeResolver::instance() {
    static const ThemeResolver resolver(processThemes());
    return resolver;
}

ThemeResolver ThemeResolver::of(const Appearance& appearance) {
    return ThemeResolver(appearance.themes());
}

TerminalTheme ThemeResolver::themeFor(Brightness brightness, const Appearance& appearance) const {
    const QString id = appearance.themeIdFor(brightness);
    // An id the catalogue lacks falls through to the built-in theme; a hit is returned as a copy.
    if (const terminal::TerminalThemePtr theme = catalogue_->terminalThemeById(id)) {
        return *theme;
    }
    return TerminalTheme::builtIn(brightness);
}

TerminalTheme ThemeResolver::shown(const Appearance& appearance) const {
    return themeFor(shownBrightness(appearance), appearance);
}

TerminalTheme ThemeResolver::shown(const Appearance& appearance,
                                   const SystemBrightness& platform) const {
    return themeFor(shownBrightness(appearance, platform), appearance);
}

terminal::ThemeRadii ThemeResolver::radii(const Appearance& appearance) const {
    return terminal::radiiOf(shown(appearance).style);
}

QString ThemeResolver::displayFont(const Appearance& appearance) const {
    return displayFontOf(shown(appearance).style, appearance);
}

QString ThemeResolver::uiFontFamily(const Appearance& appearance) {
    return fonts::fontFamilyFor(appearance.fontId());
}

QString ThemeResolver::displayFontOf(ThemeStyle style, const Appearance& appearance) {
    return style == ThemeStyle::ink ? terminal::kInkDisplayFontFamily : uiFontFamily(appearance);
}

double ThemeResolver::textScaleOf(TextSize size, bool compact) {
    // A size scale of 1.2 stays 1.2 on the desktop and becomes 1.2 * 1.1 = 1.32 in the compact
    // layout.
    return textScale(size) * (compact ? kCompactTextScale : 1.0);
}

ChartLook ThemeResolver::chartLookOf(const Appearance& appearance, bool compact) {
    return {.fontFamily = uiFontFamily(appearance),
            .textScale = textScaleOf(appearance.textSize(), compact)};
}

chart::ChartThemePtr ThemeResolver::chartThemeOf(const TerminalTheme& theme,
                                                 const ChartLook& look) {
    // The look's scale already holds the compact factor, so it is applied once here.
    return theme.chartWithFont(look.fontFamily, look.fontFamily)->withTextScale(look.textScale);
}

}  // namespace pm::app::shell
