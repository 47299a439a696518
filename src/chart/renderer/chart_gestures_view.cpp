#include "chart/renderer/chart_gestures_view.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include "core/log.h"

namespace pm::chart {

namespace {

constexpr double kWheelStepPx = 50;
constexpr double kWheelStepAngle = 120;
// Pointer ids of the mouse and the stylus; touch contacts use Qt's ids shifted past them.
constexpr int kMousePointer = 0;
constexpr int kStylusPointer = 1;
constexpr int kFirstTouchPointer = 16;

int buttonsOf(Qt::MouseButtons buttons) {
    int out = 0;
    if (buttons & Qt::LeftButton) {
        out |= pointer_button::primary;
    }
    if (buttons & Qt::RightButton) {
        out |= pointer_button::secondary;
    }
    if (buttons & Qt::MiddleButton) {
        out |= pointer_button::middle;
    }
    return out;
}

// Mouse events Qt makes up for touch screens and tablets: those devices are handled as
// themselves.
bool synthesized(const QMouseEvent* event) {
    const QInputDevice* device = event->device();
    if (!device) {
        return false;
    }
    const auto type = device->type();
    return type != QInputDevice::DeviceType::Mouse && type != QInputDevice::DeviceType::TouchPad;
}

PointerDevice mouseDevice(const QMouseEvent* event) {
    const QInputDevice* device = event->device();
    return device && device->type() == QInputDevice::DeviceType::TouchPad ? PointerDevice::trackpad
                                                                          : PointerDevice::mouse;
}

// Keeps an exception thrown by a controller call inside the event handler.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& failure) {
        core::logDebug(QStringLiteral("chart: gesture failed: ") +
                       QString::fromUtf8(failure.what()));
    } catch (...) {
        core::logDebug(QStringLiteral("chart: gesture failed"));
    }
}

}  // namespace

ChartGestures::ChartGestures(ChartController* controller, core::Clock& clock, QWidget* parent)
    : ChartView(controller, clock, parent), clock_(&clock) {
    setObjectName(QStringLiteral("chart-gestures"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setTabletTracking(true);
    rebuild();
}

ChartGestures::~ChartGestures() {
    if (machine_) {
        guarded([&] { machine_->cancelAll(); });
    }
}

void ChartGestures::setController(ChartController* controller) {
    if (controller == this->controller()) {
        return;
    }
    if (machine_) {
        guarded([&] { machine_->cancelAll(); });
    }
    ChartView::setController(controller);
    rebuild();
}

void ChartGestures::rebuild() {
    disconnect(controllerGone_);
    machine_.reset();
    mouseDown_ = false;
    stylusDown_ = false;
    ChartController* c = controller();
    if (!c) {
        unsetCursor();
        return;
    }
    ChartGestureMachine::Layout layout{
        .size = [this]() -> std::optional<QSizeF> {
            if (width() <= 0 || height() <= 0) {
                return std::nullopt;
            }
            return QSizeF(size());
        },
        .panes = [this](const PlotGeometry& plot) -> std::vector<PaneGeometry> {
            ChartRenderer* r = renderer();
            return r ? r->paneLayout(plot) : std::vector<PaneGeometry>{};
        },
    };
    machine_ = std::make_unique<ChartGestureMachine>(*c, *clock_, std::move(layout));
    machine_->onCursorChanged = [this](CursorShape shape) { showCursor(shape); };
    // The chart goes before this view: the machine must not outlive it.
    controllerGone_ = connect(c, &QObject::destroyed, this, [this] {
        machine_.reset();
        unsetCursor();
    });
    showCursor(machine_->cursor());
}

void ChartGestures::showCursor(CursorShape shape) {
    switch (shape) {
        case CursorShape::basic:
            unsetCursor();
            break;
        case CursorShape::pointingHand:
            setCursor(Qt::PointingHandCursor);
            break;
        case CursorShape::rowResize:
            setCursor(Qt::SplitVCursor);
            break;
        case CursorShape::closedHand:
            setCursor(Qt::ClosedHandCursor);
            break;
        case CursorShape::openHand:
            setCursor(Qt::OpenHandCursor);
            break;
    }
}

// --- Mouse ------------------------------------------------------------------------------------

void ChartGestures::mouse(QMouseEvent* event, PointerPhase phase) {
    if (!machine_ || synthesized(event)) {
        event->ignore();
        return;
    }
    event->accept();
    const PointerEvent pointer{.device = mouseDevice(event),
                               .pointer = kMousePointer,
                               .buttons = buttonsOf(event->buttons()),
                               .phase = phase,
                               .position = event->position()};
    guarded([&] { machine_->handle(pointer); });
}

void ChartGestures::mousePressEvent(QMouseEvent* event) {
    // One pointer from the first button down to the last one up; other buttons in between are
    // moves with other buttons.
    const bool first = !mouseDown_;
    if (!synthesized(event)) {
        mouseDown_ = true;
    }
    mouse(event, first ? PointerPhase::down : PointerPhase::move);
}

void ChartGestures::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press like any other.
    mousePressEvent(event);
}

void ChartGestures::mouseMoveEvent(QMouseEvent* event) {
    mouse(event, event->buttons() == Qt::NoButton ? PointerPhase::hover : PointerPhase::move);
}

void ChartGestures::mouseReleaseEvent(QMouseEvent* event) {
    if (synthesized(event)) {
        event->ignore();
        return;
    }
    if (event->buttons() != Qt::NoButton) {
        mouse(event, PointerPhase::move);
        return;
    }
    const bool wasDown = std::exchange(mouseDown_, false);
    if (wasDown) {
        mouse(event, PointerPhase::up);
    }
}

void ChartGestures::wheelEvent(QWheelEvent* event) {
    if (!machine_) {
        event->ignore();
        return;
    }
    event->accept();
    // Positive down, in pixels: a wheel notch is 50 px, so scrolling up zooms in.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const ScrollEvent scroll{
        .position = event->position(),
        .dx = pixels.isNull() ? -angle.x() / kWheelStepAngle * kWheelStepPx : -pixels.x(),
        .dy = pixels.isNull() ? -angle.y() / kWheelStepAngle * kWheelStepPx : -pixels.y(),
    };
    guarded([&] { machine_->scroll(scroll); });
}

void ChartGestures::leaveEvent(QEvent* event) {
    if (machine_) {
        guarded([&] { machine_->exit(); });
    }
    ChartView::leaveEvent(event);
}

// --- Touch and stylus -------------------------------------------------------------------------

bool ChartGestures::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            touch(static_cast<QTouchEvent*>(event));
            return true;
        default:
            return ChartView::event(event);
    }
}

void ChartGestures::touch(QTouchEvent* event) {
    event->accept();
    if (!machine_) {
        return;
    }
    const bool cancelled = event->type() == QEvent::TouchCancel;
    for (const QEventPoint& point : event->points()) {
        PointerPhase phase = PointerPhase::move;
        if (cancelled) {
            phase = PointerPhase::cancel;
        } else if (point.state() == QEventPoint::Pressed) {
            phase = PointerPhase::down;
        } else if (point.state() == QEventPoint::Released) {
            phase = PointerPhase::up;
        } else if (point.state() == QEventPoint::Stationary) {
            continue;
        }
        const PointerEvent pointer{
            .device = PointerDevice::touch,
            .pointer = kFirstTouchPointer + point.id(),
            .buttons = phase == PointerPhase::up || phase == PointerPhase::cancel
                           ? 0
                           : pointer_button::primary,
            .phase = phase,
            .position = point.position()};
        guarded([&] { machine_->handle(pointer); });
        if (!machine_) {
            return;
        }
    }
}

void ChartGestures::tabletEvent(QTabletEvent* event) {
    event->accept();
    if (!machine_) {
        return;
    }
    PointerPhase phase = PointerPhase::move;
    switch (event->type()) {
        case QEvent::TabletPress:
            if (stylusDown_) {
                return;
            }
            stylusDown_ = true;
            phase = PointerPhase::down;
            break;
        case QEvent::TabletRelease:
            if (!std::exchange(stylusDown_, false)) {
                return;
            }
            phase = PointerPhase::up;
            break;
        case QEvent::TabletMove:
            if (!stylusDown_) {
                return;  // a stylus has no hover here
            }
            break;
        default:
            return;
    }
    const bool eraser = event->pointerType() == QPointingDevice::PointerType::Eraser;
    const PointerEvent pointer{
        .device = eraser ? PointerDevice::invertedStylus : PointerDevice::stylus,
        .pointer = kStylusPointer,
        .buttons = phase == PointerPhase::up ? 0 : pointer_button::primary,
        .phase = phase,
        .position = event->position()};
    guarded([&] { machine_->handle(pointer); });
}

// --- Ending a press without acting ------------------------------------------------------------

void ChartGestures::hideEvent(QHideEvent* event) {
    if (machine_) {
        guarded([&] { machine_->cancelAll(); });
    }
    mouseDown_ = false;
    stylusDown_ = false;
    ChartView::hideEvent(event);
}

void ChartGestures::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && machine_ &&
        machine_->mode() != ChartGestureMachine::DragMode::none) {
        guarded([&] { machine_->cancelAll(); });
        mouseDown_ = false;
        stylusDown_ = false;
    }
    ChartView::changeEvent(event);
}

}  // namespace pm::chart
