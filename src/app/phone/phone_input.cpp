/*
 * Gives widgets their phone behaviour for mouse, touch, wheel and keys, mostly through Qt event
 * filters. LongPress, BackKeys and the small helpers each belong to the one widget they watch,
 * while SwipePager filters the whole application as long as it is shown. The pager feeds presses,
 * moves and releases to a SwipeGesture, which tells vertical from horizontal drags and ends with a
 * step of -1, 0 or 1 that the pager turns into a page. A filter returning true keeps the event
 * from its receiver, so the return values decide whether a click, scroll or menu still happens.
 */
#include "app/phone/phone_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/phone/phone_shell.h"
#include "core/log.h"
#include "platform/animation_setting.h"

namespace pm::app::phone {

namespace {

// A touch can show in the event's source or in its device, so either one is enough.
bool synthesisedFromTouch(const QMouseEvent* event) {
    return event->source() == Qt::MouseEventSynthesizedBySystem ||
           event->source() == Qt::MouseEventSynthesizedByQt ||
           (event->device() != nullptr &&
            event->device()->type() == QInputDevice::DeviceType::TouchScreen);
}

}  // namespace

// LongPress and SwipePager both read their tolerance here at each press, so a finger and a mouse
// can alternate on the same widget.
int pressSlop(const QMouseEvent* event) {
    return synthesisedFromTouch(event) ? SwipeGesture::kTouchSlop
                                       : QApplication::startDragDistance();
}

// --- LongPress ---

LongPress::LongPress(QWidget& target, std::function<void()> onLongPress, core::Clock* clock)
    : QObject(&target),
      target_(target),
      onLongPress_(std::move(onLongPress)),
      clock_(clock != nullptr ? *clock : core::Clock::system()) {
    // The target is also the parent, so the filter lives no longer than the widget it refers to.
    target_.installEventFilter(this);
}

void LongPress::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        // The hold timer does not look at enabled_, so a running hold has to be cancelled here or
        // it would still fire.
        hold_.cancel();
        pressedAt_.reset();
    }
}

// Shared by the hold timer, the right button and the keyboard. Setting fired_ first lets the left
// release after a hold be swallowed instead of clicking.
void LongPress::fire() {
    fired_ = true;
    if (auto* button = qobject_cast<QAbstractButton*>(&target_)) {
        // The release after a hold never reaches the button, which would otherwise stay down.
        button->setDown(false);
    }
    if (onLongPress_) {
        try {
            // Runs a copy, so the function outlives the call even if the callback destroys this
            // object. For the same reason no member may be used after it.
            const auto callback = onLongPress_;
            callback();
        } catch (const std::exception& error) {
            core::logDebug(QStringLiteral("long press: ") + QString::fromUtf8(error.what()));
        }
    }
}

bool LongPress::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &target_ || !enabled_ || !target_.isEnabled()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                fire();
                return true;
            }
            if (mouse->button() == Qt::LeftButton) {
                // A right press or a key also sets fired_; left over, it would swallow the click
                // of this press.
                fired_ = false;
                pressedAt_ = mouse->position().toPoint();
                slop_ = pressSlop(mouse);
                hold_ = clock_.singleShot(kHold, [this] {
                    pressedAt_.reset();
                    fire();
                });
            }
            // The press goes on to the target, so a button goes down as usual while the hold runs.
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The distance is the sum of both axes: with a slop of 10, a move of 6 across and 5
            // down makes 11 and ends the hold.
            if (pressedAt_ &&
                (mouse->position().toPoint() - *pressedAt_).manhattanLength() > slop_) {
                hold_.cancel();
                pressedAt_.reset();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                return true;
            }
            // Letting go before the hold time stops the timer, and the release passes on to make
            // an ordinary click.
            hold_.cancel();
            pressedAt_.reset();
            if (fired_ && mouse->button() == Qt::LeftButton) {
                // The press was the long press: no click after it.
                fired_ = false;
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Menu ||
                (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                fire();
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            // A right press already fired; the keyboard's own menu request fires here.
            if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse) {
                fire();
            }
            // Consumed whatever the reason, so the request reaches neither the target nor its
            // parents.
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// --- SwipeGesture ---

void SwipeGesture::press(QPointF at, std::chrono::milliseconds time) {
    phase_ = Phase::undecided;
    start_ = at;
    offset_ = 0;
    samples_.clear();
    record(at.x(), time);
}

// Gives the horizontal distance from the press once the drag is horizontal, and 0 otherwise. The
// direction is chosen once and holds until the gesture ends or a new press comes.
double SwipeGesture::move(QPointF at, std::chrono::milliseconds time) {
    if (phase_ == Phase::idle || phase_ == Phase::vertical) {
        return 0;
    }
    const QPointF delta = at - start_;
    if (phase_ == Phase::undecided) {
        if (std::max(std::abs(delta.x()), std::abs(delta.y())) <= slop_) {
            // Recorded even while undecided, so the speed of a short flick includes its beginning.
            record(at.x(), time);
            return 0;
        }
        // With a slop of 10, a delta of (12, 5) is horizontal and gives an offset of 12 at once. A
        // tie such as (12, 12) goes to vertical.
        phase_ = std::abs(delta.x()) > std::abs(delta.y()) ? Phase::horizontal : Phase::vertical;
        if (phase_ == Phase::vertical) {
            return 0;
        }
    }
    offset_ = delta.x();
    record(at.x(), time);
    return offset_;
}

// Ends the gesture on each path and gives the page step: 1 for next, -1 for previous, 0 to stay.
SwipeGesture::Step SwipeGesture::release(QPointF at, std::chrono::milliseconds time) {
    if (phase_ != Phase::horizontal) {
        cancel();
        return 0;
    }
    // Takes in the final position and time before the speed is measured, so a rest before letting
    // go slows the result.
    move(at, time);
    const double speed = velocity();
    // Speed and distance must be read before cancel, which clears both the offset and the samples.
    const double moved = offset_;
    cancel();
    // The pointer going towards the start (left) brings the next page.
    if (moved < -width_ / 2 || speed < -kFlingVelocity) {
        // On a width of 400, a slow drag to -201 gets here and one to -150 stays. As this test
        // comes first, a fast flick left wins even when the drag ended far to the right.
        return 1;
    }
    if (moved > width_ / 2 || speed > kFlingVelocity) {
        return -1;
    }
    return 0;
}

void SwipeGesture::cancel() {
    phase_ = Phase::idle;
    offset_ = 0;
    samples_.clear();
}

void SwipeGesture::record(double x, std::chrono::milliseconds time) {
    samples_.push_back({x, time});
    // Drops samples older than the window but keeps two, the fewest velocity can work with. Times
    // are expected not to run backwards.
    while (samples_.size() > 2 && time - samples_.front().time > kVelocityWindow) {
        samples_.pop_front();
    }
}

double SwipeGesture::velocity() const {
    if (samples_.size() < 2) {
        return 0;
    }
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const auto span = (last.time - first.time).count();
    // Guards the division against a zero span, and treats two samples more than twice the window
    // apart as a pointer at rest.
    if (span <= 0 || last.time - first.time > kVelocityWindow * 2) {
        return 0;
    }
    // Milliseconds become seconds: 30 pixels in 50 ms is 600 per second, negative towards the
    // left.
    return (last.x - first.x) * 1000.0 / static_cast<double>(span);
}

// --- SwipePager ---

SwipePager::SwipePager(QWidget* parent, core::Clock* clock)
    : QWidget(parent), clock_(clock != nullptr ? *clock : core::Clock::system()) {
    setObjectName(QStringLiteral("swipe-pager"));
    // The pages sit side by side on this strip, and the pager shows one by moving the strip behind
    // its own bounds.
    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("swipe-pager-strip"));
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(static_cast<int>(kSlide.count()));
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { place(value.toDouble()); });
}

SwipePager::~SwipePager() {
    if (filtering_) {
        qApp->removeEventFilter(this);
    }
}

void SwipePager::addPage(const QString& key, QWidget* page) {
    // The strip becomes the page's owner. Changing the parent also hides a widget, hence the show
    // below.
    page->setParent(strip_);
    pages_.push_back({key, page});
    page->show();
    // Lays out the new page at once; the null event skips the base class, which needs a real one.
    resizeEvent(nullptr);
}

std::optional<QString> SwipePager::currentKey() const {
    if (current_ < 0 || current_ >= count()) {
        return std::nullopt;
    }
    return pages_[static_cast<std::size_t>(current_)].key;
}

// With duplicate keys the first page added wins.
int SwipePager::indexOf(const QString& key) const {
    for (int i = 0; i < count(); ++i) {
        if (pages_[static_cast<std::size_t>(i)].key == key) {
            return i;
        }
    }
    return -1;
}

QWidget* SwipePager::page(int index) const {
    return index >= 0 && index < count() ? pages_[static_cast<std::size_t>(index)].widget.data()
                                         : nullptr;
}

bool SwipePager::sliding() const {
    return slide_->state() == QAbstractAnimation::Running;
}

void SwipePager::jumpTo(int index, bool animate) {
    if (count() == 0) {
        return;
    }
    // Clamping lets callers pass current_ plus or minus one freely: a step before the first page
    // ends on the first.
    index = std::clamp(index, 0, count() - 1);
    const bool changed = index != current_;
    // Set before the strip moves, so currentKey already names the target while the slide is
    // running.
    current_ = index;
    if (animate && isVisible() && phoneAnimations(this).enabled()) {
        // Also runs for an unchanged index, which is how a drag that was too short slides back.
        slideTo(rest(index));
    } else {
        slide_->stop();
        place(rest(index));
    }
    if (changed) {
        // Sent when the slide begins, not when it ends, and not at all if the page stays the same.
        emit pageChanged(index);
    }
}

void SwipePager::jumpTo(const QString& key, bool animate) {
    if (const int index = indexOf(key); index >= 0) {
        jumpTo(index, animate);
    }
}

void SwipePager::settle(int index) {
    jumpTo(index, true);
}

void SwipePager::place(double offset) {
    offset_ = offset;
    // A growing offset moves the strip left: 360.6 puts it at -361, while offset_ keeps the
    // fraction.
    strip_->move(-static_cast<int>(std::lround(offset)), 0);
}

void SwipePager::slideTo(double offset) {
    slide_->stop();
    if (std::abs(offset - offset_) < 0.5) {
        place(offset);
        return;
    }
    // Starts from where the strip is now, so a released drag or an interrupted slide continues
    // without a jump.
    slide_->setStartValue(offset_);
    slide_->setEndValue(offset);
    slide_->start();
}

void SwipePager::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) {
        QWidget::resizeEvent(event);
    }
    // At a width of 360, three pages give a strip of 1080 with pages at 0, 360 and 720.
    const int w = std::max(1, width());
    strip_->resize(w * std::max(1, count()), height());
    for (int i = 0; i < count(); ++i) {
        if (QWidget* each = page(i)) {
            each->setGeometry(i * w, 0, w, height());
        }
    }
    // A slide or a drag sets the offset itself, and snapping to the page here would fight it.
    if (!sliding() && !gesture_) {
        place(rest(current_));
    }
}

void SwipePager::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Drags that start on a page's children are the pager's too: it watches the application's
    // mouse events while shown, and only those inside it.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

void SwipePager::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    // With the filter gone the release of a drag in progress will not arrive, so its state is
    // dropped now.
    gesture_.reset();
    grabbing_ = false;
}

bool SwipePager::inside(const QObject* watched) const {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Receivers that are not widgets fail the cast. isAncestorOf stays within one window, so a
    // dialog opened from a page counts as outside.
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}

// Starts a gesture but lets the press through on each path, since a child may still turn it into a
// click.
bool SwipePager::onPress(QWidget* receiver, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || count() < 2) {
        return false;
    }
    // The same press again, on its way up to the parents of the widget that ignored it.
    if (gesture_ && gesture_->phase() == SwipeGesture::Phase::undecided &&
        event->timestamp() == pressTime_) {
        return false;
    }
    pressTime_ = event->timestamp();
    // A press stops a running slide at the offset it has reached.
    const double caught = offset_;
    slide_->stop();
    place(caught);
    gesture_.emplace(std::max(1, width()), pressSlop(event));
    // Each receiver has its own local coordinates, so positions are mapped from global to the
    // pager's.
    gesture_->press(mapFromGlobal(event->globalPosition()), clock_.monotonic());
    pressedChild_ = receiver;
    grabbing_ = false;
    return false;
}

bool SwipePager::onMove(QMouseEvent* event) {
    if (!gesture_ || !(event->buttons() & Qt::LeftButton)) {
        return false;
    }
    const double moved = gesture_->move(mapFromGlobal(event->globalPosition()), clock_.monotonic());
    switch (gesture_->phase()) {
        case SwipeGesture::Phase::vertical:
            // Without a gesture, later moves of this drag are left to the child, such as a list
            // that scrolls.
            gesture_.reset();
            return false;
        case SwipeGesture::Phase::horizontal: {
            if (!grabbing_) {
                grabbing_ = true;
                // The child that took the press lets it go without a click.
                if (pressedChild_ && pressedChild_ != this) {
                    // The point lies far outside the child, so a button rises without a click. A
                    // LongPress on that child sees the release too and cancels its hold.
                    QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-100000, -100000),
                                     QPointF(-100000, -100000), Qt::LeftButton, Qt::NoButton,
                                     Qt::NoModifier);
                    QWidget* child = pressedChild_;
                    pressedChild_.clear();
                    // The sent release passes through the application filter as well; without this
                    // flag it would enter onRelease and end the gesture.
                    cancelling_ = true;
                    QCoreApplication::sendEvent(child, &away);
                    cancelling_ = false;
                }
            }
            // Past either end the row follows at a third of the pointer's pace.
            double target = rest(current_) - moved;
            // For pages 300 wide, dragging 90 to the right on the first gives -90, shown as -30.
            // Dragging 90 to the left on the last of three gives 690, shown as 630.
            const double last = rest(count() - 1);
            if (target < 0) {
                target /= 3;
            } else if (target > last) {
                target = last + (target - last) / 3;
            }
            place(target);
            return true;
        }
        default:
            return false;
    }
}

bool SwipePager::onRelease(QMouseEvent* event) {
    if (!gesture_ || event->button() != Qt::LeftButton) {
        return false;
    }
    const int step = gesture_->release(mapFromGlobal(event->globalPosition()), clock_.monotonic());
    // The gesture is cleared before settle, as that emits pageChanged and a listener should find
    // no drag in progress.
    gesture_.reset();
    const bool took = grabbing_;
    grabbing_ = false;
    if (took) {
        settle(current_ + step);
    }
    // After a horizontal drag the real release is swallowed, the child having had its own already.
    // Otherwise it passes and the click happens.
    return took;
}

bool SwipePager::onWheel(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    int along = 0;
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        along = delta.x();
    } else if (event->modifiers() & Qt::ShiftModifier) {
        along = delta.y();
    }
    // A plain vertical wheel leaves along at 0 and goes on to the page's content.
    if (along == 0 || count() < 2) {
        return false;
    }
    // Small deltas add up until they reach a step, and movement the other way takes them back
    // down.
    wheel_ += along;
    const auto now = clock_.monotonic();
    // One page at most per slide time, so a long wheel movement does not race through the pages.
    if (std::abs(wheel_) >= kWheelStep && now - lastWheelPage_ >= kSlide) {
        const int step = wheel_ < 0 ? 1 : -1;
        wheel_ = 0;
        lastWheelPage_ = now;
        jumpTo(current_ + step, true);
    }
    // Sideways wheel events are taken even when no page turns, so that the content does not scroll
    // meanwhile.
    return true;
}

bool SwipePager::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The filter sees the events of the whole application, so other types leave first, before the
    // costlier search for the parent.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::Wheel) {
        return QWidget::eventFilter(watched, event);
    }
    if (cancelling_ || !inside(watched)) {
        return QWidget::eventFilter(watched, event);
    }
    // inside has shown that watched is a widget, which the cast for onPress relies on.
    switch (type) {
        case QEvent::MouseButtonPress:
            return onPress(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return onMove(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return onRelease(static_cast<QMouseEvent*>(event));
        case QEvent::Wheel:
            return onWheel(static_cast<QWheelEvent*>(event));
        default:
            return false;
    }
}

// --- Enter ---

namespace {

// Makes Enter click a button by filtering its key presses. It is the button's child, so the
// reference stays valid for as long as the filter exists.
class EnterClicks final : public QObject {
  public:
    explicit EnterClicks(QAbstractButton& button) : QObject(&button), button_(button) {
        button.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &button_ && event->type() == QEvent::KeyPress && button_.isEnabled()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
                button_.click();
                // Consumed, so the key does not travel on to a parent and trigger something else.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QAbstractButton& button_;
};

}  // namespace

void clickOnEnter(QAbstractButton& button) {
    // Not stored anywhere because the button owns it. A second call adds a second filter, but the
    // first to run consumes the key, so there is still one click.
    new EnterClicks(button);
}

// --- keepAtStart ---

namespace phone_input {

// Keeps a label's text at the leading edge of the layout, applied at once and again on each change
// of layout direction.
class StartAligned final : public QObject {
  public:
    explicit StartAligned(QLabel& label) : QObject(&label), label_(label) {
        apply();
        label.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && event->type() == QEvent::LayoutDirectionChange) {
            apply();
        }
        // The label still has to handle the direction change itself.
        return false;
    }

  private:
    void apply() {
        // The vertical part of the alignment is kept; a label without one is centred vertically.
        const Qt::Alignment vertical = label_.alignment() & Qt::AlignVertical_Mask;
        // AlignAbsolute stops Qt from mirroring left and right again in a right-to-left layout,
        // which would undo the choice made here.
        label_.setAlignment((label_.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignAbsolute | (vertical ? vertical : Qt::AlignVCenter));
    }

    QLabel& label_;
};

}  // namespace phone_input

void keepAtStart(QLabel& label) {
    new phone_input::StartAligned(label);
}

// --- BackKeys ---

BackKeys::BackKeys(QWidget& scope, std::function<void()> onBack)
    : QObject(&scope), onBack_(std::move(onBack)) {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto* shortcut = new QShortcut(keys, &scope);
        // The keys work while the scope or a widget inside it has the focus, not across the whole
        // window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (onBack_) {
                onBack_();
            }
        });
    }
    // Watches the scope only: a back button press on a child arrives here if the child ignores it.
    scope.installEventFilter(this);
}

bool BackKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
        if (onBack_) {
            onBack_();
        }
        // Consumed even with no callback set, so the press does not go on to an outer widget.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pm::app::phone
