#pragma once

#include <QColor>

class QWidget;

namespace pm::app::terminal {
class TerminalTheme;
}

namespace pm::app::shell {

// The colours and corners the account views draw with, taken from the window's theme.
struct AccountLook {
    QColor tile;      // the letter tile: the chrome's highlight
    QColor letter;    // its letter: the chart's strong text colour
    QColor text;      // the chrome's text
    QColor textSoft;  // the chart's soft text colour
    QColor surface;   // the menu's ground: the chrome's raised colour
    QColor border;    // the menu's edge: the chrome's border
    QColor down;      // sign-out and deletion: the chart's down colour
    bool ink = true;  // the theme has the ink style
    qreal mediumRadius = 8;

    // The corner radius of an avatar of that size: the medium radius for the ink style, else
    // 0.22 of the size.
    qreal avatarRadius(qreal size) const { return ink ? mediumRadius : 0.22 * size; }

    static AccountLook fromTheme(const terminal::TerminalTheme& theme);
    // The look of the theme of the widget's window (the built-in dark theme outside one).
    static AccountLook of(const QWidget* widget);
};

}  // namespace pm::app::shell
