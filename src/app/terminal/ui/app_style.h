#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <optional>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/held_fonts.h"

class QWidget;

namespace pm::app::terminal {

// A terminal theme in Qt's terms: the palette and the one style sheet a window is drawn with,
// plus the colour roles painted views use. Radii come from the theme's own style.
struct AppStyle {
    QPalette palette;
    QString styleSheet;
    QFont font;  // the interface font, body size

    // The colour scheme.
    Brightness brightness = Brightness::dark;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor pageBackground;
    QColor canvas;  // sheets, menus, dialogs

    // Icons and the small body and label texts.
    int iconSize = 18;
    QColor iconColor;
    TextStyle smallText;
};

struct AppStyleArgs {
    std::optional<QString> fontFamily;  // else the interface font family
};

AppStyle toMaterialTheme(const TerminalTheme& theme, const AppStyleArgs& args = {});
// toMaterialTheme's palette alone, without writing the style sheet.
QPalette materialPalette(const TerminalTheme& theme, const AppStyleArgs& args = {});

// Light or dark by the same estimate a colour's text colour is chosen by: a colour whose
// relative luminance L gives (L + 0.05)^2 > 0.15 is light.
Brightness estimateBrightness(const QColor& colour);
// White on a dark colour, black on a light one.
QColor onColourFor(const QColor& colour);

// A colour as a style-sheet value, its alpha a fraction: "rgba(255, 0, 0, 0.5)".
QString cssRgba(const QColor& colour);

// Gives the widget's text the colour. A widget whose text has it already keeps its palette, and
// hears no PaletteChange.
void setWindowTextColour(QWidget* widget, const QColor& colour);

// A glyph of the Lucide icon font as an icon of `size` pixels in the colour, sharp at the
// widget's device pixel ratio.
QIcon lucideIcon(char16_t glyph, int size, const QColor& colour, const QWidget* widget);

// The base font at a size in pixels and a weight.
inline QFont fontAtPixels(QFont font, int pixels, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return heldFont(font);
}

// Gives the window the style's palette, font and style sheet. Its children inherit the palette,
// those placed after the sheet too, unless they set their own.
void applyAppStyle(QWidget& window, const AppStyle& style);

}  // namespace pm::app::terminal
