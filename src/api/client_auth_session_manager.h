#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

#include "api/auth_session.h"
#include "api/auth_session_seams.h"
#include "api/generated/records.h"
#include "core/clock.h"
#include "core/life_token.h"
#include "core/observable.h"
#include "core/shared_task.h"
#include "core/stream.h"
#include "platform/secure_key_value_storage.h"

namespace pm::api {

// The keychain key of the production server's session.
inline constexpr char kDefaultAuthStorageKey[] = "corvane_auth_success_key";

// "RefreshResult.success", ...
QString toString(RefreshResult result);

// None for the production API host; otherwise "corvane_auth_success_key:<host>:<port>" (the
// scheme's default port when the URL names none), so sessions of different servers never mix.
std::optional<QString> authStorageKeyFor(const QUrl& serverUrl);

// Where the session is kept between runs.
class ClientAuthSuccessStorage {
  public:
    virtual ~ClientAuthSuccessStorage() = default;
    virtual QCoro::Task<std::optional<AuthSuccess>> get() = 0;
    virtual QCoro::Task<void> set(std::optional<AuthSuccess> value) = 0;
};

// The session as the JSON text of AuthSuccess under one keychain key.
class KeyValueClientAuthSuccessStorage final : public ClientAuthSuccessStorage {
  public:
    KeyValueClientAuthSuccessStorage(std::shared_ptr<platform::SecureKeyValueStorage> storage,
                                     QString key);

    // Fails with core::JsonFormatError when the stored text is not a session.
    QCoro::Task<std::optional<AuthSuccess>> get() override;
    QCoro::Task<void> set(std::optional<AuthSuccess> value) override;

    const QString& key() const { return key_; }

  private:
    std::shared_ptr<platform::SecureKeyValueStorage> storage_;
    QString key_;
};

class ClientAuthSessionManager;

// The observable view of the session that the app's services follow: value() is the current
// session; listeners run after every sign-in change, in order, over a copy of the list.
class AuthInfoListenable : public core::ChangeNotifier {
    Q_OBJECT

  public:
    const std::optional<AuthSuccess>& value() const;

  private:
    friend class ClientAuthSessionManager;
    explicit AuthInfoListenable(const ClientAuthSessionManager& manager) : manager_(manager) {}
    void notify() { notifyListeners(); }

    const ClientAuthSessionManager& manager_;
};

// The signed-in user's session: kept in the keychain, handed to every RPC call and to the live
// stream, refreshed shortly before it expires or when the server rejects it (never more than one
// refresh under way), checked with the server at start-up, and ended by signing out. Only the
// server's refusal of the refresh token ends it on its own: a refresh that got no answer (a
// time-out, a dropped connection) may still have replaced the refresh token on the server, so
// the next token handed out refreshes again first, while the server still takes the old one.
class ClientAuthSessionManager final : public AuthSession {
  public:
    static constexpr std::chrono::seconds kRefreshMargin{30};
    static constexpr std::chrono::seconds kValidationTimeout{2};

    // `clock` gives the time and the validation's time-out; the system clock when none.
    explicit ClientAuthSessionManager(std::shared_ptr<ClientAuthSuccessStorage> storage,
                                      core::Clock* clock = nullptr);
    ~ClientAuthSessionManager() override = default;
    ClientAuthSessionManager(const ClientAuthSessionManager&) = delete;
    ClientAuthSessionManager& operator=(const ClientAuthSessionManager&) = delete;

    // Restores the stored session, then validates it within 2 seconds. True when the validation
    // completed (whatever its verdict); false when it failed with a client exception or ran out
    // of time. A validation that ran out of time goes on and may still sign out.
    QCoro::Task<bool> initialize();
    // Reads the stored session and notifies. An unreadable entry is logged and deleted, and the
    // session starts signed out.
    QCoro::Task<void> restore();
    // Fails with core::TimeoutError after 2 seconds; the check itself goes on.
    QCoro::Task<bool> validateAuthentication();

    QCoro::Task<std::optional<QString>> accessToken() override;
    // The one shared refresh: joins the refresh in flight whatever its force flag, else starts
    // one.
    QCoro::Task<RefreshResult> refresh(bool force = false) override;
    bool hasSession() const override { return current_.has_value(); }

    // Stores and publishes a new session (none: signed out). A change of user or sign-in method
    // closes the host's live channels before listeners hear of it. A storage failure passes to
    // the caller and leaves the previous session current.
    QCoro::Task<void> updateSignedInUser(std::optional<AuthSuccess> session);

    // Ends this device's session on the server and clears it here, whatever the server said;
    // true when the server call succeeded.
    QCoro::Task<bool> signOutDevice();

    AuthInfoListenable& authInfo() { return listenable_; }
    const std::optional<AuthSuccess>& current() const { return current_; }
    // Every new session value, after the listeners ran.
    core::Stream<std::optional<AuthSuccess>> changes() const { return changes_.stream(); }

    // Called by Client::setAuthSessionManager (nullptr detaches).
    void attachHost(Client* client) override;
    // Serves the session's calls from another host (tests); not owned.
    void attachHost(AuthSessionHost* host);
    AuthSessionHost* host() const { return host_; }

  private:
    QCoro::Task<RefreshResult> runRefresh(bool force, std::uint64_t serial,
                                          std::shared_ptr<bool> finished);
    QCoro::Task<RefreshResult> refreshOnce(bool force);
    QCoro::Task<bool> validate();
    QCoro::Task<bool> signOut(const std::optional<AuthSuccess>* onlyIfCurrent);
    // A refresh before the token is handed out: it expires soon, or the last refresh got no
    // answer.
    bool refreshDue() const;
    bool isExpiring(const QDateTime& expiry) const;
    bool isCurrent(const std::optional<AuthSuccess>& session) const;
    AuthSessionHost& requireHost() const;
    void notify();

    std::shared_ptr<ClientAuthSuccessStorage> storage_;
    core::Clock& clock_;
    AuthInfoListenable listenable_;
    core::StreamController<std::optional<AuthSuccess>> changes_;
    std::unique_ptr<AuthSessionHost> clientHost_;  // the adapter of an attached client
    AuthSessionHost* host_ = nullptr;
    std::optional<AuthSuccess> current_;
    std::optional<core::SharedTask<RefreshResult>> refreshInFlight_;
    std::uint64_t refreshSerial_ = 0;
    bool refreshOwed_ = false;  // the last refresh of the current session got no answer
    core::LifeToken life_;      // last: coroutines that resume after the manager died stop
};

}  // namespace pm::api
