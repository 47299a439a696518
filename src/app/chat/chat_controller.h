#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

#include "core/observable.h"

#include "core/observable.h"

namespace pm::app::chat {

// What the settings screen reads and changes of the floor chat room: whether the trader's own
// trades are announced in it and whom the trader muted. Notifies on every change of either.
class ChatRoomSettings : public core::ChangeNotifier {
    Q_OBJECT

  public:
    using core::ChangeNotifier::ChangeNotifier;

    // The share-my-trades flag: none until the server has answered its read.
    virtual std::optional<bool> shareTrades() const = 0;
    // The last read of the flag failed (the flag stays none until a read succeeds).
    virtual bool shareTradesReadFailed() const = 0;
    // Reads the flag again (after a failed read); notifies when it arrives or fails.
    virtual void rereadShareTrades() = 0;
    // Sets the flag at once and notifies, then saves it; a refused save puts the previous flag
    // back, notifies and fails.
    virtual QCoro::Task<void> setShareTrades(bool share) = 0;
    // The muted traders: user id to public name.
    virtual std::map<QString, QString> mutedHandles() const = 0;
    // Unmutes the trader, saves the muted list and notifies.
    virtual void unmute(const QString& userId) = 0;
};

// The floor chat room of a signed-in session.
//
// Placeholder until the floor chat lands: only the lifecycle the floor host drives (made once,
// started at once, disposed when the host goes), with no share-my-trades answer yet and nobody
// muted. The chat room itself (stream, mentions, mute, report) comes with its own work.
class ChatController : public ChatRoomSettings {
    Q_OBJECT

  public:
    explicit ChatController(QObject* parent = nullptr) : ChatRoomSettings(parent) {}

    // Follows the chat room; a second call, or one after dispose(), does nothing.
    void start();
    // Stops following everything; idempotent.
    void dispose();
    bool started() const { return started_; }

    // The unread messages that mention the signed-in trader; 0 until the room says otherwise.
    core::Observable<int> unreadMentionCount{0};
    bool disposed() const { return disposed_; }

    std::optional<bool> shareTrades() const override { return std::nullopt; }
    bool shareTradesReadFailed() const override { return false; }
    void rereadShareTrades() override {}
    // Fails: the room cannot save the flag yet.
    QCoro::Task<void> setShareTrades(bool share) override;
    std::map<QString, QString> mutedHandles() const override { return {}; }
    void unmute(const QString&) override {}

  private:
    bool started_ = false;
    bool disposed_ = false;
};

}  // namespace pm::app::chat
