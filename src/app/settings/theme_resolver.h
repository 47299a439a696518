#pragma once

#include <QString>

#include "app/settings/terminal_theme.h"
#include "app/settings/theme_source.h"
#include "chart/chart_theme.h"

namespace pm::app::shell {

class Appearance;
class SystemBrightness;
enum class TextSize;

// The font and text scale a window's charts are drawn with.
struct ChartLook {
    QString fontFamily;
    double textScale = 1;
    friend bool operator==(const ChartLook&, const ChartLook&) = default;
};

// Turns an appearance (the theme id of each brightness, the shown brightness, the text size and
// the interface font) into what a window draws with: its terminal theme and its charts' theme.
// The ids are read against the catalogue it is made over; the process's resolver reads the
// process's themes (processThemes), which app_start fills with the theme catalogue. A window's
// context hands its resolver down to the window's views.
class ThemeResolver {
  public:
    explicit ThemeResolver(const ThemeSource& catalogue) : catalogue_(&catalogue) {}

    // Over the process's themes.
    static const ThemeResolver& instance();
    // Over the themes the appearance checks its ids against.
    static ThemeResolver of(const Appearance& appearance);

    const ThemeSource& catalogue() const { return *catalogue_; }

    // The theme the appearance has chosen for a brightness, when the catalogue has it, else the
    // built-in theme of that brightness.
    terminal::TerminalTheme themeFor(Brightness brightness, const Appearance& appearance) const;
    // The theme on screen: `themeFor` the shown brightness (the platform's for "system"; without
    // one, SystemBrightness::instance() at the moment of the call).
    terminal::TerminalTheme shown(const Appearance& appearance) const;
    terminal::TerminalTheme shown(const Appearance& appearance,
                                  const SystemBrightness& platform) const;
    // The corner radii of the shown theme's style.
    terminal::ThemeRadii radii(const Appearance& appearance) const;
    // The family of large display texts under the shown theme.
    QString displayFont(const Appearance& appearance) const;

    // The family of the interface font chosen in the appearance.
    static QString uiFontFamily(const Appearance& appearance);
    // "FunnelDisplay" for ink; the appearance's interface font family for classic.
    static QString displayFontOf(terminal::ThemeStyle style, const Appearance& appearance);

    // How much larger the compact (phone) layout sets its texts than the desktop one.
    static constexpr double kCompactTextScale = 1.1;
    // The texts' scale in a layout: the text size's scale, larger still in the compact layout.
    static double textScaleOf(TextSize size, bool compact);
    // The charts' font and text scale: the interface font, the text size's scale, larger still
    // in the compact layout.
    static ChartLook chartLookOf(const Appearance& appearance, bool compact);
    // The chart theme of `theme` in that look: both font families the look's.
    static chart::ChartThemePtr chartThemeOf(const terminal::TerminalTheme& theme,
                                             const ChartLook& look);

  private:
    const ThemeSource* catalogue_;
};

}  // namespace pm::app::shell
