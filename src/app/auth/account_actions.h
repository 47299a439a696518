#pragma once

#include <qcoro/qcorotask.h>
#include <QUuid>

#include <functional>
#include <optional>

#include "core/observable.h"

namespace pm::api {
class Client;
class ClientAuthSessionManager;
}  // namespace pm::api

namespace pm::app::push {
class Push;
}

namespace pm::app::auth {

class AssistantChats;

// What the trader does with the account itself, without the views: signing this device out and
// the local side of deleting the account.
class AccountActions {
  public:
    struct Dependencies {
        api::Client& client;
        api::ClientAuthSessionManager& session;
        // True while this device signs out; the account feed and chat do not reconnect.
        core::Observable<bool>& signingOut;
        AssistantChats* chats = nullptr;  // none: the installed one, looked up at each use
        push::Push& push;
        // Sends a pending preference save while the session is still valid; never fails.
        std::function<QCoro::Task<void>()> flushPreferences;
    };

    // Over the process-wide client, push service, trader preferences and assistant chats.
    static AccountActions& instance();

    explicit AccountActions(Dependencies dependencies);

    // Deletes the trader's kept assistant chats, unregisters push, sends the last preference
    // change, then ends the session on the server and here. A failing chat deletion or push
    // sign-out is logged and the sign-out goes on; the answer is the server call's: false when
    // the server did not end the session, which is cleared here all the same. An error of the
    // session's own sign-out reaches the caller. signingOut is true meanwhile, on every path.
    QCoro::Task<bool> signOutThisDevice();

    // The signed-in trader's id, taken before the account is deleted; none when signed out.
    std::optional<QUuid> signedInUserId() const;
    // The account's deletion on the server; fails as the call fails.
    QCoro::Task<void> deleteAccount();
    // After the server deleted the account: that trader's kept chats go (a failure is logged)
    // and the local session is cleared, which takes the router to the sign-in page.
    QCoro::Task<void> afterDeletion(std::optional<QUuid> userId);

  private:
    AssistantChats& chats() const;

    Dependencies deps_;
};

// The process-wide actions (the user-name screen's sign-out uses this).
QCoro::Task<bool> signOutThisDevice();

}  // namespace pm::app::auth
