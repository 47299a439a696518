/*
 * Drives the analytics consent and the crash report switch from the stored preference to what
 * reaches the client. Both fixtures hand the object under test callbacks that record the call or
 * fail on demand, so a test sees what was asked as well as what arrived. load() comes before a
 * change of choice, because it reads the store and makes the first attempt to start the client.
 * The last test puts a real envelope reporter and a local HTTP server in place of the fake
 * reporter and reads the bytes that were sent.
 */
#include "app/settings/consent.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/detach.h"
#include "platform/analytics_client.h"
#include "platform/build_info.h"
#include "platform/error_reporter.h"
#include "platform/preferences_store.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

namespace pm::app::shell {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// The co_return is never reached, but it makes this function a coroutine. Without it the exception
// would be thrown straight at the caller instead of being kept in the task for whoever awaits it.
QCoro::Task<void> failWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return;
}

// The message is taken by value so that it lives in the coroutine frame, and the error passes
// through an inner task before it leaves this one.
QCoro::Task<void> failWithRuntimeError(std::string message) {
    co_await failWith(std::make_exception_ptr(std::runtime_error(message)));
}

// Analytics over the fake client, recording what set-up and apply were asked.
struct AnalyticsFixture : ::testing::Test {
    platform::InMemoryPreferencesStore preferences;
    platform::FakeAnalyticsClient client;
    QList<bool> setUps;   // the opt-out flags
    QList<bool> applied;  // the allow flags
    bool failSetUp = false;
    // Declared after the store, the client and the lists because its callbacks use them through
    // this: it is built last and destroyed first.
    Analytics analytics{Analytics::Services{
        .preferences = preferences,
        .setUp = [this](bool optOut) -> QCoro::Task<void> { return setUp(optOut); },
        .apply = [this](bool allow) -> QCoro::Task<void> { return apply(allow); },
        .capture = [this](const QString& event,
                          const QVariantMap& properties) { client.capture(event, properties); },
    }};

    QCoro::Task<void> setUp(bool optOut) {
        // Recorded before the possible throw, so a refused set-up still counts as an attempt in
        // setUps.
        setUps.append(optOut);
        if (failSetUp) {
            throw std::runtime_error("the client refused");
        }
        platform::AnalyticsSetup setup{.apiKey = "key", .optOut = optOut};
        co_await client.setup(std::move(setup));
    }
    QCoro::Task<void> apply(bool allow) {
        applied.append(allow);
        if (allow) {
            co_await client.optIn();
        } else {
            co_await client.optOut();
        }
    }
};

// With an empty store the consent is pending, yet the client is still set up once, opted out. Both
// events are dropped, the one before load() and the one while pending, and load() tells the
// listener once.
TEST_F(AnalyticsFixture, FirstStartIsPendingAndOptedOut) {
    int notified = 0;
    const auto listening = analytics.addListener([&] { ++notified; });
    analytics.capture("before load");
    runTask(analytics.load());
    EXPECT_EQ(analytics.consent(), AnalyticsConsent::pending);
    EXPECT_EQ(setUps, QList<bool>{true});
    EXPECT_EQ(notified, 1);
    analytics.capture("pending");
    EXPECT_TRUE(client.captured.isEmpty());
}

TEST_F(AnalyticsFixture, StoredNamesAndUnknownTexts) {
    // Only the exact stored names count. "Allowed" with a capital and "yes" both read as pending,
    // and a pending consent opts out just as a declined one does.
    const struct {
        const char* stored;
        AnalyticsConsent consent;
        bool optOut;
    } cases[] = {
        {"allowed", AnalyticsConsent::allowed, false},
        {"declined", AnalyticsConsent::declined, true},
        {"pending", AnalyticsConsent::pending, true},
        {"Allowed", AnalyticsConsent::pending, true},
        {"yes", AnalyticsConsent::pending, true},
    };
    for (const auto& c : cases) {
        preferences.setString(Analytics::kPreferenceKey, c.stored);
        // The same object is loaded again for each row, so the list is emptied to leave just this
        // row's set-up to compare.
        setUps.clear();
        runTask(analytics.load());
        EXPECT_EQ(analytics.consent(), c.consent) << c.stored;
        EXPECT_EQ(setUps, QList<bool>{c.optOut}) << c.stored;
    }
    EXPECT_EQ(consentName(AnalyticsConsent::declined), u"declined");
}

TEST_F(AnalyticsFixture, DecideStoresNotifiesAndAppliesOnlyOnChange) {
    runTask(analytics.load());
    int notified = 0;
    const auto listening = analytics.addListener([&] { ++notified; });
    runTask(analytics.decide(true));
    runTask(analytics.decide(true));  // the same consent: nothing stored or applied again
    // Set-up already succeeded in load(), so the decision goes through apply, and the repeated
    // decision adds neither a second entry here nor a second notification.
    EXPECT_EQ(applied, QList<bool>{true});
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(preferences.getString(Analytics::kPreferenceKey), u"allowed");
    analytics.capture("order placed");
    EXPECT_EQ(client.captured, QStringList{"order placed"});

    runTask(analytics.decide(false));
    EXPECT_EQ(applied, QList<bool>({true, false}));
    EXPECT_EQ(preferences.getString(Analytics::kPreferenceKey), u"declined");
    analytics.capture("after declining");
    // The list still holds only the earlier event: declining stops new captures and leaves what
    // was captured before.
    EXPECT_EQ(client.captured, QStringList{"order placed"});
}

// load() swallows the client's error and the client stays without a set-up. The next decision
// therefore runs setUp with the new opt-out flag instead of apply: setUps reads true from load(),
// then false from decide(true), and applied stays empty.
TEST_F(AnalyticsFixture, AFailingClientDoesNotStopTheStartAndTheNextDecisionSetsUpAgain) {
    failSetUp = true;
    EXPECT_NO_THROW(runTask(analytics.load()));
    analytics.capture("not set up");
    failSetUp = false;
    runTask(analytics.decide(true));
    EXPECT_EQ(setUps, QList<bool>({true, false}));
    EXPECT_TRUE(applied.isEmpty());
    analytics.capture("set up now");
    EXPECT_EQ(client.captured, QStringList{"set up now"});
}

// Crash reports over the fake reporter, counting starts and stops.
struct CrashFixture : ::testing::Test {
    platform::InMemoryPreferencesStore preferences;
    platform::FakeErrorReporter reporter;
    bool failStart = false;
    // Built after the store and the reporter, which its callbacks reach through this.
    CrashReports reports{CrashReports::Services{
        .preferences = preferences,
        .start = [this]() -> QCoro::Task<void> { return start(); },
        .stop = [this]() -> QCoro::Task<void> { return reporter.stop(); },
        .capture = [this](const QString& type,
                          const QString& message) { reporter.capture(type, message); },
    }};

    QCoro::Task<void> start() {
        // Thrown before the reporter is called, so a failed start does not raise reporter.starts.
        if (failStart) {
            throw std::runtime_error("no DSN");
        }
        co_await reporter.start("dsn", "release", "production", 0.1);
    }
};

// Nothing is stored, so reports are on and load() makes the first start. The second set(false)
// changes nothing and leaves stops at 1, and switching on again brings starts to 2.
TEST_F(CrashFixture, OnByDefaultAndSwitchedOnceEachWay) {
    runTask(reports.load());
    EXPECT_TRUE(reports.enabled());
    EXPECT_EQ(reporter.starts, 1);
    runTask(reports.set(false));
    runTask(reports.set(false));
    EXPECT_EQ(reporter.stops, 1);
    EXPECT_EQ(preferences.getBool(CrashReports::kPreferenceKey), false);
    runTask(reports.set(true));
    EXPECT_EQ(reporter.starts, 2);
    EXPECT_EQ(preferences.getBool(CrashReports::kPreferenceKey), true);

    // A second object over the same store stands for the next program start: it must read the
    // stored false and stay off. It shares the fake reporter, so the counts of 2 starts and 1 stop
    // carry over from the first object and must not move.
    preferences.setBool(CrashReports::kPreferenceKey, false);
    CrashReports second(CrashReports::Services{
        .preferences = preferences,
        .start = [this] { return reporter.start("dsn", "r", "production", 0.1); },
        .stop = [this] { return reporter.stop(); },
        .capture = {},
    });
    runTask(second.load());
    EXPECT_FALSE(second.enabled());
    EXPECT_EQ(reporter.starts, 2);  // off and not running: nothing to stop either
    EXPECT_EQ(reporter.stops, 1);
}

// A detached task has no awaiter, so its exception can only surface through the capture callback.
// The prefix given to detach() goes in front of the message, and the exception's type name comes
// before both.
TEST_F(CrashFixture, FailuresNobodyAwaitsAreCapturedOnlyWhileRunning) {
    runTask(reports.load());
    core::detach(failWithRuntimeError("the fill went nowhere"), QStringLiteral("feed: "));
    // The events are drained before counting, so that a failure still on its way has arrived. The
    // second drain matters as much: without it the unchanged count could just mean that the
    // failure came late.
    test::drainEvents();
    ASSERT_EQ(reporter.captured.size(), 1);
    EXPECT_EQ(reporter.captured.front(), u"runtime_error: feed: the fill went nowhere");
    runTask(reports.set(false));
    core::detach(failWithRuntimeError("after switching off"), QStringLiteral("feed: "));
    test::drainEvents();
    EXPECT_EQ(reporter.captured.size(), 1);
}

// enabled() is the user's choice and running() is the state of the client, and a failed start sets
// them apart: load() notifies and leaves enabled() true with running() false. After the switch
// goes off and on, starts is 1, because the first attempt threw before it reached the reporter.
TEST_F(CrashFixture, AClientThrowingAtLoadDoesNotStopTheStartAndALaterSwitchTriesAgain) {
    failStart = true;
    int notified = 0;
    const auto listening = reports.addListener([&] { ++notified; });
    EXPECT_NO_THROW(runTask(reports.load()));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(reports.enabled());
    EXPECT_FALSE(reports.running());
    failStart = false;
    runTask(reports.set(false));
    runTask(reports.set(true));
    EXPECT_TRUE(reports.running());
    EXPECT_EQ(reporter.starts, 1);
    // The switch itself passes the client's failure on.
    runTask(reports.set(false));
    failStart = true;
    // Unlike load(), set() lets the error out, so the caller who turned the switch learns that it
    // failed.
    EXPECT_THROW(runTask(reports.set(true)), std::runtime_error);
}

TEST(CrashReports, ACapturedFailureReachesTheIngestionServerWithReleaseAndNoSecret) {
    test::HttpTestServer server;
    server.route("/api/42/envelope/", test::HttpReply::ok("{}"));
    core::FakeClock clock;
    platform::EnvelopeErrorReporter reporter(clock);
    platform::InMemoryPreferencesStore preferences;
    // The project number 42 in this address is what leads the reporter to the /api/42/envelope/
    // route registered above, on whatever port the server got.
    const QString dsn = QStringLiteral("http://publickey@127.0.0.1:%1/42").arg(server.port());
    const QString release = platform::BuildInfo::current().releaseName();
    CrashReports reports(CrashReports::Services{
        .preferences = preferences,
        .start = [&] { return reporter.start(dsn, release, kErrorEnvironment, kTracesSampleRate); },
        .stop = [&] { return reporter.stop(); },
        .capture = [&](const QString& type,
                       const QString& message) { reporter.capture(type, message); },
    });
    runTask(reports.load());
    // The message carries a bearer token on purpose: the report must arrive, but the token's text
    // must not be anywhere in the body.
    core::detach(failWithRuntimeError("refresh answered Bearer sk-secret-1"),
                 QStringLiteral("session: "));
    // An assertion rather than an expectation, because front() below needs at least one request.
    ASSERT_TRUE(server.waitForRequests(1));
    const QByteArray body = server.requests().front().body;
    EXPECT_FALSE(body.contains("sk-secret-1"));
    const QList<QByteArray> lines = body.split('\n');
    // The event is the third line of the envelope, so lines[2] may be read only once three lines
    // are known to exist.
    ASSERT_GE(lines.size(), 3);
    const nlohmann::json event = nlohmann::json::parse(lines[2].toStdString());
    EXPECT_EQ(event["release"], release.toStdString());
    EXPECT_TRUE(QString::fromStdString(event["release"]).startsWith(u"plovermint@1."));
    EXPECT_EQ(event["environment"], "production");

    runTask(reports.set(false));
    core::detach(failWithRuntimeError("after switching off"), QStringLiteral("session: "));
    // Absence can only be checked for a limited time: the wait for a second request has to run out
    // after 200 ms.
    EXPECT_FALSE(server.waitForRequests(2, 200ms));
}

}  // namespace
}  // namespace pm::app::shell
