/*
 * Starts the whole program with no stored session and with a Google component whose preparation
 * the test ends by hand, then compares the sign-in page before and after. The fake goes into the
 * fixture's platform services before main runs, because the start-up steps take their services
 * from there. The test runs main a single time, since a second call in one process throws.
 */
#include <gtest/gtest.h>

#include "app/auth/client_wiring.h"
#include "app/shell/router.h"
#include "app/shell/ui/main_window_app.h"
#include "app/shell/ui/sign_in_buttons.h"
#include "app/start/start_fixture.h"
#include "core/shared_task.h"
#include "platform/google_sign_in.h"

namespace pm::app {
namespace {

using test::processEventsUntil;
using test::runTask;

// Google's component, whose preparation ends when the test says.
class SlowGoogleSignIn final : public platform::GoogleSignIn {
  public:
    QCoro::Task<void> initialize(platform::GoogleSignInOptions) override {
        co_await prepared.future();
    }
    QCoro::Task<platform::GoogleAccount> authenticate() override {
        // The throw ends up in the returned task, because the co_return after it makes this body a
        // coroutine.
        throw core::StateError("not in this test");
        co_return platform::GoogleAccount{};
    }
    QCoro::Task<std::optional<platform::GoogleAuthorization>> authorizationForScopes(
        QStringList, bool) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> signOut() override { co_return; }

    core::Completer<void> prepared;
};

class FreshKeychain : public test::StartTest {};

TEST_F(FreshKeychain, TheSignInPageShowsAndGoogleWaitsForItsPreparation) {
    auto google = std::make_unique<SlowGoogleSignIn>();
    // Taken before the move, which leaves google null; the platform services own the object from
    // then on.
    SlowGoogleSignIn* slow = google.get();
    platform->googleSignIn = std::move(google);
    runTask(main(steps()), std::chrono::seconds(10));

    auto* app = qobject_cast<shell::MainWindowApp*>(view.content());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return app->screen() == shell::Screen::signIn; }));
    EXPECT_EQ(shell::Router::instance().path(), QStringLiteral("/"));
    EXPECT_FALSE(auth::clientWiring().session().current().has_value());

    auto* column = app->findChild<shell::SignInColumn*>();
    ASSERT_NE(column, nullptr);
    // Pending events run first, so a disabled button below means the preparation is still open,
    // not that the page has yet to catch up.
    test::drainEvents();
    EXPECT_FALSE(column->google()->ready());
    EXPECT_FALSE(column->google()->button()->isEnabled());
    EXPECT_TRUE(column->gitHub()->button()->isEnabled());

    slow->prepared.complete();
    ASSERT_TRUE(processEventsUntil([&] { return column->google()->ready(); }));
    EXPECT_TRUE(column->google()->button()->isEnabled());
}

}  // namespace
}  // namespace pm::app
