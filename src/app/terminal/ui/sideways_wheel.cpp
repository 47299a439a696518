#include "app/terminal/ui/sideways_wheel.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace pm::app::terminal {

namespace {

// The scroll area a wheel event over `widget` scrolls: the area itself, or the one whose viewport
// it is.
QAbstractScrollArea* areaOf(QWidget& widget) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget)) {
        return area;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(widget.parentWidget());
    return area != nullptr && area->viewport() == &widget ? area : nullptr;
}

// Qt reads Shift with the wheel as a page of rows at a time; over an area with columns out of
// view the turn goes to its columns instead, a line of them a notch, as a sideways turn would.
class SidewaysWheel final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) {
            return false;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        const Qt::KeyboardModifiers modifiers = wheel->modifiers();
        if (modifiers != Qt::ShiftModifier || wheel->angleDelta().x() != 0 ||
            wheel->angleDelta().y() == 0) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        const QAbstractScrollArea* area = areaOf(*widget);
        if (area == nullptr ||
            area->horizontalScrollBar()->maximum() == area->horizontalScrollBar()->minimum()) {
            return false;
        }
        QWheelEvent sideways(wheel->position(), wheel->globalPosition(),
                             wheel->pixelDelta().transposed(), wheel->angleDelta().transposed(),
                             wheel->buttons(), Qt::NoModifier, wheel->phase(), wheel->inverted(),
                             wheel->source());
        QCoreApplication::sendEvent(widget, &sideways);
        wheel->setAccepted(sideways.isAccepted());
        return true;
    }
};

}  // namespace

void scrollSidewaysWithShift() {
    static bool installed = false;
    if (installed || QCoreApplication::instance() == nullptr) {
        return;
    }
    installed = true;
    QCoreApplication::instance()->installEventFilter(
        new SidewaysWheel(QCoreApplication::instance()));
}

}  // namespace pm::app::terminal
