#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "api/endpoint_caller.h"
#include "api/generated/endpoints.h"
#include "api/generated/records.h"
#include "app/terminal/account_feed.h"
#include "core/clock.h"
#include "core/observable.h"
#include "core/stream.h"

namespace pm::api {
class Client;
}
namespace pm::app::auth {
class Identity;
}
namespace pm::app::shell {
class TraderPrefs;
}
namespace pm::platform {
class PreferencesStore;
}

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

// The floor's public chat room for one signed-in session: the room's recent items as the "chat"
// channel delivers them, the traders online, whether the room is connected, whom the trader
// muted, the unread messages that mention the trader and the share-my-trades flag; it passes
// the trader's messages, reports, deletions and handle look-ups to the server.
//
// Made and started by the floor host, disposed when it goes; everything that arrives after
// dispose() is dropped. Main thread only.
class ChatController : public ChatRoomSettings {
    Q_OBJECT

  public:
    // An "item" frame trims the room to its newest items (a snapshot is kept whole).
    static constexpr std::size_t kRoomCap = 200;
    static constexpr std::chrono::seconds kRetryDelay{3};
    static inline const QString kSeenKey = QStringLiteral("pm.chat.mentionsSeenMs");
    static inline const QString kSection = QStringLiteral("chat");
    static inline const QString kMutedKey = QStringLiteral("muted");

    struct Services {
        // Opens the room: a stream of the "chat" channel's frames.
        std::function<core::Stream<api::ChatFrameWire>()> room;
        // True when the live session is welcomed, false when it is lost.
        core::Stream<bool> connection;
        // The chat endpoint's calls.
        api::EndpointCaller& caller;
        shell::TraderPrefs& prefs;
        // Its name() is the trader's handle.
        auth::Identity& identity;
        platform::PreferencesStore& preferences;
        terminal::SignInState signIn;
        core::Clock& clock;
    };
    // The room, calls and connection of `client`.
    static Services servicesOf(api::Client& client, shell::TraderPrefs& prefs,
                               auth::Identity& identity, platform::PreferencesStore& preferences,
                               terminal::SignInState signIn, core::Clock& clock);
    // Over the process-wide client, trader preferences, identity and preference store.
    static Services processServices();

    explicit ChatController(Services services, QObject* parent = nullptr);
    // Over the process's services, looked up when started (so one that is never started needs
    // none of them).
    explicit ChatController(QObject* parent = nullptr);
    ~ChatController() override;
    ChatController(const ChatController&) = delete;
    ChatController& operator=(const ChatController&) = delete;

    // Follows the trader preferences and the identity, subscribes to the room, follows the
    // connection and starts reading the seen time and the share flag. A second call, or one
    // after dispose(), does nothing.
    void start();
    // Ends every timer and subscription; idempotent.
    void dispose();
    bool started() const { return started_; }
    bool disposed() const { return disposed_; }

    // The process client's signed-in user id as text; none when nobody is signed in (or before
    // the client is set up).
    static std::optional<QString> me();
    // The signed-in user id of this controller's session.
    std::optional<QString> myId() const;
    // The trader's handle.
    std::optional<QString> handle() const;

    // The room in arrival order, oldest first, without muted traders' messages.
    std::vector<api::ChatItemWire> items() const;
    // Everything received, muted traders' messages included.
    const std::vector<api::ChatItemWire>& received() const { return received_; }
    std::set<QString> muted() const;
    std::map<QString, QString> mutedHandles() const override;
    bool connected() const { return connected_; }
    int online() const { return online_; }
    std::optional<std::int64_t> seenMs() const { return seenMs_; }
    std::optional<bool> shareTrades() const override { return shareTrades_; }
    bool shareTradesReadFailed() const override { return shareTradesReadFailed_; }

    // The unread messages that mention the trader; 0 until the seen time has been read.
    core::Observable<int> unread{0};

    // Each message of another (unmuted) trader that mentions the trader, as it arrives in the
    // room (never the snapshot's): what a mention notification follows. Broadcast.
    core::Stream<api::ChatItemWire> mentionsOfMe() const { return mentioned_.stream(); }

    void mute(const QString& userId, const QString& handle);
    void unmute(const QString& userId) override;
    // Marks every received mention as seen: the newest item's time (now in an empty room).
    QCoro::Task<void> markMentionsSeen();
    void rereadShareTrades() override;
    QCoro::Task<void> setShareTrades(bool share) override;

    // The stored message. It reaches the room like any other item. A send whose outcome is
    // unknown (no answer) lends its idempotency key to the next send of the same trimmed text,
    // so a message that did post is not posted twice.
    QCoro::Task<api::ChatItemWire> send(QString text);
    QCoro::Task<void> report(std::int64_t id);
    // The item leaves when the room's "deleted" frame arrives.
    QCoro::Task<void> delete_(std::int64_t id);
    // The handles the server offers for the prefix, in its order.
    QCoro::Task<std::vector<QString>> handles(QString prefix);

  private:
    const Services& services() const;
    api::EndpointChat& endpoint();
    void subscribe();
    void onFrame(const api::ChatFrameWire& frame);
    void onDrop(std::exception_ptr error);
    void onConnection(bool welcomed);
    void readSeen();
    QCoro::Task<void> readShareTrades();
    void writeMuted(std::map<QString, QString> muted);
    void tellMentions(const std::vector<api::ChatItemWire>& added);
    // Recounts unread (once the seen time is known) and notifies; nothing after dispose.
    void notify();

    std::optional<Services> services_;
    std::optional<api::EndpointChat> endpoint_;
    std::vector<api::ChatItemWire> received_;
    int online_ = 0;
    bool connected_ = false;
    std::optional<std::int64_t> seenMs_;
    std::optional<bool> shareTrades_;
    bool shareTradesReadFailed_ = false;
    bool shareTradesReading_ = false;
    // The last send that got no answer: its trimmed text and idempotency key.
    struct UnsettledSend {
        QString text;
        QString key;
    };
    std::optional<UnsettledSend> unsettled_;
    core::StreamController<api::ChatItemWire> mentioned_{{.broadcast = true}};
    core::StreamSubscription room_;
    core::StreamSubscription connection_;
    core::Timer retry_;
    core::ListenerList<>::Handle prefsListener_;
    core::ListenerList<>::Handle identityListener_;
    bool started_ = false;
    bool disposed_ = false;
};

}  // namespace pm::app::chat
