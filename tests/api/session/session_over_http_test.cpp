// The sign-in session attached to a real client, against a loopback HTTP server: the shared
// refresh behind concurrent calls and 401 replies, refusals that sign out, and the start-up
// validation with its time-out on a fake clock.
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "api/client_exceptions.h"
#include "core/clock.h"
#include "core/json.h"
#include "platform/secure_key_value_storage.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

using namespace pm::api;
using namespace std::chrono_literals;
using pm::test::HttpReply;
using pm::test::HttpTestServer;
using pm::test::runTask;

namespace session_over_http_test {

namespace {

const QByteArray kRefresh = "/rpc/jwtRefresh/refreshAccessToken";
const QByteArray kIsSignedIn = "/rpc/corvane_auth_core.status/isSignedIn";
const QByteArray kSignOut = "/rpc/corvane_auth_core.status/signOutDevice";
const QByteArray kShareTrades = "/rpc/chat/shareTrades";
const QUuid kAnn(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid kBob(QStringLiteral("22222222-2222-4222-8222-222222222222"));

// Builds the body of a failing RPC reply: a serialized PbRpcError with nothing but its code set,
// which is what the client gets to tell one refusal from another.
QByteArray errorEnvelope(const QString& code) {
    return PbRpcError{.code = code}.writeToBuffer();
}

// Member order matters here. The client is built from the server's URL, and the manager takes the
// keychain, the key and the clock's address, so those are declared ahead of their users.
// Destruction runs in reverse, so the manager goes before the client.
class SessionOverHttp : public ::testing::Test {
  protected:
    SessionOverHttp()
        : keychain(std::make_shared<pm::platform::InMemorySecureKeyValueStorage>()),
          client(server.url().toString(), QStringLiteral("test/1")),
          key(*authStorageKeyFor(server.url())),
          manager(std::make_shared<KeyValueClientAuthSuccessStorage>(keychain, key), &clock) {
        client.setAuthSessionManager(&manager);
    }
    // The client holds a raw pointer to the manager, and the manager is destroyed first. Detaching
    // it here, before any member goes, keeps the client from being left with a dangling pointer.
    ~SessionOverHttp() override { client.setAuthSessionManager(nullptr); }

    // Without expiresIn the session carries no expiry, so nothing in it marks the token as about
    // to run out. Passing nullopt as refreshToken gives a session that cannot be refreshed; the
    // default is "rt".
    AuthSuccess session(const QUuid& user, const QString& token,
                        std::optional<std::chrono::milliseconds> expiresIn = std::nullopt,
                        std::optional<QString> refreshToken = QStringLiteral("rt")) const {
        AuthSuccess s{.authStrategy = QStringLiteral("github"), .token = token, .authUserId = user};
        if (expiresIn) {
            // Expiry counts from the fake clock, the same one the manager reads, so 20s means 20
            // seconds of fake time however slowly the test runs.
            s.tokenExpiresAt = pbDateTime(clock.nowMilliseconds() + expiresIn->count());
        }
        s.refreshToken = std::move(refreshToken);
        return s;
    }
    // Writes the JSON straight into the keychain, past the manager, as if an earlier run had left
    // it there. The manager learns of it through initialize().
    void store(const AuthSuccess& s) {
        runTask(keychain->set(key, pm::core::writeJsonQString(s.toJson())));
    }
    std::optional<QString> stored() { return runTask(keychain->get(key)); }

    // Collects the authorization header of every recorded request to the path, so a test can check
    // both how many calls were made and which token each one carried.
    std::vector<QByteArray> bearersTo(const QByteArray& path) const {
        std::vector<QByteArray> out;
        for (const auto& request : server.requestsTo(path)) {
            out.push_back(request.header("authorization"));
        }
        return out;
    }

    pm::core::FakeClock clock;
    HttpTestServer server;
    std::shared_ptr<pm::platform::InMemorySecureKeyValueStorage> keychain;
    Client client;
    QString key;
    ClientAuthSessionManager manager;
};

}  // namespace

TEST_F(SessionOverHttp, TheKeychainKeyNamesTheLoopbackServer) {
    EXPECT_EQ(key, QStringLiteral("corvane_auth_success_key:127.0.0.1:%1").arg(server.port()));
}

TEST_F(SessionOverHttp, ConcurrentCallsWithAnExpiringTokenShareOneRefresh) {
    // With 20 seconds left the token is still valid but near enough to its end that it is renewed
    // before the calls go out. No 401 is scripted here, so expiry is the sole trigger.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("old"), 20s)));
    HttpReply renewed = HttpReply::ok(session(kAnn, QStringLiteral("new"), 1h).writeToBuffer());
    // Holds the refresh reply back so that it is still outstanding when the other calls need a
    // token.
    renewed.delay = 30ms;
    server.route(kRefresh, renewed);
    server.route(kShareTrades,
                 HttpReply::ok(ChatShareTradesResponse{.value = true}.writeToBuffer()));

    // All three calls are started before the first is awaited; awaiting them one by one would let
    // the first finish the refresh and leave nothing to share.
    auto first = client.chat.shareTrades();
    auto second = client.chat.shareTrades();
    auto third = client.chat.shareTrades();
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_TRUE(runTask(std::move(third)));

    // An assertion that stops the test, since front() on an empty list is undefined.
    ASSERT_EQ(server.requestsTo(kRefresh).size(), 1);
    const auto refresh = server.requestsTo(kRefresh).front();
    // The refresh itself goes without a bearer token.
    EXPECT_FALSE(refresh.hasHeader("authorization"));
    EXPECT_TRUE(refresh.hasHeader("idempotency-key"));
    EXPECT_EQ(bearersTo(kShareTrades),
              (std::vector<QByteArray>{"Bearer new", "Bearer new", "Bearer new"}));
    EXPECT_EQ(manager.current()->token, QStringLiteral("new"));
}

TEST_F(SessionOverHttp, A401IsRefreshedOnceThenRetriedWithTheNewToken) {
    // No expiry is set, so the old token is sent as it is and the refresh can come only from the
    // 401.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("old"))));
    server.route(kRefresh, HttpReply::ok(session(kAnn, QStringLiteral("new")).writeToBuffer()));
    server.routeSequence(kShareTrades,
                         {HttpReply::withStatus(401, "Unauthorized"),
                          HttpReply::ok(ChatShareTradesResponse{.value = true}.writeToBuffer())});

    EXPECT_TRUE(runTask(client.chat.shareTrades()));
    EXPECT_EQ(server.requestsTo(kRefresh).size(), 1);
    EXPECT_EQ(bearersTo(kShareTrades), (std::vector<QByteArray>{"Bearer old", "Bearer new"}));
}

TEST_F(SessionOverHttp, ARefusedRefreshTokenSignsOutAndTheCallFails) {
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("old"))));
    server.route(
        kRefresh,
        HttpReply::withStatus(
            400, "Bad Request",
            errorEnvelope(QStringLiteral("corvane_auth_core.RefreshTokenExpiredException"))));
    server.route(kShareTrades, HttpReply::withStatus(401, "Unauthorized"));

    EXPECT_THROW(runTask(client.chat.shareTrades()), CorvaneClientUnauthorized);
    // The refusal clears both copies of the session, the one in memory and the one in the
    // keychain.
    EXPECT_FALSE(manager.current().has_value());
    EXPECT_FALSE(stored().has_value());

    // Signed out: the next call goes without a token and fails at once, without a refresh.
    EXPECT_THROW(runTask(client.chat.shareTrades()), CorvaneClientUnauthorized);
    // The count covers both calls: one refresh from the first, none from the second.
    EXPECT_EQ(server.requestsTo(kRefresh).size(), 1);
    EXPECT_FALSE(server.requestsTo(kShareTrades).back().hasHeader("authorization"));
}

TEST_F(SessionOverHttp, ATransportFailureOfTheRefreshKeepsTheSession) {
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("old"))));
    // The connection closes without an HTTP reply, so the refresh token was never refused. That is
    // reported as failedOther, and the session stays in memory and in the keychain.
    server.route(kRefresh, HttpReply::closed());
    EXPECT_EQ(runTask(manager.refresh(true)), RefreshResult::failedOther);
    EXPECT_EQ(manager.current()->token, QStringLiteral("old"));
    EXPECT_TRUE(stored().has_value());
}

TEST_F(SessionOverHttp, StartUpValidatesTheStoredSession) {
    store(session(kAnn, QStringLiteral("old"), 1h));
    // The stored token has an hour left, yet start-up renews it first, and the sign-in check then
    // carries the new token.
    server.route(kRefresh, HttpReply::ok(session(kAnn, QStringLiteral("new"), 2h).writeToBuffer()));
    server.route(kIsSignedIn,
                 HttpReply::ok(StatusIsSignedInResponse{.value = true}.writeToBuffer()));

    EXPECT_TRUE(runTask(manager.initialize()));
    EXPECT_EQ(manager.current()->token, QStringLiteral("new"));
    EXPECT_EQ(bearersTo(kIsSignedIn), std::vector<QByteArray>{"Bearer new"});
}

TEST_F(SessionOverHttp, AnUnansweredValidationEndsAfterTwoSeconds) {
    // With neither an expiry nor a refresh token there is nothing to renew, so the one request
    // awaited below is the sign-in check.
    store(session(kAnn, QStringLiteral("old"), std::nullopt, std::nullopt));
    server.route(kIsSignedIn, HttpReply::held());

    auto initialized = manager.initialize();
    // The check must have reached the server before the clock moves, so that the time-out ends a
    // check in progress.
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(2s);
    // False means the session was not confirmed, not that it was rejected: the old token stays in
    // use.
    EXPECT_FALSE(runTask(std::move(initialized)));
    EXPECT_EQ(manager.current()->token, QStringLiteral("old"));
    // The check goes on after the time-out; let it end before the client goes away (the HTTP
    // client may send it again on a new connection when the held one closes).
    server.route(kIsSignedIn,
                 HttpReply::ok(StatusIsSignedInResponse{.value = true}.writeToBuffer()));
    server.releaseHeld();
    // The condition never holds, so events are processed for the full 200 ms.
    pm::test::processEventsUntil([] { return false; }, 200ms);
    EXPECT_EQ(manager.current()->token, QStringLiteral("old"));
}

TEST_F(SessionOverHttp, AValidationAnsweredLateLeavesANewSignInAlone) {
    store(session(kAnn, QStringLiteral("old"), std::nullopt, std::nullopt));
    HttpReply rejected = HttpReply::ok(StatusIsSignedInResponse{.value = false}.writeToBuffer());
    // The delay is real time while the time-out is fake time: the clock jumps 2 seconds at once,
    // and the rejection arrives afterwards.
    rejected.delay = 100ms;
    server.route(kIsSignedIn, rejected);
    // Routed although no request is expected, so a sign-out sent by mistake would get a normal
    // reply and show up in the count below.
    server.route(kSignOut, HttpReply::ok());

    auto initialized = manager.initialize();
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advance(2s);
    EXPECT_FALSE(runTask(std::move(initialized)));

    const AuthSuccess bob = session(kBob, QStringLiteral("bob"));
    // Bob signs in while the check of Ann's token is still unanswered. The late "not signed in" is
    // about Ann's session and must not end his.
    runTask(manager.updateSignedInUser(bob));
    // Let the late answer arrive and be acted on.
    pm::test::processEventsUntil([] { return false; }, 300ms);

    EXPECT_EQ(manager.current(), bob);
    // The keychain is compared as exact JSON text, so a late write or removal would show even if
    // the session in memory were intact.
    EXPECT_EQ(stored(), pm::core::writeJsonQString(bob.toJson()));
    EXPECT_TRUE(server.requestsTo(kSignOut).isEmpty());
}

}  // namespace session_over_http_test
