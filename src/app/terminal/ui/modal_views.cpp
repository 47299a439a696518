#include "app/terminal/ui/modal_views.h"

#include <QDialog>
#include <QPainter>
#include <QPointer>

#include "app/terminal/ui/window_context.h"
#include "core/shared_task.h"

namespace pm::app::terminal {

DialogBarrier::DialogBarrier(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DialogBarrier::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, OverlayHost::kBarrierAlpha));
}

QCoro::Task<void> showOverBarrier(QWidget* context, QDialog* dialog, QString barrierName) {
    QPointer<QDialog> shown = dialog;
    WindowContext* window = WindowContext::find(context);
    if (window != nullptr) {
        auto* barrier = new DialogBarrier(window->window(), barrierName);
        window->overlays().setLayerWidget(OverlayHost::Layer::barrier, barrier,
                                          [](const QRect& area, const QWidget&) { return area; });
        barrier->show();
    }
    QPointer<WindowContext> host = window;
    core::Completer<void> closed;
    QObject::connect(dialog, &QDialog::finished, [closed]() mutable { closed.tryComplete(); });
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

QCoro::Task<void> showAsSheet(OverlayHost& overlays, QWidget* view,
                              OverlayHost::SheetOptions options) {
    core::Completer<void> closed;
    QObject::connect(view, &QObject::destroyed, [closed]() mutable { closed.tryComplete(); });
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
