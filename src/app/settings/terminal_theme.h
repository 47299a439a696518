#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings/theme_source.h"
#include "chart/chart_theme.h"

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
// The smallest size, in logical pixels, the views set a text at (the account strip's labels): a
// text that does not fit its room wraps or its row grows instead of shrinking below it.
inline constexpr double kSmallestTextPixels = 9;
inline const QString kInkDisplayFontFamily = QStringLiteral("FunnelDisplay");

// The colours a chart theme is made of. Where several of the chart's fields share a colour they
// take it from one entry.
struct ChartPalette {
    std::uint32_t up = 0;    // candles, their bodies, the up legend, take-profit lines
    std::uint32_t down = 0;  // candles, their bodies, the down legend
    std::uint32_t sell = 0;  // sell markers and chips
    std::uint32_t buy = 0;   // the fast plot, order lines, buy markers and chips
    std::uint32_t upMuted = 0;
    std::uint32_t grid = 0;
    std::uint32_t text = 0;  // axis texts and the labels' base style
    std::uint32_t crosshair = 0;
    std::uint32_t plotSlow = 0;
    std::uint32_t plotRsi = 0;
    std::uint32_t volumeUp = 0;
    std::uint32_t volumeDown = 0;
    std::uint32_t stopLoss = 0;  // stop-loss lines and the add-stop handle
    std::uint32_t ghost = 0;
    std::uint32_t background = 0;  // the plot and the pills
    std::uint32_t panel = 0;
    std::uint32_t axisLine = 0;
    std::uint32_t textStrong = 0;  // strong texts and the crosshair label's text
    std::uint32_t textSoft = 0;
    std::uint32_t lastPriceText = 0;
    std::uint32_t chipText = 0;
    std::uint32_t plotPill = 0;
    std::uint32_t crosshairLabel = 0;
    std::optional<std::uint32_t> watermark;  // none: no watermark
};

// The chart theme of a palette, with the terminal's axis sizes and text sizes.
chart::ChartThemePtr chartThemeOf(const ChartPalette& palette);

class TerminalTheme;

// Everything a terminal theme is made from.
struct TerminalPalette {
    QString id;
    QString name;
    Brightness brightness = Brightness::dark;
    ThemeStyle style = ThemeStyle::ink;
    TerminalChrome chrome;
    ChartPalette chart;
};

// The colours every view draws with: the chart's colours (which also give the trading colours
// used app-wide), the chrome colours and the style. An immutable value; which theme a window
// shows is the theme resolver's business (app/shell/theme_resolver.h).
class TerminalTheme {
  public:
    QString id;
    QString name;
    Brightness brightness = Brightness::dark;
    ThemeStyle style = ThemeStyle::ink;
    chart::ChartThemePtr chart = chart::ChartTheme::defaults();
    TerminalChrome chrome;

    static TerminalTheme from(const TerminalPalette& palette);

    // The built-in pair, used whenever the catalogue has no theme for an id.
    static const TerminalTheme& builtInDark();
    static const TerminalTheme& builtInLight();
    static const TerminalTheme& builtIn(Brightness brightness);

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

// The terminal's own themes, in catalogue order: PloverMint Dark and Light (the built-in pair),
// Classic Dark and Light. The same list on every call.
const std::vector<TerminalThemePtr>& ownThemes();

// A 32-bit ARGB value as a QColor.
inline QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

}  // namespace pm::app::terminal
