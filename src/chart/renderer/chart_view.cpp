#include "chart/renderer/chart_view.h"

#include <QPainter>
#include <algorithm>
#include <chrono>

#include "core/log.h"

namespace pm::chart {

ChartView::ChartView(ChartController* controller, core::TimerFactory& timers, QWidget* parent)
    : QWidget(parent), timers_(&timers) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setLayoutDirection(Qt::LeftToRight);
    attach(controller);
}

ChartView::~ChartView() {
    detach();
}

void ChartView::setController(ChartController* controller) {
    if (controller == controller_) {
        return;
    }
    detach();
    attach(controller);
    update();
}

void ChartView::attach(ChartController* controller) {
    controller_ = controller;
    if (!controller) {
        return;
    }
    renderer_ = std::make_unique<ChartRenderer>(*controller);
    changed_ = connect(controller, &core::ChangeNotifier::changed, this, [this] { update(); });
    // The renderer reads its controller; it goes with it.
    destroyed_ = connect(controller, &QObject::destroyed, this, [this] {
        countdownTimer_.cancel();
        renderer_.reset();
        controller_ = nullptr;
        update();
    });
}

void ChartView::detach() {
    disconnect(changed_);
    disconnect(destroyed_);
    countdownTimer_.cancel();
    renderer_.reset();
    controller_ = nullptr;
}

void ChartView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (!renderer_) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    try {
        // Read at every paint: Qt 6.4 tells no change of the ratio.
        renderer_->paint(painter, QSizeF(size()), devicePixelRatioF());
    } catch (const std::exception& failure) {
        core::logDebug(QStringLiteral("chart: paint failed: ") + QString::fromUtf8(failure.what()));
    } catch (...) {
        core::logDebug(QStringLiteral("chart: paint failed"));
    }
    armCountdown();
}

void ChartView::hideEvent(QHideEvent* event) {
    countdownTimer_.cancel();
    QWidget::hideEvent(event);
}

void ChartView::armCountdown() {
    countdownTimer_.cancel();
    if (!renderer_ || !controller_ || !isVisible() || !renderer_->countdownEndMs()) {
        return;
    }
    const std::int64_t left = *renderer_->countdownEndMs() - controller_->clock();
    if (left <= 0) {
        // Already over: the next recording drops the countdown.
        renderer_->invalidate(ChartLayer::objects);
        update();
        return;
    }
    // The text shows whole seconds rounded up, so it changes when `left` reaches the next lower
    // whole second.
    const std::int64_t wholeSeconds = (left + 999) / 1000;
    const std::int64_t delay = std::clamp<std::int64_t>(left - (wholeSeconds - 1) * 1000, 1, 1000);
    countdownTimer_ = timers_->singleShot(std::chrono::milliseconds(delay), [this] {
        if (renderer_) {
            renderer_->invalidate(ChartLayer::objects);
        }
        update();
    });
}

}  // namespace pm::chart
