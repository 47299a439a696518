#include "app/terminal/ui/chart_controls/chart_controls_style.h"

#include <QCloseEvent>
#include <QDialog>
#include <QPainter>
#include <QPushButton>

#include "app/i18n/locale_settings.h"
#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/chart_controls/chart_icons.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal::ui {

ChartControlsStyle ChartControlsStyle::of(const QWidget* widget) {
    const TerminalTheme theme = WindowContext::themeOf(widget);
    const chart::ChartTheme& c = *theme.chart;
    ChartControlsStyle style;
    style.background = argb(c.background);
    style.panel = argb(c.panel.value_or(c.background));
    style.text = argb(c.text);
    style.textStrong = argb(c.textStrong.value_or(c.text));
    style.textSoft = argb(c.textSoft.value_or(c.text));
    style.border = argb(theme.chrome.border);
    style.highlight = argb(theme.chrome.highlight);
    style.accent = argb(theme.chrome.accent);
    style.onAccent = argb(theme.chrome.onAccent);
    style.chromeText = argb(theme.chrome.text);
    const ThemeRadii radii = radiiOf(theme.style);
    style.radiusSm = radii.sm;
    style.radiusMd = radii.md;
    return style;
}

void paintButtonGround(QPainter& painter, const QAbstractButton& button,
                       const ChartControlsStyle& style) {
    if (button.isDown() || button.underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.highlight);
        painter.drawRoundedRect(button.rect(), style.radiusSm, style.radiusSm);
    }
}

void paintDialogPanel(QWidget& dialog) {
    const ChartControlsStyle style = ChartControlsStyle::of(&dialog);
    QPainter painter(&dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.panel);
    painter.drawRoundedRect(dialog.rect(), style.radiusMd, style.radiusMd);
}

QPushButton* makeDialogClose(QDialog& dialog, const QString& key) {
    auto* close = new QPushButton(QString(QChar(glyph::close)), &dialog);
    close->setObjectName(key);
    close->setFlat(true);
    close->setAutoDefault(false);
    close->setFont(QFont(QStringLiteral("Lucide")));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    return close;
}

void showDialogTitle(QDialog& dialog, const QString& title, QAbstractButton& close) {
    const QString closeText = i18n::t().common.close();
    dialog.setWindowTitle(title);
    close.setToolTip(closeText);
    close.setAccessibleName(closeText);
}

ChartDivider::ChartDivider(Qt::Orientation orientation, int extent, QWidget* parent, int length)
    : QWidget(parent), orientation_(orientation) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(extent);
        if (length > 0)
            setFixedWidth(length);
    } else {
        setFixedWidth(extent);
        if (length > 0)
            setFixedHeight(length);
    }
}

void ChartDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = ChartControlsStyle::of(this).border;
    if (orientation_ == Qt::Horizontal)
        painter.fillRect(QRect(0, height() / 2, width(), 1), color);
    else
        painter.fillRect(QRect(width() / 2, 0, 1, height()), color);
}

ChartPopup::ChartPopup(QWidget* anchor) : QFrame(anchor, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void ChartPopup::showBelow(QWidget* anchor, int gap) {
    adjustSize();
    move(anchor->mapToGlobal(QPoint(0, anchor->height() + gap)));
    show();
}

void ChartPopup::paintEvent(QPaintEvent*) {
    const ChartControlsStyle style = ChartControlsStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.border, 1));
    painter.setBrush(style.panel);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), style.radiusMd,
                            style.radiusMd);
}

void ChartPopup::closeEvent(QCloseEvent* event) {
    emit closed();
    QFrame::closeEvent(event);
}

}  // namespace pm::app::terminal::ui
