// The chart controller's drags: object drags, the order ghost dragged out of the price axis,
// taps on object parts and the viewport steps of gestures.

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/chart_controller.h"
#include "chart/order_line_object.h"
#include "chart/position_object.h"
#include "market/market_records.h"

namespace pm::chart {

namespace {

// Both counts are multiplied by axisGhostTickScale before use. At scale 1 with a tick of 0.25 the
// target lies 40 ticks or 10.00 from the price and the stop 20 ticks or 5.00.
constexpr std::int64_t kGhostTpTicks = 40;
constexpr std::int64_t kGhostSlTicks = 20;

// The limit is divided by count before multiplying, because signed overflow is undefined
// behaviour. The count must be positive: zero would divide by zero. 40 times 10 gives 400, while a
// scale above max / 40 gives the largest value.
std::int64_t saturatingTimes(std::int64_t count, std::int64_t scale) {
    if (scale > std::numeric_limits<std::int64_t>::max() / count) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return count * scale;
}

// Two prices closer than a millionth of a tick (or equal without one) are the same price, so
// the rounding of snapped values never counts as a move.
bool samePrice(double a, double b, std::optional<double> tick) {
    // With a tick of 0.1, 0.3 and 3 * 0.1 differ only in their last bits, far inside the tolerance
    // of 0.0000001, and count as equal.
    if (tick) {
        return std::abs(a - b) <= *tick * 1e-6;
    }
    return a == b;
}

}  // namespace

// --- Tick snapping ---

std::optional<double> ChartController::positiveTick() const {
    // The desk writes tickSize_ unchecked, so zero, negative and non-finite sizes are filtered
    // here. Going through this method keeps snapToTick from dividing by zero.
    if (tickSize_ && *tickSize_ > 0 && std::isfinite(*tickSize_)) {
        return tickSize_;
    }
    return std::nullopt;
}

// With a tick of 0.25, 101.13 is 404.52 ticks, rounds to 405 and becomes 101.25.
double ChartController::snapToTick(double price) const {
    const auto tick = positiveTick();
    if (!tick) {
        return price;
    }
    // std::round takes halves away from zero.
    return std::round(price / *tick) * *tick;
}

// Reads the source bars, not the display, so a style's transform never shifts the ghost's side or
// its tick scale. The close may be non-finite.
std::optional<double> ChartController::lastSourceClose() const {
    if (!sourceSeries_ || sourceSeries_->length() == 0) {
        return std::nullopt;
    }
    return sourceSeries_->close(sourceSeries_->length() - 1);
}

// --- Object drags ---

bool ChartController::beginObjectDrag(const HitTarget& target, double price) {
    auto object = objectById(target.id);
    if (!object || !object->canDrag(target.part) || !std::isfinite(price)) {
        return false;
    }
    // A drag already running is replaced here without being committed.
    dragObject_ = std::move(object);
    dragPart_ = target.part;
    dragPrice_ = snapToTick(price);
    ++dragEpoch_;
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
    return true;
}

void ChartController::updateObjectDrag(double price) {
    if (!dragObject_ || !std::isfinite(price)) {
        return;
    }
    const double snapped = snapToTick(price);
    // Pointer moves within the same tick stop here, so they cause no repaint. With a tick of 0.25,
    // moving from 100.02 to 100.10 stays at 100.00.
    if (dragPrice_ == snapped) {
        return;
    }
    dragPrice_ = snapped;
    ++dragEpoch_;
    // The objects layer is marked only when a drag begins or ends; moves in between re-record just
    // the interaction layer.
    markDirty({ChartLayer::interaction});
    notify();
}

// Leaves marking layers and notifying to the caller, which may still have to commit first.
void ChartController::resetDrag() {
    dragObject_.reset();
    dragPart_ = -1;
    dragPrice_.reset();
    ++dragEpoch_;
}

std::optional<ChartIntent> ChartController::endObjectDrag() {
    // Copied before resetDrag clears the fields. The shared pointer also keeps the object alive
    // through the commit.
    const auto object = dragObject_;
    const int part = dragPart_;
    const auto price = dragPrice_;
    resetDrag();
    std::optional<ChartIntent> intent;
    if (object && price) {
        const auto current = object->partPrice(part);
        // A part without a current price has nothing to compare with, so its drag goes to
        // commitDrag. A line at 100.00 released at 100.10 with a tick of 0.25 snaps back to 100.00
        // and commits nothing.
        if (!current || !samePrice(*current, *price, positiveTick())) {
            intent = object->commitDrag(part, *price);
        }
    }
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
    // Sent after notify, so listeners have already been told of the idle drag state and the
    // committed object.
    if (intent) {
        addIntent(*intent, true);
    }
    return intent;
}

void ChartController::cancelObjectDrag() {
    if (!dragObject_) {
        return;
    }
    resetDrag();
    markDirty({ChartLayer::objects, ChartLayer::interaction});
    notify();
}

// --- Order ghost ---

bool ChartController::beginAxisGhost(double price) {
    if (!positiveTick() || !std::isfinite(price)) {
        return false;
    }
    axisGhostPrice_ = snapToTick(price);
    ++axisGhostEpoch_;
    markDirty({ChartLayer::interaction});
    notify();
    return true;
}

void ChartController::updateAxisGhost(double price) {
    if (!axisGhostPrice_ || !std::isfinite(price)) {
        return;
    }
    const double snapped = snapToTick(price);
    if (snapped == *axisGhostPrice_) {
        return;
    }
    axisGhostPrice_ = snapped;
    ++axisGhostEpoch_;
    markDirty({ChartLayer::interaction});
    notify();
}

std::optional<OrderGhostCommitted> ChartController::endAxisGhost() {
    // The ghost is taken out before notifying, so listeners no longer see it, whether or not an
    // order follows.
    const auto price = std::exchange(axisGhostPrice_, std::nullopt);
    ++axisGhostEpoch_;
    markDirty({ChartLayer::interaction});
    notify();
    // The tick is read again because the desk can change or clear it while the ghost is being
    // dragged.
    const auto tick = positiveTick();
    if (!price || !tick) {
        return std::nullopt;
    }
    const auto side = axisGhostSideAt(*price);
    if (!side) {
        return std::nullopt;
    }
    // The sign puts the target on the profitable side. With a tick of 0.5 and 40 and 20 ticks, a
    // buy at 100 gets tp 120 and sl 90; a sell at 100 gets tp 80 and sl 110.
    const double g = *side == OrderSideLabel::sell ? -1.0 : 1.0;
    const OrderGhostCommitted ghost{
        .side = *side,
        .price = *price,
        .tp = *price + g * static_cast<double>(axisGhostTpTicks()) * *tick,
        .sl = *price - g * static_cast<double>(axisGhostSlTicks()) * *tick,
    };
    addIntent(ghost, true);
    return ghost;
}

void ChartController::cancelAxisGhost() {
    if (!axisGhostPrice_) {
        return;
    }
    axisGhostPrice_.reset();
    ++axisGhostEpoch_;
    markDirty({ChartLayer::interaction});
    notify();
}

std::optional<OrderSideLabel> ChartController::axisGhostSideAt(double price) const {
    const auto close = lastSourceClose();
    // Comparisons with NaN are false, so without this check a NaN close or price would come out as
    // a buy.
    if (!close || !std::isfinite(*close) || !std::isfinite(price)) {
        return std::nullopt;
    }
    return price >= *close ? OrderSideLabel::sell : OrderSideLabel::buy;
}

std::optional<OrderSideLabel> ChartController::axisGhostSide() const {
    if (!axisGhostPrice_) {
        return std::nullopt;
    }
    return axisGhostSideAt(*axisGhostPrice_);
}

std::int64_t ChartController::axisGhostTickScale() const {
    const auto close = lastSourceClose();
    const auto tick = positiveTick();
    if (!close || !tick) {
        // Without a close or a tick the default counts stay unscaled at 40 and 20.
        return 1;
    }
    return market::ContractSpecs::tickScaleFor(*close, *tick);
}

std::int64_t ChartController::axisGhostTpTicks() const {
    if (ghostTpTicks_) {
        return *ghostTpTicks_;
    }
    return saturatingTimes(kGhostTpTicks, axisGhostTickScale());
}

std::int64_t ChartController::axisGhostSlTicks() const {
    if (ghostSlTicks_) {
        return *ghostSlTicks_;
    }
    return saturatingTimes(kGhostSlTicks, axisGhostTickScale());
}

void ChartController::setAxisGhostTicks(std::optional<std::int64_t> tpTicks,
                                        std::optional<std::int64_t> slTicks) {
    // A count that is not positive is no count: the default stands in.
    if (tpTicks && *tpTicks <= 0) {
        tpTicks.reset();
    }
    if (slTicks && *slTicks <= 0) {
        slTicks.reset();
    }
    // Compared after the clean-up above, so passing 0 while no count is set changes nothing. Both
    // counts are replaced together: leaving one empty drops its earlier value.
    if (tpTicks == ghostTpTicks_ && slTicks == ghostSlTicks_) {
        return;
    }
    ghostTpTicks_ = tpTicks;
    ghostSlTicks_ = slTicks;
    markDirty({ChartLayer::interaction});
    notify();
}

// --- Taps ---

namespace {

std::optional<ChartIntent> chipTapIntent(const LegendTradeChips& chips, int part) {
    switch (part) {
        case chip_part::buy:
            return QuickMarket::buy;
        case chip_part::sell:
            return QuickMarket::sell;
        case chip_part::quantity:
            // The intent carries the quantity chip's rectangle, so without one the tap has nothing
            // to report.
            if (chips.quantityRect) {
                return QuickQtyTapped{*chips.quantityRect};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<ChartIntent> orderTapIntent(const OrderLineObject& order, int part) {
    switch (part) {
        case order_part::cancel:
            return OrderClose{order.id()};
        case order_part::clearTakeProfit:
            return OrderBracketCleared{order.id(), BracketKind::takeProfit};
        case order_part::clearStopLoss:
            return OrderBracketCleared{order.id(), BracketKind::stopLoss};
        default:
            return std::nullopt;
    }
}

std::optional<ChartIntent> positionTapIntent(const PositionObject& position, int part) {
    switch (part) {
        case position_part::close:
            return PositionClose{position.symbol};
        case position_part::reverse:
            return PositionReverse{position.symbol};
        case position_part::clearTakeProfit:
            return BracketCleared::takeProfit;
        case position_part::clearStopLoss:
            return BracketCleared::stopLoss;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The object's concrete type decides how the part number is read, as each type has its own part
// constants. Other object types ignore the tap.
void ChartController::objectTap(const HitTarget& target) {
    const auto object = objectById(target.id);
    if (!object) {
        return;
    }
    std::optional<ChartIntent> intent;
    if (const auto* chips = dynamic_cast<const LegendTradeChips*>(object.get())) {
        intent = chipTapIntent(*chips, target.part);
    } else if (const auto* order = dynamic_cast<const OrderLineObject*>(object.get())) {
        intent = orderTapIntent(*order, target.part);
    } else if (const auto* position = dynamic_cast<const PositionObject*>(object.get())) {
        // Selecting a bracket changes chart state only; the intent is worked out separately below.
        if (target.part == position_part::takeProfit || target.part == position_part::stopLoss) {
            selectBracket(target.part);
        }
        intent = positionTapIntent(*position, target.part);
    }
    if (intent) {
        addIntent(*intent, true);
    }
}

// --- Viewport steps ---

void ChartController::zoomTimeOnly(double anchorX, double plotWidth, double factor) {
    // Set before zoomAt, so a repaint triggered by the zoom already finds the flag.
    skipPriceAutoFit_ = true;
    zoomAt(anchorX, plotWidth, factor);
}

void ChartController::zoomPriceAt(double anchorY, double paneTop, double paneHeight,
                                  double factor) {
    // The negated comparisons also refuse NaN, which a test such as paneHeight <= 0 would let
    // through.
    if (!(paneHeight > 0) || !(factor > 0) || !std::isfinite(factor) || !std::isfinite(anchorY)) {
        return;
    }
    viewport_.zoomPrice(anchorY, paneTop, paneHeight, factor);
    markViewport();
}

void ChartController::scrollPrice(double delta) {
    if (!std::isfinite(delta)) {
        return;
    }
    viewport_.panPrice(delta);
    markViewport();
}

}  // namespace pm::chart
