#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/settings/theme_source.h"

namespace pm::app::theme {

using shell::Brightness;
using terminal::TerminalTheme;
using terminal::TerminalThemePtr;

// A colour with its four channels as fractions from 0 to 1, at full precision. Blends are
// computed on these; the theme types hold 8-bit ARGB words, so a colour is rounded only when it
// becomes part of a theme.
struct ThemeColor {
    double a = 1;
    double r = 0;
    double g = 0;
    double b = 0;

    // An opaque colour from six hexadecimal digits RRGGBB.
    static ThemeColor rgb(std::uint32_t rrggbb);
    // The same colour with its alpha set to `opacity`.
    ThemeColor withOpacity(double opacity) const;
    // Each channel rounded to the nearest of 0..255, alpha in the top byte.
    std::uint32_t argb() const;

    friend bool operator==(const ThemeColor&, const ThemeColor&) = default;
};

// Each channel becomes x·(1 − t) + y·t.
ThemeColor mix(const ThemeColor& x, const ThemeColor& y, double t);
// WCAG 2.0 relative luminance of an opaque colour.
double relativeLuminance(const ThemeColor& color);
// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter of the two.
double contrastRatio(const ThemeColor& a, const ThemeColor& b);
// The candidate whose worst contrast against the colours of `against` is greatest; on a tie the
// earlier candidate stays. `candidates` must not be empty.
ThemeColor readableOn(std::span<const ThemeColor> against, std::span<const ThemeColor> candidates);

// The twenty colours a ported editor scheme is described by, with its id, name and brightness.
struct ThemePalette {
    QString id;
    QString name;
    Brightness brightness = Brightness::dark;
    ThemeColor accent;
    ThemeColor buy;
    ThemeColor background;
    ThemeColor sell;
    ThemeColor border;
    ThemeColor up;
    ThemeColor down;
    ThemeColor warning;
    ThemeColor stop;
    ThemeColor sunken;
    ThemeColor raised;
    ThemeColor highlight;
    ThemeColor overlay;
    ThemeColor scrollbar;
    ThemeColor foreground;
    ThemeColor textStrong;
    ThemeColor textSecondary;
    ThemeColor textDim;
    ThemeColor textFaint;
    ThemeColor onAccent;
};

// Every chrome and chart colour of a terminal theme derived from one palette.
TerminalTheme scheme(const ThemePalette& palette);

// The seventeen palettes of the ported schemes, in catalogue order.
const std::vector<ThemePalette>& portedPalettes();

// The fixed, ordered catalogue of the terminal's colour themes: the product's four own themes
// (terminal::ownThemes), then the ported editor schemes. Built on first use and never changed
// afterwards.
class Themes {
  public:
    // The 21 themes in picker order; the same list on every call.
    static const std::vector<TerminalThemePtr>& all();
    // The theme with exactly this id (case-sensitive), or none.
    static TerminalThemePtr byId(const QString& id);
    // The catalogue as the appearance checks ids against it and the theme resolver reads it:
    // app_start hands it to the process (shell::installThemes).
    static const shell::ThemeSource& source();

  private:
    static const shell::ThemesById& catalogue();
};

}  // namespace pm::app::theme
