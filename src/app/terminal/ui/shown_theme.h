#pragma once

#include <QString>

#include "app/settings/terminal_theme.h"

// The look of the process's appearance, for views that read it outside their window's context:
// each call asks the process's theme resolver afresh about Appearance::instance().

namespace pm::app::terminal {

// The theme now on screen.
TerminalTheme shownTheme();
// The family of the interface font.
QString uiFontFamily();
// "FunnelDisplay" for ink; the interface font family for classic.
QString displayFontOf(ThemeStyle style);

// The corner radii of the shown theme's style.
struct TerminalRadius {
    static double xs();
    static double sm();
    static double md();
    static double lg();
};

}  // namespace pm::app::terminal
