#include "app/terminal/ui/snack_bar.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/wrapped_text.h"

namespace pm::app::terminal {
namespace {

constexpr int kSnackPaddingX = 16;
constexpr int kSnackPaddingY = 14;
// The bar floats above the window's bottom edge, as wide as its text needs within these bounds,
// so that it leaves the corners (the account's avatar) and most of the bottom row readable.
constexpr int kSnackMargin = 12;
constexpr int kSnackMinWidth = 288;
constexpr int kSnackMaxWidth = 568;
constexpr double kSnackRadius = 4;

const TerminalTheme& themeOf(const QWidget* widget) {
    const WindowContext* context = WindowContext::find(widget);
    return context != nullptr ? context->theme() : TerminalTheme::builtInDark();
}

}  // namespace

SnackBar::SnackBar(const QString& text, bool error, QWidget* parent)
    : QWidget(parent), text_(text), error_(error) {
    setObjectName(QStringLiteral("snack-bar"));
    setAccessibleName(text_);
    QFont textFont = font();
    textFont.setPixelSize(kTextSize);
    setFont(textFont);
}

QRect SnackBar::textRect(const QRect& bar) const {
    return bar.adjusted(kSnackPaddingX, kSnackPaddingY, -kSnackPaddingX, -kSnackPaddingY);
}

int SnackBar::heightForWidth(int width) const {
    const int room = std::max(1, width - 2 * kSnackPaddingX);
    return static_cast<int>(std::ceil(wrappedTextSize(font(), room, text_).height())) +
           2 * kSnackPaddingY;
}

QSize SnackBar::sizeHint() const {
    const int width = std::clamp(QFontMetrics(font()).horizontalAdvance(text_) + 2 * kSnackPaddingX,
                                 kSnackMinWidth, kSnackMaxWidth);
    return {width, heightForWidth(width)};
}

QRect SnackBar::placeIn(const QRect& window) const {
    const int room = std::max(1, window.width() - 2 * kSnackMargin);
    const int width = std::min(sizeHint().width(), room);
    const int height = heightForWidth(width);
    return {window.left() + (window.width() - width) / 2,
            window.bottom() + 1 - kSnackMargin - height, width, height};
}

void SnackBar::setColours(std::optional<QColor> background, std::optional<QColor> foreground) {
    background_ = std::move(background);
    foreground_ = std::move(foreground);
    update();
}

QColor SnackBar::background() const {
    const TerminalTheme& theme = themeOf(this);
    return background_.value_or(argb(error_ ? theme.chart->down : theme.chrome.overlay));
}

QColor SnackBar::foreground() const {
    const TerminalTheme& theme = themeOf(this);
    return foreground_.value_or(error_ ? QColor(Qt::white) : argb(theme.chrome.text));
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kSnackRadius, kSnackRadius);
    painter.fillPath(shape, background());
    painter.setPen(foreground());
    painter.setFont(font());
    const Qt::Alignment side =
        Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    drawWrappedText(painter, textRect(rect()), Qt::AlignVCenter | side, text_);
}

SnackBar* showSnackBar(OverlayHost& host, const QString& text, SnackBarOptions options) {
    auto* bar = new SnackBar(text, options.error);
    bar->setColours(options.background, options.foreground);
    bar->setDuration(options.duration);
    host.setLayerWidget(
        OverlayHost::Layer::snackBar, bar, [](const QRect& window, const QWidget& widget) {
            const QRect place = static_cast<const SnackBar&>(widget).placeIn(window);
            const QWidget* top = widget.parentWidget();
            return top != nullptr ? noticePlace(place, window, keptClearOfNotices(*top)) : place;
        });
    bar->setLayoutDirection(bar->parentWidget() != nullptr ? bar->parentWidget()->layoutDirection()
                                                           : Qt::LeftToRight);
    bar->show();
    const QPointer<OverlayHost> owner(&host);
    const QPointer<SnackBar> shown(bar);
    QTimer::singleShot(options.duration, bar, [owner, shown] {
        if (owner && shown && currentSnackBar(*owner) == shown) {
            owner->clearLayer(OverlayHost::Layer::snackBar);
        }
    });
    return bar;
}

SnackBar* currentSnackBar(const OverlayHost& host) {
    return qobject_cast<SnackBar*>(host.widgetIn(OverlayHost::Layer::snackBar));
}

void clearSnackBars(OverlayHost& host) {
    host.clearLayer(OverlayHost::Layer::snackBar);
}

}  // namespace pm::app::terminal
