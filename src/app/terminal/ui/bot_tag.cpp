#include "app/terminal/ui/bot_tag.h"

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

BotTag::BotTag(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

QSizeF BotTag::sizeFor(const QString& text) {
    const QFontMetricsF metrics(tagFont());
    return {metrics.horizontalAdvance(text) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

void BotTag::paint(QPainter& painter, QPointF topLeft, const QString& text,
                   const TerminalTheme& theme) {
    const QColor accent = argb(theme.chrome.accent);
    QColor fill = accent;
    fill.setAlphaF(0.15);
    const QRectF box(topLeft, sizeFor(text));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = TerminalRadius::sm();
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(tagFont());
    painter.setPen(accent);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QSize BotTag::sizeHint() const {
    const QSizeF size = sizeFor(i18n::t().strategyTrading.botTag());
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void BotTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(0, 0), i18n::t().strategyTrading.botTag(), WindowContext::themeOf(this));
}

void BotTag::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
}

void BotTag::refresh() {
    const auto& texts = i18n::t().strategyTrading;
    setToolTip(texts.botTooltip());
    setAccessibleName(texts.botTag());
    updateGeometry();
    update();
}

}  // namespace pm::app::terminal
