// The client object: base URL forms, the stream URL, the attached session and the connectivity
// listener.
#include <gtest/gtest.h>

#include "api/client.h"
#include "api/connectivity_monitor.h"
#include "api/rpc_transport.h"
#include "core/clock.h"
#include "core/errors.h"
#include "support/run_task.h"

namespace pm::api {
namespace {

using namespace std::chrono_literals;

class StubSession : public AuthSession {
  public:
    RefreshResult result = RefreshResult::success;
    bool session = true;
    int refreshes = 0;
    bool forced = false;
    // Not owned. Null until the client is given this session and calls attachHost().
    Client* host = nullptr;

    // Answers the same token whatever the session flag says, so a test that clears the flag still
    // gets a token from here.
    QCoro::Task<std::optional<QString>> accessToken() override {
        co_return std::optional<QString>(QStringLiteral("tok"));
    }
    // Counts the call and records the flag before answering, so both can be read even when the
    // scripted outcome is a failure.
    QCoro::Task<RefreshResult> refresh(bool force) override {
        ++refreshes;
        forced = force;
        const RefreshResult outcome = result;
        co_return outcome;
    }
    bool hasSession() const override { return session; }
    void attachHost(Client* client) override { host = client; }
};

// Both spellings must end up as the same base with one trailing slash. Under ordinary URL
// resolution a base without it would lose its last segment, and "api" would vanish from the routes
// and the stream address.
TEST(Client, BaseUrlWithAndWithoutTrailingSlash) {
    for (const char* base : {"https://play.example.com/api", "https://play.example.com/api/"}) {
        const Client client(QString::fromLatin1(base), QStringLiteral("macos-dmg/7"));
        EXPECT_EQ(client.host(), QStringLiteral("https://play.example.com/api/")) << base;
        EXPECT_EQ(client.rpc().routeUrl(QStringLiteral("exchange"), QStringLiteral("place")),
                  QUrl(QStringLiteral("https://play.example.com/api/rpc/exchange/place")));
        // The dot in a module endpoint's name is part of one path segment; it is not turned into a
        // slash.
        EXPECT_EQ(client.rpc().routeUrl(QStringLiteral("corvane_auth_core.status"),
                                        QStringLiteral("isSignedIn")),
                  QUrl(QStringLiteral(
                      "https://play.example.com/api/rpc/corvane_auth_core.status/isSignedIn")));
        // The stream path hangs below the base path, so "/api/" gives "/api/v2/stream" and not
        // "/v2/stream".
        EXPECT_EQ(client.streamUrl(), QUrl(QStringLiteral("wss://play.example.com/api/v2/stream")));
        EXPECT_EQ(client.clientName(), QStringLiteral("macos-dmg/7"));
    }
}

// https becomes wss and http becomes ws, while host and port are carried over unchanged.
TEST(Client, StreamUrlFollowsTheScheme) {
    EXPECT_EQ(streamUrlFor(QUrl(QStringLiteral("https://h.example/"))),
              QUrl(QStringLiteral("wss://h.example/v2/stream")));
    EXPECT_EQ(streamUrlFor(QUrl(QStringLiteral("http://127.0.0.1:8080/"))),
              QUrl(QStringLiteral("ws://127.0.0.1:8080/v2/stream")));
    // The query has to stay behind the extended path: "/api/?x=1" becomes "/api/v2/stream?x=1".
    // Appending text to the whole URL would put the path inside the query.
    EXPECT_EQ(streamUrlFor(QUrl(QStringLiteral("http://h/api/?x=1"))),
              QUrl(QStringLiteral("ws://h/api/v2/stream?x=1")));
}

// An endpoint's name is the segment after "rpc/" in its URLs, so changing one of these strings
// changes the address that is called. The spelling counts, including the inner capitals of
// "gitHubIdp".
TEST(Client, EndpointNamesAreTheirRoutes) {
    const Client client(QStringLiteral("https://h/"), QStringLiteral("c"));
    EXPECT_EQ(client.account.name(), QStringLiteral("account"));
    EXPECT_EQ(client.appleIdp.name(), QStringLiteral("appleIdp"));
    EXPECT_EQ(client.gitHubIdp.name(), QStringLiteral("gitHubIdp"));
    EXPECT_EQ(client.googleIdp.name(), QStringLiteral("googleIdp"));
    EXPECT_EQ(client.jwtRefresh.name(), QStringLiteral("jwtRefresh"));
    EXPECT_EQ(client.username.name(), QStringLiteral("username"));
    EXPECT_EQ(client.chat.name(), QStringLiteral("chat"));
    EXPECT_EQ(client.emails.name(), QStringLiteral("emails"));
    EXPECT_EQ(client.listings.name(), QStringLiteral("listings"));
    EXPECT_EQ(client.catalog.name(), QStringLiteral("catalog"));
    EXPECT_EQ(client.exchange.name(), QStringLiteral("exchange"));
    EXPECT_EQ(client.push.name(), QStringLiteral("push"));
    EXPECT_EQ(client.strategy.name(), QStringLiteral("strategy"));
    EXPECT_EQ(client.modules.auth.status.name(), QStringLiteral("corvane_auth_core.status"));
    // Compares addresses, not values: the endpoint must use the client's own caller and not a copy
    // of it.
    EXPECT_EQ(&client.exchange.caller(), &client.caller());
}

// The constructor itself throws, so no half-built client is left behind. One URL has a space in
// its host, the other has no scheme.
TEST(Client, AnUnparsableUrlBuildsNoClient) {
    EXPECT_THROW(Client(QStringLiteral("http://exa mple.com"), QStringLiteral("c")),
                 core::FormatError);
    EXPECT_THROW(Client(QStringLiteral("no-scheme"), QStringLiteral("c")), core::FormatError);
}

TEST(Client, PlainHttpIsOnlyForThisMachine) {
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://play.example.com/", true},
        {"HTTPS://play.example.com/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.8.9.10/", true},
        {"http://localhost:8080/api/", true},
        {"http://[::1]:8080/", true},
        {"http://play.example.com/", false},
        {"http://10.0.0.2/", false},
        {"http://localhost.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"ws://127.0.0.1/", false},
    };
    for (const Case& c : cases) {
        // Starts as true and is cleared by a FormatError alone. An exception of another type
        // leaves the loop and fails the test instead of passing as a refusal.
        bool accepted = true;
        try {
            const Client client(QString::fromLatin1(c.url), QStringLiteral("c"));
        } catch (const core::FormatError& error) {
            accepted = false;
            // The message has to mention https, so that whoever typed the URL learns which scheme
            // is expected.
            EXPECT_NE(std::string(error.what()).find("https"), std::string::npos) << c.url;
        }
        EXPECT_EQ(accepted, c.accepted) << c.url;
    }
}

// Without a session the two kinds of access differ: auth() throws, while the stream's hooks answer
// quietly with no token and with false. The checks before the attachment must therefore come
// first.
TEST(Client, AuthNeedsAnAttachedSession) {
    Client client(QStringLiteral("https://h/"), QStringLiteral("c"));
    try {
        client.auth();
        ADD_FAILURE() << "no state error";
    } catch (const core::StateError& error) {
        // The text is compared in full, so rewording the message means changing this test too.
        EXPECT_STREQ(error.what(),
                     "To access the auth instance, first set a ClientAuthSessionManager as the "
                     "client's authSessionManager.");
    }
    EXPECT_EQ(test::runTask(client.streamAccessToken()), std::nullopt);
    EXPECT_FALSE(test::runTask(client.refreshForStream()));

    StubSession session;
    // Attaching works in both directions: the client keeps the session's address, and the session
    // is handed the client through attachHost().
    client.setAuthSessionManager(&session);
    EXPECT_EQ(session.host, &client);
    EXPECT_EQ(&client.auth(), &session);
    EXPECT_EQ(test::runTask(client.streamAccessToken()), QStringLiteral("tok"));
}

// The answer combines the refresh outcome with hasSession(). A refresh that failed for some other
// reason still answers true while a session is held, but false once it is gone. An unauthorized
// refresh answers false even though the session still reports itself as held.
TEST(Client, StreamRefresherAnswersWhetherASessionIsLeft) {
    Client client(QStringLiteral("https://h/"), QStringLiteral("c"));
    StubSession session;
    client.setAuthSessionManager(&session);
    struct Case {
        RefreshResult result;
        bool held;
        bool answer;
    };
    const Case cases[] = {
        {RefreshResult::success, true, true},
        {RefreshResult::skipped, true, true},
        {RefreshResult::failedOther, true, true},
        {RefreshResult::failedOther, false, false},
        {RefreshResult::failedUnauthorized, true, false},
    };
    for (const Case& c : cases) {
        session.result = c.result;
        session.session = c.held;
        EXPECT_EQ(test::runTask(client.refreshForStream()), c.answer);
        // The stream asks for a forced refresh.
        EXPECT_TRUE(session.forced);
    }
}

TEST(ConnectivityMonitor, ListenersRunOverACopyInOrder) {
    ConnectivityMonitor monitor;
    std::vector<std::string> calls;
    // Declared ahead of the first listener, whose lambda captures it by reference, and filled
    // afterwards. No notification runs in between.
    ConnectivityMonitor::Handle second;
    ConnectivityMonitor::Handle first = monitor.addListener([&](bool online) {
        calls.push_back(online ? "first online" : "first offline");
        second.reset();  // removing another listener mid-notification does not skip it
    });
    second = monitor.addListener([&](bool) { calls.push_back("second"); });
    // This round records "first online" and then "second", although the first listener has just
    // removed the second. The next round works from the shortened list and records "first offline"
    // alone.
    monitor.notifyListeners(true);
    monitor.notifyListeners(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"first online", "second", "first offline"}));
}

TEST(ConnectivityMonitor, FirstOfflineWithinASecondIsDropped) {
    using Kinds = QList<ConnectionKind>;
    // Each run gets a new clock and a new monitor, so the one-second window starts afresh. The
    // clock moves once, before the changes, and they all arrive at the same instant.
    const auto run = [](std::chrono::milliseconds wait, const std::vector<Kinds>& changes) {
        core::FakeClock clock;
        AppConnectivityMonitor monitor(clock, false);
        std::vector<bool> told;
        const auto handle = monitor.addListener([&](bool online) { told.push_back(online); });
        clock.advance(wait);
        for (const Kinds& kinds : changes) {
            monitor.onConnectivityChanged(kinds);
        }
        return told;
    };
    const Kinds none{ConnectionKind::none};
    const Kinds wifi{ConnectionKind::wifi};
    // The window is open at its end: an offline report after 999 ms is dropped, one after exactly
    // 1000 ms is told.
    EXPECT_EQ(run(999ms, {none}), std::vector<bool>{});
    EXPECT_EQ(run(1000ms, {none}), std::vector<bool>{false});
    // The early offline is swallowed, so listeners hear just the online that follows it.
    EXPECT_EQ(run(0ms, {none, wifi}), std::vector<bool>{true});
    // The offline arrives at 0 ms here too, yet it is told, because an online came before it and
    // it is no longer the first change.
    EXPECT_EQ(run(0ms, {wifi, wifi, none}), (std::vector<bool>{true, false}))
        << "a repeated change is not told again";
    // One usable kind in the list is enough to be online, even next to none.
    EXPECT_EQ(run(0ms, {{ConnectionKind::none, ConnectionKind::vpn}}), std::vector<bool>{true});
}

TEST(Client, ConnectivityListenerMovesWithTheMonitor) {
    Client client(QStringLiteral("https://h/"), QStringLiteral("c"));
    ConnectivityMonitor first;
    ConnectivityMonitor second;
    client.setConnectivityMonitor(&first);
    client.setConnectivityMonitor(&second);
    EXPECT_EQ(client.connectivityMonitor(), &second);
    // Both notifications reach no stream yet; they must simply be safe.
    first.notifyListeners(true);
    second.notifyListeners(true);
    second.notifyListeners(false);
    // Null detaches the client. Locals are destroyed in reverse order, so both monitors go before
    // the client; detaching here happens while they still exist.
    client.setConnectivityMonitor(nullptr);
}

}  // namespace
}  // namespace pm::api
