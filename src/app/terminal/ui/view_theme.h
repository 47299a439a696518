#pragma once

#include "app/terminal/terminal_theme.h"

class QWidget;

namespace pm::app::terminal {

// The theme a view draws with: its window's (WindowContext), else the one shown, for views
// outside any window (delegates' images, tests).
TerminalTheme themeOf(const QWidget* widget);
// Whether the view's window uses the compact layout; false outside any window.
bool isCompactView(const QWidget* widget);

}  // namespace pm::app::terminal
