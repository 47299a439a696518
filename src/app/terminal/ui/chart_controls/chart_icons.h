#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "chart/chart_type.h"

namespace pm::app::terminal::ui {

// Glyphs of the icon font used by the chart's controls.
namespace glyph {
inline constexpr char16_t check = 0xE06C;
inline constexpr char16_t chevronDown = 0xE06D;
inline constexpr char16_t chevronUp = 0xE070;
inline constexpr char16_t star = 0xE176;
inline constexpr char16_t close = 0xE1B2;
inline constexpr char16_t plus = 0xE13D;
inline constexpr char16_t calendar = 0xE063;
inline constexpr char16_t snapBack = 0xE459;    // arrow to the right edge
inline constexpr char16_t fitAll = 0xE21A;      // expand
inline constexpr char16_t resetZoom = 0xE1B7;   // zoom out
inline constexpr char16_t priceScale = 0xE1C7;  // vertical arrows
inline constexpr char16_t indicators = 0xE038;  // activity line
}  // namespace glyph

// The icon of a chart type, shared by the type button and the type menu.
char16_t chartTypeGlyph(chart::ChartType type);
// Hollow candles draw the candles icon in a thinner stroke.
bool chartTypeGlyphIsLight(chart::ChartType type);

// Draws a glyph centred in `rect` at `size` pixels; `heavy` uses the icon font's bold form,
// `light` a thinner one.
void drawGlyph(QPainter& painter, const QRectF& rect, char16_t code, const QColor& color,
               qreal size, bool heavy = false, bool light = false);

// A small painted icon (the type menu's check mark).
class GlyphView : public QWidget {
  public:
    GlyphView(char16_t code, int size, QWidget* parent = nullptr);
    void setColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    char16_t code_;
    int size_;
    QColor color_;
};

}  // namespace pm::app::terminal::ui
