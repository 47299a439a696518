#include "app/terminal/ui/skeleton.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

SkeletonScope::SkeletonScope(QWidget* parent, core::Clock& clock)
    : QWidget(parent), clock_(clock) {}

SkeletonScope::~SkeletonScope() = default;

SkeletonScope* SkeletonScope::of(const QWidget* widget) {
    for (QWidget* w = widget != nullptr ? widget->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget()) {
        if (auto* scope = qobject_cast<SkeletonScope*>(w)) {
            return scope;
        }
    }
    return nullptr;
}

double SkeletonScope::phase() {
    if (!start_) {
        start_ = clock_.monotonic();
        if (isVisible()) {
            run();
        }
    }
    const auto elapsed = (clock_.monotonic() - *start_) % kCycle;
    return static_cast<double>(elapsed.count()) / static_cast<double>(kCycle.count());
}

core::ListenerList<>::Handle SkeletonScope::onStep(std::function<void()> step) {
    return steps_.add(std::move(step));
}

void SkeletonScope::run() {
    if (!ticker_.isActive()) {
        ticker_ = clock_.periodic(kFrame, [this] { steps_.notify(); });
    }
}

void SkeletonScope::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (start_) {
        run();
    }
}

void SkeletonScope::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_.cancel();
}

Skeleton::Skeleton(double width, double height, double radius, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(radius) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    attach();
}

Skeleton::~Skeleton() = default;

QSize Skeleton::sizeHint() const {
    return {static_cast<int>(std::ceil(width_)), static_cast<int>(std::ceil(height_))};
}

void Skeleton::attach() {
    SkeletonScope* scope = SkeletonScope::of(this);
    if (scope == scope_) {
        return;
    }
    scope_ = scope;
    stepping_.reset();
    if (scope_ != nullptr) {
        stepping_ = scope_->onStep([this] { update(); });
    }
}

bool Skeleton::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        attach();
    }
    return QWidget::event(event);
}

void Skeleton::paintEvent(QPaintEvent*) {
    const auto theme = WindowContext::themeOf(this);
    const auto colors =
        shimmerColors(argb(theme.textMuted()), theme.brightness == Brightness::dark);
    painted_ = scope_ != nullptr ? std::optional(scope_->phase()) : std::nullopt;
    ++paints_;
    const QRectF box(0, 0, width_, height_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (!painted_) {
        painter.setBrush(colors.base);
    } else {
        const auto stops = shimmerStops(painted_);
        QLinearGradient band(box.topLeft(), box.topRight());
        band.setColorAt(stops.first, colors.base);
        band.setColorAt(stops.middle, colors.highlight);
        band.setColorAt(stops.last, colors.base);
        painter.setBrush(band);
    }
    painter.drawRoundedRect(box, radius_, radius_);
}

}  // namespace pm::app::terminal
