/*
 * Checks the order and the failure behaviour of signing out a device and of cleaning up after an
 * account deletion. Each collaborator appends a word to one shared list: the chats fake, two
 * server routes and the preferences flush, so comparing that list shows which steps ran and in
 * what order. The fixture signs a trader in and lets push settle before a test body starts. Tests
 * then set a failure switch if they need one, run an action to its end, and look at the list, the
 * signing-out flag and the local session.
 */
#include "app/auth/account_actions.h"

#include <gtest/gtest.h>

#include "app/auth/assistant_chats.h"
#include "app/auth/client_wiring.h"
#include "app/push/push.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::auth {
namespace {

using test::HttpReply;
using test::runTask;

class RecordingChats final : public AssistantChats {
  public:
    RecordingChats(QStringList& order, core::Observable<bool>& signingOut)
        : order_(order), signingOut_(signingOut) {}
    QCoro::Task<void> deleteSignedIn() override {
        // Records the flag's value at the moment of the call, so a test can tell that it was
        // already raised when the chats went. The entry comes before the throw below, so a failing
        // deletion is listed too.
        order_ << (signingOut_.value() ? "chats (signing out)" : "chats");
        if (fail) {
            throw std::runtime_error("chat files locked");
        }
        // Makes the function a coroutine, so the exception above is kept in the task and surfaces
        // where it is awaited, not at the call.
        co_return;
    }
    QCoro::Task<void> deleteKept(QString host, QUuid user) override {
        order_ << "kept " + host + " " + user.toString(QUuid::WithoutBraces);
        co_return;
    }
    void followAuth() override {}
    bool fail = false;

  private:
    QStringList& order_;
    core::Observable<bool>& signingOut_;
};

class AccountActionsTest : public ::testing::Test {
  protected:
    AccountActionsTest() {
        remote.server.route("/rpc/push/register", HttpReply::ok());
        remote.server.route("/rpc/push/unregister", [this](const test::HttpRequest&) {
            order << "push";
            return HttpReply::ok();
        });
        // The flag is read per request, so a test can set it after the fixture is built. "session"
        // is recorded even when the answer is 500.
        remote.server.route(kSignOut, [this](const test::HttpRequest&) {
            order << "session";
            return serverFails ? HttpReply::withStatus(500, "Internal Server Error")
                               : HttpReply::ok();
        });
        messaging.current = platform::PushPermission::granted;
        remote.signIn(test::kTraderA);
        runTask(push.start());
        // Waits out the sync begun by the start, so that it can't overlap a sign-out made by the
        // test.
        test::processEventsUntil([&] { return !push.isSyncing(); });
    }

    static QCoro::Task<void> flush(QStringList* order) {
        *order << "prefs";
        co_return;
    }

    static constexpr const char* kSignOut = "/rpc/corvane_auth_core.status/signOutDevice";
    // Declared before the server and the fakes that write to it: members are destroyed in reverse
    // order, so the list outlives them.
    QStringList order;
    bool serverFails = false;
    test::SignedInClient remote;
    SignedInUser user{remote.session};
    core::ChangeNotifier language;
    platform::FakePushMessaging messaging;
    platform::InMemoryPreferencesStore preferences;
    platform::FakeAppLifecycle lifecycle;
    push::Push push{{.messaging = messaging,
                     .endpoint = remote.client.push,
                     .signedInUser = user,
                     .language = language,
                     .languageTag = [] { return QStringLiteral("en"); },
                     .preferences = preferences,
                     .lifecycle = lifecycle}};
    core::Observable<bool> signingOut{false};
    RecordingChats chats{order, signingOut};
    AccountActions actions{{.client = remote.client,
                            .session = remote.session,
                            .signingOut = signingOut,
                            .chats = &chats,
                            .push = push,
                            .flushPreferences = [this] { return flush(&order); }}};
};

TEST_F(AccountActionsTest, SignOutRunsChatsPushPreferencesThenTheSession) {
    EXPECT_TRUE(runTask(actions.signOutThisDevice()));
    EXPECT_EQ(order, (QStringList{"chats (signing out)", "push", "prefs", "session"}));
    EXPECT_FALSE(signingOut.value());
    EXPECT_FALSE(remote.session.current().has_value());
}

TEST_F(AccountActionsTest, AFailingChatDeletionStillSignsOut) {
    test::LogCapture log;
    chats.fail = true;
    EXPECT_TRUE(runTask(actions.signOutThisDevice()));
    EXPECT_EQ(order, (QStringList{"chats (signing out)", "push", "prefs", "session"}));
    EXPECT_FALSE(signingOut.value());
    EXPECT_FALSE(remote.session.current().has_value());
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("sign-out: deleting the assistant chats failed: chat files locked")));
}

TEST_F(AccountActionsTest, AFailingServerCallAnswersFalseAndClearsTheSessionHere) {
    serverFails = true;
    EXPECT_FALSE(runTask(actions.signOutThisDevice()));
    EXPECT_EQ(order.last(), "session");
    EXPECT_FALSE(signingOut.value());
    EXPECT_FALSE(remote.session.current().has_value());
}

TEST_F(AccountActionsTest, AfterDeletionTheTradersKeptChatsGoAndTheSessionIsCleared) {
    // Taken before the cleanup, which clears the session and with it this id.
    const std::optional<QUuid> id = actions.signedInUserId();
    ASSERT_EQ(id, test::kTraderA);
    runTask(actions.afterDeletion(id));
    // Equality with a single entry also shows that no push, preferences or server sign-out step
    // ran.
    EXPECT_EQ(order, QStringList{"kept " + remote.client.host() + " " +
                                 test::kTraderA.toString(QUuid::WithoutBraces)});
    EXPECT_FALSE(remote.session.current().has_value());
    EXPECT_FALSE(actions.signedInUserId().has_value());

    // Without this the entry of the first call would still be there and the check for an empty
    // list would fail.
    order.clear();
    runTask(actions.afterDeletion(std::nullopt));
    EXPECT_TRUE(order.isEmpty()) << "no trader taken, no chats to delete";
}

}  // namespace
}  // namespace pm::app::auth
