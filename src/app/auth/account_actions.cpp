/*
 * Signs the trader out of this device and does the local clean-up after an account is deleted.
 * Both paths clear the kept assistant chats before the session ends, and a failure there is only
 * logged, so it cannot keep the trader signed in. The process-wide instance borrows its client,
 * session and flag from the client wiring, so initializeClient() has to run before its first use.
 * The chats sit behind a replaceable store that starts as a placeholder.
 */
#include "app/auth/account_actions.h"

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/assistant_chats.h"
#include "app/auth/client_wiring.h"
#include "app/push/push.h"
#include "app/settings/trader_prefs.h"
#include "core/failures.h"
#include "core/log.h"

namespace pm::app::auth {
namespace {

class NoAssistantChats final : public AssistantChats {
  public:
    QCoro::Task<void> deleteSignedIn() override { co_return; }
    QCoro::Task<void> deleteKept(QString, QUuid) override { co_return; }
    void followAuth() override {}
};

// Never holds null: it starts with the placeholder, and install() turns null into a new one, so
// instance() can dereference it unchecked.
std::unique_ptr<AssistantChats>& installedChats() {
    static std::unique_ptr<AssistantChats> chats = std::make_unique<NoAssistantChats>();
    return chats;
}

// Sets the flag for its life and back on every way out.
class FlagScope {
  public:
    explicit FlagScope(core::Observable<bool>& flag) : flag_(flag) { flag_.set(true); }
    ~FlagScope() { flag_.set(false); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    core::Observable<bool>& flag_;
};

}  // namespace

AssistantChats& AssistantChats::instance() {
    return *installedChats();
}

// The store held until now is destroyed here, so a reference from an earlier instance() call must
// not be used afterwards.
void AssistantChats::install(std::unique_ptr<AssistantChats> chats) {
    installedChats() = chats ? std::move(chats) : std::make_unique<NoAssistantChats>();
}

// Without the wiring, client() throws and the static stays uninitialised, so a later call tries
// again.
AccountActions& AccountActions::instance() {
    // Kept for the life of the process: never destroyed.
    static AccountActions* const actions = new AccountActions(Dependencies{
        .client = client(),
        .session = clientWiring().session(),
        .signingOut = signingOut(),
        .push = push::Push::instance(),
        .flushPreferences = [] { return shell::TraderPrefs::instance().flushBeforeSignOut(); },
    });
    return *actions;
}

AccountActions::AccountActions(Dependencies dependencies) : deps_(std::move(dependencies)) {}

AssistantChats& AccountActions::chats() const {
    return deps_.chats != nullptr ? *deps_.chats : AssistantChats::instance();
}

QCoro::Task<bool> AccountActions::signOutThisDevice() {
    // Lives in the coroutine's frame, so the flag stays true across every co_await below and drops
    // when the body ends or throws.
    const FlagScope signingOut(deps_.signingOut);
    try {
        co_await chats().deleteSignedIn();
    } catch (...) {
        core::logDebug(QStringLiteral("sign-out: deleting the assistant chats failed: ") +
                       core::errorMessage(std::current_exception()));
    }
    // Logs its own failures and never fails.
    co_await deps_.push.signOut();
    // Has to come before signOutDevice(), as the save needs the valid session. The test is needed
    // because calling an empty std::function throws.
    if (deps_.flushPreferences) {
        co_await deps_.flushPreferences();
    }
    const bool serverSignedOut = co_await deps_.session.signOutDevice();
    co_return serverSignedOut;
}

std::optional<QUuid> AccountActions::signedInUserId() const {
    if (const auto& session = deps_.session.current()) {
        return session->authUserId;
    }
    return std::nullopt;
}

QCoro::Task<void> AccountActions::deleteAccount() {
    co_await deps_.client.account.deleteMyAccount();
}

// Without an id the chats are left alone, but the session is still cleared. Take the id from
// signedInUserId() beforehand.
QCoro::Task<void> AccountActions::afterDeletion(std::optional<QUuid> userId) {
    if (userId) {
        try {
            co_await chats().deleteKept(deps_.client.host(), *userId);
        } catch (...) {
            core::logDebug(QStringLiteral("account: deleting the assistant chats failed: ") +
                           core::errorMessage(std::current_exception()));
        }
    }
    co_await deps_.session.updateSignedInUser(std::nullopt);
}

QCoro::Task<bool> signOutThisDevice() {
    return AccountActions::instance().signOutThisDevice();
}

}  // namespace pm::app::auth
