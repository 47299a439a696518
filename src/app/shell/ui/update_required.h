#pragma once

#include <QPointer>
#include <QWidget>

#include "core/observable.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace pm::platform {
class UrlLauncher;
}

namespace pm::app::terminal {
class WrappedLabel;
}

namespace pm::app::shell {

class UpdateGate;

// Wraps a page: shows it while the build is supported, otherwise the "Update required" screen
// (object name "update-required"), whose one button ("update-now") opens the update in the
// browser. The screen cannot be dismissed; it goes when a check finds the build acceptable.
class UpdateRequired : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMinButtonHeight = 44;
    // The body's line pitch as a share of its font's.
    static constexpr double kBodyLineHeight = 1.4;

    UpdateRequired(QWidget* child, UpdateGate& gate, platform::UrlLauncher& launcher,
                   QWidget* parent = nullptr);
    ~UpdateRequired() override;

    QWidget* child() const { return child_; }
    QWidget* updateScreen() const { return screen_; }
    bool showsUpdate() const;

  private:
    void refresh();
    QWidget* makeScreen();

    UpdateGate& gate_;
    platform::UrlLauncher& launcher_;
    QStackedLayout* stack_;
    QPointer<QWidget> child_;
    QWidget* screen_ = nullptr;
    QLabel* title_ = nullptr;
    terminal::WrappedLabel* body_ = nullptr;
    QPushButton* button_ = nullptr;
    core::ListenerList<>::Handle listening_;
};

}  // namespace pm::app::shell
