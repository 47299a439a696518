#include "app/terminal/ui/row_tag.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/pane_table.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/held_fonts.h"

namespace pm::app::terminal {
namespace {

constexpr double kPadX = 4;
constexpr double kPadY = 1;

QFont tagFont(double scale) {
    QFont f(uiFontFamily());
    f.setPixelSize(panePixels(10, scale));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return heldFont(f);
}

}  // namespace

QSizeF rowTagSize(const QString& text, double textScale) {
    const QFontMetricsF metrics(tagFont(textScale));
    return {metrics.horizontalAdvance(text) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

void paintRowTag(QPainter& painter, QPointF topLeft, const QString& text, const QColor& colour,
                 double textScale) {
    QColor fill = colour;
    fill.setAlphaF(0.15);
    const QRectF box(topLeft, rowTagSize(text, textScale));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = TerminalRadius::sm();
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(tagFont(textScale));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

const RowTagKind kBotTag{
    .text = [] { return i18n::t().strategyTrading.botTag(); },
    .tooltip = [] { return i18n::t().strategyTrading.botTooltip(); },
    .colour = [](const TerminalTheme& theme) { return argb(theme.chrome.accent); },
};

const RowTagKind kLiquidatedTag{
    .text = [] { return i18n::t().trades.liquidatedTag(); },
    .tooltip = [] { return i18n::t().trades.liquidatedTooltip(); },
    .colour = [](const TerminalTheme& theme) { return argb(theme.chart->down); },
};

RowTag::RowTag(const RowTagKind& kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
    WindowContext::followLanguage(*this, [this] { refresh(); });
}

QSize RowTag::sizeHint() const {
    const QSizeF size = rowTagSize(kind_.text());
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void RowTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRowTag(painter, QPointF(0, 0), kind_.text(), kind_.colour(WindowContext::themeOf(this)));
}

void RowTag::refresh() {
    setToolTip(kind_.tooltip());
    setAccessibleName(kind_.text());
    updateGeometry();
    update();
}

}  // namespace pm::app::terminal
