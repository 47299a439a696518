// The sign-in session: restore, validation within its time-out, the one shared refresh (made
// again before the next token goes out when it got no answer), sign-out and the races between a
// late validation or refresh and a new sign-in. The server is a set of
// scripted routes behind the endpoint caller; time is a FakeClock; the keychain is in memory.
#include <gtest/gtest.h>

#include <map>

#include "api/client_auth_session_manager.h"
#include "api/client_exceptions.h"
#include "api/generated/endpoints.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "core/json.h"
#include "core/shared_task.h"
#include "platform/secure_key_value_storage.h"
#include "support/run_task.h"

using namespace pm::api;
using pm::core::Completer;
using pm::core::FakeClock;
using pm::test::runTask;
using namespace std::chrono_literals;

namespace {

// The key that authStorageKeyFor gives for a server at localhost:8080.
constexpr auto kKey = "corvane_auth_success_key:localhost:8080";
const QUuid kAnn(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid kBob(QStringLiteral("22222222-2222-4222-8222-222222222222"));

// One call as the endpoints made it: the route, the encoded request and the two flags. The tests
// check these in place of network traffic.
struct Call {
    QString route;
    QByteArray body;
    bool bearer;
    bool idempotency;
};

// Takes the bytes by value, so the coroutine frame owns them and keeps no reference into a
// handler.
QCoro::Task<QByteArray> replyWith(QByteArray bytes) {
    co_return bytes;
}

// The co_return is not reached, but it makes this a coroutine. The exception is therefore kept in
// the task and appears at the co_await; a plain function would throw at the call.
QCoro::Task<QByteArray> failWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return QByteArray();
}

// Holds its own handle on the shared result. A route can then get a new handler while calls of the
// old one still wait, and one completion answers them all.
QCoro::Task<QByteArray> replyWhenDone(pm::core::SharedTask<QByteArray> pending) {
    co_return co_await pending;
}

// The server's routes, answered in-process: a reply, a failure, or a reply held back until the
// test lets it go.
class ScriptedServer final : public EndpointCaller {
  public:
    using Handler = std::function<QCoro::Task<QByteArray>()>;

    // Stays in force for later calls of the route until another script for the same route replaces
    // it.
    void reply(const QString& route, QByteArray bytes) {
        handlers_[route] = [bytes] { return replyWith(bytes); };
    }
    // The exception is copied under its static type. Passing a derived exception through a
    // reference to its base would slice it and change what catches it.
    template <class Exception>
    void fail(const QString& route, Exception error) {
        handlers_[route] = [error] { return failWith(std::make_exception_ptr(error)); };
    }
    // Every call of the route waits for the completer.
    Completer<QByteArray>& hold(const QString& route) {
        // The reference handed out stays valid, as a std::map does not move its elements. Holding
        // the same route again assigns a new completer to the same element: references from the
        // first hold then name the new one, so the earlier call has to be completed before that.
        auto& completer = held_[route];
        completer = Completer<QByteArray>();
        handlers_[route] = [pending = completer.future()] { return replyWhenDone(pending); };
        return completer;
    }

    QCoro::Task<QByteArray> call(QString endpoint, QString method, QByteArray body, bool sendBearer,
                                 bool sendIdempotencyKey, CallOptions) override {
        const QString route = endpoint + u'/' + method;
        // Noted before the lookup, so calls to routes without a script are counted as well.
        calls.push_back(Call{route, body, sendBearer, sendIdempotencyKey});
        const auto found = handlers_.find(route);
        // A forgotten script shows up as a failed call at the caller's co_await, not as a hang.
        if (found == handlers_.end()) {
            throw CorvaneClientNotFound();
        }
        co_return co_await found->second();
    }

    int count(const QString& route) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const Call& c) { return c.route == route; }));
    }

    // In the order the calls started, over the whole life of the server. A test that runs several
    // cases has to compare with an earlier count.
    std::vector<Call> calls;

  private:
    std::map<QString, Handler> handlers_;
    std::map<QString, Completer<QByteArray>> held_;
};

// Joins the manager to the scripted server: both endpoints send through ScriptedServer::call.
// Closing the streams does nothing but note that it was asked for.
class TestHost final : public AuthSessionHost {
  public:
    explicit TestHost(ScriptedServer& server) : jwt_(server), status_(server) {}
    EndpointJwtRefresh& jwtRefresh() override { return jwt_; }
    EndpointStatus& authStatus() override { return status_; }
    QCoro::Task<void> closeStreams() override {
        events.push_back("closeStreams");
        co_return;
    }
    // The fixture's listener writes here too, so one list shows the order of stream closings and
    // notifications.
    std::vector<std::string> events;

  private:
    EndpointJwtRefresh jwt_;
    EndpointStatus status_;
};

// In the endpoint/method form that ScriptedServer::call builds from its arguments.
const QString kRefresh = QStringLiteral("jwtRefresh/refreshAccessToken");
const QString kIsSignedIn = QStringLiteral("corvane_auth_core.status/isSignedIn");
const QString kSignOut = QStringLiteral("corvane_auth_core.status/signOutDevice");

QByteArray signedIn(bool value) {
    return StatusIsSignedInResponse{.value = value}.writeToBuffer();
}

// Gives each test a manager with a host, an in-memory keychain and a clock that stands still until
// it is advanced. store() and stored() go to the keychain directly, past the manager, so a test
// can plant a saved session or see what was really saved.
class SessionManager : public ::testing::Test {
  protected:
    SessionManager()
        : keychain(std::make_shared<pm::platform::InMemorySecureKeyValueStorage>()),
          host(server),
          manager(std::make_shared<KeyValueClientAuthSuccessStorage>(keychain, kKey), &clock) {
        manager.attachHost(&host);
        // Notes the token of each notification, or "notify none" when nobody is signed in.
        listener = manager.authInfo().addListener([this] {
            const auto& value = manager.authInfo().value();
            host.events.push_back(value ? "notify " + value->token.toStdString() : "notify none");
        });
    }

    // A session of `user` whose access token expires `expiresIn` from now (none: never).
    AuthSuccess session(const QUuid& user, const QString& token,
                        std::optional<std::chrono::milliseconds> expiresIn = std::nullopt,
                        std::optional<QString> refreshToken = QStringLiteral("rt"),
                        const QString& strategy = QStringLiteral("google")) const {
        AuthSuccess s{.authStrategy = strategy, .token = token, .authUserId = user};
        if (expiresIn) {
            // Reckoned from the fake clock at this moment: advancing the clock later shortens the
            // time that is left.
            s.tokenExpiresAt = pbDateTime(clock.nowMilliseconds() + expiresIn->count());
        }
        s.refreshToken = std::move(refreshToken);
        return s;
    }

    void store(const AuthSuccess& s) {
        runTask(keychain->set(kKey, pm::core::writeJsonQString(s.toJson())));
    }
    std::optional<QString> stored() { return runTask(keychain->get(kKey)); }

    // Runs posted work and Qt events until nothing is left.
    static void settle() {
        // Qt events can post more work, hence the second run after they are drained.
        pm::core::runPostedWork();
        pm::test::drainEvents();
        pm::core::runPostedWork();
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse. The manager is given pointers to the clock and the host, and the host's endpoints
    // are built on the server, so the listener handle and the manager have to go first.
    FakeClock clock;
    std::shared_ptr<pm::platform::InMemorySecureKeyValueStorage> keychain;
    ScriptedServer server;
    TestHost host;
    ClientAuthSessionManager manager;
    pm::core::ListenerList<>::Handle listener;
};

}  // namespace

// The first two addresses share a host and differ in port and path, and neither gets a key. For
// the other hosts the key names host and port and leaves out the path. A missing port is filled in
// from the scheme: 443 for https, 80 for http.
TEST(AuthStorageKey, NamesTheServerOffProduction) {
    struct Case {
        const char* url;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {"https://api.plovermint.app/", std::nullopt},
        {"https://api.plovermint.app:8443/x/", std::nullopt},
        {"http://localhost:8080/", QStringLiteral("corvane_auth_success_key:localhost:8080")},
        {"https://staging.example.com/api/",
         QStringLiteral("corvane_auth_success_key:staging.example.com:443")},
        {"http://10.0.0.2", QStringLiteral("corvane_auth_success_key:10.0.0.2:80")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authStorageKeyFor(QUrl(QString::fromLatin1(c.url))), c.key) << c.url;
    }
}

// Having nothing to restore counts as success. The listener still hears once, with no value.
TEST_F(SessionManager, WithoutAStoredSessionInitializeSucceedsWithoutACall) {
    EXPECT_TRUE(runTask(manager.initialize()));
    EXPECT_TRUE(server.calls.empty());
    EXPECT_FALSE(manager.authInfo().value().has_value());
    EXPECT_EQ(host.events, (std::vector<std::string>{"notify none"}));
}

TEST_F(SessionManager, RestoreRefreshesAndValidatesTheStoredSession) {
    // The token has an hour left, far more than the 30 seconds that make accessToken() refresh,
    // yet the restore renews it.
    store(session(kAnn, QStringLiteral("old"), 1h));
    const AuthSuccess renewed = session(kAnn, QStringLiteral("new"), 2h, QStringLiteral("rt2"));
    server.reply(kRefresh, renewed.writeToBuffer());
    server.reply(kIsSignedIn, signedIn(true));

    EXPECT_TRUE(runTask(manager.initialize()));

    EXPECT_EQ(manager.current(), renewed);
    // The renewed session replaces the saved one as well, so the next start would use the refresh
    // token rt2, not the spent rt.
    EXPECT_EQ(stored(), pm::core::writeJsonQString(renewed.toJson()));
    // The refresh goes out without the bearer token, with an idempotency key; the check reads.
    ASSERT_EQ(server.calls.size(), 2u);
    EXPECT_EQ(server.calls[0].route, kRefresh);
    EXPECT_EQ(
        server.calls[0].body,
        JwtRefreshRefreshAccessTokenRequest{.refreshToken = QStringLiteral("rt")}.writeToBuffer());
    EXPECT_FALSE(server.calls[0].bearer);
    EXPECT_TRUE(server.calls[0].idempotency);
    EXPECT_EQ(server.calls[1].route, kIsSignedIn);
    EXPECT_TRUE(server.calls[1].bearer);
    EXPECT_FALSE(server.calls[1].idempotency);
    // Same user and method: no channel is closed.
    EXPECT_EQ(host.events, (std::vector<std::string>{"notify old", "notify new"}));
}

TEST_F(SessionManager, ASessionTheServerNoLongerAcceptsIsSignedOut) {
    // There is no refresh token, so no refresh is tried and the validity check is the first call.
    store(session(kAnn, QStringLiteral("old"), std::nullopt, std::nullopt));
    server.reply(kIsSignedIn, signedIn(false));
    server.reply(kSignOut, QByteArray());

    // The result does not say that somebody is signed in: a clear "no" from the server is a
    // completed validation and gives true.
    EXPECT_TRUE(runTask(manager.initialize()));

    EXPECT_FALSE(manager.current().has_value());
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(server.count(kSignOut), 1);
    // The streams are closed before the listener hears that the session is gone.
    EXPECT_EQ(host.events, (std::vector<std::string>{"notify old", "closeStreams", "closeStreams",
                                                     "notify none"}));
}

TEST_F(SessionManager, AnUnreachableServerKeepsTheSession) {
    store(session(kAnn, QStringLiteral("old"), 1h));
    server.fail(kRefresh, CorvaneClientException(QStringLiteral("Failed call: x"), -1));
    server.fail(kIsSignedIn, CorvaneClientException(QStringLiteral("Failed call: y"), -1));

    // Neither call gave a verdict on the session. The result is false, and the session stays both
    // current and saved, so being offline does not sign the user out.
    EXPECT_FALSE(runTask(manager.initialize()));
    EXPECT_EQ(manager.current()->token, QStringLiteral("old"));
    EXPECT_TRUE(stored().has_value());
}

TEST_F(SessionManager, ValidationTimesOutAfterTwoSecondsAndGoesOn) {
    // Without a refresh token the held check is the only call the restore waits for.
    store(session(kAnn, QStringLiteral("old"), std::nullopt, std::nullopt));
    auto& check = server.hold(kIsSignedIn);
    server.reply(kSignOut, QByteArray());

    // Started but not awaited, so that the test can move the clock while the check is pending.
    auto initialized = manager.initialize();
    clock.advance(1999ms);
    settle();
    EXPECT_TRUE(manager.current().has_value());
    // 1999 + 1 ms reaches the limit of two seconds. The wait ends with false, and the session is
    // kept.
    clock.advance(1ms);
    EXPECT_FALSE(runTask(std::move(initialized)));
    EXPECT_EQ(manager.current()->token, QStringLiteral("old"));

    // The check answers late: the verdict still counts.
    check.complete(signedIn(false));
    // The time-out ended the wait, not the check itself. settle() lets the late answer reach the
    // manager, which then signs out.
    settle();
    EXPECT_FALSE(manager.current().has_value());
    EXPECT_FALSE(stored().has_value());
}

TEST_F(SessionManager, ALateValidationDoesNotSignOutANewSession) {
    store(session(kAnn, QStringLiteral("old"), std::nullopt, std::nullopt));
    auto& check = server.hold(kIsSignedIn);
    server.reply(kSignOut, QByteArray());

    auto initialized = manager.initialize();
    clock.advance(2s);
    EXPECT_FALSE(runTask(std::move(initialized)));

    // A new user signs in while the check of the old session is still open.
    const AuthSuccess bob = session(kBob, QStringLiteral("bob"), 1h);
    runTask(manager.updateSignedInUser(bob));
    // This "no" is about the old session. Acting on the answer without regard to which session was
    // checked would sign the new user out.
    check.complete(signedIn(false));
    settle();

    EXPECT_EQ(manager.current(), bob);
    EXPECT_EQ(stored(), pm::core::writeJsonQString(bob.toJson()));
    EXPECT_EQ(server.count(kSignOut), 0);
}

TEST_F(SessionManager, ALateRefreshDoesNotOverwriteANewSession) {
    // Ten seconds left is inside the 30-second margin, so refresh() goes to the server without
    // being forced.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("old"), 10s)));
    auto& refreshReply = server.hold(kRefresh);

    auto refreshed = manager.refresh();
    const AuthSuccess bob = session(kBob, QStringLiteral("bob"), 1h);
    runTask(manager.updateSignedInUser(bob));
    refreshReply.complete(session(kAnn, QStringLiteral("renewed"), 1h).writeToBuffer());
    // The call itself went well, hence success, though its session is dropped because another one
    // has taken its place meanwhile.
    EXPECT_EQ(runTask(std::move(refreshed)), RefreshResult::success);
    EXPECT_EQ(manager.current(), bob);

    // Nor does a late refusal sign the new session out.
    auto& refusal = server.hold(kRefresh);
    // Replaces bob again, so that the second refresh belongs to ann's session. It is still open
    // when bob returns.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("ann"), 10s)));
    auto refused = manager.refresh();
    runTask(manager.updateSignedInUser(bob));
    refusal.completeError(std::make_exception_ptr(RefreshTokenExpiredException()));
    // For the current session the same refusal gives failedUnauthorized and signs out. Here the
    // refused token belongs to a session already replaced, so the result is failedOther and
    // nothing is cleared.
    EXPECT_EQ(runTask(std::move(refused)), RefreshResult::failedOther);
    EXPECT_EQ(manager.current(), bob);
    EXPECT_EQ(stored(), pm::core::writeJsonQString(bob.toJson()));
}

TEST_F(SessionManager, ExpiringTokensAreRefreshedOnceForConcurrentCallers) {
    // 20 seconds left is inside the margin, so accessToken() cannot hand out this token without a
    // refresh.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("old"), 20s)));
    auto& reply = server.hold(kRefresh);

    // A task runs up to its first wait when it is called, so the refresh is already on its way
    // when the second and third callers come. They join it, the forced one too, and the count is 1
    // before any task is awaited.
    auto first = manager.accessToken();
    auto second = manager.accessToken();
    auto third = manager.refresh(true);
    EXPECT_EQ(server.count(kRefresh), 1);

    // One answer finishes all three callers.
    reply.complete(session(kAnn, QStringLiteral("new"), 1h).writeToBuffer());
    EXPECT_EQ(runTask(std::move(first)), QStringLiteral("new"));
    EXPECT_EQ(runTask(std::move(second)), QStringLiteral("new"));
    EXPECT_EQ(runTask(std::move(third)), RefreshResult::success);
    EXPECT_EQ(server.count(kRefresh), 1);

    // The slot is free again: a forced refresh makes a new call.
    server.reply(kRefresh, session(kAnn, QStringLiteral("newer"), 1h).writeToBuffer());
    EXPECT_EQ(runTask(manager.refresh(true)), RefreshResult::success);
    EXPECT_EQ(server.count(kRefresh), 2);
}

TEST_F(SessionManager, OnlyTokensWithinTheMarginAreRefreshedBeforeUse) {
    server.reply(kRefresh, session(kAnn, QStringLiteral("new"), 1h).writeToBuffer());

    // 40 seconds is outside the margin of 30, so the token goes out as it is.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("t40"), 40s)));
    EXPECT_EQ(runTask(manager.accessToken()), QStringLiteral("t40"));
    // A token without an expiry is not refreshed, though this session does have a refresh token.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("forever"))));
    EXPECT_EQ(runTask(manager.accessToken()), QStringLiteral("forever"));
    EXPECT_EQ(runTask(manager.refresh()), RefreshResult::skipped);
    EXPECT_EQ(server.count(kRefresh), 0);

    // Ten seconds later the first token would be within 30 seconds of its end.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("t40"), 40s)));
    // 40 - 11 = 29 seconds are left, just inside the margin.
    clock.advance(11s);
    EXPECT_EQ(runTask(manager.accessToken()), QStringLiteral("new"));
    EXPECT_EQ(server.count(kRefresh), 1);

    // Without a refresh token there is nothing to refresh; an empty token gives none.
    runTask(manager.updateSignedInUser(session(kAnn, QString(), 1s, std::nullopt)));
    // Forcing overrides the margin, not the need for a refresh token.
    EXPECT_EQ(runTask(manager.refresh(true)), RefreshResult::skipped);
    EXPECT_EQ(runTask(manager.accessToken()), std::nullopt);
}

TEST_F(SessionManager, RefusedRefreshTokensSignOutAndOtherFailuresKeepTheSession) {
    struct Case {
        // Run inside the loop: the cases all script the same route, so a script has to be set just
        // before its own refresh.
        std::function<void()> script;
        RefreshResult expected;
    };
    // The list divides refusals that end the session from failures that keep it. A blocked user
    // and a forbidden call belong to the second kind. So does the reply 0a 05, which announces
    // five bytes but holds none and cannot be decoded.
    const Case cases[] = {
        {[&] { server.fail(kRefresh, RefreshTokenExpiredException()); },
         RefreshResult::failedUnauthorized},
        {[&] { server.fail(kRefresh, RefreshTokenNotFoundException()); },
         RefreshResult::failedUnauthorized},
        {[&] { server.fail(kRefresh, RefreshTokenMalformedException()); },
         RefreshResult::failedUnauthorized},
        {[&] { server.fail(kRefresh, RefreshTokenInvalidSecretException()); },
         RefreshResult::failedUnauthorized},
        {[&] { server.fail(kRefresh, CorvaneClientUnauthorized()); },
         RefreshResult::failedUnauthorized},
        {[&] { server.fail(kRefresh, CorvaneClientException(QStringLiteral("Failed"), -1)); },
         RefreshResult::failedOther},
        {[&] { server.fail(kRefresh, AuthUserBlockedException()); }, RefreshResult::failedOther},
        {[&] { server.fail(kRefresh, CorvaneClientForbidden()); }, RefreshResult::failedOther},
        {[&] { server.reply(kRefresh, QByteArray("\x0a\x05", 2)); }, RefreshResult::failedOther},
    };
    for (const Case& c : cases) {
        const AuthSuccess ann = session(kAnn, QStringLiteral("old"), 1h);
        // Signed in afresh for each case, as a refusal clears the session. The events of signing
        // in are then dropped, so that only those of the refresh are compared.
        runTask(manager.updateSignedInUser(ann));
        host.events.clear();
        c.script();
        // Forced, since a token with an hour left would otherwise be skipped.
        const RefreshResult result = runTask(manager.refresh(true));
        EXPECT_EQ(result, c.expected) << toString(result).toStdString();
        if (c.expected == RefreshResult::failedUnauthorized) {
            EXPECT_FALSE(manager.current().has_value());
            EXPECT_FALSE(stored().has_value());
            EXPECT_EQ(host.events, (std::vector<std::string>{"closeStreams", "notify none"}));
        } else {
            // After the failure with status -1, accessToken() below tries the refresh once more.
            // The route still fails, and the old token is given out all the same.
            EXPECT_EQ(manager.current(), ann);
            EXPECT_EQ(stored(), pm::core::writeJsonQString(ann.toJson()));
            EXPECT_TRUE(host.events.empty());
            // The old token is still given out.
            EXPECT_EQ(runTask(manager.accessToken()), QStringLiteral("old"));
        }
    }
}

// A refresh that got no answer may have replaced the refresh token on the server (which takes
// the old one again for a while): the next token handed out refreshes first, though it is far
// from its end. A refresh the server answered with a failure changed nothing there.
TEST_F(SessionManager, ARefreshWithoutAnAnswerIsMadeAgainBeforeTheNextTokenGoesOut) {
    struct Case {
        const char* what;
        std::function<void()> script;
        // Whether the next accessToken() has to refresh first.
        bool again;
    };
    // What counts is whether the server may have acted without the client keeping the result.
    // Status 500 and the blocked user are answers, so nothing is left open. In the storage case
    // the server did renew, but the new session never reached the keychain, so the refresh has to
    // be made again with the old refresh token.
    const Case cases[] = {
        {"a time-out",
         [&] { server.fail(kRefresh, CorvaneClientTimeout(QStringLiteral("Failed call"))); }, true},
        {"a dropped connection",
         [&] { server.fail(kRefresh, CorvaneClientException(QStringLiteral("Failed"), -1)); },
         true},
        {"a new session that could not be stored",
         [&] {
             server.reply(kRefresh, session(kAnn, QStringLiteral("lost"), 1h).writeToBuffer());
             keychain->failNextWith(QStringLiteral("locked"));
         },
         true},
        {"a refusal of another kind", [&] { server.fail(kRefresh, AuthUserBlockedException()); },
         false},
        {"a server error",
         [&] { server.fail(kRefresh, CorvaneClientException(QStringLiteral("Oops"), 500)); },
         false},
    };
    for (const Case& c : cases) {
        const AuthSuccess ann = session(kAnn, QStringLiteral("old"), 1h);
        runTask(manager.updateSignedInUser(ann));
        // Has to come after the sign-in: the storage case arms a failure for the next keychain
        // write, which the sign-in itself would otherwise use up.
        c.script();
        EXPECT_EQ(runTask(manager.refresh(true)), RefreshResult::failedOther) << c.what;
        EXPECT_EQ(manager.current(), ann) << c.what;

        // From here on the server answers well, so the token handed out tells whether a refresh
        // was made: "new" if so, "old" if not.
        server.reply(kRefresh, session(kAnn, QStringLiteral("new"), 1h).writeToBuffer());
        // The server counts over all the cases, so only the difference can be checked.
        const int before = server.count(kRefresh);
        const QString given = c.again ? QStringLiteral("new") : QStringLiteral("old");
        EXPECT_EQ(runTask(manager.accessToken()), given) << c.what;
        EXPECT_EQ(server.count(kRefresh), before + (c.again ? 1 : 0)) << c.what;
        // Once renewed, the token goes out without a refresh until it nears its end.
        EXPECT_EQ(runTask(manager.accessToken()), given) << c.what;
        EXPECT_EQ(server.count(kRefresh), before + (c.again ? 1 : 0)) << c.what;
    }
}

TEST_F(SessionManager, AnUnreadableStoredSessionIsDroppedAndStartsSignedOut) {
    // Four ways to be unreadable: no JSON at all, an object with fields missing, an array, and a
    // user id that is not a UUID. The entry is deleted, or it would fail again at the next start,
    // and initialize() succeeds as if nothing had been saved.
    for (const char* text :
         {"not json", R"({"token":"t"})", "[]",
          R"({"authStrategy":"g","token":"t","authUserId":"x","scopeNames":[]})"}) {
        runTask(keychain->set(kKey, QString::fromUtf8(text)));
        EXPECT_TRUE(runTask(manager.initialize())) << text;
        EXPECT_FALSE(manager.current().has_value());
        EXPECT_FALSE(stored().has_value()) << text;
    }
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(SessionManager, AFailedKeychainWriteKeepsThePreviousSession) {
    const AuthSuccess ann = session(kAnn, QStringLiteral("ann"), 1h);
    runTask(manager.updateSignedInUser(ann));
    host.events.clear();

    // Armed after the first sign-in, so that it hits the write of the second.
    keychain->failNextWith(QStringLiteral("locked"));
    // The write comes before any other effect. When it fails, the caller gets the storage error,
    // the current session is unchanged, and the empty event list shows that no stream was closed
    // and no listener called.
    EXPECT_THROW(runTask(manager.updateSignedInUser(session(kBob, QStringLiteral("bob")))),
                 pm::platform::SecureStorageError);
    EXPECT_EQ(manager.current(), ann);
    EXPECT_TRUE(host.events.empty());

    // A refresh whose result cannot be stored fails without losing the session.
    server.reply(kRefresh, session(kAnn, QStringLiteral("new"), 1h).writeToBuffer());
    keychain->failNextWith(QStringLiteral("locked"));
    // Within a refresh the storage error becomes a result instead of being thrown to the caller.
    EXPECT_EQ(runTask(manager.refresh(true)), RefreshResult::failedOther);
    EXPECT_EQ(manager.current(), ann);
}

TEST_F(SessionManager, ChannelsCloseBeforeListenersHearOfANewUserOrMethod) {
    // Streams close when the user or the sign-in method changes, including the steps from nobody
    // to a1 and from b1 to nobody. From a1 to a2 only the token is new, so they stay open. The
    // second sign-out changes nothing and closes nothing, but the listener is still told.
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("a1"))));
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("a2"))));
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("a3"), std::nullopt,
                                               QStringLiteral("rt"), QStringLiteral("github"))));
    runTask(manager.updateSignedInUser(session(kBob, QStringLiteral("b1"))));
    runTask(manager.updateSignedInUser(std::nullopt));
    runTask(manager.updateSignedInUser(std::nullopt));
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"closeStreams", "notify a1", "notify a2", "closeStreams",
                                        "notify a3", "closeStreams", "notify b1", "closeStreams",
                                        "notify none", "notify none"}));
}

TEST_F(SessionManager, ChangesArePublishedAfterTheListeners) {
    std::vector<QString> seen;
    // The subscription is kept in a variable so that it lasts through both changes.
    const auto subscription =
        manager.changes().listen([&](const std::optional<AuthSuccess>& value) {
            seen.push_back(value ? value->token : QStringLiteral("none"));
        });
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("a"))));
    runTask(manager.updateSignedInUser(std::nullopt));
    // Runs any delivery still queued, so that both values have arrived before they are compared.
    settle();
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("none")}));
}

TEST_F(SessionManager, SigningOutClearsTheSessionWhateverTheServerSays) {
    // These bytes are no readable record: "a" is 61, the tag of a fixed64, and only seven bytes
    // follow it. Sign-out succeeds all the same, so the content of the reply does not matter.
    server.reply(kSignOut, QByteArray("anything"));
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("a"))));
    EXPECT_TRUE(runTask(manager.signOutDevice()));
    EXPECT_FALSE(manager.current().has_value());
    ASSERT_EQ(server.calls.back().route, kSignOut);
    // The call carries the bearer token, so it has to go out while the session is still there.
    EXPECT_TRUE(server.calls.back().bearer);
    EXPECT_TRUE(server.calls.back().idempotency);

    server.fail(kSignOut, CorvaneClientForbidden());
    runTask(manager.updateSignedInUser(session(kAnn, QStringLiteral("a"))));
    // false reports the failed call, yet the device is signed out and the saved session is
    // deleted.
    EXPECT_FALSE(runTask(manager.signOutDevice()));
    EXPECT_FALSE(manager.current().has_value());
    EXPECT_FALSE(stored().has_value());
}

// Without attachHost() the manager can save and restore a session but has no endpoints to call.
TEST(SessionManagerWithoutHost, RefreshFailsOtherAndSignOutNeedsAClient) {
    auto keychain = std::make_shared<pm::platform::InMemorySecureKeyValueStorage>();
    FakeClock clock;
    ClientAuthSessionManager manager(
        std::make_shared<KeyValueClientAuthSuccessStorage>(keychain, kDefaultAuthStorageKey),
        &clock);
    runTask(manager.updateSignedInUser(AuthSuccess{.authStrategy = QStringLiteral("g"),
                                                   .token = QStringLiteral("t"),
                                                   .refreshToken = QStringLiteral("r")}));
    // The session has a refresh token, so the refresh is not skipped. The missing host counts as a
    // failure of the other kind, reported through the result.
    EXPECT_EQ(runTask(manager.refresh(true)), RefreshResult::failedOther);
    // Signing out, by contrast, throws when there is no host.
    EXPECT_THROW(runTask(manager.signOutDevice()), pm::core::StateError);
    // The saved session is still there after both failures.
    EXPECT_TRUE(keychain->entries().contains(QString::fromLatin1(kDefaultAuthStorageKey)));
}
