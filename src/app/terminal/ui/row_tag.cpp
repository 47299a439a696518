#include "app/terminal/ui/row_tag.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include "app/terminal/terminal_theme.h"

namespace pm::app::terminal {
namespace {

constexpr double kPadX = 4;
constexpr double kPadY = 1;

QFont tagFont() {
    QFont f(uiFontFamily());
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

}  // namespace

QSizeF rowTagSize(const QString& text) {
    const QFontMetricsF metrics(tagFont());
    return {metrics.horizontalAdvance(text) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

void paintRowTag(QPainter& painter, QPointF topLeft, const QString& text, const QColor& colour) {
    QColor fill = colour;
    fill.setAlphaF(0.15);
    const QRectF box(topLeft, rowTagSize(text));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = TerminalRadius::sm();
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(tagFont());
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

}  // namespace pm::app::terminal
