#pragma once

#include <QColor>
#include <QString>

#include <array>

#include "app/settings/terminal_theme.h"

namespace pm::app::screens {

// The nine-step heat scale of a day's percent change: 0 to 3 are falls (0 the deepest), 4 is
// unchanged, 5 to 8 are rises (8 the highest).
inline constexpr int kHeatStepCount = 9;
inline constexpr int kFlatHeatStep = 4;

// The step of a change in percent, rounded to 2 decimals first (halves away from zero), so a
// change of exactly 1, 2 or 3 % falls into the band further from zero on both sides.
int heatStep(double changePercent);

// Channel-wise linear blend of alpha, red, green and blue: t = 0 gives `from`, 1 gives `to`.
QColor blendColor(const QColor& from, const QColor& to, double t);

// The colour of a step: the flat colour blended toward down or up by the step's intensity.
QColor heatColor(int step, const QColor& down, const QColor& flat, const QColor& up);

// The legend of one step: its label names the outer bound of its band, its range both bounds.
struct HeatStepText {
    QString label;
    QString range;
};
// The nine in step order, in the current language and number format.
std::array<HeatStepText, kHeatStepCount> heatSteps();

// The up, down and flat colours of the scale for a theme, and the ink on them.
struct HeatPalette {
    QColor up;
    QColor down;
    QColor flat;

    static constexpr std::uint32_t kFlatDark = 0xFF3A3F47;
    static constexpr std::uint32_t kFlatLight = 0xFFC6CBD2;
    // Up and down darken this much toward black on a dark theme.
    static constexpr double kDarkShade = 0.18;

    static HeatPalette of(const terminal::TerminalTheme& theme, terminal::Brightness brightness);
    static HeatPalette of(const terminal::TerminalTheme& theme) {
        return of(theme, theme.brightness);
    }

    QColor colorOf(int step) const { return heatColor(step, down, flat, up); }
    // Black at 90 % on a colour brighter than 0.42 relative luminance, else white.
    static QColor inkOn(const QColor& color);
};

// The relative luminance of a colour (sRGB, 0 to 1).
double relativeLuminance(const QColor& color);

// A change in percent as shown on tiles: 2 decimals (halves away from zero), never a negative
// zero, with the plus sign: 1.234 -> "+1.23%", -0.001 -> "0.00%".
QString signedPercent(double changePercent);

}  // namespace pm::app::screens
