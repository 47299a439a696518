#include "app/chat/chat_controller.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/client_exceptions.h"
#include "api/stream/stream_session.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/chat/mentions.h"
#include "app/settings/trader_prefs.h"
#include "core/detach.h"
#include "core/errors.h"
#include "core/event_loop.h"
#include "core/log.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::chat {

namespace {

// The room's subscription ends for good on these: the session is over or the account is gone.
bool chatRoomEnded(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const api::CorvaneClientUnauthorized&) {
        return true;
    } catch (const api::AccountDeletedException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A call that may have run on the server without the answer reaching us.
bool chatOutcomeUnknown(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::CorvaneClientException& failure) {
        return failure.statusCode() == -1;
    } catch (...) {
        return false;
    }
}

std::map<QString, QString> mutedOf(const core::Json& section) {
    std::map<QString, QString> muted;
    const auto found = section.find("muted");
    if (found == section.end() || !found->is_object()) {
        return muted;
    }
    for (const auto& [id, handle] : found->items()) {
        if (handle.is_string()) {
            muted.emplace(QString::fromStdString(id),
                          QString::fromStdString(handle.get<std::string>()));
        }
    }
    return muted;
}

}  // namespace

ChatController::Services ChatController::servicesOf(api::Client& client, shell::TraderPrefs& prefs,
                                                    auth::Identity& identity,
                                                    platform::PreferencesStore& preferences,
                                                    terminal::SignInState signIn,
                                                    core::Clock& clock) {
    return Services{
        .room = [&client] { return client.chat.room(); },
        .connection = client.socket().connectionStates(),
        .caller = client.caller(),
        .prefs = prefs,
        .identity = identity,
        .preferences = preferences,
        .signIn = signIn,
        .clock = clock,
    };
}

ChatController::Services ChatController::processServices() {
    return servicesOf(
        auth::client(), shell::TraderPrefs::instance(), auth::Identity::instance(),
        *platform::PlatformServices::instance().preferences,
        {.signingOut = &auth::signingOut(), .session = &auth::clientWiring().session()},
        core::Clock::system());
}

ChatController::ChatController(Services services, QObject* parent)
    : ChatRoomSettings(parent), services_(std::move(services)) {}

ChatController::ChatController(QObject* parent) : ChatRoomSettings(parent) {}

ChatController::~ChatController() {
    dispose();
}

const ChatController::Services& ChatController::services() const {
    if (!services_) {
        throw core::StateError("The floor chat is not started.");
    }
    return *services_;
}

api::EndpointChat& ChatController::endpoint() {
    if (!endpoint_) {
        endpoint_.emplace(services().caller);
    }
    return *endpoint_;
}

void ChatController::start() {
    if (started_ || disposed_) {
        return;
    }
    started_ = true;
    if (!services_) {
        services_.emplace(processServices());
    }
    prefsListener_ = services_->prefs.addListener([this] { notify(); });
    identityListener_ = services_->identity.addListener([this] { notify(); });
    subscribe();
    try {
        connection_ =
            services_->connection.listen([this](bool welcomed) { onConnection(welcomed); });
    } catch (const core::StateError&) {
        core::logDebug(QStringLiteral("chat: no connection states to follow"));
    }
    readSeen();
    rereadShareTrades();
}

void ChatController::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    retry_.cancel();
    room_.cancel();
    connection_.cancel();
    prefsListener_.reset();
    identityListener_.reset();
    mentioned_.close();
}

// --- Readers ---------------------------------------------------------------------------------

std::optional<QString> ChatController::me() {
    try {
        const auto& session = auth::clientWiring().session().current();
        if (session) {
            return session->authUserId.toString(QUuid::WithoutBraces);
        }
    } catch (const core::StateError&) {
        // No client yet: nobody is signed in.
    }
    return std::nullopt;
}

std::optional<QString> ChatController::myId() const {
    if (!services_) {
        return me();
    }
    const api::ClientAuthSessionManager* session = services_->signIn.session;
    if (session == nullptr || !session->current()) {
        return std::nullopt;
    }
    return session->current()->authUserId.toString(QUuid::WithoutBraces);
}

std::optional<QString> ChatController::handle() const {
    return services_ ? services_->identity.name() : std::nullopt;
}

std::vector<api::ChatItemWire> ChatController::items() const {
    const std::set<QString> hidden = muted();
    std::vector<api::ChatItemWire> shown;
    shown.reserve(received_.size());
    for (const api::ChatItemWire& item : received_) {
        if (item.kind != u"message" || !hidden.contains(item.userId)) {
            shown.push_back(item);
        }
    }
    return shown;
}

std::map<QString, QString> ChatController::mutedHandles() const {
    return services_ ? mutedOf(services_->prefs.map(kSection)) : std::map<QString, QString>{};
}

std::set<QString> ChatController::muted() const {
    std::set<QString> ids;
    for (const auto& [id, handle] : mutedHandles()) {
        ids.insert(id);
    }
    return ids;
}

// --- The room ----------------------------------------------------------------------------------

void ChatController::subscribe() {
    retry_.cancel();
    room_.cancel();
    try {
        room_ = services_->room().listen(
            [this](const api::ChatFrameWire& frame) { onFrame(frame); },
            [this](std::exception_ptr error) {
                room_.cancel();  // the subscription ends at its first error
                onDrop(std::move(error));
            },
            [this] { onDrop(nullptr); });
    } catch (...) {
        // Opening failed at once (no client, no stream): the same as a drop.
        const std::exception_ptr error = std::current_exception();
        core::postToEventLoop([self = QPointer<ChatController>(this), error] {
            if (self) {
                self->onDrop(error);
            }
        });
    }
}

void ChatController::onFrame(const api::ChatFrameWire& frame) {
    if (disposed_) {
        return;
    }
    connected_ = true;
    online_ = static_cast<int>(frame.online);
    if (frame.kind == u"snapshot") {
        received_ = frame.items;
    } else if (frame.kind == u"item") {
        std::vector<api::ChatItemWire> added;
        for (const api::ChatItemWire& item : frame.items) {
            const bool known = std::ranges::any_of(
                received_, [&](const api::ChatItemWire& held) { return held.id == item.id; });
            if (!known) {
                received_.push_back(item);
                added.push_back(item);
            }
        }
        if (received_.size() > kRoomCap) {
            received_.erase(
                received_.begin(),
                received_.begin() + static_cast<std::ptrdiff_t>(received_.size() - kRoomCap));
        }
        tellMentions(added);
    } else if (frame.kind == u"deleted" && frame.deletedId) {
        std::erase_if(received_,
                      [&](const api::ChatItemWire& item) { return item.id == *frame.deletedId; });
    }
    notify();
}

void ChatController::onDrop(std::exception_ptr error) {
    if (disposed_) {
        return;
    }
    connected_ = false;
    notify();
    if (terminal::feedSignedOut(services_->signIn) || chatRoomEnded(error)) {
        return;
    }
    retry_ = services_->clock.singleShot(kRetryDelay, [this] {
        if (!disposed_) {
            subscribe();
        }
    });
}

void ChatController::onConnection(bool welcomed) {
    if (welcomed || disposed_ || !connected_ || terminal::feedSignedOut(services_->signIn)) {
        return;
    }
    connected_ = false;
    notify();
}

void ChatController::tellMentions(const std::vector<api::ChatItemWire>& added) {
    const std::optional<QString> mine = handle();
    if (added.empty() || !mine || mine->isEmpty() || !mentioned_.hasListener()) {
        return;
    }
    const std::optional<QString> self = myId();
    const std::set<QString> hidden = muted();
    for (const api::ChatItemWire& item : added) {
        if (item.kind == u"message" && item.userId != self && !hidden.contains(item.userId) &&
            mentions(item.text.value_or(QString()), *mine)) {
            mentioned_.add(item);
        }
    }
}

void ChatController::notify() {
    if (disposed_) {
        return;
    }
    if (seenMs_) {
        unread.set(unreadMentions(items(), handle(), myId(), *seenMs_));
    }
    notifyListeners();
}

// --- Seen mentions -------------------------------------------------------------------------------

void ChatController::readSeen() {
    core::postToEventLoop([self = QPointer<ChatController>(this)] {
        if (!self || self->disposed_) {
            return;
        }
        std::optional<std::int64_t> stored;
        try {
            stored = self->services_->preferences.getInt(kSeenKey);
        } catch (...) {
            core::logFailure(QStringLiteral("chat: the seen time does not read: "),
                             std::current_exception());
        }
        if (!self->seenMs_) {
            self->seenMs_ = stored.value_or(0);
        }
        self->notify();
    });
}

QCoro::Task<void> ChatController::markMentionsSeen() {
    if (disposed_ || !services_) {
        co_return;
    }
    std::int64_t t = 0;
    if (received_.empty()) {
        t = services_->clock.nowMilliseconds();
    } else {
        for (const api::ChatItemWire& item : received_) {
            t = std::max(t, item.atMs);
        }
    }
    if (seenMs_ == t && unread.value() == 0) {
        co_return;
    }
    seenMs_ = t;
    notify();
    try {
        services_->preferences.setInt(kSeenKey, t);
    } catch (...) {
        core::logFailure(QStringLiteral("chat: the seen time was not stored: "),
                         std::current_exception());
    }
}

// --- Muting
// ----------------------------------------------------------------------------------------

void ChatController::mute(const QString& userId, const QString& handle) {
    std::map<QString, QString> muted = mutedHandles();
    muted[userId] = handle;
    writeMuted(std::move(muted));
}

void ChatController::unmute(const QString& userId) {
    std::map<QString, QString> muted = mutedHandles();
    muted.erase(userId);
    writeMuted(std::move(muted));
}

void ChatController::writeMuted(std::map<QString, QString> muted) {
    if (!services_) {
        return;
    }
    core::Json section = services_->prefs.map(kSection);
    core::Json map = core::Json::object();
    for (const auto& [id, handle] : muted) {
        map[id.toStdString()] = handle.toStdString();
    }
    section[kMutedKey.toStdString()] = std::move(map);
    services_->prefs.put(kSection, std::move(section));
    notify();
}

// --- Share my trades -----------------------------------------------------------------------------

void ChatController::rereadShareTrades() {
    if (disposed_ || !services_ || shareTradesReading_) {
        return;
    }
    core::detach(readShareTrades(), QStringLiteral("chat: reading the share flag failed: "));
}

QCoro::Task<void> ChatController::readShareTrades() {
    const QPointer<ChatController> self(this);
    shareTradesReading_ = true;
    std::optional<bool> answer;
    try {
        answer = co_await endpoint().shareTrades();
    } catch (...) {
        core::logFailure(QStringLiteral("chat: the share flag does not read: "),
                         std::current_exception());
    }
    if (!self || disposed_) {
        co_return;
    }
    shareTradesReading_ = false;
    shareTradesReadFailed_ = !answer.has_value();
    if (answer) {
        shareTrades_ = answer;
    }
    notify();
}

QCoro::Task<void> ChatController::setShareTrades(bool share) {
    const QPointer<ChatController> self(this);
    api::EndpointChat& calls = endpoint();  // without services: fails before any change
    const std::optional<bool> before = shareTrades_;
    shareTrades_ = share;
    notify();
    try {
        co_await calls.setShareTrades(share);
    } catch (...) {
        if (self) {
            shareTrades_ = before;
            notify();
        }
        throw;
    }
}

// --- Calls
// -----------------------------------------------------------------------------------------

QCoro::Task<api::ChatItemWire> ChatController::send(QString text) {
    const QPointer<ChatController> self(this);
    const QString trimmed = text.trimmed();
    const bool retrying = unsettled_ && unsettled_->text == trimmed;
    const QString key =
        retrying ? unsettled_->key : QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::optional<api::ChatItemWire> stored;
    std::exception_ptr failure;
    try {
        // A named value: g++ 12 destroys a temporary inside a co_await expression twice.
        api::CallOptions options{.idempotencyKey = key};
        stored = co_await endpoint().send(std::move(text), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (failure && chatOutcomeUnknown(failure)) {
            unsettled_ = UnsettledSend{.text = trimmed, .key = key};
        } else if (unsettled_ && unsettled_->key == key) {
            unsettled_.reset();
        }
    }
    if (stored) {
        co_return api::ChatItemWire(*stored);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> ChatController::report(std::int64_t id) {
    co_await endpoint().report(id);
}

QCoro::Task<void> ChatController::delete_(std::int64_t id) {
    co_await endpoint().delete_(id);
}

QCoro::Task<std::vector<QString>> ChatController::handles(QString prefix) {
    co_return co_await endpoint().handles(std::move(prefix));
}

}  // namespace pm::app::chat
