#include "app/terminal/ui/sheet_drag.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "core/failures.h"
#include "platform/animation_setting.h"

namespace pm::app::terminal {

// --- SheetDrag ---------------------------------------------------------------------------------

void SheetDrag::press(double y, std::chrono::milliseconds at, double offset) {
    start_ = y - std::max(0.0, offset);
    offset_ = std::max(0.0, offset);
    samples_.clear();
    record(y, at);
}

double SheetDrag::move(double y, std::chrono::milliseconds at) {
    if (!start_) {
        return 0;
    }
    record(y, at);
    offset_ = std::max(0.0, y - *start_);
    return offset_;
}

SheetDrag::Outcome SheetDrag::release(double y, std::chrono::milliseconds at) {
    if (!start_) {
        return Outcome::settle;
    }
    move(y, at);
    const bool far = offset_ >= height_ * kCloseFraction;
    const bool flung = velocity() >= kFlingVelocity;
    start_.reset();
    samples_.clear();
    return far || flung ? Outcome::close : Outcome::settle;
}

void SheetDrag::record(double y, std::chrono::milliseconds at) {
    samples_.push_back({y, at});
    while (samples_.size() > 1 && samples_.back().at - samples_.front().at > kVelocityWindow) {
        samples_.pop_front();
    }
}

double SheetDrag::velocity() const {
    if (samples_.size() < 2) {
        return 0;
    }
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double seconds = std::chrono::duration<double>(last.at - first.at).count();
    return seconds > 0 ? (last.y - first.y) / seconds : 0;
}

// --- SheetDragger ------------------------------------------------------------------------------

SheetDragger::SheetDragger(QWidget& sheet, Options options)
    : QObject(&sheet),
      sheet_(sheet),
      options_(std::move(options)),
      slide_(new QVariantAnimation(this)) {
    if (options_.animations == nullptr) {
        options_.animations = &platform::AnimationSetting::desktop();
    }
    slide_->setDuration(static_cast<int>(kSlide.count()));
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { place(value.toDouble()); });
    sheet_.installEventFilter(this);
}

bool SheetDragger::sliding() const {
    return slide_->state() == QAbstractAnimation::Running;
}

bool SheetDragger::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &sheet_) {
        return QObject::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease) {
        return QObject::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Global positions: the sheet moves under the pointer while it is dragged.
    const double y = mouse->globalPosition().y();
    const std::chrono::milliseconds at(mouse->timestamp());
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton || dismissed_ || slidingOut_ || !options_.grip ||
            !options_.grip(mouse->position().toPoint())) {
            return false;
        }
        const bool caught = sliding();
        slide_->stop();
        if (!caught) {
            home_ = sheet_.pos();
            shown_ = 0;
        }
        drag_ = SheetDrag(sheet_.height());
        drag_.press(y, at, shown_);
        return true;
    }
    if (!drag_.active()) {
        return false;
    }
    if (type == QEvent::MouseMove) {
        place(drag_.move(y, at));
        return true;
    }
    if (mouse->button() == Qt::LeftButton) {
        finish(drag_.release(y, at));
    }
    return true;
}

void SheetDragger::place(double offset) {
    shown_ = offset;
    sheet_.move(home_.x(), home_.y() + static_cast<int>(std::lround(offset)));
}

void SheetDragger::finish(SheetDrag::Outcome outcome) {
    const double target = outcome == SheetDrag::Outcome::close ? drag_.height() : 0.0;
    if (!options_.animations->enabled() || drag_.offset() == target) {
        done(outcome);
        return;
    }
    slide_->stop();
    slidingOut_ = outcome == SheetDrag::Outcome::close;
    disconnect(slide_, &QVariantAnimation::finished, this, nullptr);
    connect(slide_, &QVariantAnimation::finished, this, [this, outcome] { done(outcome); });
    slide_->setStartValue(drag_.offset());
    slide_->setEndValue(target);
    slide_->start();
}

void SheetDragger::done(SheetDrag::Outcome outcome) {
    if (outcome == SheetDrag::Outcome::settle) {
        place(0);
        return;
    }
    dismissed_ = true;
    if (!options_.onDismiss) {
        return;
    }
    try {
        options_.onDismiss();
    } catch (...) {
        core::logFailure(QStringLiteral("sheet: closing failed: "), std::current_exception());
    }
}

}  // namespace pm::app::terminal
