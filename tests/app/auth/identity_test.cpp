/*
 * Checks how the signed-in trader's identity is loaded, replaced and forgotten, against a test
 * server whose replies each test sets. A test routes a reply, signs in through the remote client's
 * session, runs a load and then looks at the identity, the number of requests and the number of
 * notifications. Replies with a delay keep a load in flight while the session or the route changes
 * under it. The order of routing, signing in and waiting therefore decides which answer each load
 * gets.
 */
#include "app/auth/identity.h"

#include <gtest/gtest.h>

#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::auth {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::runTask;

// Member order matters: the identity is built on the remote client's session, so the client comes
// first. The listener handle comes last, so it is destroyed before the counter and the identity it
// refers to.
class IdentityTest : public ::testing::Test {
  protected:
    IdentityTest() {
        listener = identity.addListener([this] { ++notified; });
    }

    // Replaces the reply for later requests. A delay above zero leaves time to act between the
    // request and its answer.
    void answer(const api::TraderNameWire& wire, std::chrono::milliseconds delay = 0ms) {
        HttpReply reply = HttpReply::ok(wire.writeToBuffer());
        reply.delay = delay;
        remote.server.route(kPath, reply);
    }
    // Counts every request since the test began; changing the route does not reset it.
    int calls() const { return static_cast<int>(remote.server.requestsTo(kPath).size()); }

    static constexpr const char* kPath = "/rpc/exchange/handle";
    test::SignedInClient remote;
    Identity identity{
        {.handle = [this] { return remote.client.exchange.handle(); }, .session = remote.session}};
    int notified = 0;
    core::ListenerList<>::Handle listener;
};

const api::TraderNameWire kAlice{.name = QStringLiteral("alice"),
                                 .github = true,
                                 .imageUrl = QStringLiteral("https://img/a.png"),
                                 .listingAdmin = true,
                                 .strategyAvailable = true,
                                 .hasStrategy = true};
// Shares no set flag with alice, so anything left over from her shows up in his identity.
const api::TraderNameWire kBob{.name = QStringLiteral("bob"), .apple = true};

TEST_F(IdentityTest, ALoadTakesTheAnswerAndNoNameStaysNone) {
    // Only one of the two strategy flags is set here, and that alone must give access.
    answer(api::TraderNameWire{.hasStrategy = true});
    remote.signIn(test::kTraderA);
    runTask(identity.ensureLoaded());
    EXPECT_TRUE(identity.loaded());
    EXPECT_FALSE(identity.failed());
    EXPECT_FALSE(identity.loading());
    EXPECT_EQ(identity.name(), std::nullopt) << "the router sends this trader to the name claim";
    EXPECT_TRUE(identity.hasStrategyAccess());
    // A whole load tells its listeners once, at its end; signing in with nothing loaded adds no
    // call.
    EXPECT_EQ(notified, 1);
    const auto request = remote.server.requestsTo(kPath).front();
    EXPECT_FALSE(request.hasHeader("idempotency-key"));
    EXPECT_EQ(request.header("authorization"), "Bearer tok");

    runTask(identity.ensureLoaded());
    EXPECT_EQ(calls(), 1) << "a loaded identity is not asked again";

    answer(kAlice);
    runTask(identity.reload());
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(identity.name(), QStringLiteral("alice"));
    EXPECT_TRUE(identity.github());
    EXPECT_FALSE(identity.apple());
    EXPECT_EQ(identity.imageUrl(), QStringLiteral("https://img/a.png"));
    EXPECT_TRUE(identity.listingAdmin());
    EXPECT_TRUE(identity.strategyAvailable());
}

TEST_F(IdentityTest, OneLoadAtATimeAndNoneWhileSignedOut) {
    runTask(identity.ensureLoaded());
    EXPECT_EQ(calls(), 0);
    EXPECT_EQ(notified, 0);

    answer(kAlice, 100ms);
    remote.signIn(test::kTraderA);
    auto first = identity.ensureLoaded();
    // The task runs up to its first wait as soon as it is called, so the load is already marked
    // before anything awaits it.
    EXPECT_TRUE(identity.loading());
    // Returns without a request of its own, since the first load is still running.
    runTask(identity.ensureLoaded());
    runTask(std::move(first));
    EXPECT_EQ(calls(), 1);
    EXPECT_TRUE(identity.loaded());
}

TEST_F(IdentityTest, AReloadDuringALoadAsksAgainAndDropsTheEarlierAnswer) {
    // The earlier load was asked before the name was claimed: it answers last, with no name.
    answer(api::TraderNameWire{}, 300ms);
    remote.signIn(test::kTraderA);
    auto earlier = identity.ensureLoaded();
    // The first request must have arrived before the route changes, or it could be given alice's
    // answer and nothing would be stale.
    ASSERT_TRUE(remote.server.waitForRequests(1));
    answer(kAlice);
    runTask(identity.reload());
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(identity.name(), QStringLiteral("alice"));
    // Lets the 300 ms answer arrive after the reload has settled, which is when it could overwrite
    // the name.
    runTask(std::move(earlier));
    EXPECT_EQ(identity.name(), QStringLiteral("alice")) << "the earlier answer is stale";
    EXPECT_TRUE(identity.loaded());
    EXPECT_FALSE(identity.loading());
}

TEST_F(IdentityTest, AFailureMarksItFailedAndTakesStrategyAccessAway) {
    answer(kAlice);
    remote.signIn(test::kTraderA);
    runTask(identity.ensureLoaded());
    remote.server.route(kPath, HttpReply::withStatus(500, "Internal Server Error"));
    runTask(identity.reload());
    EXPECT_TRUE(identity.failed());
    EXPECT_FALSE(identity.loaded());
    EXPECT_FALSE(identity.loading());
    // Settled covers failure as well as success, so whoever waits for an outcome is not held up by
    // an error.
    EXPECT_TRUE(identity.isSettled());
    EXPECT_FALSE(identity.strategyAvailable());
    EXPECT_FALSE(identity.hasStrategy());
    EXPECT_EQ(identity.name(), QStringLiteral("alice")) << "the other fields stay";
    EXPECT_TRUE(identity.listingAdmin());

    answer(kAlice);
    runTask(identity.ensureLoaded());
    // The three are the first load, the failed reload and this one.
    EXPECT_EQ(calls(), 3) << "a failed identity loads again";
    EXPECT_TRUE(identity.loaded());
    EXPECT_FALSE(identity.failed());
}

TEST_F(IdentityTest, SigningOutDuringTheFirstLoadDiscardsItsAnswer) {
    answer(kAlice, 150ms);
    remote.signIn(test::kTraderA);
    auto loading = identity.ensureLoaded();
    ASSERT_TRUE(remote.server.waitForRequests(1));
    remote.signOut();
    runTask(std::move(loading));
    EXPECT_FALSE(identity.loaded());
    EXPECT_FALSE(identity.failed());
    EXPECT_FALSE(identity.loading());
    EXPECT_EQ(identity.name(), std::nullopt);
    // The sign-out itself adds no call, as no identity had settled yet; the one counted comes from
    // the load ending without a result.
    EXPECT_EQ(notified, 1) << "the end of the load is told";
}

TEST_F(IdentityTest, AnAnswerForTheTraderWhoLeftIsDroppedAndTheNextTraderIsLoaded) {
    answer(kAlice, 150ms);
    remote.signIn(test::kTraderA);
    auto loading = identity.ensureLoaded();
    ASSERT_TRUE(remote.server.waitForRequests(1));
    remote.signOut();
    remote.signIn(test::kTraderB, QStringLiteral("bob-token"));
    // Alice's request is already at the server with her delayed reply, so this one serves only the
    // next request.
    answer(kBob);
    runTask(identity.ensureLoaded());
    EXPECT_EQ(calls(), 1) << "the running load answers for now";
    // Once alice's answer is dropped nothing loads bob by itself; it takes another call to
    // ensureLoaded.
    runTask(std::move(loading));
    EXPECT_FALSE(identity.loaded()) << "alice's answer is not bob's";
    EXPECT_EQ(identity.name(), std::nullopt);

    runTask(identity.ensureLoaded());
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(remote.server.requestsTo(kPath).back().header("authorization"), "Bearer bob-token");
    EXPECT_EQ(identity.name(), QStringLiteral("bob"));
    EXPECT_TRUE(identity.apple());
    EXPECT_FALSE(identity.listingAdmin());
}

TEST_F(IdentityTest, ASignOutOrAnotherTraderForgetsASettledIdentity) {
    answer(kAlice);
    remote.signIn(test::kTraderA);
    runTask(identity.ensureLoaded());

    // Same trader with a new token: the identity is tied to who is signed in, not to the token.
    remote.signIn(test::kTraderA, QStringLiteral("refreshed"));
    EXPECT_TRUE(identity.loaded()) << "a token refresh of the same trader keeps it";

    const int before = notified;
    remote.signIn(test::kTraderB);
    // Signing in as another trader without signing out first clears all the fields under a single
    // notification.
    EXPECT_EQ(notified, before + 1);
    EXPECT_FALSE(identity.loaded());
    EXPECT_EQ(identity.name(), std::nullopt);
    EXPECT_FALSE(identity.github());
    EXPECT_EQ(identity.imageUrl(), std::nullopt);
    EXPECT_FALSE(identity.listingAdmin());
    EXPECT_FALSE(identity.hasStrategyAccess());

    remote.server.route(kPath, HttpReply::withStatus(500, "Internal Server Error"));
    runTask(identity.ensureLoaded());
    ASSERT_TRUE(identity.failed());
    remote.signOut();
    EXPECT_FALSE(identity.failed()) << "a failed identity is forgotten too";
    EXPECT_FALSE(identity.isSettled());
    const int afterSignOut = notified;
    remote.signOut();
    EXPECT_EQ(notified, afterSignOut) << "nothing to forget twice";
}

TEST_F(IdentityTest, NamedSettlesItWithoutAServerCall) {
    remote.signIn(test::kTraderA);
    remote.server.route(kPath, HttpReply::withStatus(500, "Internal Server Error"));
    runTask(identity.ensureLoaded());
    ASSERT_TRUE(identity.failed());
    identity.named(QStringLiteral("carol"));
    EXPECT_EQ(identity.name(), QStringLiteral("carol"));
    EXPECT_TRUE(identity.loaded());
    EXPECT_FALSE(identity.failed());
    // One call for the failed load and one for the name.
    EXPECT_EQ(notified, 2);
    runTask(identity.ensureLoaded());
    // The route still answers 500, so a second request would also have turned the identity back to
    // failed.
    EXPECT_EQ(calls(), 1);
}

// GitHub wins when both flags are set, and Google is what remains when neither is, as the first
// and last rows show.
TEST_F(IdentityTest, SignedInWithInEachState) {
    const struct {
        const char* what;
        api::TraderNameWire wire;
        const char* expected;
    } rows[] = {
        {"GitHub", {.github = true, .apple = true}, "Signed in with GitHub"},
        {"Apple", {.apple = true}, "Signed in with Apple"},
        {"Google", {}, "Signed in with Google"},
    };
    EXPECT_EQ(identity.signedInWith(), "Signed in") << "signed out";
    remote.signIn(test::kTraderA);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        answer(row.wire, 50ms);
        // A reload is needed because from the second row on the identity is already loaded, and
        // ensureLoaded would not ask again. The 50 ms delay lets the next check see the load
        // running, when the previous row's provider must not show.
        auto loading = identity.reload();
        EXPECT_EQ(identity.signedInWith(), "Signed in") << "while loading";
        runTask(std::move(loading));
        EXPECT_EQ(identity.signedInWith(), row.expected);
    }
    remote.server.route(kPath, HttpReply::withStatus(500, "Internal Server Error"));
    runTask(identity.reload());
    EXPECT_EQ(identity.signedInWith(), "Signed in") << "failed";
}

}  // namespace
}  // namespace pm::app::auth
