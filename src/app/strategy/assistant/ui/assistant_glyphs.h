#pragma once

#include <QColor>
#include <QIcon>

class QWidget;

namespace pm::app::strategy::ui {

// Glyphs of the icon font in the assistant's connect card, dialogs and settings.
namespace assistant_glyph {
inline constexpr char16_t sparkles = 0xE412;
inline constexpr char16_t plug = 0xE37F;
inline constexpr char16_t externalLink = 0xE0B9;
inline constexpr char16_t search = 0xE151;
inline constexpr char16_t bot = 0xE1BB;
}  // namespace assistant_glyph

// A glyph of the icon font as an icon of `size` pixels, sharp at the widget's pixel ratio.
QIcon assistantGlyphIcon(char16_t code, const QColor& color, int size, const QWidget& widget);

}  // namespace pm::app::strategy::ui
