#pragma once

// The client's one WebSocket to the live stream, multiplexing named channels ("market",
// "symbol/<SYMBOL>", "account", "chat"). It opens the socket when the first channel is wanted,
// says hello, waits for the welcome, subscribes every wanted channel, checks each channel's
// sequence, hands accepted frames to the channel's books, keeps the socket alive with pings and a
// changed token, reconnects with a jittered back-off, and disconnects 5 seconds after the last
// channel is released. Everything runs on the UI thread.

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "api/stream/stream_connection.h"
#include "core/clock.h"
#include "core/ordered_map.h"
#include "core/random.h"
#include "core/stream.h"

namespace pm::api {

struct PbServerFrame;
struct PbClosing;
class StreamSession;

// What the session needs of a subscriber: the hub's books. The session clears `ready` when the
// channel has to start again and sets `ended` when it ends the book.
class StreamBook {
  public:
    virtual ~StreamBook() = default;

    bool isReady() const { return ready_; }
    void setReady(bool ready) { ready_ = ready; }
    bool isEnded() const { return ended_; }
    void setEnded() { ended_ = true; }

    // Each accepted frame of the book's channel.
    virtual void onFrame(const PbServerFrame& frame) = 0;
    // The session ended the book (refused channel, closeAll); `error` is null for a plain end.
    virtual void endedBySession(std::exception_ptr error) = 0;

  private:
    bool ready_ = false;
    bool ended_ = false;
};

// One subscriber's hold on a channel. Moving keeps the hold; `cancel` (or destruction of a held
// subscription) releases it.
class ChannelSubscription {
  public:
    ChannelSubscription() = default;
    ChannelSubscription(const ChannelSubscription&) = delete;
    ChannelSubscription& operator=(const ChannelSubscription&) = delete;
    ChannelSubscription(ChannelSubscription&& other) noexcept;
    ChannelSubscription& operator=(ChannelSubscription&& other) noexcept;
    ~ChannelSubscription();

    const QString& channel() const { return channel_; }
    void cancel();

  private:
    friend class StreamSession;
    ChannelSubscription(std::weak_ptr<StreamSession*> session, QString channel, std::uint64_t id);

    std::weak_ptr<StreamSession*> session_;
    QString channel_;
    std::uint64_t id_ = 0;
};

struct StreamSessionOptions {
    QUrl url;
    QString clientName;
    // The current access token, or none when no one is signed in.
    std::function<QCoro::Task<std::optional<QString>>()> tokenProvider;
    // Forces a token refresh; true when a signed-in session remains.
    std::function<QCoro::Task<bool>()> refresher;
    // Opens the socket; the real WebSocket unless a test gives another.
    StreamConnector connector;
    // Time and timers, and the back-off's random source; the system ones when null.
    core::Clock* clock = nullptr;
    core::RandomSource* random = nullptr;

    std::chrono::milliseconds pingInterval{15000};
    std::chrono::milliseconds silenceLimit{45000};
    std::chrono::milliseconds welcomeLimit{10000};
    std::chrono::milliseconds idleDelay{5000};
    std::chrono::milliseconds maxBackoff{5000};
};

class StreamSession : public QObject {
    Q_OBJECT

  public:
    explicit StreamSession(StreamSessionOptions options, QObject* parent = nullptr);
    ~StreamSession() override;

    const QUrl& url() const { return options_.url; }
    const QString& clientName() const { return options_.clientName; }

    // Takes a hold on the channel for the book (step by step as the protocol asks: a new channel
    // is subscribed once welcomed, a second subscriber of a ready channel resubscribes it).
    ChannelSubscription subscribe(const QString& channel, std::shared_ptr<StreamBook> book);

    // Ends every subscriber (with the error when one is given), forgets every channel and
    // disconnects.
    void closeAll(std::exception_ptr error = nullptr);
    // Connects at once when a channel is wanted and no socket is open or opening.
    void reconnectNow();

    // The welcome state as a broadcast stream, delivered synchronously: true when the server
    // welcomed the socket, false when that is lost; only changes.
    core::Stream<bool> connectionStates() const { return connectionStates_.stream(); }

    bool welcomed() const { return welcomed_; }
    std::int64_t welcomeEpoch() const { return welcomeEpoch_; }
    int attempt() const { return attempt_; }
    std::uint64_t generation() const { return generation_; }
    bool connected() const { return connection_ != nullptr; }
    bool isConnecting() const { return connecting_; }
    bool hasRetryPending() const { return retryTimer_.isActive(); }
    bool hasIdleTimer() const { return idleTimer_.isActive(); }
    bool isWanted(const QString& channel) const { return channels_.contains(channel); }
    std::vector<QString> wantedChannels() const;

  signals:
    // True when the server welcomed the socket, false when that is lost; only changes, and
    // delivered synchronously inside the step that changes it.
    void connectionStateChanged(bool welcomed);

  private:
    friend class ChannelSubscription;

    struct Subscriber {
        std::uint64_t id;
        std::shared_ptr<StreamBook> book;
    };
    struct Channel {
        QString name;
        std::vector<Subscriber> subscribers;
        bool ready = false;
        std::int64_t seq = 0;
    };

    QCoro::Task<void> connect();
    void onBytes(std::uint64_t generation, const QByteArray& bytes);
    void onWelcome(std::int64_t catalogEpoch);
    void onSubscribeRefused(const QString& channel, const QString& reason);
    void onData(const PbServerFrame& frame);
    QCoro::Task<void> onClosing(std::uint64_t generation, int reason, QString message);
    // Calls the refresher (a failure counts as a remaining session) and notes when.
    QCoro::Task<bool> forceRefresh();
    QCoro::Task<void> ping(std::uint64_t generation);
    void onDropped(std::uint64_t generation);
    // Not sooner than `earliest`.
    void scheduleRetry(std::chrono::milliseconds earliest = std::chrono::milliseconds{0});
    void resubscribe(Channel& channel);
    void resetChannel(Channel& channel);
    void resetAllChannels();
    void remove(const QString& channel, std::uint64_t id);
    void idleIfUnused();
    void disconnectSocket();
    void sendSubscribe(Channel& channel);
    void sendUnsubscribe(const QString& channel);
    void send(const QByteArray& frame);
    void teardown();
    void touch();
    void armSilence(std::uint64_t generation, std::chrono::milliseconds delay);
    void setWelcomed(bool welcomed);
    // A connection that failed or dropped: said once per outage, then retried quietly.
    void noteTrouble(const QString& reason);
    void endBooks(const std::vector<std::shared_ptr<StreamBook>>& books, std::exception_ptr error);
    std::int64_t monotonicMs() const;  // durations only; never a time of day

    StreamSessionOptions options_;
    std::shared_ptr<StreamSession*> self_;
    core::InsertionOrderedMap<QString, Channel> channels_;
    std::unique_ptr<StreamConnection> connection_;
    std::uint64_t generation_ = 0;
    std::uint64_t nextSubscriberId_ = 1;
    bool connecting_ = false;
    bool welcomed_ = false;
    bool everWelcomed_ = false;
    bool troubleSaid_ = false;  // the outage under way was logged
    QString lastToken_;
    int attempt_ = 0;
    std::int64_t welcomeEpoch_ = 0;
    // Token closings in a row, without a socket that stayed up until its first ping; limits
    // forced refreshes to one per back-off window.
    int tokenClosings_ = 0;
    std::optional<std::int64_t> lastForcedRefreshMs_;
    // A token closing came too soon after the last forced refresh: the next connect refreshes
    // before it asks for the token.
    bool refreshBeforeConnect_ = false;
    std::int64_t lastMessageMs_ = 0;
    std::uint64_t silenceGeneration_ = 0;
    bool delivering_ = false;
    std::vector<std::shared_ptr<StreamBook>> deliveryBuffer_;
    core::StreamController<bool> connectionStates_{
        core::StreamControllerOptions{.broadcast = true, .sync = true}};
    core::Timer pingTimer_;
    core::Timer silenceTimer_;
    core::Timer welcomeTimer_;
    core::Timer retryTimer_;
    core::Timer idleTimer_;
};

// Errors the session ends books with.
std::exception_ptr streamUnauthorizedError();
std::exception_ptr streamRefusedError(const QString& channel, const QString& reason);
std::exception_ptr streamAccountDeletedError(const QString& message);

// The back-off window in milliseconds before the given attempt: 250 * 2^min(attempt, 16), at most
// `maxMs`.
std::int64_t backoffWindowMs(int attempt, std::int64_t maxMs = 5000);

}  // namespace pm::api
