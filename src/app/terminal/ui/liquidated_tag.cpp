/*
 * Shows a translated tag in the theme's down colour, as a widget or straight through a delegate's
 * painter. The static size and paint functions take the text from the caller and need no widget;
 * the widget's own size hint and paint event pass the current translation through the same two, so
 * both uses look alike.
 */
#include "app/terminal/ui/liquidated_tag.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

LiquidatedTag::LiquidatedTag(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

QSizeF LiquidatedTag::sizeFor(const QString& text) {
    return rowTagSize(text);
}

void LiquidatedTag::paint(QPainter& painter, QPointF topLeft, const QString& text,
                          const TerminalTheme& theme) {
    paintRowTag(painter, topLeft, text, argb(theme.chart->down));
}

QSize LiquidatedTag::sizeHint() const {
    const QSizeF size = sizeFor(i18n::t().trades.liquidatedTag());
    // Rounded up, so that a tag 30.2 wide gets 31 pixels and its edge is not cut.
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
