#include "api/client_auth_session_manager.h"

#include "api/client.h"
#include "api/client_exceptions.h"
#include "api/generated/endpoints.h"
#include "api/server_address.h"
#include "core/json.h"
#include "core/log.h"
#include "core/timeout.h"

namespace pm::api {

namespace {

int defaultPortFor(const QString& scheme) {
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) {
        return 443;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
        return 80;
    }
    return -1;
}

// The refusals that mean the server no longer accepts the refresh token.
bool isRefusedRefreshToken(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RefreshTokenNotFoundException&) {
        return true;
    } catch (const RefreshTokenMalformedException&) {
        return true;
    } catch (const RefreshTokenInvalidSecretException&) {
        return true;
    } catch (const RefreshTokenExpiredException&) {
        return true;
    } catch (const CorvaneClientUnauthorized&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A failure after which the server may have rotated the refresh token without the client hearing
// of it: no answer came (a time-out, a dropped connection).
bool isUnanswered(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CorvaneClientException& e) {
        return e.statusCode() == -1;
    } catch (const core::TimeoutError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RemoteError& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A change of user or sign-in method; a sign-in and a sign-out count as changes.
bool isSignificantChange(const std::optional<AuthSuccess>& from,
                         const std::optional<AuthSuccess>& to) {
    if (from.has_value() != to.has_value()) {
        return true;
    }
    if (!from) {
        return false;
    }
    return from->authUserId != to->authUserId || from->authStrategy != to->authStrategy;
}

// The client as the session's host.
class ClientSessionHost final : public AuthSessionHost {
  public:
    explicit ClientSessionHost(Client& client) : client_(client) {}
    EndpointJwtRefresh& jwtRefresh() override { return client_.jwtRefresh; }
    EndpointStatus& authStatus() override { return client_.modules.auth.status; }
    QCoro::Task<void> closeStreams() override { return client_.closeStreams(); }

  private:
    Client& client_;
};

}  // namespace

std::optional<QString> authStorageKeyFor(const QUrl& serverUrl) {
    const QString host = serverUrl.host();
    if (host == productionServerUrl().host()) {
        return std::nullopt;
    }
    const int port = serverUrl.port(defaultPortFor(serverUrl.scheme()));
    return QLatin1String(kDefaultAuthStorageKey) + u':' + host + u':' + QString::number(port);
}

QString toString(RefreshResult result) {
    switch (result) {
        case RefreshResult::success:
            return QStringLiteral("RefreshResult.success");
        case RefreshResult::skipped:
            return QStringLiteral("RefreshResult.skipped");
        case RefreshResult::failedUnauthorized:
            return QStringLiteral("RefreshResult.failedUnauthorized");
        case RefreshResult::failedOther:
            return QStringLiteral("RefreshResult.failedOther");
    }
    return {};
}

// --- KeyValueClientAuthSuccessStorage --------------------------------------------------------

KeyValueClientAuthSuccessStorage::KeyValueClientAuthSuccessStorage(
    std::shared_ptr<platform::SecureKeyValueStorage> storage, QString key)
    : storage_(std::move(storage)), key_(std::move(key)) {}

QCoro::Task<std::optional<AuthSuccess>> KeyValueClientAuthSuccessStorage::get() {
    const std::optional<QString> text = co_await storage_->get(key_);
    if (!text) {
        co_return std::nullopt;
    }
    co_return AuthSuccess::fromJson(core::parseJson(*text));
}

QCoro::Task<void> KeyValueClientAuthSuccessStorage::set(std::optional<AuthSuccess> value) {
    std::optional<QString> text;
    if (value) {
        text = core::writeJsonQString(value->toJson());
    }
    co_await storage_->set(key_, std::move(text));
}

// --- AuthInfoListenable ----------------------------------------------------------------------

const std::optional<AuthSuccess>& AuthInfoListenable::value() const {
    return manager_.current();
}

// --- ClientAuthSessionManager ----------------------------------------------------------------

ClientAuthSessionManager::ClientAuthSessionManager(
    std::shared_ptr<ClientAuthSuccessStorage> storage, core::Clock* clock)
    : storage_(std::move(storage)),
      clock_(clock ? *clock : core::Clock::system()),
      listenable_(*this),
      changes_(core::StreamControllerOptions{.broadcast = true}) {}

void ClientAuthSessionManager::attachHost(Client* client) {
    clientHost_ = client ? std::make_unique<ClientSessionHost>(*client) : nullptr;
    host_ = clientHost_.get();
}

void ClientAuthSessionManager::attachHost(AuthSessionHost* host) {
    clientHost_.reset();
    host_ = host;
}

QCoro::Task<bool> ClientAuthSessionManager::initialize() {
    co_await restore();
    try {
        co_await validateAuthentication();
        co_return true;
    } catch (const CorvaneClientException& e) {
        core::logDebug(QStringLiteral("auth: validating the session failed: ") + e.toString());
    } catch (const core::TimeoutError&) {
        core::logDebug(QStringLiteral("auth: validating the session timed out"));
    }
    co_return false;
}

QCoro::Task<void> ClientAuthSessionManager::restore() {
    const core::LifeGuard guard = life_.guard();
    std::optional<AuthSuccess> stored;
    bool unreadable = false;
    try {
        stored = co_await storage_->get();
    } catch (const core::FormatError& e) {
        // A corrupt entry would fail this and every later start-up: drop it and start afresh.
        core::logDebug(QStringLiteral("auth: dropping the unreadable stored session: ") +
                       QString::fromUtf8(e.what()));
        unreadable = true;
    }
    if (!guard) {
        co_return;
    }
    if (unreadable) {
        try {
            co_await storage_->set(std::nullopt);
        } catch (const std::exception& e) {
            core::logDebug(QStringLiteral("auth: deleting the stored session failed: ") +
                           QString::fromUtf8(e.what()));
        }
        if (!guard) {
            co_return;
        }
    }
    current_ = std::move(stored);
    notify();
}

QCoro::Task<bool> ClientAuthSessionManager::validateAuthentication() {
    co_return co_await core::withTimeout(validate(), kValidationTimeout, clock_);
}

QCoro::Task<std::optional<QString>> ClientAuthSessionManager::accessToken() {
    const core::LifeGuard guard = life_.guard();
    if (refreshDue()) {
        co_await refresh(false);
        if (!guard) {
            co_return std::nullopt;
        }
    }
    if (current_ && !current_->token.isEmpty()) {
        // A copy: QCoro moves from an lvalue co_returned into another type (here the optional).
        co_return std::optional<QString>(current_->token);
    }
    co_return std::nullopt;
}

QCoro::Task<RefreshResult> ClientAuthSessionManager::refresh(bool force) {
    if (!refreshInFlight_) {
        const std::uint64_t serial = ++refreshSerial_;
        auto finished = std::make_shared<bool>(false);
        core::SharedTask<RefreshResult> task(runRefresh(force, serial, finished));
        // A refresh with nothing to do has finished by now; keeping it would block the slot.
        if (!*finished) {
            refreshInFlight_ = task;
        }
        co_return co_await task;
    }
    const core::SharedTask<RefreshResult> inFlight = *refreshInFlight_;
    co_return co_await inFlight;
}

QCoro::Task<RefreshResult> ClientAuthSessionManager::runRefresh(bool force, std::uint64_t serial,
                                                                std::shared_ptr<bool> finished) {
    const core::LifeGuard guard = life_.guard();
    const RefreshResult result = co_await refreshOnce(force);
    *finished = true;
    if (guard && refreshSerial_ == serial) {
        refreshInFlight_.reset();
    }
    co_return result;
}

QCoro::Task<RefreshResult> ClientAuthSessionManager::refreshOnce(bool force) {
    const core::LifeGuard guard = life_.guard();
    const std::optional<AuthSuccess> session = current_;
    if (!session || !session->refreshToken) {
        co_return RefreshResult::skipped;
    }
    if (!force && !refreshDue()) {
        co_return RefreshResult::skipped;
    }
    if (!host_) {
        core::logDebug(QStringLiteral(
            "auth: refresh failed: ClientAuthSessionManager is not attached to a client"));
        co_return RefreshResult::failedOther;
    }
    std::optional<AuthSuccess> renewed;
    std::exception_ptr failure;
    try {
        renewed = co_await host_->jwtRefresh().refreshAccessToken(*session->refreshToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return RefreshResult::failedOther;
    }
    // A sign-in or sign-out while the call ran wins over whatever the call said about the old
    // session.
    if (!isCurrent(session)) {
        core::logDebug(QStringLiteral("auth: refresh outcome dropped, the session changed"));
        co_return failure ? RefreshResult::failedOther : RefreshResult::success;
    }
    if (!failure) {
        try {
            co_await updateSignedInUser(std::move(renewed));
            co_return RefreshResult::success;
        } catch (...) {
            failure = std::current_exception();
        }
        core::logDebug(QStringLiteral("auth: storing the refreshed session failed: ") +
                       describe(failure));
        // The server replaced the refresh token this session still holds.
        if (guard && isCurrent(session)) {
            refreshOwed_ = true;
        }
        co_return RefreshResult::failedOther;
    }
    if (isRefusedRefreshToken(failure)) {
        core::logDebug(QStringLiteral("auth: refresh token refused: ") + describe(failure));
        try {
            co_await updateSignedInUser(std::nullopt);
        } catch (const std::exception& e) {
            core::logDebug(QStringLiteral("auth: clearing the session failed: ") +
                           QString::fromUtf8(e.what()));
        }
        co_return RefreshResult::failedUnauthorized;
    }
    core::logDebug(QStringLiteral("auth: refresh failed: ") + describe(failure));
    if (isUnanswered(failure)) {
        refreshOwed_ = true;
    }
    co_return RefreshResult::failedOther;
}

QCoro::Task<void> ClientAuthSessionManager::updateSignedInUser(std::optional<AuthSuccess> session) {
    const core::LifeGuard guard = life_.guard();
    const bool significant = isSignificantChange(current_, session);
    co_await storage_->set(session);
    if (!guard) {
        co_return;
    }
    current_ = std::move(session);
    refreshOwed_ = false;
    if (significant && host_) {
        co_await host_->closeStreams();
        if (!guard) {
            co_return;
        }
    }
    notify();
}

QCoro::Task<bool> ClientAuthSessionManager::signOutDevice() {
    co_return co_await signOut(nullptr);
}

QCoro::Task<bool> ClientAuthSessionManager::validate() {
    const core::LifeGuard guard = life_.guard();
    if (!current_) {
        co_return true;
    }
    const RefreshResult refreshed = co_await refresh(true);
    if (!guard) {
        co_return false;
    }
    // The verdict is about this session; a sign-in or sign-out meanwhile makes it moot.
    const std::optional<AuthSuccess> checked = current_;
    if (refreshed != RefreshResult::failedUnauthorized && checked) {
        const bool valid = co_await requireHost().authStatus().isSignedIn();
        if (!guard) {
            co_return false;
        }
        if (valid) {
            co_return true;
        }
    }
    if (!isCurrent(checked)) {
        core::logDebug(QStringLiteral("auth: validation verdict dropped, the session changed"));
        co_return true;
    }
    co_return co_await signOut(&checked);
}

QCoro::Task<bool> ClientAuthSessionManager::signOut(
    const std::optional<AuthSuccess>* onlyIfCurrent) {
    const core::LifeGuard guard = life_.guard();
    AuthSessionHost& host = requireHost();
    co_await host.closeStreams();
    if (!guard) {
        co_return false;
    }
    bool serverSignedOut = true;
    try {
        co_await host.authStatus().signOutDevice();
    } catch (...) {
        core::logDebug(QStringLiteral("auth: signing out on the server failed: ") +
                       describe(std::current_exception()));
        serverSignedOut = false;
    }
    if (!guard) {
        co_return false;
    }
    if (onlyIfCurrent && !isCurrent(*onlyIfCurrent)) {
        core::logDebug(QStringLiteral("auth: sign-out dropped, a new session arrived meanwhile"));
        co_return serverSignedOut;
    }
    co_await updateSignedInUser(std::nullopt);
    co_return serverSignedOut;
}

bool ClientAuthSessionManager::refreshDue() const {
    if (!current_ || !current_->refreshToken) {
        return false;
    }
    return refreshOwed_ || (current_->tokenExpiresAt && isExpiring(*current_->tokenExpiresAt));
}

bool ClientAuthSessionManager::isExpiring(const QDateTime& expiry) const {
    const std::int64_t margin = std::chrono::milliseconds(kRefreshMargin).count();
    return clock_.nowMilliseconds() + margin > expiry.toMSecsSinceEpoch();
}

bool ClientAuthSessionManager::isCurrent(const std::optional<AuthSuccess>& session) const {
    return current_ == session;
}

AuthSessionHost& ClientAuthSessionManager::requireHost() const {
    if (!host_) {
        throw core::StateError("ClientAuthSessionManager is not attached to a client");
    }
    return *host_;
}

void ClientAuthSessionManager::notify() {
    listenable_.notify();
    changes_.add(current_);
}

}  // namespace pm::api
