#pragma once

#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <utility>

#include "core/log.h"

namespace pm::app::terminal {

// Runs a view's refresh once on the next turn of the event loop, however many notifications
// asked for it during this one: one account frame notifies the account, the bot marks and the
// market in a row, and each would otherwise rebuild the view. A member of the view it refreshes:
// the pending call is the view's own, so it is dropped with the view and never rebuilds one that
// is gone.
class NextTurnRefresh {
  public:
    NextTurnRefresh(QObject& view, std::function<void()> refresh)
        : view_(view), refresh_(std::move(refresh)) {}
    NextTurnRefresh(const NextTurnRefresh&) = delete;
    NextTurnRefresh& operator=(const NextTurnRefresh&) = delete;

    void request() {
        if (pending_) {
            return;
        }
        pending_ = true;
        QTimer::singleShot(0, &view_, [this] {
            pending_ = false;
            try {
                refresh_();
            } catch (const std::exception& error) {
                core::logDebug(QStringLiteral("view refresh failed: ") +
                               QString::fromUtf8(error.what()));
            }
        });
    }
    bool pending() const { return pending_; }

  private:
    QObject& view_;
    std::function<void()> refresh_;
    bool pending_ = false;
};

}  // namespace pm::app::terminal
