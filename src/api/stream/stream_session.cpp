/*
 * Keeps one socket alive for the wanted channels and routes its frames to their books. subscribe
 * starts connect, which obtains a token, opens the socket and sends the hello; onWelcome then
 * subscribes the channels, and onBytes passes data frames to onData. A lost socket goes through
 * onDropped to teardown and scheduleRetry, which leads back to connect. Both connect and teardown
 * raise generation_, so a socket callback or a connect holding an older value stops. Because the
 * session may be destroyed during a co_await, coroutines test a weak reference to self_ before
 * they touch members again.
 */
#include "api/stream/stream_session.h"

#include <QPointer>

#include <coroutine>

#include <algorithm>
#include <cmath>
#include <utility>

#include "api/client_exceptions.h"
#include "api/stream/stream_frames.h"
#include "core/detach.h"
#include "core/event_loop.h"
#include "core/log.h"

namespace pm::api {

namespace {

constexpr std::int64_t kBaseBackoffMs = 250;

// Resumes the coroutine from the event loop, after the current call stack unwinds: a connect
// started inside subscribe() must not end subscribers before subscribe() has returned.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        core::postToEventLoop([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};
constexpr int kMaxBackoffDoublings = 16;

}  // namespace

// Doubles per attempt, then caps: attempt 0 gives 250, attempt 3 gives 2000, and attempt 5 gives
// 8000, which a maxMs of 5000 cuts to 5000. The clamp keeps the shift count between 0 and 16, so
// neither a negative nor a very large attempt can produce an invalid shift.
std::int64_t backoffWindowMs(int attempt, std::int64_t maxMs) {
    const int doublings = std::clamp(attempt, 0, kMaxBackoffDoublings);
    return std::min(kBaseBackoffMs << doublings, maxMs);
}

std::exception_ptr streamUnauthorizedError() {
    return std::make_exception_ptr(CorvaneClientUnauthorized());
}

// For channel "symbol/ABC" and reason "unknownSymbol" the text reads "Subscription to symbol/ABC
// refused: unknownSymbol".
std::exception_ptr streamRefusedError(const QString& channel, const QString& reason) {
    return std::make_exception_ptr(CorvaneClientException(
        QStringLiteral("Subscription to ") + channel + QStringLiteral(" refused: ") + reason, 400));
}

std::exception_ptr streamAccountDeletedError(const QString& message) {
    AccountDeletedException error;
    error.message = message.isEmpty() ? QStringLiteral("account deleted") : message;
    return std::make_exception_ptr(std::move(error));
}

// ---- ChannelSubscription -------------------------------------------------------------------

ChannelSubscription::ChannelSubscription(std::weak_ptr<StreamSession*> session, QString channel,
                                         std::uint64_t id)
    : session_(std::move(session)), channel_(std::move(channel)), id_(id) {}

// The source is left with id 0, which cancel takes as holding nothing, so destroying it does not
// release the hold that moved here.
ChannelSubscription::ChannelSubscription(ChannelSubscription&& other) noexcept
    : session_(std::move(other.session_)),
      channel_(std::move(other.channel_)),
      id_(std::exchange(other.id_, 0)) {}

ChannelSubscription& ChannelSubscription::operator=(ChannelSubscription&& other) noexcept {
    if (this != &other) {
        // The hold this object already had is released before the other one is taken over. Without
        // the self-check above, assigning an object to itself would drop its own hold.
        cancel();
        session_ = std::move(other.session_);
        channel_ = std::move(other.channel_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ChannelSubscription::~ChannelSubscription() {
    cancel();
}

void ChannelSubscription::cancel() {
    // The id is cleared before the session is called, so a second or re-entrant cancel returns
    // early. If the session is already destroyed, the lock below fails and there is nothing to
    // release.
    const std::uint64_t id = std::exchange(id_, 0);
    if (id == 0) {
        return;
    }
    if (auto session = session_.lock()) {
        (*session)->remove(channel_, id);
    }
}

// ---- StreamSession -------------------------------------------------------------------------

StreamSession::StreamSession(StreamSessionOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), self_(std::make_shared<StreamSession*>(this)) {
    // Only the connector, clock and random source have fallbacks. The token provider and the
    // refresher have none and must come from the caller.
    if (!options_.connector) {
        options_.connector = [](QUrl url) { return webSocketConnector(std::move(url)); };
    }
    if (options_.clock == nullptr) {
        options_.clock = &core::Clock::system();
    }
    if (options_.random == nullptr) {
        options_.random = &core::RandomSource::secure();
    }
}

StreamSession::~StreamSession() {
    // Subscriptions that outlive the session must not reach it.
    self_.reset();
    // This does not go through teardown, so destroying a welcomed session announces no connection
    // state change. Listening stops before the close, so that closing cannot call back into an
    // object being destroyed.
    ++generation_;
    if (connection_) {
        connection_->cancelListen();
        connection_->close();
    }
}

std::vector<QString> StreamSession::wantedChannels() const {
    std::vector<QString> names;
    for (const auto& [name, channel] : channels_) {
        names.push_back(name);
    }
    return names;
}

std::int64_t StreamSession::monotonicMs() const {
    return options_.clock->monotonic().count();
}

ChannelSubscription StreamSession::subscribe(const QString& name,
                                             std::shared_ptr<StreamBook> book) {
    // A new hold within the idle delay keeps the present socket instead of letting it close and
    // opening another.
    idleTimer_.cancel();
    Channel* channel = channels_.find(name);
    if (channel == nullptr) {
        channel = &channels_.insertOrAssign(name, Channel{name, {}, false, 0});
    }
    const std::uint64_t id = nextSubscriberId_++;
    channel->subscribers.push_back(Subscriber{id, std::move(book)});
    // The first subscriber causes a subscribe frame now, or in onWelcome if the socket is not
    // welcomed yet. A later one that arrives before the snapshot needs nothing more, because that
    // snapshot will reach every subscriber held by then.
    if (channel->subscribers.size() == 1) {
        if (welcomed_) {
            sendSubscribe(*channel);
        }
    } else if (channel->ready) {
        // Every subscriber of the channel starts again from one fresh snapshot.
        resubscribe(*channel);
    }
    // With a retry pending, no second connect is started: the new channel waits for that retry and
    // shares its back-off.
    if (!connection_ && !connecting_ && !retryTimer_.isActive()) {
        core::detach(connect(), QStringLiteral("stream: connect failed: "));
    }
    return ChannelSubscription(self_, name, id);
}

QCoro::Task<void> StreamSession::connect() {
    // These two assignments run before the first suspension, so another subscribe in the same turn
    // sees connecting_ set and does not start a second connect.
    const std::uint64_t generation = ++generation_;
    connecting_ = true;
    const std::weak_ptr<StreamSession*> alive = self_;
    co_await NextTurn{};
    // The order of this test matters: generation_ is a member and may be read only once the weak
    // pointer shows that the session still exists. The same holds after each later co_await.
    if (alive.expired() || generation != generation_) {
        co_return;
    }
    // The flag is consumed here, so a later connect does not refresh again unless another early
    // token closing sets it.
    if (std::exchange(refreshBeforeConnect_, false)) {
        const bool signedIn = co_await forceRefresh();
        if (alive.expired() || generation != generation_) {
            co_return;
        }
        if (!signedIn) {
            connecting_ = false;
            closeAll(streamUnauthorizedError());
            co_return;
        }
    }

    std::optional<QString> token;
    try {
        token = co_await options_.tokenProvider();
    } catch (const std::exception& error) {
        if (alive.expired()) {
            co_return;
        }
        core::logDebug(QStringLiteral("stream: token lookup failed: ") +
                       QString::fromUtf8(error.what()));
        // If the generation has moved on, connecting_ and the retry belong to a newer step, and
        // this attempt must leave them alone.
        if (generation == generation_) {
            connecting_ = false;
            scheduleRetry();
        }
        co_return;
    }
    if (alive.expired() || generation != generation_) {
        co_return;
    }
    // No token means that no one is signed in. Retrying would not change that, so the books are
    // ended instead.
    if (!token) {
        connecting_ = false;
        closeAll(streamUnauthorizedError());
        co_return;
    }

    std::unique_ptr<StreamConnection> connection;
    try {
        connection = co_await options_.connector(options_.url);
    } catch (const std::exception& error) {
        if (alive.expired()) {
            co_return;
        }
        noteTrouble(QString::fromUtf8(error.what()));
        if (generation == generation_) {
            connecting_ = false;
            scheduleRetry();
        }
        co_return;
    }
    if (alive.expired()) {
        co_return;
    }
    // The socket opened too late: either a teardown or newer connect replaced this attempt, or the
    // last channel was released meanwhile. It was never stored in connection_, so it has to be
    // closed here. connecting_ is cleared only while it still belongs to this attempt.
    if (generation != generation_ || channels_.empty()) {
        if (generation == generation_) {
            connecting_ = false;
        }
        if (connection) {
            connection->close();
        }
        co_return;
    }
    connecting_ = false;
    if (!connection) {
        scheduleRetry();
        co_return;
    }
    connection_ = std::move(connection);
    // The callbacks carry the generation of this socket, so an event that arrives after a teardown
    // is not applied to its successor.
    connection_->listen(StreamConnection::Listener{
        .onMessage = [this, generation](const QByteArray& bytes) { onBytes(generation, bytes); },
        .onDone =
            [this, generation](std::optional<QString> error) {
                if (generation == generation_) {
                    noteTrouble(error.value_or(QStringLiteral("the server closed it")));
                }
                onDropped(generation);
            },
    });

    // Remembered so that ping sends a refresh frame only when the provider later gives a different
    // token.
    lastToken_ = *token;
    send(encodeHello(*token, options_.clientName));
    // A socket that opens but gets no welcome in time is treated like a dropped one. onWelcome and
    // teardown cancel this timer.
    welcomeTimer_ = options_.clock->singleShot(options_.welcomeLimit,
                                               [this, generation] { onDropped(generation); });
    touch();
}

void StreamSession::touch() {
    // One timer per socket, re-armed lazily: a message only moves the deadline, so a busy stream
    // does not cancel and start a timer for every frame.
    lastMessageMs_ = monotonicMs();
    // A timer left from an earlier socket would return without effect when it fires, so a change
    // of generation needs a new one even while the old one is active.
    if (!silenceTimer_.isActive() || silenceGeneration_ != generation_) {
        armSilence(generation_, options_.silenceLimit);
    }
}

void StreamSession::armSilence(std::uint64_t generation, std::chrono::milliseconds delay) {
    silenceGeneration_ = generation;
    silenceTimer_ = options_.clock->singleShot(delay, [this, generation] {
        if (generation != generation_) {
            return;
        }
        // With a limit of 45000 and the last message 30000 ms after arming, the timer fires at
        // 45000, finds 15000 ms of quiet and re-arms for the remaining 30000. The socket is
        // dropped only when the whole limit has passed without a message.
        const std::int64_t quiet = monotonicMs() - lastMessageMs_;
        const std::int64_t limit = options_.silenceLimit.count();
        if (quiet < limit) {
            armSilence(generation, std::chrono::milliseconds(limit - quiet));
            return;
        }
        onDropped(generation);
    });
}

void StreamSession::onBytes(std::uint64_t generation, const QByteArray& bytes) {
    if (generation != generation_) {
        return;
    }
    // Any message counts as a sign of life, whatever it holds, so this comes before decoding.
    touch();
    PbServerFrame frame;
    try {
        frame = PbServerFrame::fromBuffer(bytes);
    } catch (const std::exception& error) {
        core::logDebug(QStringLiteral("stream: undecodable frame: ") +
                       QString::fromUtf8(error.what()));
        onDropped(generation);
        return;
    }
    if (frame.welcome) {
        onWelcome(frame.welcome->catalogEpoch);
    } else if (frame.pong) {
        // Only the silence timer cares.
    } else if (frame.closing) {
        // The closing message is passed by value because the coroutine can outlive this local
        // frame while it waits for a refresh.
        core::detach(
            onClosing(generation, static_cast<int>(frame.closing->reason), frame.closing->message),
            QStringLiteral("stream: closing failed: "));
    } else if (frame.subscribeRefused) {
        onSubscribeRefused(frame.subscribeRefused->channel,
                           subscribeRefusalName(frame.subscribeRefused->reason));
    } else {
        onData(frame);
    }
}

void StreamSession::noteTrouble(const QString& reason) {
    if (std::exchange(troubleSaid_, true)) {
        return;
    }
    core::logDebug((everWelcomed_ ? QStringLiteral("stream: connection to the exchange lost (")
                                  : QStringLiteral("stream: cannot connect to the exchange (")) +
                   reason + QStringLiteral("); reconnecting"));
}

void StreamSession::onWelcome(std::int64_t catalogEpoch) {
    welcomeTimer_.cancel();
    // A welcome ends the connection back-off but leaves tokenClosings_ alone, since a server may
    // welcome a socket and still reject its token right after. Only a ping resets that count.
    attempt_ = 0;
    if (std::exchange(troubleSaid_, false)) {
        core::logDebug(QStringLiteral("stream: connected to the exchange again"));
    }
    everWelcomed_ = true;
    welcomeEpoch_ = catalogEpoch;
    setWelcomed(true);
    const std::uint64_t generation = generation_;
    pingTimer_ = options_.clock->periodic(options_.pingInterval, [this, generation] {
        core::detach(ping(generation), QStringLiteral("stream: ping failed: "));
    });
    // Covers channels taken before the welcome as well as those kept through a reconnect. Each one
    // waits for a new snapshot before it accepts updates.
    for (auto& [name, channel] : channels_) {
        sendSubscribe(channel);
    }
}

void StreamSession::onSubscribeRefused(const QString& name, const QString& reason) {
    Channel* found = channels_.find(name);
    if (found == nullptr) {
        return;
    }
    // The channel is moved out and removed before its books are told, so a book that subscribes
    // again from its callback gets a new entry instead of the refused one. In that case channels_
    // is not empty and idleIfUnused below leaves the socket open.
    std::optional<Channel> channel(std::move(*found));
    channels_.remove(name);
    std::vector<std::shared_ptr<StreamBook>> books;
    for (const Subscriber& subscriber : channel->subscribers) {
        books.push_back(subscriber.book);
    }
    endBooks(books, streamRefusedError(name, reason));
    idleIfUnused();
}

void StreamSession::onData(const PbServerFrame& frame) {
    Channel* channel = channels_.find(frame.channel);
    if (channel == nullptr) {
        return;
    }
    if (isSnapshotFrame(frame)) {
        channel->ready = true;
        channel->seq = frame.seq;
    } else {
        // Updates that arrive before the snapshot have no base to apply to. This also discards
        // those still under way after a resubscribe.
        if (!channel->ready) {
            return;
        }
        // After a snapshot with seq 7 the next update must be 8. If 10 comes instead, it is not
        // delivered; the channel subscribes again and takes its new starting number from the next
        // snapshot, which may be any value.
        if (frame.seq != channel->seq + 1) {
            core::logDebug(QStringLiteral("stream: sequence gap on ") + channel->name +
                           QStringLiteral(", subscribing again"));
            resubscribe(*channel);
            return;
        }
        channel->seq = frame.seq;
    }
    // Copied because a book may release the channel during delivery, after which the channel
    // pointer must not be used.
    const QString name = channel->name;
    // Delivery walks a copy, so that a book may cancel subscriptions meanwhile. The copy reuses
    // one buffer unless a delivery is already under way.
    std::vector<std::shared_ptr<StreamBook>> nested;
    std::vector<std::shared_ptr<StreamBook>>& books = delivering_ ? nested : deliveryBuffer_;
    const bool outermost = !delivering_;
    delivering_ = true;
    books.clear();
    for (const Subscriber& subscriber : channel->subscribers) {
        books.push_back(subscriber.book);
    }
    // Clearing in a destructor drops the book references and frees the shared buffer even if
    // onFrame throws. A nested delivery clears only its own list and leaves delivering_ set for
    // the outer one.
    struct DeliveryEnd {
        bool outermost;
        bool& delivering;
        std::vector<std::shared_ptr<StreamBook>>& books;
        ~DeliveryEnd() {
            books.clear();
            if (outermost) {
                delivering = false;
            }
        }
    } deliveryEnd{outermost, delivering_, books};
    // Every book of the copy gets the frame, even when one of them closes the session
    // meanwhile (closeAll ends the others first: they see their end, then this frame).
    for (const auto& book : books) {
        book->onFrame(frame);
    }
    // The books have received the delisting frame by now. The channel is forgotten without an
    // unsubscribe frame, and a later cancel of its subscriptions finds no channel and does
    // nothing.
    if (frame.symbolDelisted) {
        channels_.remove(name);
        idleIfUnused();
    }
}

QCoro::Task<void> StreamSession::onClosing(std::uint64_t generation, int reason, QString message) {
    const auto closeReason = static_cast<PbCloseReason>(reason);
    if (closeReason == PbCloseReason::tokenExpired || closeReason == PbCloseReason::tokenInvalid) {
        teardown();
        resetAllChannels();
        // The first token closing uses a window of 250 and, with no earlier refresh, refreshes at
        // once. If a second comes 100 ms after that refresh, its window is 500, so it retries no
        // sooner than 400 ms later and leaves the refresh to connect.
        const std::int64_t window = backoffWindowMs(tokenClosings_, options_.maxBackoff.count());
        ++tokenClosings_;
        // A server that welcomes and then rejects every token must not make us refresh in a
        // loop: at most one forced refresh per back-off window. The token it refused is not
        // sent again either: a closing within the window reconnects once the window has passed,
        // and that connect refreshes first.
        const std::int64_t sinceRefresh =
            lastForcedRefreshMs_ ? monotonicMs() - *lastForcedRefreshMs_ : window;
        if (sinceRefresh < window) {
            attempt_ = std::max(attempt_, tokenClosings_);
            refreshBeforeConnect_ = true;
            scheduleRetry(std::chrono::milliseconds(window - sinceRefresh));
            co_return;
        }
        const std::weak_ptr<StreamSession*> alive = self_;
        const bool signedIn = co_await forceRefresh();
        if (alive.expired()) {
            co_return;
        }
        if (!signedIn) {
            closeAll(streamUnauthorizedError());
            co_return;
        }
        // teardown above raised the generation by exactly one. Any other value means that
        // something else, such as a subscribe during the refresh, has already started or ended a
        // connection, and a retry here would compete with it.
        if (generation_ == generation + 1) {
            // The welcome reset attempt_ to 0, so the count of token closings is used to keep the
            // delay growing across repeated rejections.
            attempt_ = std::max(attempt_, tokenClosings_ - 1);
            scheduleRetry();
        }
        co_return;
    }
    if (closeReason == PbCloseReason::accountDeleted) {
        closeAll(streamAccountDeletedError(message));
        co_return;
    }
    onDropped(generation);
}

QCoro::Task<bool> StreamSession::forceRefresh() {
    // Noted before the call, so a refresh that fails or takes long still counts towards the limit
    // of one per window.
    lastForcedRefreshMs_ = monotonicMs();
    try {
        co_return co_await options_.refresher();
    } catch (const std::exception& error) {
        // A failed refresh still retries, with whatever token there is then.
        core::logDebug(QStringLiteral("stream: token refresh failed: ") +
                       QString::fromUtf8(error.what()));
    }
    co_return true;
}

QCoro::Task<void> StreamSession::ping(std::uint64_t generation) {
    if (generation != generation_) {
        co_return;
    }
    // A socket that lived to its first ping was not thrown out for its token.
    tokenClosings_ = 0;
    send(encodePing(options_.clock->nowMilliseconds()));
    const std::weak_ptr<StreamSession*> alive = self_;
    std::optional<QString> token;
    try {
        token = co_await options_.tokenProvider();
    } catch (const std::exception&) {
        // A failed lookup is no proof of a sign-out, so the socket stays up and the next ping asks
        // again.
        co_return;
    }
    if (alive.expired() || generation != generation_) {
        co_return;
    }
    if (!token) {
        closeAll(streamUnauthorizedError());
        co_return;
    }
    // A changed token is sent over the open socket, which avoids a reconnect.
    if (*token != lastToken_) {
        lastToken_ = *token;
        send(encodeRefresh(*token));
    }
}

// The timers and the listener can all report the same loss. The first report raises the generation
// in teardown, and the others then return here, so only one retry is scheduled.
void StreamSession::onDropped(std::uint64_t generation) {
    if (generation != generation_) {
        return;
    }
    teardown();
    resetAllChannels();
    scheduleRetry();
}

void StreamSession::scheduleRetry(std::chrono::milliseconds earliest) {
    if (channels_.empty()) {
        return;
    }
    // The delay is a random part of the window: with attempt_ at 2 the window is 1000, and a
    // random value of 0.3 gives 300 ms. An earliest of 400 ms would win over that. attempt_ grows
    // only after the window is taken, so the first retry uses the smallest one.
    const std::int64_t window = backoffWindowMs(attempt_, options_.maxBackoff.count());
    ++attempt_;
    const auto delay =
        std::max(earliest, std::chrono::milliseconds(static_cast<std::int64_t>(
                               std::llround(options_.random->nextDouble() * window))));
    retryTimer_ = options_.clock->singleShot(delay, [this] {
        // The retry stops counting as pending before the connect begins. The channels are checked
        // again because they may have been released during the wait.
        retryTimer_.cancel();
        if (!channels_.empty()) {
            core::detach(connect(), QStringLiteral("stream: connect failed: "));
        }
    });
}

void StreamSession::resetChannel(Channel& channel) {
    // Books are told only when the channel really was ready, so repeated resets do not notify them
    // again.
    const bool wasReady = channel.ready;
    channel.ready = false;
    if (wasReady) {
        for (const Subscriber& subscriber : channel.subscribers) {
            subscriber.book->setReady(false);
        }
    }
}

void StreamSession::resetAllChannels() {
    for (auto& [name, channel] : channels_) {
        resetChannel(channel);
    }
}

void StreamSession::resubscribe(Channel& channel) {
    resetChannel(channel);
    // Without a welcome nothing is sent, since onWelcome subscribes every wanted channel anyway.
    if (welcomed_) {
        sendUnsubscribe(channel.name);
        sendSubscribe(channel);
    }
}

void StreamSession::remove(const QString& name, std::uint64_t id) {
    Channel* channel = channels_.find(name);
    if (channel == nullptr) {
        return;
    }
    auto& subscribers = channel->subscribers;
    const auto it = std::find_if(subscribers.begin(), subscribers.end(),
                                 [id](const Subscriber& s) { return s.id == id; });
    // A missing id or channel is normal here: a refusal, a delisting or closeAll may have dropped
    // it while the subscription object lived on.
    if (it == subscribers.end()) {
        return;
    }
    // The book may be released with its last reference here; keep it until we are done.
    const std::shared_ptr<StreamBook> keep = it->book;
    subscribers.erase(it);
    // The server is told only when the last subscriber leaves; until then the others go on
    // receiving the channel.
    if (subscribers.empty()) {
        channels_.remove(name);
        if (welcomed_) {
            sendUnsubscribe(name);
        }
    }
    idleIfUnused();
}

void StreamSession::idleIfUnused() {
    if (!channels_.empty()) {
        return;
    }
    idleTimer_ = options_.clock->singleShot(options_.idleDelay, [this] {
        // Checked again when the timer fires, so a channel wanted by then keeps the socket.
        if (channels_.empty()) {
            disconnectSocket();
        }
    });
}

// A deliberate disconnect, unlike a drop, also cancels the pending retry and forgets the back-off,
// so the next subscribe connects without delay.
void StreamSession::disconnectSocket() {
    retryTimer_.cancel();
    idleTimer_.cancel();
    teardown();
    attempt_ = 0;
    refreshBeforeConnect_ = false;
}

void StreamSession::sendSubscribe(Channel& channel) {
    // Updates are refused from here until the snapshot that answers this request.
    channel.ready = false;
    send(encodeSubscribe(channel.name));
}

void StreamSession::sendUnsubscribe(const QString& channel) {
    send(encodeUnsubscribe(channel));
}

void StreamSession::send(const QByteArray& frame) {
    if (connection_) {
        connection_->send(frame);
    }
}

void StreamSession::closeAll(std::exception_ptr error) {
    // The books are collected first and ended last. By the time their callbacks run, the channels
    // are gone and the socket is closed, so a book that subscribes again starts a new connection
    // that this call does not tear down.
    std::vector<std::shared_ptr<StreamBook>> books;
    for (const auto& [name, channel] : channels_) {
        for (const Subscriber& subscriber : channel.subscribers) {
            books.push_back(subscriber.book);
        }
    }
    channels_.clear();
    disconnectSocket();
    endBooks(books, error);
}

void StreamSession::endBooks(const std::vector<std::shared_ptr<StreamBook>>& books,
                             std::exception_ptr error) {
    for (const auto& book : books) {
        // A book that holds two channels is listed twice but ended once. The flags are set before
        // the callback, so a closeAll made from inside it cannot end the same book again.
        if (book->isEnded()) {
            continue;
        }
        book->setEnded();
        book->setReady(false);
        book->endedBySession(error);
    }
}

// Skips what is left of the back-off wait but keeps attempt_, so if this connect fails too, the
// delays go on growing from where they were.
void StreamSession::reconnectNow() {
    if (connection_ || connecting_ || channels_.empty()) {
        return;
    }
    retryTimer_.cancel();
    core::detach(connect(), QStringLiteral("stream: connect failed: "));
}

void StreamSession::teardown() {
    // Raised first, so that whatever the steps below set off is already stale. The retry and idle
    // timers are left running; disconnectSocket cancels those.
    ++generation_;
    pingTimer_.cancel();
    silenceTimer_.cancel();
    welcomeTimer_.cancel();
    if (connection_) {
        connection_->cancelListen();
        connection_->close();
        connection_.reset();
    }
    connecting_ = false;
    // Comes last because it notifies synchronously: a listener that looks at the session then
    // finds no connection and no connect under way.
    setWelcomed(false);
}

void StreamSession::setWelcomed(bool welcomed) {
    if (welcomed_ == welcomed) {
        return;
    }
    // Stored before it is announced, so a listener that calls welcomed() sees the new value.
    welcomed_ = welcomed;
    connectionStates_.add(welcomed);
    emit connectionStateChanged(welcomed);
}

}  // namespace pm::api
