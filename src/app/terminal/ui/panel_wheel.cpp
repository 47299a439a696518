#include "app/terminal/ui/panel_wheel.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace pm::app::terminal {
namespace {

// Hands the wheel to the nearest scroll area around the control, which the control never sees.
// Qt would offer an ignored wheel to the parents itself, but only a wheel from the platform, so
// the hand-over is explicit.
class WheelToPanel final : public QObject {
  public:
    explicit WheelToPanel(QWidget& control) : QObject(&control), control_(control) {}

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::Wheel) {
            return false;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        QAbstractScrollArea* area = scrollArea();
        if (area == nullptr) {
            wheel->ignore();
            return true;
        }
        QWidget* viewport = area->viewport();
        QWheelEvent moved(control_.mapTo(viewport, wheel->position()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                          wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &moved);
        return true;
    }

  private:
    QAbstractScrollArea* scrollArea() const {
        for (QWidget* w = control_.parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                return area;
            }
        }
        return nullptr;
    }

    QWidget& control_;
};

}  // namespace

void leaveWheelToPanel(QWidget& control) {
    control.installEventFilter(new WheelToPanel(control));
}

}  // namespace pm::app::terminal
