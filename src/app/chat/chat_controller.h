#pragma once

#include <QObject>

#include "core/observable.h"

namespace pm::app::chat {

// The floor chat room of a signed-in session.
//
// Placeholder until the floor chat lands: only the lifecycle the floor host drives (made once,
// started at once, disposed when the host goes). The chat room itself (stream, mentions, mute,
// report) comes with its own work.
class ChatController : public QObject {
    Q_OBJECT

  public:
    explicit ChatController(QObject* parent = nullptr) : QObject(parent) {}

    // Follows the chat room; a second call, or one after dispose(), does nothing.
    void start();
    // Stops following everything; idempotent.
    void dispose();

    bool started() const { return started_; }

    // The unread messages that mention the signed-in trader; 0 until the room says otherwise.
    core::Observable<int> unreadMentionCount{0};
    bool disposed() const { return disposed_; }

  private:
    bool started_ = false;
    bool disposed_ = false;
};

}  // namespace pm::app::chat
