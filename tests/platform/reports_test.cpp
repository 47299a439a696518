/*
 * Runs the error reporter and the analytics client against a local HTTP server and reads what
 * arrives there. Time comes from a FakeClock, so rate limits and flush delays move on when a test
 * advances it, while the server waits run in real time. A wait that runs out is how the tests show
 * that nothing was sent.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "platform/analytics_client.h"
#include "platform/app_lifecycle.h"
#include "platform/error_reporter.h"
#include "platform/preferences_store.h"
#include "platform/report_queue.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

using namespace pm::platform;
using namespace std::chrono_literals;
using pm::test::HttpTestServer;
using pm::test::runTask;

namespace {

// The user part of the DSN is the key the server sees as sentry_key, and the last path part, 42,
// is the project in /api/42/envelope/.
QString dsnFor(const HttpTestServer& server) {
    return QStringLiteral("http://publickey@127.0.0.1:%1/42").arg(server.port());
}

// The event of an envelope: its third line.
nlohmann::json eventOf(const QByteArray& envelope) {
    const QList<QByteArray> lines = envelope.split('\n');
    // An envelope with fewer than three lines gives null JSON; a third line that does not parse
    // makes nlohmann throw.
    return lines.size() >= 3 ? nlohmann::json::parse(lines[2].toStdString()) : nlohmann::json();
}

}  // namespace

TEST(ScrubForReport, RemovesQueriesBearerTokensAndJwts) {
    // A query loses its content but keeps its place: the ? stays, and so does #frag after it. The
    // last row holds text that must come through unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"callback plovermint://auth?code=abc&state=s failed",
         "callback plovermint://auth?[query] failed"},
        {"GET https://api.example.com/rpc/x?token=1#frag",
         "GET https://api.example.com/rpc/x?[query]#frag"},
        {"Authorization: Bearer abc.def-ghi", "Authorization: Bearer [token]"},
        {"id eyJhbGciOi.eyJzdWIiOjF9.c2ln end", "id [token] end"},
        {"no secrets here: 3 fills", "no secrets here: 3 fills"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scrubForReport(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(ErrorReporter, SendsScrubbedEnvelopesOnlyWhileStarted) {
    HttpTestServer server;
    server.route("/api/42/envelope/", pm::test::HttpReply::ok("{}"));
    pm::core::FakeClock clock;
    EnvelopeErrorReporter reporter(clock);
    // Captures made while not running are dropped, not kept for later: the first request checked
    // below is the FormatError, which is captured after these.
    reporter.capture("StateError", "before start");
    runTask(reporter.start("", "plovermint@1.1.0+c5bea6f", "production", 0.1));
    reporter.capture("StateError", "without a DSN");
    runTask(reporter.start("http://publickey@example.com/42", "r", "production", 0.1));
    EXPECT_FALSE(reporter.running());  // plain http off this machine

    runTask(reporter.start(dsnFor(server), "plovermint@1.1.0+c5bea6f", "production", 0.1));
    reporter.addBreadcrumb({"navigation", "opened plovermint://auth?code=secret"});
    // The message carries a bearer token, a JWT and a query, and the breadcrumb a query of its
    // own. The checks search the whole body, so a leak in either place fails.
    reporter.capture("FormatError", "reply Bearer sk-123 with eyJa.eyJb.c for https://x/cb?code=9");
    ASSERT_TRUE(server.waitForRequests(1));
    const auto& request = server.requests().at(0);
    EXPECT_TRUE(request.header("x-sentry-auth").contains("sentry_key=publickey"));
    EXPECT_FALSE(request.body.contains("secret"));
    EXPECT_FALSE(request.body.contains("sk-123"));
    EXPECT_FALSE(request.body.contains("eyJa"));
    EXPECT_FALSE(request.body.contains("code=9"));
    const nlohmann::json event = eventOf(request.body);
    EXPECT_EQ(event["release"], "plovermint@1.1.0+c5bea6f");
    EXPECT_EQ(event["environment"], "production");
    EXPECT_EQ(event["exception"]["values"][0]["type"], "FormatError");
    EXPECT_EQ(event["breadcrumbs"]["values"].size(), 1u);

    runTask(reporter.stop());
    reporter.capture("StateError", "after stop");
    pm::test::drainEvents();
    EXPECT_FALSE(server.waitForRequests(2, 200ms));
}

TEST(ErrorReporter, ABurstIsLimitedToThirtyAMinuteAndAHundredWaiting) {
    HttpTestServer server;
    server.route("/api/42/envelope/", pm::test::HttpReply::ok("{}"));
    pm::core::FakeClock clock;
    EnvelopeErrorReporter reporter(clock);
    runTask(reporter.start(dsnFor(server), "r", "production", 0.1));
    for (int i = 0; i < 140; ++i) {
        reporter.capture("StateError", QString::number(i));
    }
    ASSERT_TRUE(server.waitForRequests(30));
    EXPECT_FALSE(server.waitForRequests(31, 200ms));
    // Of 140 captures 30 go out, which leaves 110; 100 may wait, so ten are dropped. The fake
    // clock stands still, so the 200 ms above frees no new allowance.
    EXPECT_EQ(reporter.waiting(), 100);
    clock.advance(1min);
    EXPECT_TRUE(server.waitForRequests(60));
    EXPECT_EQ(reporter.waiting(), 70);
    // The 31st request carries 30, the oldest one waiting, so the ten dropped were newer; dropping
    // from the front would show 40 here.
    EXPECT_EQ(eventOf(server.requests().at(30).body)["exception"]["values"][0]["value"], "30");
}

TEST(AnalyticsClient, CapturesNothingWithoutAKeyOrWhileOptedOut) {
    HttpTestServer server;
    server.route("/batch/", pm::test::HttpReply::ok("{}"));
    pm::core::FakeClock clock;
    InMemoryPreferencesStore preferences;
    FakeAppLifecycle lifecycle;
    {
        BatchAnalyticsClient noKey(preferences, clock);
        runTask(noKey.setup({.apiKey = "", .host = server.url("/"), .optOut = false}));
        noKey.capture("trade");
        noKey.flush();
    }
    BatchAnalyticsClient client(preferences, clock);
    runTask(client.setup(
        {.apiKey = "phc_key", .host = server.url("/"), .lifecycle = &lifecycle, .optOut = true}));
    client.capture("trade");
    lifecycle.set(LifecycleState::resumed);
    client.flush();
    EXPECT_FALSE(server.waitForRequests(1, 200ms));
    // The id is stored although the client is opted out and nothing was sent.
    EXPECT_FALSE(preferences.getString(BatchAnalyticsClient::kIdKey)->isEmpty());

    runTask(client.optIn());
    client.capture("trade", {{"symbol", "CLD"}, {"count", 2}});
    lifecycle.set(LifecycleState::hidden);
    // No flush() is called after opting in, so the batch has to go out by itself by the time
    // kFlushDelay has passed on the fake clock.
    clock.advance(BatchAnalyticsClient::kFlushDelay);
    ASSERT_TRUE(server.waitForRequests(1));
    const auto body = nlohmann::json::parse(server.requests().at(0).body.toStdString());
    EXPECT_EQ(body["api_key"], "phc_key");
    // Two events: the trade and the one that the hidden state adds. The trade captured while opted
    // out is not made up for after optIn().
    ASSERT_EQ(body["batch"].size(), 2u);
    EXPECT_EQ(body["batch"][0]["event"], "trade");
    EXPECT_EQ(body["batch"][0]["properties"]["count"], 2);
    EXPECT_EQ(body["batch"][1]["event"], "Application Backgrounded");
    EXPECT_EQ(QString::fromStdString(body["batch"][0]["distinct_id"]), client.distinctId());

    runTask(client.optOut());
    client.capture("trade");
    clock.advance(BatchAnalyticsClient::kFlushDelay);
    EXPECT_FALSE(server.waitForRequests(2, 200ms));

    // A new client on the same preferences takes over the stored id, even after an opt-out,
    // instead of making another.
    BatchAnalyticsClient again(preferences, clock);
    runTask(again.setup({.apiKey = "phc_key", .host = server.url("/"), .optOut = true}));
    EXPECT_EQ(again.distinctId(), client.distinctId());
}
