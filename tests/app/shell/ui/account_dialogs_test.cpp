/*
 * Drives confirmSignOut and confirmDeleteAccount through their dialogs, with clicks sent to the
 * buttons and replies coming from a test server. The fixture signs a trader in, loads the name and
 * shows a window. A test then starts a flow, waits until its dialog is visible, answers it, and
 * looks for the outcome in the server's requests, the session, the recorded chat deletions or the
 * snack bar. The flows stay suspended until the dialog is answered, so the tests start them
 * without waiting for their end and pump events themselves.
 */
#include "app/shell/ui/account_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/auth/account_actions.h"
#include "app/auth/assistant_chats.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/push/push.h"
#include "app/shell/ui/account_menu.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/snack_bar.h"
#include "app/terminal/ui/window_context.h"
#include "core/clock.h"
#include "core/detach.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::shell {
namespace {

using test::HttpReply;
using test::runTask;

// Stands in for the chat store and writes down which deletion was asked for: "signed in" is what a
// sign-out leaves here, "kept" with host and user id what an account deletion leaves.
class RecordingChats final : public auth::AssistantChats {
  public:
    QCoro::Task<void> deleteSignedIn() override {
        calls << "signed in";
        co_return;
    }
    QCoro::Task<void> deleteKept(QString host, QUuid user) override {
        calls << "kept " + host + " " + user.toString(QUuid::WithoutBraces);
        co_return;
    }
    void followAuth() override {}
    QStringList calls;
};

class AccountDialogsTest : public ::testing::Test {
  protected:
    // The routes must stand before the sign-in and the load, because ensureLoaded asks the server
    // for the handle. It runs to its end here, so "ann" is already known when a dialog asks for
    // its word.
    AccountDialogsTest() {
        remote.server.route(
            "/rpc/exchange/handle",
            HttpReply::ok(api::TraderNameWire{.name = QStringLiteral("ann")}.writeToBuffer()));
        remote.server.route(kSignOut, HttpReply::ok());
        remote.server.route(kDelete, HttpReply::ok());
        remote.signIn(test::kTraderA);
        runTask(identity.ensureLoaded());
        window->resize(1000, 700);
        context = &terminal::WindowContext::install(window.get(), {.timers = &clock});
        window->show();
    }
    // The window goes first, while the clock and actions it was given still exist. Draining then
    // lets deletions and events it left in the queue run before the other members are destroyed.
    ~AccountDialogsTest() override {
        window.reset();
        test::drainEvents();
    }

    // Pumps events until a visible Dialog hangs under the window, since the flow may show it later
    // than the call that started it. Hidden dialogs are passed over. The result is null if the
    // wait ends without one, so callers assert on it before use.
    template <typename Dialog>
    Dialog* waitForDialog() {
        Dialog* found = nullptr;
        test::processEventsUntil([&] {
            for (auto* dialog : window->findChildren<Dialog*>()) {
                if (dialog->isVisible()) {
                    found = dialog;
                }
            }
            return found != nullptr;
        });
        return found;
    }

    // Asks afresh on each call, so null means that no message is showing now.
    terminal::SnackBar* snackBar() { return terminal::currentSnackBar(context->overlays()); }
    AccountDialogOptions options() { return {.actions = &actions, .identity = &identity}; }

    static constexpr const char* kSignOut = "/rpc/corvane_auth_core.status/signOutDevice";
    static constexpr const char* kDelete = "/rpc/account/deleteMyAccount";
    // The members below are initialised from this one and from each other, so their order of
    // declaration matters.
    test::SignedInClient remote;
    auth::SignedInUser user{remote.session};
    auth::Identity identity{
        {.handle = [this] { return remote.client.exchange.handle(); }, .session = remote.session}};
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
    RecordingChats chats;
    auth::AccountActions actions{{.client = remote.client,
                                  .session = remote.session,
                                  .signingOut = signingOut,
                                  .chats = &chats,
                                  .push = push,
                                  .flushPreferences = {}}};
    core::FakeClock clock;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    terminal::WindowContext* context = nullptr;
};

TEST_F(AccountDialogsTest, CancellingTheSignOutDoesNothing) {
    // Detached, because the flow waits for a click that this same test makes further down; waiting
    // for it here would not end.
    core::detach(confirmSignOut(window.get(), options()), QStringLiteral("test: "));
    SignOutDialog* dialog = waitForDialog<SignOutDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title()->text(), "Sign out?");
    EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog->confirmButton()->text(), "Sign out");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Gives a request sent by mistake the time to arrive, so that the empty list below means
    // something.
    test::SignedInClient::idle();
    EXPECT_TRUE(remote.server.requestsTo(kSignOut).isEmpty());
    EXPECT_TRUE(remote.session.current().has_value());
    EXPECT_TRUE(chats.calls.isEmpty());
}

TEST_F(AccountDialogsTest, ASignOutTheServerRefusedClearsTheSessionAndSaysSo) {
    // Takes the place of the good reply routed by the fixture.
    remote.server.route(kSignOut, HttpReply::withStatus(500, "Internal Server Error"));
    core::detach(confirmSignOut(window.get(), options()), QStringLiteral("test: "));
    SignOutDialog* dialog = waitForDialog<SignOutDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return snackBar() != nullptr; }));
    EXPECT_EQ(snackBar()->text(), "Sign-out failed: try again.");
    // The refusal does not keep the trader signed in: session and chats are cleared on this
    // device, and signingOut has fallen back to false by the time the message shows.
    EXPECT_FALSE(remote.session.current().has_value()) << "signed out here all the same";
    EXPECT_FALSE(signingOut.value());
    EXPECT_EQ(chats.calls, QStringList{"signed in"});
}

TEST_F(AccountDialogsTest, AGoodSignOutNeedsNoWord) {
    core::detach(confirmSignOut(window.get(), options()), QStringLiteral("test: "));
    SignOutDialog* dialog = waitForDialog<SignOutDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !remote.session.current().has_value(); }));
    // A message that came just after the session was cleared would appear during this drain, so
    // the null check is not made too early.
    test::drainEvents();
    EXPECT_EQ(snackBar(), nullptr);
}

TEST_F(AccountDialogsTest, ADeletionClearsTheTradersChatsAndSessionAndSaysSo) {
    // An older message is up on purpose: the deletion's own must replace it, and the wait further
    // down therefore compares the text and not just the presence of a snack bar.
    terminal::showSnackBar(context->overlays(), QStringLiteral("an older message"));
    bool closed = false;
    // Everything comes in as parameters, which are copied into the coroutine's frame. Captures
    // would live in the lambda object, which is gone at the end of this statement while the
    // coroutine is still suspended.
    [](bool* done, QWidget* context, AccountDialogOptions options) -> QCoro::Task<void> {
        co_await confirmDeleteAccount(context, options);
        *done = true;
    }(&closed, window.get(), options());
    DeleteAccountDialog* dialog = waitForDialog<DeleteAccountDialog>();
    ASSERT_NE(dialog, nullptr);
    // Titled inside the dialog too, above what it asks, as the sign-out dialog is.
    EXPECT_EQ(dialog->windowTitle(), "Delete your account?");
    EXPECT_EQ(dialog->title()->text(), "Delete your account?");
    EXPECT_TRUE(dialog->title()->isVisible());
    EXPECT_LT(dialog->title()->geometry().bottom(), dialog->field()->geometry().top());
    EXPECT_EQ(dialog->word(), "ann");
    // The spaces around the word are trimmed, so this still matches "ann" and enables the button.
    dialog->field()->setText(QStringLiteral(" ann "));
    QTest::mouseClick(dialog->goButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return closed; }));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return snackBar() != nullptr && snackBar()->text() != "an older message"; }));
    EXPECT_EQ(snackBar()->text(), "Your account was deleted.");
    EXPECT_EQ(remote.server.requestsTo(kDelete).size(), 1);
    // The entry names the host and the user, so the right trader's chats are deleted even though
    // the session is cleared as well.
    EXPECT_EQ(chats.calls, QStringList{"kept " + remote.client.host() + " " +
                                       test::kTraderA.toString(QUuid::WithoutBraces)});
    EXPECT_FALSE(remote.session.current().has_value());
}

TEST_F(AccountDialogsTest, WithoutANameTheWordIsDelete) {
    remote.server.route("/rpc/exchange/handle",
                        HttpReply::ok(api::TraderNameWire{}.writeToBuffer()));
    // The fixture has already loaded "ann", so the new reply counts only after a reload.
    runTask(identity.reload());
    core::detach(confirmDeleteAccount(window.get(), options()), QStringLiteral("test: "));
    DeleteAccountDialog* dialog = waitForDialog<DeleteAccountDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->word(), "delete");
    EXPECT_EQ(dialog->field()->placeholderText(), "delete");
    // Answers the dialog so that the detached flow can finish during the drain, before the fixture
    // is torn down.
    dialog->reject();
    test::drainEvents();
}

}  // namespace
}  // namespace pm::app::shell
