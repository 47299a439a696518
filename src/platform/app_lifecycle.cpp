#include "platform/app_lifecycle.h"

#include <QGuiApplication>

namespace pm::platform {

void AppLifecycle::setState(LifecycleState state) {
    if (state == state_) {
        return;
    }
    const LifecycleState previous = std::exchange(state_, state);
    emit stateChanged(state);
    if (state == LifecycleState::resumed &&
        (previous == LifecycleState::inactive || previous == LifecycleState::hidden)) {
        emit resumed();
    }
}

QtAppLifecycle::QtAppLifecycle(core::TimerFactory& timers) : timers_(timers) {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &QtAppLifecycle::onApplicationState);
    }
}

void QtAppLifecycle::onApplicationState(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        settle_.cancel();
        setState(LifecycleState::resumed);
        return;
    }
    const LifecycleState target =
        state == Qt::ApplicationInactive ? LifecycleState::inactive : LifecycleState::hidden;
    if (this->state() == LifecycleState::inactive || this->state() == LifecycleState::hidden) {
        setState(target);
        return;
    }
    settle_ = timers_.singleShot(kSettle, [this, target] { setState(target); });
}

}  // namespace pm::platform
