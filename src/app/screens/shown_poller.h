#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

#include "core/clock.h"

namespace pm::app::screens {

// Polls for a screen only while it is shown: it follows the screen's show and hide events (a
// hidden router branch, layout or phone tab hides the screen with it), loads at once when the
// screen is shown, then every interval, and stops when it is hidden. A hidden screen never polls.
class ShownPoller : public QObject {
    Q_OBJECT

  public:
    struct Options {
        std::chrono::milliseconds interval;
        // Called at each load, on the main thread.
        std::function<void()> load;
        // None: the system clock.
        core::TimerFactory* timers = nullptr;
    };

    ShownPoller(QWidget& screen, Options options);
    ~ShownPoller() override;

    // Whether the screen is shown and the poll runs.
    bool ticking() const { return ticking_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setTicking(bool ticking);

    QPointer<QWidget> screen_;
    Options options_;
    bool ticking_ = false;
    core::Timer poll_;
};

}  // namespace pm::app::screens
