#include "app/strategy/assistant/ui/assistant_glyphs.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "app/terminal/ui/chart_controls/chart_icons.h"

namespace pm::app::strategy::ui {

QIcon assistantGlyphIcon(char16_t code, const QColor& color, int size, const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    terminal::ui::drawGlyph(painter, QRectF(0, 0, size, size), code, color, size);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace pm::app::strategy::ui
