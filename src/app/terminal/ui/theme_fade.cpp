#include "app/terminal/ui/theme_fade.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <utility>

namespace pm::app::terminal {

namespace {

const QString kName = QStringLiteral("theme-fade");

}  // namespace

QPixmap ThemeFade::snapshot(QWidget& window) {
    if (!window.isVisible() || window.size().isEmpty()) {
        return {};
    }
    return window.grab();
}

ThemeFade* ThemeFade::start(QWidget& window, const QPixmap& before) {
    // The old fade is part of `before`: the new one carries on from what was on screen.
    end(window);
    return before.isNull() ? nullptr : new ThemeFade(window, before);
}

void ThemeFade::end(QWidget& window) {
    delete of(window);
}

ThemeFade* ThemeFade::of(const QWidget& window) {
    for (ThemeFade* fade : window.findChildren<ThemeFade*>(kName, Qt::FindDirectChildrenOnly)) {
        if (!fade->isHidden()) {
            return fade;
        }
    }
    return nullptr;
}

ThemeFade::ThemeFade(QWidget& window, QPixmap before)
    : QWidget(&window), before_(std::move(before)) {
    setObjectName(kName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window.rect());
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(static_cast<int>(kDuration.count()));
    animation_->setEasingCurve(QEasingCurve::Linear);
    animation_->setStartValue(1.0);
    animation_->setEndValue(0.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(animation_, &QVariantAnimation::finished, this, &ThemeFade::finish);
    window.installEventFilter(this);
    show();
    raise();
    animation_->start();
}

double ThemeFade::opacity() const {
    return animation_->currentValue().toDouble();
}

void ThemeFade::finish() {
    // Ended from the animation's own signal: gone once it has returned.
    hide();
    deleteLater();
}

void ThemeFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.drawPixmap(0, 0, before_);
}

bool ThemeFade::eventFilter(QObject* watched, QEvent* event) {
    // The old look no longer fits a window of another size.
    if (watched == parent() && event->type() == QEvent::Resize && !isHidden()) {
        animation_->stop();
        finish();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pm::app::terminal
