#include <gtest/gtest.h>

#include "app/auth/client_wiring.h"
#include "app/shell/router.h"
#include "app/shell/ui/main_window_app.h"
#include "app/start/start_fixture.h"
#include "core/errors.h"
#include "floor_server/floor_state.h"

namespace pm::app {
namespace {

using test::processEventsUntil;
using test::runTask;

// A trader who signed in on an earlier run: the session is in the keychain, and the GitHub
// handle is the floor name.
QUuid storeSignedInTrader(test::StartTest& test) {
    std::unique_ptr<auth::ClientWiring> earlier = test.makeWiring();
    EXPECT_TRUE(runTask(earlier->flows().signInWithGitHub()));
    const QUuid trader = earlier->session().current()->authUserId;
    processEventsUntil([&] { return earlier->sessionRestore().isFinished(); });
    earlier->client().socket().closeAll();
    earlier.reset();
    test::drainEvents();
    return trader;
}

class StoredSession : public test::StartTest {};

TEST_F(StoredSession, TheFloorShowsBeforeValidationEndsAndGoesWhenValidationSignsOut) {
    const QUuid trader = storeSignedInTrader(*this);
    relay.hold();
    runTask(main(steps()), std::chrono::seconds(10));

    // The root view is attached while the session check still waits at the relay.
    auto* app = qobject_cast<shell::MainWindowApp*>(view.content());
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(auth::sessionRestore().isFinished());
    ASSERT_TRUE(processEventsUntil(
        [] { return shell::Router::instance().path() == QStringLiteral("/floor"); },
        std::chrono::seconds(10)));
    ASSERT_TRUE(processEventsUntil([&] { return app->screen() == shell::Screen::shell; }));
    EXPECT_EQ(relay.held(), 1);
    EXPECT_FALSE(auth::sessionRestore().isFinished()) << "still validating";

    // The server forgot the trader meanwhile: the check says no and the session is signed out.
    server.state().auth.deleteTrader(trader);
    relay.release();
    ASSERT_TRUE(processEventsUntil([] { return auth::sessionRestore().isFinished(); }));
    ASSERT_TRUE(
        processEventsUntil([] { return shell::Router::instance().path() == QStringLiteral("/"); }));
    ASSERT_TRUE(processEventsUntil([&] { return app->screen() == shell::Screen::signIn; }));
    EXPECT_FALSE(auth::clientWiring().session().current().has_value());

    // The entry point runs once.
    EXPECT_THROW(runTask(main(steps())), core::StateError);
}

}  // namespace
}  // namespace pm::app
