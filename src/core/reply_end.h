#pragma once

#include <QPointer>

#include <coroutine>

class QNetworkReply;

namespace pm::core {

// Awaits the end of a network reply: its `finished`, or its deletion unfinished (the manager that
// made it deleted with the request under way). QCoro's own wait on a reply resumes on `finished`
// alone, so a deleted reply left its coroutine, and every coroutine awaiting that one, suspended
// for good, their frames lost. A deleted reply resumes the waiter from the event loop, never
// inside the destructor that deleted it, where the reply's owners are being taken apart; a
// QPointer to the reply then reads null.
class ReplyEnd {
  public:
    explicit ReplyEnd(QNetworkReply* reply) : reply_(reply) {}

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

  private:
    QPointer<QNetworkReply> reply_;
};

inline ReplyEnd replyEnd(QNetworkReply* reply) {
    return ReplyEnd(reply);
}

}  // namespace pm::core
