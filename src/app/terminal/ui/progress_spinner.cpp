/*
 * Paints a turning arc and offers it in two forms: a bare widget, and a push button that carries
 * the arc as its icon. Each has a timer that advances an angle; the widget then repaints itself,
 * while the button renders a new icon. For the button the running timer is also the busy state, so
 * setBusy starts or stops it before display picks text and icon.
 */
#include "app/terminal/ui/progress_spinner.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace pm::app::terminal::ui {

namespace {

constexpr int kSpinnerTickMs = 50;
// Twelve ticks make a full turn: 12 x 50 ms = 600 ms.
constexpr int kSpinnerStep = 30;  // degrees a tick

// Takes the Active group even in a window without focus, so the arc keeps its colour when the
// window loses activation.
QColor textColourOf(const QWidget& widget) {
    const QPalette::ColorGroup group = widget.isEnabled() ? QPalette::Active : QPalette::Disabled;
    return widget.palette().color(group, qobject_cast<const QPushButton*>(&widget) != nullptr
                                             ? QPalette::ButtonText
                                             : QPalette::WindowText);
}

}  // namespace

void paintProgressArc(QPainter& painter, const QRectF& box, int angle, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen grows with the box but not below 1.4: a box 14 wide gets 1.75, one 8 wide gets 1.4
    // instead of 1.
    QPen pen(color, std::max(1.4, box.width() / 8.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = pen.widthF() / 2 + 0.5;
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated start makes a
    // growing angle turn clockwise. The span of 270 leaves a quarter open.
    painter.drawArc(box.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
    painter.restore();
}

ProgressSpinner::ProgressSpinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kSpinnerTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kSpinnerStep) % 360;
        update();
    });
}

void ProgressSpinner::setColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

QColor ProgressSpinner::shownColor() const {
    if (color_) {
        return *color_;
    }
    const QWidget* ground = parentWidget() != nullptr ? parentWidget() : this;
    return textColourOf(*ground);
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintProgressArc(painter, QRectF(rect()), angle_, shownColor());
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

BusyButton::BusyButton(SpinnerAt at, QWidget* parent) : IconLabelButton(parent), at_(at) {
    timer_.setInterval(kSpinnerTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kSpinnerStep) % 360;
        setIcon(spinnerIcon());
    });
}

void BusyButton::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    display(isBusy());
}

void BusyButton::setIdleIcon(const QIcon& icon) {
    idleIcon_ = icon;
    display(isBusy());
}

void BusyButton::setBusy(bool busy) {
    if (busy == isBusy()) {
        return;
    }
    // Measured before display() empties the text; afterwards the size hint would no longer count
    // the label.
    if (busy && at_ == SpinnerAt::label) {
        // The button keeps its width while the spinner stands in for the label.
        setMinimumWidth(sizeHint().width());
    }
    if (busy) {
        timer_.start();
    } else {
        timer_.stop();
        setMinimumWidth(0);
    }
    display(busy);
}

void BusyButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // The icon is a finished pixmap and does not follow the palette: without this the arc would
    // keep the old colour until the next tick.
    if (isBusy() &&
        (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
         event->type() == QEvent::StyleChange)) {
        setIcon(spinnerIcon());
    }
}

void BusyButton::display(bool busy) {
    if (!busy) {
        setText(label_);
        setIcon(idleIcon_);
        return;
    }
    setText(at_ == SpinnerAt::label ? QString() : label_);
    setIcon(spinnerIcon());
}

QIcon BusyButton::spinnerIcon() const {
    const qreal ratio = devicePixelRatioF();
    const QSize size = iconSize();
    // Allocated in device pixels; once the ratio is set the painter works in logical units, so the
    // box below needs no scaling.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // With an icon size of 16 x 16 the side is 14 and the box starts at (1, 1).
    const int side = std::min({size.width(), size.height(), kSpinnerSize});
    const QRectF box((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
    paintProgressArc(painter, box, angle_, textColourOf(*this));
    painter.end();
    QIcon icon;
    // The same pixmap for the disabled state: a busy button is usually disabled, and the arc
    // already has the disabled text colour.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

}  // namespace pm::app::terminal::ui
