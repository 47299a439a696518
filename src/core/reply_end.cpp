#include "core/reply_end.h"

#include <QNetworkReply>

#include <memory>
#include <utility>

#include "core/event_loop.h"

namespace pm::core {

bool ReplyEnd::await_ready() const noexcept {
    return reply_ == nullptr || reply_->isFinished();
}

void ReplyEnd::await_suspend(std::coroutine_handle<> waiter) {
    // Whichever comes first resumes the waiter; a reply deleted after its end finds it resumed.
    auto waiting = std::make_shared<bool>(true);
    QObject::connect(reply_, &QNetworkReply::finished, [waiter, waiting] {
        if (std::exchange(*waiting, false)) {
            waiter.resume();
        }
    });
    QObject::connect(reply_, &QObject::destroyed, [waiter, waiting] {
        if (std::exchange(*waiting, false)) {
            postToEventLoop([waiter] { waiter.resume(); });
        }
    });
}

}  // namespace pm::core
