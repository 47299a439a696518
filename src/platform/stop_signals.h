#pragma once

#include <QObject>

#include <array>
#include <csignal>
#include <memory>

class QSocketNotifier;

namespace pm::platform {

// The requests to end that reach the program as signals: SIGTERM (the desktop's log-out or
// shut-down, a kill), SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal closing). Their
// handler does only what a signal handler may: it puts the signals it took back to their
// default action, so that a second one ends the process at once even while the first one's quit
// runs, and writes the signal's number to a pipe. The pipe wakes the event loop, which emits
// requested(): the program then ends as its Quit ends it. A signal that the process was started
// with ignored (nohup's SIGHUP) stays ignored.
//
// One at a time in a process; made after the application (its notifier needs the event loop's
// dispatcher). Until it is made, and once it is gone, the signals keep their earlier action.
class StopSignals final : public QObject {
    Q_OBJECT
  public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

    // Throws core::StateError while another one lives, std::runtime_error when the pipe cannot
    // be made.
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  signals:
    // On the event loop, once, for the first of the signals that came.
    void requested(int signalNumber);

  private:
    void onReadable();

    std::array<int, 2> pipe_{-1, -1};
    std::array<bool, kSignals.size()> handled_{};  // kSignals but those the process ignored
    std::array<struct sigaction, kSignals.size()> earlier_{};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool told_ = false;
};

}  // namespace pm::platform
