#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/shell/theme_source.h"
#include "chart/chart_theme.h"

namespace pm::app::shell {
class Appearance;
}

namespace pm::app::terminal {

using shell::Brightness;

// The look of a theme: its corner radii and its display font.
enum class ThemeStyle { ink, classic };

// Corner radii in logical points, smallest to largest.
struct ThemeRadii {
    double xs = 0;
    double sm = 0;
    double md = 0;
    double lg = 0;
    friend bool operator==(const ThemeRadii&, const ThemeRadii&) = default;
};

ThemeRadii radiiOf(ThemeStyle style);
// "ThemeStyle.ink", "ThemeStyle.classic".
QString themeStyleName(ThemeStyle style);
// "FunnelDisplay" for ink; the interface font family for classic.
QString displayFontOf(ThemeStyle style);

// The window-chrome colours (ARGB, alpha in the top byte).
struct TerminalChrome {
    std::uint32_t border = 0;         // fields, cards and bars; the outline
    std::uint32_t divider = 0;        // dividers
    std::uint32_t text = 0;           // chrome texts and icons
    std::uint32_t textSecondary = 0;  // dimmed secondary texts
    std::uint32_t textFaint = 0;      // faint small texts (table captions)
    std::uint32_t sunken = 0;         // recessed inputs and bars
    std::uint32_t background = 0;     // window
    std::uint32_t raised = 0;         // ticket blocks, toasts, input fill, menus
    std::uint32_t overlay = 0;        // tooltips and message bars
    std::uint32_t highlight = 0;      // highlighted rows and chips
    std::uint32_t scrollbar = 0;      // scrollbar thumb
    std::uint32_t accent = 0;         // tab indicator, active icons, action buttons
    std::uint32_t onAccent = 0;       // text and icons on the accent
    std::uint32_t warning = 0;        // stale feed, missing stop, watch star
    friend bool operator==(const TerminalChrome&, const TerminalChrome&) = default;
};

// A font with its colour: what a figure is drawn with.
struct TextStyle {
    QFont font;
    QColor color;
};

// The number style's choices; the defaults are the panels' figures.
struct NumberStyleArgs {
    std::optional<std::uint32_t> color;  // else textPrimary
    double size = 12;
    QFont::Weight weight = QFont::Medium;
};

// The family figures are drawn in. Qt 6.4 cannot switch on tabular figures, so numbers use a
// face whose digits all share one width.
inline const QString kNumberFontFamily = QStringLiteral("GeistMono");
inline const QString kInkDisplayFontFamily = QStringLiteral("FunnelDisplay");

// The colours every view draws with: the chart's colours (which also give the trading colours
// used app-wide), the chrome colours and the style. An immutable value.
class TerminalTheme {
  public:
    QString id;
    QString name;
    Brightness brightness = Brightness::dark;
    ThemeStyle style = ThemeStyle::ink;
    chart::ChartThemePtr chart = chart::ChartTheme::defaults();
    TerminalChrome chrome;

    // The built-in pair, used whenever the theme source has no theme for an id.
    static const TerminalTheme& builtInDark();
    static const TerminalTheme& builtInLight();
    static const TerminalTheme& builtIn(Brightness brightness);

    // The theme for a brightness: the one the appearance has chosen for it, when the source
    // knows that id, else the built-in theme of that brightness. Without arguments, the
    // process's appearance.
    static TerminalTheme of(Brightness brightness);
    static TerminalTheme of(Brightness brightness, const shell::Appearance& appearance);
    // The theme now on screen: `of` the shown mode's brightness (the platform's for "system").
    static TerminalTheme shown();
    static TerminalTheme shown(const shell::Appearance& appearance);
    // The family of large display texts under the shown theme.
    static QString displayFont();
    static QString displayFont(const shell::Appearance& appearance);

    // Derived trading and text colours, with the chart's fallbacks for its optional fields.
    std::uint32_t ask() const;  // the buy-chip colour, else up
    std::uint32_t bid() const;  // the sell-chip colour, else down
    std::uint32_t panel() const;
    std::uint32_t textPrimary() const;
    std::uint32_t textMuted() const;

    ThemeRadii radii() const { return radiiOf(style); }

    // Prices, quantities and money: GeistMono in the given colour, size and weight.
    TextStyle number(const NumberStyleArgs& args = {}) const;
    // The chart colours with both font families set.
    chart::ChartThemePtr chartWithFont(const QString& fontFamily,
                                       const QString& numberFontFamily) const;

    friend bool operator==(const TerminalTheme& a, const TerminalTheme& b);
};

using TerminalThemePtr = std::shared_ptr<const TerminalTheme>;

// The family of the interface font chosen in the appearance.
QString uiFontFamily();
QString uiFontFamily(const shell::Appearance& appearance);

// The corner radii of the shown theme's style, read afresh at every call (of the process's
// appearance, or of the one given).
struct TerminalRadius {
    static double xs();
    static double sm();
    static double md();
    static double lg();
    static ThemeRadii of(const shell::Appearance& appearance);
};

// A 32-bit ARGB value as a QColor.
inline QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

}  // namespace pm::app::terminal
