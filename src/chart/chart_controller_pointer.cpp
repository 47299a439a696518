// The pointer state of the chart controller: hover, crosshair, touch selection, the folded
// legend and the hit regions.

#include "chart/chart_controller.h"

namespace pm::chart {

void ChartController::setObjectHover(std::optional<HitTarget> target) {
    // Compares the targets themselves, since hover_ is a pointer and a fresh object would never
    // equal it. Two empty hovers also count as the same, so moving within one target causes no
    // repaint.
    const bool same = target ? (hover_ && *hover_ == *target) : !hover_;
    if (same) {
        return;
    }
    // A new const object replaces the old one, so a holder of the previous pointer still sees its
    // target unchanged.
    hover_ = target ? std::make_shared<const HitTarget>(std::move(*target)) : nullptr;
    markDirty({ChartLayer::objects});
    notify();
}

void ChartController::setCrosshair(std::optional<QPointF> point) {
    if (point == crosshair_) {
        return;
    }
    crosshair_ = point;
    // The epoch steps on real changes only; setPanning must bump it as well because it clears the
    // crosshair without calling this method.
    ++crosshairEpoch_;
    markDirty({ChartLayer::interaction});
    notify();
}

void ChartController::setLegendHover(std::optional<QString> id) {
    if (id == legendHover_) {
        return;
    }
    legendHover_ = std::move(id);
    markDirty({ChartLayer::interaction});
    notify();
}

void ChartController::setPanning(bool panning) {
    if (panning == panning_) {
        return;
    }
    panning_ = panning;
    // Starting a pan drops the crosshair. Ending one does not bring it back; it stays empty until
    // the next setCrosshair.
    if (panning && crosshair_) {
        // One notification for both changes.
        crosshair_.reset();
        ++crosshairEpoch_;
    }
    markDirty({ChartLayer::interaction});
    notify();
}

void ChartController::setTouchInput(bool touch) {
    if (touch == touchInput_) {
        return;
    }
    touchInput_ = touch;
    // The object selection belongs to touch input, so leaving that mode ends it; entering the mode
    // leaves the selection as it is.
    if (!touch) {
        selectedObject_.reset();
    }
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::selectObject(std::optional<QString> id) {
    if (id == selectedObject_) {
        return;
    }
    selectedObject_ = std::move(id);
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::selectBracket(std::optional<int> part) {
    if (part == selectedBracket_) {
        return;
    }
    selectedBracket_ = part;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::setLegendCollapsed(bool collapsed) {
    if (collapsed == legendCollapsed_) {
        return;
    }
    legendCollapsed_ = collapsed;
    // Reached only when the folded state really changed, so equal epochs mean no fold or unfold
    // through this method.
    ++legendEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

void ChartController::resetObjectHits() {
    hitTester_->clear();
}

std::optional<ObjectHit> ChartController::objectHitAt(QPointF point, double minTarget,
                                                      double paneHeight, double plotRight,
                                                      double paneTop) const {
    // Regions are tested against the viewport as it is at the time of the call.
    return hitTester_->hit(viewport_, minTarget, paneHeight, plotRight, paneTop, point.x(),
                           point.y());
}

}  // namespace pm::chart
