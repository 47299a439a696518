/*
 * Turns dialogs and sheets into tasks that complete when they close. Each function connects a
 * completer to the closing signals, shows its view, waits, and then undoes what it set up, such as
 * a barrier or an event filter. Whatever is touched after the wait is held by a guarded pointer or
 * checked again, because the window, the dialog or the barrier may be gone by then.
 */
#include "app/terminal/ui/modal_views.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <memory>

#include "app/terminal/ui/window_context.h"
#include "core/shared_task.h"

namespace pm::app::terminal {

DialogBarrier::DialogBarrier(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    // Qt then fills no background before the paint event, which lays a translucent black over what
    // is beneath.
    setAttribute(Qt::WA_NoSystemBackground);
}

void DialogBarrier::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, OverlayHost::kBarrierAlpha));
}

QCoro::Task<void> showOverBarrier(QWidget* context, QDialog* dialog, QString barrierName) {
    QPointer<QDialog> shown = dialog;
    WindowContext* window = WindowContext::find(context);
    // Where no window context is found the dialog still opens, just without a barrier.
    if (window != nullptr) {
        auto* barrier = new DialogBarrier(window->window(), barrierName);
        // The layout callback returns the whole area, so the barrier covers all of it whatever its
        // own size hint.
        window->overlays().setLayerWidget(OverlayHost::Layer::barrier, barrier,
                                          [](const QRect& area, const QWidget&) { return area; });
        barrier->show();
    }
    QPointer<WindowContext> host = window;
    core::Completer<void> closed;
    QObject::connect(dialog, &QDialog::finished, [closed]() mutable { closed.tryComplete(); });
    // Covers a dialog that is deleted without finishing; without it the await below would never
    // end.
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.tryComplete(); });
    dialog->open();
    const core::SharedTask<void> done = closed.future();
    co_await done;
    if (host) {
        host->overlays().clearLayer(OverlayHost::Layer::barrier);
    }
    if (shown) {
        shown->deleteLater();
    }
}

namespace {

// While a dialog is up over `below`: no pointer event reaches the window below, and a press
// there closes the dialog. The filter sees each event before its widget does, a sheet's barrier
// included, and leaves every other window's events alone.
class PressOutside final : public QObject {
  public:
    PressOutside(QWidget* below, QDialog* dialog) : below_(below), dialog_(dialog) {
        // Installed on the application, not on the window, since a filter on the window would not
        // see the events sent to its child widgets. The destructor takes it off again.
        qApp->installEventFilter(this);
    }
    ~PressOutside() override { qApp->removeEventFilter(this); }
    PressOutside(const PressOutside&) = delete;
    PressOutside& operator=(const PressOutside&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool press = false;
        // Presses close the dialog and are swallowed; releases, moves, wheel turns and later touch
        // events are only swallowed. Other kinds, such as painting and keys, pass untouched.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
                press = true;
                break;
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                break;
            default:
                return false;
        }
        const auto* widget = qobject_cast<const QWidget*>(watched);
        // The dialog is a window of its own, so events for its widgets fail this comparison and
        // reach them as usual.
        if (widget == nullptr || below_ == nullptr || widget->window() != below_) {
            return false;
        }
        if (press && dialog_) {
            // Queued: the close may take the barrier, the widget under the press, down with it.
            QMetaObject::invokeMethod(
                dialog_.data(),
                [dialog = dialog_] {
                    if (dialog) {
                        dialog->reject();
                    }
                },
                Qt::QueuedConnection);
        }
        return true;
    }

  private:
    QPointer<QWidget> below_;
    QPointer<QDialog> dialog_;
};

}  // namespace

QCoro::Task<void> showClosingOnAPressOutside(QWidget* context, QDialog* dialog) {
    QPointer<QDialog> shown = dialog;
    core::Completer<void> closed;
    QObject::connect(dialog, &QDialog::finished, [closed]() mutable { closed.tryComplete(); });
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.tryComplete(); });
    QWidget* below = context != nullptr ? context->window() : nullptr;
    std::unique_ptr<PressOutside> outside;
    QPointer<WindowContext> host = below != nullptr ? WindowContext::find(below) : nullptr;
    QPointer<QWidget> barrier;
    if (below == nullptr) {
        dialog->open();
    } else {
        // The guarded pointer is set only when this call shows the barrier. With one already up it
        // stays null, and the cleanup below leaves that barrier alone.
        if (host && !host->overlays().barrierShown()) {
            host->overlays().showBarrier();
            barrier = host->overlays().widgetIn(OverlayHost::Layer::barrier);
        }
        outside = std::make_unique<PressOutside>(below, dialog);
        // Not modal: the window below would drop the press that closes the dialog.
        dialog->setModal(false);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
    const core::SharedTask<void> done = closed.future();
    co_await done;
    // The filter goes first, so the window below takes pointer input again from here on.
    outside.reset();
    // Only the barrier this dialog put up goes; one shown since belongs to another overlay.
    if (host && barrier && host->overlays().widgetIn(OverlayHost::Layer::barrier) == barrier) {
        host->overlays().hideBarrier();
    }
    if (shown) {
        shown->deleteLater();
    }
}

QCoro::Task<void> showAsSheet(OverlayHost& overlays, QWidget* view,
                              OverlayHost::SheetOptions options) {
    core::Completer<void> closed;
    QObject::connect(view, &QObject::destroyed, [closed]() mutable { closed.tryComplete(); });
    // The caller's callback is moved out before its place is taken by the wrapper, which runs it
    // first and then completes the task.
    std::function<void()> onClosed = std::move(options.onClosed);
    options.onClosed = [closed, onClosed]() mutable {
        if (onClosed) {
            onClosed();
        }
        closed.tryComplete();
    };
    overlays.showSheet(view, std::move(options));
    const core::SharedTask<void> done = closed.future();
    co_await done;
}

}  // namespace pm::app::terminal
