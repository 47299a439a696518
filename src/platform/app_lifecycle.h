#pragma once

#include <QObject>
#include <chrono>

#include "core/clock.h"

namespace pm::platform {

enum class LifecycleState { unknown, resumed, inactive, hidden };

// The application's lifecycle state. Voice lines play only while it is unknown or resumed; push
// permission and the update gate are re-read on every resume.
class AppLifecycle : public QObject {
    Q_OBJECT
  public:
    LifecycleState state() const { return state_; }

  signals:
    void stateChanged(pm::platform::LifecycleState state);
    // Back in front after being inactive or hidden (not the first activation).
    void resumed();

  protected:
    void setState(LifecycleState state);

  private:
    LifecycleState state_ = LifecycleState::unknown;
};

// From QGuiApplication::applicationStateChanged. Focus moving between the program's own windows
// passes through "inactive" for a moment; only a state held for kSettle counts, so that is no
// resume.
class QtAppLifecycle final : public AppLifecycle {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kSettle{500};

    explicit QtAppLifecycle(core::TimerFactory& timers = core::Clock::system());
    // What the application reported (public for tests).
    void onApplicationState(Qt::ApplicationState state);

  private:
    core::TimerFactory& timers_;
    core::Timer settle_;
};

// For tests: set() changes the state at once.
class FakeAppLifecycle final : public AppLifecycle {
    Q_OBJECT
  public:
    void set(LifecycleState state) { setState(state); }
};

}  // namespace pm::platform
