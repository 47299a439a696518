#include "app/terminal/ui/liquidated_tag.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/window_context.h"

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

LiquidatedTag::LiquidatedTag(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

QSizeF LiquidatedTag::sizeFor(const QString& text) {
    const QFontMetricsF metrics(tagFont());
    return {metrics.horizontalAdvance(text) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

void LiquidatedTag::paint(QPainter& painter, QPointF topLeft, const QString& text,
                          const TerminalTheme& theme) {
    const QColor down = argb(theme.chart->down);
    QColor fill = down;
    fill.setAlphaF(0.15);
    const QRectF box(topLeft, sizeFor(text));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = TerminalRadius::sm();
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(tagFont());
    painter.setPen(down);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QSize LiquidatedTag::sizeHint() const {
    const QSizeF size = sizeFor(i18n::t().trades.liquidatedTag());
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void LiquidatedTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, 0), i18n::t().trades.liquidatedTag(), WindowContext::themeOf(this));
}

void LiquidatedTag::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

void LiquidatedTag::refresh() {
    const auto& texts = i18n::t();
    setToolTip(texts.trades.liquidatedTooltip());
    setAccessibleName(texts.trades.liquidatedTag());
    updateGeometry();
    update();
}

}  // namespace pm::app::terminal
