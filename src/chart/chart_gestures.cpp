// The chart's pointer state machine.

#include "chart/chart_gestures.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

#include "chart/chart_controller.h"
#include "chart/indicator_legend.h"
#include "chart/indicators_plugin.h"
#include "chart/order_line_object.h"

namespace pm::chart {

namespace {

// Pens count as touch, so they get the slop, the long press and the select-first taps instead of
// mouse hovering.
bool isTouch(PointerDevice device) {
    return device == PointerDevice::touch || device == PointerDevice::stylus ||
           device == PointerDevice::invertedStylus;
}

double distance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

// Left and top edges inside, right and bottom outside.
bool containsHalfOpen(const QRectF& rect, QPointF p) {
    return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() &&
           p.y() < rect.bottom();
}

}  // namespace

QString toString(CursorShape shape) {
    switch (shape) {
        case CursorShape::basic:
            return QStringLiteral("CursorShape.basic");
        case CursorShape::pointingHand:
            return QStringLiteral("CursorShape.pointingHand");
        case CursorShape::rowResize:
            return QStringLiteral("CursorShape.rowResize");
        case CursorShape::closedHand:
            return QStringLiteral("CursorShape.closedHand");
        case CursorShape::openHand:
            return QStringLiteral("CursorShape.openHand");
    }
    return {};
}

ChartGestureMachine::ChartGestureMachine(ChartController& controller, core::Clock& clock,
                                         Layout layout)
    : controller_(controller), clock_(clock), layout_(std::move(layout)) {}

// The timer's callback captures `this`, so it must not fire after the machine is gone.
ChartGestureMachine::~ChartGestureMachine() {
    longPressTimer_.cancel();
}

// --- Lookups ----------------------------------------------------------------------------------

ChartGestureMachine::Geometry ChartGestureMachine::geometry() const {
    Geometry geo;
    const std::optional<QSizeF> size = layout_.size ? layout_.size() : std::nullopt;
    if (!size || size->isEmpty()) {
        return geo;
    }
    const PlotGeometry plot(*size, *controller_.theme());
    geo.laidOut = true;
    geo.plotRight = plot.plot.right();
    geo.plotBottom = plot.plot.bottom();
    if (layout_.panes) {
        geo.panes = layout_.panes(plot);
    }
    if (!geo.panes.empty()) {
        geo.mainPane = geo.panes.front();
    }
    return geo;
}

// The price axis is tested first, so the corner right of and below the plot belongs to it. A point
// exactly on either edge still pans.
ChartGestureMachine::DragMode ChartGestureMachine::modeFor(QPointF p, const Geometry& geo) const {
    if (p.x() > geo.plotRight) {
        return DragMode::priceAxis;
    }
    if (p.y() > geo.plotBottom) {
        return DragMode::timeAxis;
    }
    return DragMode::pan;
}

std::optional<int> ChartGestureMachine::dividerAt(QPointF p, const Geometry& geo) const {
    if (!geo.laidOut || p.x() > geo.plotRight) {
        return std::nullopt;
    }
    // Divider i is the top edge of pane i, between panes i - 1 and i. The loop starts at 1 because
    // the top of the first pane separates nothing.
    for (int i = 1; i < static_cast<int>(geo.panes.size()); ++i) {
        if (std::abs(geo.panes[i].rect.top() - p.y()) <= kDividerReach) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<ChartGestureMachine::Armed> ChartGestureMachine::objectHitAt(
    QPointF p, const Geometry& geo) const {
    if (!geo.laidOut || !geo.mainPane) {
        return std::nullopt;
    }
    // Reads the controller's touch flag, which onDown and onMove must therefore set before they
    // look up objects.
    const double minTarget = controller_.touchInput() ? kTouchTarget : 0;
    const std::optional<ObjectHit> hit = controller_.objectHitAt(
        p, minTarget, geo.mainPane->rect.height(), geo.plotRight, geo.mainPane->rect.top());
    if (!hit) {
        return std::nullopt;
    }
    // An arming hit, on a box or right of the plot, lets a finger drag the object without
    // selecting it first; onDown uses this.
    return Armed{.hit = *hit, .arming = hit->isBox || p.x() > geo.plotRight};
}

std::optional<HitTarget> ChartGestureMachine::objectAt(QPointF p, const Geometry& geo) const {
    if (const auto armed = objectHitAt(p, geo)) {
        return armed->hit.target;
    }
    return std::nullopt;
}

// Two passes over the hits: the buttons come first, because a row's rectangle may also contain the
// point and would otherwise swallow the press.
std::optional<IndicatorLegendHit> ChartGestureMachine::legendHitAt(QPointF p) const {
    const auto& hits = controller_.legendHits();
    for (const auto& hit : hits) {
        if (hit && hit->action != IndicatorLegendAction::row && containsHalfOpen(hit->rect, p)) {
            return *hit;
        }
    }
    for (const auto& hit : hits) {
        if (hit && hit->action == IndicatorLegendAction::row && containsHalfOpen(hit->rect, p)) {
            return *hit;
        }
    }
    return std::nullopt;
}

// An unset, zero, negative or non-finite tick size keeps a price axis drag from turning into an
// order ghost.
bool ChartGestureMachine::ghostAllowed() const {
    const auto& tick = controller_.tickSize();
    return tick && *tick > 0 && std::isfinite(*tick);
}

// --- Events -----------------------------------------------------------------------------------

void ChartGestureMachine::handle(const PointerEvent& event) {
    switch (event.phase) {
        case PointerPhase::down:
            onDown(event);
            break;
        case PointerPhase::move:
        case PointerPhase::hover:
            onMove(event);
            break;
        case PointerPhase::up:
        case PointerPhase::cancel:
            onUp(event);
            break;
    }
    // Stored after the handlers have run, because onMove measures its delta from the previous
    // mouse position.
    if (!isTouch(event.device)) {
        lastMouse_ = event.position;
    }
}

void ChartGestureMachine::onDown(const PointerEvent& event) {
    const bool touch = isTouch(event.device);
    const QPointF p = event.position;
    controller_.setTouchInput(touch);
    if (touch) {
        touchPoints_[event.pointer] = p;
        // A further finger turns a pan or a crosshair into a pinch, and rebases a pinch already
        // running. Drags of objects, axes and dividers go on with the first finger alone, though
        // the new contact is still recorded.
        if (primaryPointer_) {
            if (mode_ == DragMode::pan || mode_ == DragMode::crosshair ||
                mode_ == DragMode::pinch) {
                beginPinch();
            }
            return;
        }
        primaryPointer_ = event.pointer;
        touchSlopPassed_ = false;
        touchTarget_.reset();
    }
    // Presses with other buttons start no gesture and leave the mode as it was.
    if ((event.buttons & pointer_button::primary) == 0) {
        return;
    }
    pressAt_ = p;
    panDy_ = 0;
    const Geometry geo = geometry();

    // Dividers win over objects, and objects over plain panning and axis drags. The edit opened
    // here stays open for the whole drag and is closed by releaseByMode or cancelAll, so every way
    // out of this mode has to call endEdit.
    if (const auto divider = dividerAt(p, geo)) {
        dividerIndex_ = divider;
        mode_ = DragMode::paneDivider;
        controller_.beginEdit(ChartEdit{.kind = ChartEditKind::resizePanes});
        return;
    }
    if (const auto armed = objectHitAt(p, geo)) {
        const HitTarget& target = armed->hit.target;
        // A finger does not start a drag at once; the target is only remembered, and passTouchSlop
        // begins the drag after real travel. A plain line must already be selected, so that
        // swiping across it still pans the chart.
        if (touch) {
            const auto object = controller_.objectById(target.id);
            if (object && object->canDrag(target.part)) {
                if (armed->arming || controller_.selectedObject() == target.id) {
                    touchTarget_ = target;
                }
                // Pan mode is set even for a hit over the price axis, because onMove tests the
                // slop only in that mode. Returning here also skips the long-press timer, so
                // holding such an object brings up no crosshair.
                if (armed->arming) {
                    mode_ = DragMode::pan;
                    return;
                }
            }
        } else if (geo.mainPane &&
                   controller_.beginObjectDrag(target, geo.mainPane->yToValue(p.y()))) {
            // Reached only when the controller accepted the drag; if it refuses, the press falls
            // through to the mode of its place and can still pan.
            controller_.setCrosshair(std::nullopt);
            mode_ = DragMode::object;
            return;
        }
    }

    mode_ = modeFor(p, geo);
    switch (mode_) {
        case DragMode::pan:
            // A finger may yet turn out to tap or hold, so setPanning waits for passTouchSlop; a
            // mouse pans from the press on.
            if (touch) {
                longPressTimer_ = clock_.singleShot(kLongPress, [this] { showTouchCrosshair(); });
            } else {
                controller_.setPanning(true);
            }
            break;
        case DragMode::priceAxis: {
            const std::int64_t now = clock_.nowMilliseconds();
            // Two presses on the axis in quick succession reset the price scale. The mode goes
            // back to none so that moving on after the second press does not scroll the fresh
            // scale away.
            if (now - lastAxisPressMs_ < kAxisDoublePressMs) {
                controller_.resetPriceScale();
                mode_ = DragMode::none;
            }
            lastAxisPressMs_ = now;
            break;
        }
        default:
            break;
    }
}

void ChartGestureMachine::onMove(const PointerEvent& event) {
    const bool touch = isTouch(event.device);
    const QPointF p = event.position;
    QPointF delta;
    if (touch) {
        const auto found = touchPoints_.find(event.pointer);
        // A contact whose press is not on record, for example after cancelAll, is ignored until it
        // goes down again.
        if (found == touchPoints_.end()) {
            return;
        }
        delta = p - found->second;
        // Updated before the early returns below, so a pinch that starts later finds where each
        // finger really is.
        found->second = p;
        // Outside a pinch only the first finger steers; the others just have their positions
        // tracked.
        if (mode_ != DragMode::pinch && event.pointer != primaryPointer_) {
            return;
        }
        if (mode_ == DragMode::none) {
            return;
        }
        // Travel inside the slop moves nothing. The event that passes it goes on below, in
        // whichever mode passTouchSlop has set.
        if (mode_ == DragMode::pan && !touchSlopPassed_ && !passTouchSlop(p)) {
            return;
        }
    } else {
        delta = lastMouse_ ? p - *lastMouse_ : QPointF();
        controller_.setTouchInput(false);
    }

    const Geometry geo = geometry();
    std::optional<HitTarget> hit;
    if (mode_ == DragMode::none) {
        hit = objectAt(p, geo);
    }
    // Outside mode none the hit was not looked up, and the last argument tells syncCursor so.
    syncCursor(p, hit, mode_ == DragMode::none);
    // Hover events update the cursor but do not move a gesture that is under way.
    if (mode_ != DragMode::none && event.phase == PointerPhase::hover) {
        return;
    }
    moveByMode(event, delta, touch, hit, geo);
}

void ChartGestureMachine::moveByMode(const PointerEvent& event, QPointF delta, bool touch,
                                     const std::optional<HitTarget>& hit, const Geometry& geo) {
    const QPointF p = event.position;
    // Converts pixels to price: 50 px in a pane 400 px high that spans 100 to 180 is 50 * 80 / 400
    // = 10. It reads geo.mainPane unchecked, so callers must test that first.
    const auto priceDelta = [&](double dy) {
        const double height = geo.mainPane->rect.height();
        const ChartViewport& v = controller_.viewport();
        return height > 0 ? dy * (v.priceHigh - v.priceLow) / height : 0.0;
    };
    switch (mode_) {
        case DragMode::none: {
            const auto legend = legendHitAt(p);
            controller_.setLegendHover(legend ? std::optional(legend->uid) : std::nullopt);
            if (p.y() <= geo.plotBottom && p.x() <= geo.plotRight) {
                controller_.setCrosshair(p);
                controller_.setObjectHover(hit);
            } else {
                controller_.setObjectHover(std::nullopt);
            }
            break;
        }
        case DragMode::pan:
            if (!touch && (event.buttons & pointer_button::primary) == 0) {
                break;
            }
            controller_.panBy(delta.x());
            // Sums the vertical travel since the press, with its sign. Until it exceeds
            // kPriceScrollAfter a slightly slanted drag moves time only; after that just the new
            // delta is applied, so the price does not jump by the amount held back.
            panDy_ += delta.y();
            if (std::abs(panDy_) > kPriceScrollAfter && geo.mainPane) {
                controller_.scrollPrice(priceDelta(delta.y()));
            }
            break;
        case DragMode::priceAxis:
            // Dragging from the axis back into the plot, by more than kGhostInset, pulls out an
            // order ghost. If the controller refuses it the mode stays priceAxis, and the next
            // move tries again.
            if (p.x() < geo.plotRight - kGhostInset && p.y() <= geo.plotBottom && geo.mainPane &&
                ghostAllowed()) {
                controller_.setCrosshair(std::nullopt);
                if (controller_.beginAxisGhost(geo.mainPane->yToValue(p.y()))) {
                    mode_ = DragMode::axisOrder;
                }
                break;
            }
            if (geo.mainPane) {
                controller_.scrollPrice(priceDelta(delta.y()));
            }
            break;
        case DragMode::timeAxis:
            // No movement gives factor 1, no zoom; moving right by a tenth of kTimeAxisDragPx
            // gives 1.1, and moving left the same way gives 0.9.
            controller_.zoomAt(p.x(), geo.plotRight, delta.x() / kTimeAxisDragPx + 1);
            break;
        case DragMode::object:
            if (geo.mainPane) {
                // Passes the value under the pointer rather than a delta, so a missed event adds
                // no error. The hover is set from the controller's drag state after the update,
                // with an empty id if no object is being dragged.
                controller_.updateObjectDrag(geo.mainPane->yToValue(p.y()));
                const auto& dragged = controller_.dragObject();
                controller_.setObjectHover(HitTarget{.id = dragged ? dragged->id() : QString(),
                                                     .isHandle = true,
                                                     .part = controller_.dragPart()});
            }
            break;
        case DragMode::axisOrder:
            if (geo.mainPane) {
                controller_.updateAxisGhost(geo.mainPane->yToValue(p.y()));
            }
            break;
        case DragMode::paneDivider:
            dragDivider(delta.y());
            break;
        case DragMode::crosshair:
            if (p.y() <= geo.plotBottom && p.x() <= geo.plotRight) {
                controller_.setCrosshair(p);
            } else {
                controller_.setCrosshair(std::nullopt);
            }
            break;
        case DragMode::pinch:
            pinchMove();
            break;
    }
}

void ChartGestureMachine::onUp(const PointerEvent& event) {
    const bool touch = isTouch(event.device);
    const bool cancelled = event.phase == PointerPhase::cancel;
    if (touch) {
        // Fingers lifted after cancelAll are no longer on record and end nothing a second time.
        if (touchPoints_.erase(event.pointer) == 0) {
            return;
        }
        // A pinch lasts until the last finger leaves. With one finger left the mode stays pinch
        // and pinchMove does nothing, so the chart does not start to pan; since primaryPointer_ is
        // kept, a finger put down again rejoins the pinch.
        if (mode_ == DragMode::pinch) {
            if (touchPoints_.empty()) {
                primaryPointer_.reset();
                controller_.setPanning(false);
                mode_ = DragMode::none;
                pressAt_.reset();
            } else {
                rebasePinch();
            }
            return;
        }
        if (event.pointer != primaryPointer_) {
            return;
        }
        primaryPointer_.reset();
        longPressTimer_.cancel();
        touchTarget_.reset();
        // Returns before releaseByMode, so lifting the finger after a long press is not taken for
        // a tap.
        if (mode_ == DragMode::crosshair) {
            controller_.setCrosshair(std::nullopt);
            mode_ = DragMode::none;
            pressAt_.reset();
            return;
        }
    }
    // releaseByMode needs mode_ and pressAt_, so they are cleared after it. syncCursor comes last,
    // because it picks the hover shape only once the mode is none.
    releaseByMode(event.position, touch, cancelled);
    mode_ = DragMode::none;
    pressAt_.reset();
    syncCursor(event.position, std::nullopt, false);
}

void ChartGestureMachine::releaseByMode(QPointF at, bool touch, bool cancelled) {
    switch (mode_) {
        case DragMode::pan: {
            controller_.setPanning(false);
            if (cancelled || !pressAt_) {
                break;
            }
            // A finger that once passed the slop no longer taps, wherever it lifts. For the mouse
            // only the distance between press and release counts. The tap is placed at the press
            // point.
            const bool isTap = touch ? !touchSlopPassed_ : distance(at, *pressAt_) < kTapDistance;
            if (isTap) {
                tap(*pressAt_, touch, geometry());
            }
            break;
        }
        case DragMode::object:
            endDrag(at, touch, cancelled);
            break;
        case DragMode::axisOrder:
            if (cancelled) {
                controller_.cancelAxisGhost();
            } else {
                controller_.endAxisGhost();
            }
            break;
        case DragMode::paneDivider:
            dividerIndex_.reset();
            controller_.endEdit();
            break;
        // The axis modes have nothing to close, and onUp has already dealt with pinch and
        // crosshair.
        default:
            break;
    }
}

void ChartGestureMachine::endDrag(QPointF at, bool touch, bool cancelled) {
    // A drag commits only after real travel: a click on a line leaves the order where it is.
    const bool travelled =
        touch ? touchSlopPassed_ : (pressAt_ && distance(at, *pressAt_) >= kTapDistance);
    if (cancelled || !travelled) {
        controller_.cancelObjectDrag();
    } else {
        controller_.endObjectDrag();
    }
    // A lifted finger hovers over nothing, so the highlight set during the drag must go.
    if (touch) {
        controller_.setObjectHover(std::nullopt);
    }
}

void ChartGestureMachine::scroll(const ScrollEvent& event) {
    // Limits one event to a factor between 1/e and e, about 0.37 to 2.72, however large its dy. A
    // NaN passes through the clamp and is stopped by the check below.
    const double b = std::clamp(-event.dy / kWheelPx, -1.0, 1.0);
    if (!std::isfinite(b)) {
        return;
    }
    const double factor = std::exp(b);
    const Geometry geo = geometry();
    if (event.position.x() > geo.plotRight && geo.mainPane) {
        controller_.zoomPriceAt(event.position.y(), geo.mainPane->rect.top(),
                                geo.mainPane->rect.height(), factor);
    } else {
        controller_.zoomTimeOnly(event.position.x(), geo.plotRight, factor);
    }
}

// Clears only what hovering shows; a drag in progress keeps its mode and goes on.
void ChartGestureMachine::exit() {
    controller_.setCrosshair(std::nullopt);
    controller_.setObjectHover(std::nullopt);
    controller_.setLegendHover(std::nullopt);
}

// Ends any gesture without a tap or a commit, undoing what its mode had begun. The reset of all
// contacts then makes later events of fingers still down harmless to the next gesture.
void ChartGestureMachine::cancelAll() {
    longPressTimer_.cancel();
    switch (mode_) {
        case DragMode::pan:
        case DragMode::pinch:
            controller_.setPanning(false);
            break;
        case DragMode::object:
            controller_.cancelObjectDrag();
            controller_.setObjectHover(std::nullopt);
            break;
        case DragMode::axisOrder:
            controller_.cancelAxisGhost();
            break;
        case DragMode::paneDivider:
            dividerIndex_.reset();
            controller_.endEdit();
            break;
        case DragMode::crosshair:
            controller_.setCrosshair(std::nullopt);
            break;
        default:
            break;
    }
    touchPoints_.clear();
    primaryPointer_.reset();
    touchTarget_.reset();
    touchSlopPassed_ = false;
    mode_ = DragMode::none;
    pressAt_.reset();
}

// --- Taps -------------------------------------------------------------------------------------

void ChartGestureMachine::tap(QPointF p, bool touch, const Geometry& geo) {
    // The legend lies over the plot and is asked first; objects beneath it get the tap only if
    // neither a legend entry nor the collapse toggle takes it.
    const auto legend = legendHitAt(p);
    if (!legend) {
        // With a legend row held open by touch, a tap elsewhere only closes it and does nothing
        // more.
        if (touch && controller_.legendHover()) {
            controller_.setLegendHover(std::nullopt);
            return;
        }
        const auto& toggle = controller_.legendToggleRect();
        if (toggle && toggle->contains(p)) {
            controller_.setLegendCollapsed(!controller_.legendCollapsed());
            return;
        }
        const auto target = objectAt(p, geo);
        if (touch) {
            touchTap(target);
        } else if (target) {
            controller_.objectTap(*target);
        } else {
            controller_.selectBracket(std::nullopt);
        }
        return;
    }
    if (legend->action != IndicatorLegendAction::row) {
        controller_.indicatorLegendTap(*legend);
        return;
    }
    // Touch has no hover, so a tap on the row stands in for it.
    if (touch) {
        controller_.setLegendHover(legend->uid);
        return;
    }
    const std::int64_t now = clock_.nowMilliseconds();
    // The second click must hit the same row in time. Clearing lastRowUid_ makes a third quick
    // click start a new pair instead of acting again.
    if (lastRowUid_ == legend->uid && now - lastRowTapMs_ < kRowDoubleClickMs) {
        lastRowUid_.reset();
        controller_.indicatorLegendTap(*legend);
        return;
    }
    lastRowUid_ = legend->uid;
    lastRowTapMs_ = now;
}

void ChartGestureMachine::touchTap(const std::optional<HitTarget>& target) {
    const auto object = target ? controller_.objectById(target->id) : nullptr;
    // Trade chips and trade markers are left out of the select-first rule and act on the first
    // tap.
    const bool tradeObject = object && !dynamic_cast<const LegendTradeChips*>(object.get()) &&
                             !dynamic_cast<const TradeMarkerObject*>(object.get());
    if (tradeObject) {
        // The first tap selects, the second acts.
        if (controller_.selectedObject() == object->id()) {
            controller_.objectTap(*target);
        } else {
            controller_.selectBracket(std::nullopt);
            controller_.selectObject(object->id());
        }
        return;
    }
    // Reached for an empty spot, a chip or a marker: both selections are dropped before the tap is
    // passed on.
    controller_.selectObject(std::nullopt);
    controller_.selectBracket(std::nullopt);
    if (target) {
        controller_.objectTap(*target);
    }
}

// --- Cursor -----------------------------------------------------------------------------------

void ChartGestureMachine::syncCursor(QPointF p, const std::optional<HitTarget>& hit,
                                     bool hitKnown) {
    // Legend buttons come first, then dividers, then the closed hand for any other running
    // gesture. When idle, the open hand marks the axes and objects, and the plain arrow empty
    // plot.
    const Geometry geo = geometry();
    CursorShape shape = CursorShape::basic;
    const auto& toggle = controller_.legendToggleRect();
    const auto legend = mode_ == DragMode::none ? legendHitAt(p) : std::nullopt;
    if (mode_ == DragMode::none && ((toggle && toggle->contains(p)) ||
                                    (legend && legend->action != IndicatorLegendAction::row))) {
        shape = CursorShape::pointingHand;
    } else if ((mode_ == DragMode::none && dividerAt(p, geo)) || mode_ == DragMode::paneDivider) {
        shape = CursorShape::rowResize;
    } else if (mode_ != DragMode::none) {
        shape = CursorShape::closedHand;
    } else {
        const auto target = hitKnown ? hit : objectAt(p, geo);
        shape = modeFor(p, geo) == DragMode::pan && !target ? CursorShape::basic
                                                            : CursorShape::openHand;
    }
    // The callback runs only when the shape changes, not on every move.
    if (shape != cursor_) {
        cursor_ = shape;
        if (onCursorChanged) {
            onCursorChanged(shape);
        }
    }
}

// --- Touch slop and long press ----------------------------------------------------------------

bool ChartGestureMachine::passTouchSlop(QPointF p) {
    if (!pressAt_ || distance(p, *pressAt_) <= kTouchSlop) {
        return false;
    }
    touchSlopPassed_ = true;
    longPressTimer_.cancel();
    const Geometry geo = geometry();
    // Begins the drag with the value under the press point, because the finger is by now more than
    // kTouchSlop away from the spot it grabbed. If the controller refuses, the gesture becomes an
    // ordinary pan.
    if (touchTarget_ && geo.mainPane &&
        controller_.beginObjectDrag(*touchTarget_, geo.mainPane->yToValue(pressAt_->y()))) {
        controller_.selectObject(touchTarget_->id);
        if (onHaptic) {
            onHaptic();
        }
        mode_ = DragMode::object;
        return true;
    }
    controller_.setPanning(true);
    return true;
}

void ChartGestureMachine::showTouchCrosshair() {
    // The gesture may have changed since the timer started.
    if (mode_ != DragMode::pan || touchSlopPassed_ || !primaryPointer_) {
        return;
    }
    const auto contact = touchPoints_.find(*primaryPointer_);
    if (contact == touchPoints_.end()) {
        return;
    }
    touchTarget_.reset();
    mode_ = DragMode::crosshair;
    // Uses the finger's current place, which may have drifted from the press within the slop.
    controller_.setCrosshair(contact->second);
}

// --- Pinch ------------------------------------------------------------------------------------

std::pair<QPointF, double> ChartGestureMachine::pinchShape() const {
    if (touchPoints_.empty()) {
        return {QPointF(), 0};
    }
    QPointF sum;
    for (const auto& [id, point] : touchPoints_) {
        sum += point;
    }
    const double n = static_cast<double>(touchPoints_.size());
    const QPointF centre = sum / n;
    double spread = 0;
    for (const auto& [id, point] : touchPoints_) {
        spread += distance(point, centre);
    }
    return {centre, spread / n};
}

// Needed whenever a finger joins or leaves: the centre jumps then, and comparing it with the old
// one would throw the chart sideways.
void ChartGestureMachine::rebasePinch() {
    std::tie(pinchCentre_, pinchSpread_) = pinchShape();
}

void ChartGestureMachine::beginPinch() {
    longPressTimer_.cancel();
    touchTarget_.reset();
    mode_ = DragMode::pinch;
    controller_.setPanning(true);
    rebasePinch();
}

void ChartGestureMachine::pinchMove() {
    if (touchPoints_.size() < 2) {
        return;
    }
    const auto [centre, spread] = pinchShape();
    // Zooms about the old centre and then pans by the centre's shift, so the chart follows the
    // fingers. Spread 100 growing to 150 zooms by 1.5. The checks avoid dividing by zero and
    // zooming by zero when contacts coincide.
    if (pinchSpread_ > 0 && spread > 0) {
        controller_.zoomAt(pinchCentre_.x(), geometry().plotRight, spread / pinchSpread_);
    }
    controller_.panBy(centre.x() - pinchCentre_.x());
    pinchCentre_ = centre;
    pinchSpread_ = spread;
}

// --- Pane dividers ----------------------------------------------------------------------------

void ChartGestureMachine::dragDivider(double dy) {
    const Geometry geo = geometry();
    if (!geo.laidOut || !dividerIndex_) {
        return;
    }
    const int i = *dividerIndex_;
    // The panes are read anew for each move and may have become fewer since the press, so the
    // index is checked again.
    if (i < 1 || i >= static_cast<int>(geo.panes.size())) {
        return;
    }
    const double upper = geo.panes[i - 1].rect.height();
    const double lower = geo.panes[i].rect.height();
    // Below this sum the clamp's lower bound would exceed its upper one, which std::clamp does not
    // allow.
    if (upper + lower < 2 * kMinPaneHeight) {
        return;
    }
    // Neither pane may shrink below the minimum. If that were 40, panes of 100 and 60 would allow
    // d from -60 to 20.
    const double d = std::clamp(dy, kMinPaneHeight - upper, lower - kMinPaneHeight);
    if (d == 0) {
        return;
    }
    std::vector<double> heights;
    heights.reserve(geo.panes.size());
    for (const auto& pane : geo.panes) {
        heights.push_back(pane.rect.height());
    }
    // One pane gains what the other loses, so the remaining panes keep their heights.
    heights[i - 1] += d;
    heights[i] -= d;
    if (!(heights.front() > 0)) {
        return;
    }
    const auto& studies = controller_.paneStudies();
    PaneWeights weights;
    for (std::size_t j = 0; j < studies.size() && j + 1 < heights.size(); ++j) {
        // Study j sits in pane j + 1, below the main pane. Weights are relative to a main pane of
        // 3, so a study 100 high under a main pane of 300 gets weight 1; this is why a main height
        // of zero was ruled out above.
        weights.insertOrAssign(studies[j]->id(), heights[j + 1] * 3 / heights.front());
    }
    controller_.setPaneWeights(weights);
}

}  // namespace pm::chart
