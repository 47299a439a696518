/*
 * Draws a small text badge, taking its size and painting from the row_tag helpers, so the widget
 * and delegates using the static functions get the same picture. The text is looked up in the
 * translations at each use, not stored, and a language change refreshes what Qt keeps.
 */
#include "app/terminal/ui/bot_tag.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

BotTag::BotTag(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

QSizeF BotTag::sizeFor(const QString& text) {
    return rowTagSize(text);
}

void BotTag::paint(QPainter& painter, QPointF topLeft, const QString& text,
                   const TerminalTheme& theme) {
    paintRowTag(painter, topLeft, text, argb(theme.chrome.accent));
}

// Rounds up, so a fractional width such as 24.2 gives 25 and the text is not clipped.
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
    // The new text may differ in width, and the fixed size policy ties the layout to sizeHint().
    updateGeometry();
    update();
}

}  // namespace pm::app::terminal
