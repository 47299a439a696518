#pragma once

// A window that refuses every close, as the main window does (it hides or minimises instead),
// and a run of the application's own event loop, to see whether a quit command ends it.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace pm::test {

class RefusingWindow : public QWidget {
  public:
    int refused = 0;

  protected:
    void closeEvent(QCloseEvent* event) override {
        ++refused;
        event->ignore();
    }
};

// Runs QCoreApplication::exec() with `action` on its first turn and returns its exit code, or
// -1 when the loop was still running after `limit`.
inline int applicationLoopExitCode(const std::function<void()>& action,
                                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    QObject context;
    QTimer::singleShot(0, &context, action);
    QTimer::singleShot(limit, &context, [] { QCoreApplication::exit(-1); });
    return QCoreApplication::exec();
}

}  // namespace pm::test
