// The signed-in trader on a busy machine: the floor runs a refresh (and replaces the refresh
// token) but its answer reaches the program only after the call's 20-second time-out. Whether
// that refresh was the start-up check of a kept session or one behind a call, the trader stays
// signed in, and the next call works; only the floor's refusal of the refresh token signs out.
#include "api/client_exceptions.h"
#include "auth_fixture.h"
#include "floor_server/floor_state.h"
#include "floor_server/rpc_service.h"
#include "support/late_answer_relay.h"

using namespace pm;
using namespace std::chrono_literals;
using pm::test::runTask;

namespace {

class SlowRefresh : public test::AuthTest {
  protected:
    SlowRefresh() : relay(server.port(), QByteArrayLiteral("refreshAccessToken")) {
        floor::Trader& trader = server.state().auth.traderFor(
            QStringLiteral("github"), QStringLiteral("ann"), QStringLiteral("ann@example.com"));
        trader.handle = QStringLiteral("ann");
        issued = server.state().auth.signIn(trader);
    }

    // The client wired to the floor through the relay, on the floor's clock.
    app::auth::ClientWiring& wireThroughTheRelay() {
        settings.serverUrl = relay.url();
        return wireTo(relay.url());
    }

    int refreshesRun() const { return server.rpc().runs("jwtRefresh", "refreshAccessToken"); }

    // Lets the floor run the `count`th refresh, its answer held, then lets the client's wait
    // for it end.
    void refreshAnsweredTooLate(int count) {
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return refreshesRun() >= count && relay.waiting() > 0; }));
        server.steppedClock()->advance(20s);
        test::drainEvents();
    }

    // What the trader reads: the name the floor calls them by, through the program's client.
    QString handle() {
        return runTask(wiring->client().exchange.handle()).name.value_or(QString());
    }

    test::LateAnswerRelay relay;
    api::AuthSuccess issued;
};

TEST_F(SlowRefresh, AKeptSessionWhoseStartUpRefreshIsAnsweredTooLateStaysSignedIn) {
    // Kept from the last run; the floor has restarted since, so its access token is gone.
    api::AuthSuccess kept = issued;
    kept.token = QStringLiteral("at.from-before-the-restart");
    relay.hold();
    runTask(api::KeyValueClientAuthSuccessStorage(
                std::shared_ptr<platform::SecureKeyValueStorage>(
                    platform->secureStorage.get(), [](platform::SecureKeyValueStorage*) {}),
                *api::authStorageKeyFor(relay.url()))
                .set(kept));

    wireThroughTheRelay();
    refreshAnsweredTooLate(1);
    relay.release();
    EXPECT_TRUE(wiring->sessionRestore().isFinished());
    EXPECT_FALSE(runTask(wiring->sessionRestore().task())) << "the check ran out of time";

    EXPECT_EQ(handle(), QStringLiteral("ann"));
    ASSERT_TRUE(wiring->signedInUser().value().has_value());
    EXPECT_EQ(wiring->signedInUser().value()->authUserId, issued.authUserId);
    const api::AuthSuccess now = *wiring->session().current();
    EXPECT_NE(now.refreshToken, kept.refreshToken);
    EXPECT_TRUE(keychain().entries().at(wiring->storageKey()).contains(*now.refreshToken));
}

TEST_F(SlowRefresh, ACallWhoseRefreshIsAnsweredTooLateFailsAndTheTraderStaysSignedIn) {
    wireThroughTheRelay();
    runTask(wiring->sessionRestore().task());
    runTask(wiring->session().updateSignedInUser(issued));
    EXPECT_EQ(handle(), QStringLiteral("ann"));

    // The access token expires; the refresh before the call and the one after its 401 are
    // both answered too late.
    server.steppedClock()->advance(301s);
    relay.hold();
    auto call = wiring->client().exchange.handle();
    refreshAnsweredTooLate(1);
    refreshAnsweredTooLate(2);
    try {
        runTask(std::move(call));
        ADD_FAILURE() << "the call went through without a token";
    } catch (const api::CorvaneClientUnauthorized&) {
        ADD_FAILURE() << "the call failed as a session that is over";
    } catch (const api::CorvaneClientException& failure) {
        EXPECT_EQ(failure.statusCode(), -1) << failure.toString().toStdString();
    }
    relay.release();
    test::drainEvents();
    ASSERT_TRUE(wiring->signedInUser().value().has_value());

    EXPECT_EQ(handle(), QStringLiteral("ann"));
    EXPECT_EQ(refreshesRun(), 3);
    EXPECT_EQ(wiring->signedInUser().value()->authUserId, issued.authUserId);
}

}  // namespace
