#include "app/terminal/ui/sheet_drag.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/terminal/ui/overlay_host.h"
#include "core/failures.h"
#include "platform/animation_setting.h"

namespace pm::app::terminal {

// --- SheetDrag ---------------------------------------------------------------------------------

SheetDrag::SheetDrag(Heights heights)
    : own_(std::max(0.0, heights.own)),
      tallest_(std::max(own_, heights.tallest)),
      pressedHeight_(std::clamp(heights.shown, own_, tallest_)),
      height_(pressedHeight_) {}

void SheetDrag::press(double y, std::chrono::milliseconds at, double offset) {
    // Caught below its place, the sheet is at its own height.
    offset_ = std::max(0.0, offset);
    if (offset_ > 0) {
        pressedHeight_ = own_;
    }
    start_ = y - offset_;
    height_ = pressedHeight_;
    samples_.clear();
    record(y, at);
}

double SheetDrag::move(double y, std::chrono::milliseconds at) {
    if (!start_) {
        return 0;
    }
    record(y, at);
    // The height the pointer asks: up grows it, down shrinks it; below its own the rest moves it.
    const double asked = pressedHeight_ - (y - *start_);
    height_ = std::clamp(asked, own_, tallest_);
    offset_ = std::max(0.0, own_ - asked);
    return offset_;
}

SheetDrag::Outcome SheetDrag::release(double y, std::chrono::milliseconds at) {
    if (!start_) {
        return Outcome::settle;
    }
    move(y, at);
    const bool far = offset_ >= own_ * kCloseFraction;
    const bool flung = velocity() >= kFlingVelocity;
    start_.reset();
    samples_.clear();
    const bool grown = height_ > own_;
    if (flung && grown) {
        height_ = own_;
    }
    pressedHeight_ = height_;
    return far || (flung && !grown) ? Outcome::close : Outcome::settle;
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
        const double height = sheet_.height();
        const auto& growth = options_.growth;
        drag_ = SheetDrag(
            SheetDrag::Heights{.shown = height,
                               .own = growth && growth->ownHeight ? growth->ownHeight() : height,
                               .tallest = growth && growth->tallest ? growth->tallest() : height});
        grownTo_ = height;
        drag_.press(y, at, shown_);
        return true;
    }
    if (!drag_.active()) {
        return false;
    }
    if (type == QEvent::MouseMove) {
        follow(drag_.move(y, at));
        return true;
    }
    if (mouse->button() == Qt::LeftButton) {
        const SheetDrag::Outcome outcome = drag_.release(y, at);
        if (outcome == SheetDrag::Outcome::settle) {
            follow(drag_.offset());  // a fling may have taken it back to its own height
        }
        finish(outcome);
    }
    return true;
}

void SheetDragger::follow(double offset) {
    const double height = drag_.height();
    if (options_.growth && options_.growth->resize && height != grownTo_) {
        grownTo_ = height;
        const bool own = height <= drag_.ownHeight();
        options_.growth->resize(own ? std::nullopt
                                    : std::optional<int>(static_cast<int>(std::lround(height))));
        // The host placed it anew at its place along the window's bottom.
        home_ = sheet_.pos();
    }
    place(offset);
}

void SheetDragger::place(double offset) {
    shown_ = offset;
    sheet_.move(home_.x(), home_.y() + static_cast<int>(std::lround(offset)));
}

void SheetDragger::finish(SheetDrag::Outcome outcome) {
    const double target = outcome == SheetDrag::Outcome::close ? drag_.ownHeight() : 0.0;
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

SheetDragger::Growth growsIn(OverlayHost& host) {
    const QPointer<OverlayHost> shown(&host);
    return SheetDragger::Growth{
        .ownHeight = [shown] { return shown ? shown->sheetOwnHeight() : 0; },
        .tallest = [shown] { return shown ? shown->sheetTallest() : 0; },
        .resize =
            [shown](std::optional<int> height) {
                if (shown)
                    shown->setSheetHeight(height);
            },
    };
}

}  // namespace pm::app::terminal
