#include <gtest/gtest.h>

#include "platform/headless_web_auth.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

using namespace pm::platform;
using pm::test::HttpReply;
using pm::test::HttpTestServer;
using pm::test::runTask;

namespace {

// The location is sent as given, so a test can use a path, a full address or the callback itself.
HttpReply redirectTo(const QByteArray& location) {
    HttpReply reply = HttpReply::withStatus(302, "Found");
    reply.headers.append({"Location", location});
    return reply;
}

// Gives the code of the failure, or "no failure" when a callback was reached, so that both
// outcomes compare as text.
QString failureCode(HeadlessWebAuthSession& session, const QUrl& url) {
    try {
        runTask(session.authenticate(url, QStringLiteral("plovermint")));
    } catch (const PlatformError& error) {
        return error.code();
    }
    return QStringLiteral("no failure");
}

}  // namespace

TEST(HeadlessWebAuthSession, FollowsAChainOfRedirectsToTheCallback) {
    HttpTestServer server;
    // The chain mixes a relative location with the absolute one of the next route; both have to
    // resolve.
    server.route("/authorize", redirectTo("/login?step=1"));
    server.route("/login", redirectTo(server.url("/consent").toEncoded()));
    server.route("/consent", redirectTo("plovermint://auth?code=abc&state=xyz"));
    HeadlessWebAuthSession session;
    EXPECT_EQ(runTask(session.authenticate(server.url("/authorize"), QStringLiteral("plovermint"))),
              QStringLiteral("plovermint://auth?code=abc&state=xyz"));
    // Three pages and no fourth request: the callback address is returned, not fetched.
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_FALSE(session.waiting());

    // A "signed in" page that hands the address on as a browser shows it.
    HttpReply done = HttpReply::ok("<html>Signed in. You can return to the app.</html>");
    done.headers.append(
        {QByteArray("Refresh"), QByteArray("0; url=plovermint://auth?code=def&state=xyz")});
    // Registering a route again replaces it, so the same chain now ends in a page with status 200
    // whose Refresh header holds the callback.
    server.route("/consent", done);
    EXPECT_EQ(runTask(session.authenticate(server.url("/authorize"), QStringLiteral("plovermint"))),
              QStringLiteral("plovermint://auth?code=def&state=xyz"));
}

TEST(HeadlessWebAuthSession, StopsAtTenRedirectsAPageAndAnotherMachine) {
    HttpTestServer server;
    for (int hop = 0; hop < 12; ++hop) {
        server.route("/hop" + QByteArray::number(hop),
                     redirectTo("/hop" + QByteArray::number(hop + 1)));
    }
    server.route("/page", HttpReply::ok("<html>signed in?</html>"));
    server.route("/away", redirectTo("https://example.com/authorize"));
    // The tenth redirect may still reach the callback.
    server.route("/hop10", redirectTo("plovermint://auth?code=ten"));
    HeadlessWebAuthSession session;
    EXPECT_EQ(runTask(session.authenticate(server.url("/hop0"), QStringLiteral("plovermint"))),
              QStringLiteral("plovermint://auth?code=ten"));
    server.route("/hop10", redirectTo("/hop11"));
    EXPECT_EQ(failureCode(session, server.url("/hop0")), QStringLiteral("TOO_MANY_REDIRECTS"));
    // A page that neither redirects nor refreshes is a dead end, whatever its text says.
    EXPECT_EQ(failureCode(session, server.url("/page")), QStringLiteral("NO_CALLBACK"));
    EXPECT_EQ(failureCode(session, server.url("/away")), QStringLiteral("NOT_LOOPBACK"));
    // The loopback rule holds for the starting address as well as for a redirect's target.
    EXPECT_EQ(failureCode(session, QUrl(QStringLiteral("https://example.com/"))),
              QStringLiteral("NOT_LOOPBACK"));
}

TEST(HeadlessUrlLauncher, VisitsLoopbackAddressesOnly) {
    HttpTestServer server;
    server.route("/start", redirectTo("/end"));
    server.route("/end", HttpReply::ok());
    HeadlessUrlLauncher launcher;
    EXPECT_FALSE(launcher.open(QUrl(QStringLiteral("https://accounts.google.com/"))));
    EXPECT_TRUE(launcher.open(server.url("/start")));
    // open returns before the visit is over, so the test waits until both the first page and its
    // redirect have been requested.
    EXPECT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requestsTo("/end").size(), 1);
}

// The launcher goes while a page it visits has not answered: its visit ends with it.
TEST(HeadlessUrlLauncher, GoesWhileAVisitWaitsForAPage) {
    HttpTestServer server;
    server.route("/start", redirectTo("/slow"));
    // A held reply is never completed, which keeps the visit pending while the launcher is
    // destroyed at the end of the block below.
    server.route("/slow", HttpReply::held());
    {
        HeadlessUrlLauncher launcher;
        EXPECT_TRUE(launcher.open(server.url("/start")));
        EXPECT_TRUE(server.waitForRequests(2));
    }
    // Anything the ended visit left in the event queue would run here, after the launcher is gone.
    pm::test::drainEvents();
    EXPECT_EQ(server.requestsTo("/slow").size(), 1);
}
