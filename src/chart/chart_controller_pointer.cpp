// The pointer state of the chart controller: hover, crosshair, hit regions and object drags.

#include <cmath>

#include "chart/chart_controller.h"

namespace pm::chart {

double ChartController::snapToTick(double price) const {
    if (!tickSize_ || !(*tickSize_ > 0)) {
        return price;
    }
    return std::round(price / *tickSize_) * *tickSize_;
}

void ChartController::setObjectHover(std::optional<HitTarget> target) {
    const bool same = target ? (hover_ && *hover_ == *target) : !hover_;
    if (same) {
        return;
    }
    hover_ = target ? std::make_shared<const HitTarget>(std::move(*target)) : nullptr;
    markDirty({ChartLayer::objects});
    notify();
}

void ChartController::setCrosshair(std::optional<QPointF> point) {
    if (point == crosshair_) {
        return;
    }
    crosshair_ = point;
    ++crosshairEpoch_;
    markDirty({ChartLayer::interaction});
    notify();
}

void ChartController::resetObjectHits() {
    hitTester_->clear();
}

std::optional<ObjectHit> ChartController::objectHitAt(QPointF point, double minTarget,
                                                      double paneHeight, double plotRight,
                                                      double paneTop) const {
    return hitTester_->hit(viewport_, minTarget, paneHeight, plotRight, paneTop, point.x(),
                           point.y());
}

bool ChartController::beginObjectDrag(const HitTarget& target, double price) {
    auto object = objectById(target.id);
    if (!object || !object->canDrag(target.part)) {
        return false;
    }
    dragObject_ = std::move(object);
    dragPart_ = target.part;
    dragPrice_ = snapToTick(price);
    ++dragEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
    return true;
}

void ChartController::updateObjectDrag(double price) {
    if (!dragObject_) {
        return;
    }
    dragPrice_ = snapToTick(price);
    ++dragEpoch_;
    markDirty({ChartLayer::interaction});
    notify();
}

std::optional<ChartIntent> ChartController::endObjectDrag() {
    const auto object = std::exchange(dragObject_, nullptr);
    const int part = std::exchange(dragPart_, -1);
    const auto price = std::exchange(dragPrice_, std::nullopt);
    ++dragEpoch_;
    std::optional<ChartIntent> intent;
    if (object && price) {
        intent = object->commitDrag(part, *price);
    }
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
    if (intent) {
        addIntent(*intent, true);
    }
    return intent;
}

void ChartController::zoomTimeOnly(double anchorX, double plotWidth, double factor) {
    skipPriceAutoFit_ = true;
    zoomAt(anchorX, plotWidth, factor);
}

}  // namespace pm::chart
