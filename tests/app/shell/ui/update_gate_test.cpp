/*
 * Tests the gate that compares the program's build with a minimum from a JSON feed, and the screen
 * that takes the page's place while an update is due. Two tables cover the decisions that need no
 * network: which feed gives an address, and which address the button opens. The fixture runs whole
 * checks against a loopback server: a test sets a reply, runs check() and reads the address and
 * the count of notifications. Time-outs and resumes come from fakes, so they happen when the test
 * says.
 */
#include "app/settings/update_gate.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/shell/ui/update_required.h"
#include "core/clock.h"
#include "platform/app_lifecycle.h"
#include "platform/url_launcher.h"
#include "support/http_test_server.h"
#include "support/run_task.h"

namespace pm::app::shell {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::runTask;

// Both values are pasted in as raw JSON, so an address must bring its own quotes, while a minimum
// such as 42 goes in bare.
QByteArray feed(const QByteArray& minimum, const QByteArray& url = "\"https://plovermint.app/dl\"",
                const QByteArray& channel = "macos-dmg") {
    return "{\"minimumBuild\":{\"" + channel + "\":" + minimum + "},\"updateUrl\":{\"" + channel +
           "\":" + url + "}}";
}

// An address comes back only for a build below the minimum: 41 against 42 is gated, 42 is not. A
// minimum that is a string, 42.0 or negative counts as none, as does one for another channel. The
// largest unsigned 64-bit number must still count as above the build and not wrap round to -1.
TEST(UpdateGate, UpdateUrlForTheChannelAndBuild) {
    const struct {
        const char* feed;
        int build;
        std::optional<QString> expected;
    } cases[] = {
        {R"({"minimumBuild":{"macos-dmg":42},"updateUrl":{"macos-dmg":"u"}})", 41, "u"},
        {R"({"minimumBuild":{"macos-dmg":42},"updateUrl":{"macos-dmg":"u"}})", 42, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":42},"updateUrl":{"macos-dmg":"u"}})", 43, std::nullopt},
        {R"({"minimumBuild":{"linux":42},"updateUrl":{"linux":"u"}})", 1, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":"42"},"updateUrl":{"macos-dmg":"u"}})", 1, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":42.0},"updateUrl":{"macos-dmg":"u"}})", 1, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":42},"updateUrl":{"macos-dmg":7}})", 1, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":42},"updateUrl":"u"})", 1, std::nullopt},
        {R"({"minimumBuild":[42],"updateUrl":{"macos-dmg":"u"}})", 1, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":42}})", 1, std::nullopt},
        {R"([1, 2])", 1, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":-5},"updateUrl":{"macos-dmg":"u"}})", 1, std::nullopt},
        {R"({"minimumBuild":{"macos-dmg":18446744073709551615},"updateUrl":{"macos-dmg":"u"}})",
         2'000'000'000, "u"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateGate::updateUrlFor(core::parseJson(c.feed), "macos-dmg", c.build),
                  c.expected)
            << c.feed << " build " << c.build;
    }
}

// The scheme must be https and the host must equal the site's, letter case aside; a host that
// merely begins with the site's name is refused. Everything else falls back to the site itself.
TEST(UpdateGate, TheButtonOpensOnlyHttpsAddressesOnTheWebSite) {
    const QUrl site("https://plovermint.app/");
    const struct {
        std::optional<QString> feed;
        const char* opened;
    } cases[] = {
        {"https://plovermint.app/download/linux", "https://plovermint.app/download/linux"},
        {"https://PLOVERMINT.app/dl", "https://plovermint.app/dl"},
        {"http://plovermint.app/dl", "https://plovermint.app/"},
        {"https://plovermint.app.evil.example/dl", "https://plovermint.app/"},
        {"https://evil.example/plovermint.app", "https://plovermint.app/"},
        {"javascript:alert(1)", "https://plovermint.app/"},
        {"", "https://plovermint.app/"},
        {std::nullopt, "https://plovermint.app/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateGate::updateTargetFor(c.feed, site).toString(), QString(c.opened))
            << c.feed.value_or("none").toStdString();
    }
    // A site given without a closing slash gets one.
    EXPECT_EQ(
        UpdateGate::updateTargetFor(std::nullopt, QUrl("https://example.com/site")).toString(),
        u"https://example.com/site/");
}

// A gate over the loopback feed and a fake clock for its time-out.
struct GateFixture : ::testing::Test {
    test::HttpTestServer server;
    core::FakeClock clock;
    platform::FakeAppLifecycle lifecycle;
    std::optional<int> build = 41;
    // Declared after the server, clock, lifecycle and build it refers to, so that they exist
    // before it and outlive it. The build is read through a function, which lets a test change it
    // between checks.
    UpdateGate gate{UpdateGate::Services{
        .webUrl = server.url("/"),
        .channel = "macos-dmg",
        .buildNumber = [this] { return build; },
        .lifecycle = lifecycle,
        .timers = clock,
    }};
    int notified = 0;
    core::ListenerList<>::Handle listening = gate.addListener([this] { ++notified; });

    void serve(HttpReply reply) { server.route("/app/versions.json", std::move(reply)); }
    // Goes through hidden first, so that resumed is a change of state.
    void resume() {
        lifecycle.set(platform::LifecycleState::hidden);
        lifecycle.set(platform::LifecycleState::resumed);
    }
    // Counts from the start of the test, so expected numbers include the earlier checks.
    int requests() const { return int(server.requestsTo("/app/versions.json").size()); }
};

TEST_F(GateFixture, AnOlderBuildIsGatedAnEqualOneIsNot) {
    serve(HttpReply::ok(feed("42")));
    runTask(gate.check());
    EXPECT_EQ(gate.updateUrl(), u"https://plovermint.app/dl");
    EXPECT_EQ(notified, 1);
    runTask(gate.check());  // the same answer notifies nobody
    EXPECT_EQ(notified, 1);
    build = 42;
    runTask(gate.check());
    EXPECT_EQ(gate.updateUrl(), std::nullopt);
    EXPECT_EQ(notified, 2);
}

TEST_F(GateFixture, FeedsThatSayNothingUsableLeaveTheGateAsItWas) {
    serve(HttpReply::ok(feed("42")));
    runTask(gate.check());
    ASSERT_TRUE(gate.updateUrl());
    // Where a feed is readable its minimum is 1, which would lift the gate for build 41; staying
    // gated therefore proves that the reply was refused. The fourth is valid JSON followed by
    // spaces, so its length alone rules it out.
    const HttpReply replies[] = {
        HttpReply::withStatus(204, "No Content"),
        HttpReply::withStatus(500, "Internal Server Error", feed("1")),
        HttpReply::ok("{\"minimumBuild\":"),
        HttpReply::ok(feed("1") + QByteArray(UpdateGate::kMaxFeedBytes, ' ')),
        HttpReply::closed(),
    };
    for (const HttpReply& reply : replies) {
        serve(reply);
        runTask(gate.check());
        EXPECT_EQ(gate.updateUrl(), u"https://plovermint.app/dl") << reply.status;
    }
    // A build number that is not one: no request at all.
    const int before = requests();
    build.reset();
    runTask(gate.check());
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(notified, 1);
}

TEST_F(GateFixture, AFeedThatDoesNotAnswerInTenSecondsKeepsTheGate) {
    serve(HttpReply::ok(feed("42")));
    runTask(gate.check());
    serve(HttpReply::held());
    QCoro::Task<void> slow = gate.check();
    // Makes sure the held request has arrived, the first being the check above, before another
    // check is tried and the clock is moved.
    ASSERT_TRUE(server.waitForRequests(2));
    runTask(gate.check());  // one check at a time: this one is skipped
    EXPECT_EQ(requests(), 2);
    // Steps to 1 ms before the limit and then onto it. The server still holds its reply, so the
    // slow check can end only through the time-out.
    clock.advance(UpdateGate::kTimeout - 1ms);
    test::drainEvents();
    clock.advance(1ms);
    runTask(std::move(slow));
    EXPECT_EQ(gate.updateUrl(), u"https://plovermint.app/dl");
    server.releaseHeld();
    // The next check runs again.
    serve(HttpReply::ok(feed("41")));
    // The minimum now equals the build, so the gate lifts; this also shows that the timed-out
    // check no longer blocks later ones.
    runTask(gate.check());
    EXPECT_EQ(gate.updateUrl(), std::nullopt);
}

TEST_F(GateFixture, StartChecksAtOnceAndOnEveryResume) {
    serve(HttpReply::ok(feed("1")));
    gate.start(true);
    gate.start(true);  // started once
    // Waits for the check to end and not just for its request: a resume during a running check
    // would be skipped.
    ASSERT_TRUE(test::processEventsUntil([&] { return requests() == 1 && !gate.checking(); }));
    EXPECT_EQ(gate.updateUrl(), std::nullopt);
    // The minimum rose while the program was in the background.
    serve(HttpReply::ok(feed("42")));
    resume();
    ASSERT_TRUE(test::processEventsUntil([&] { return gate.updateUrl().has_value(); }));
    // Exactly two: the second start() added neither a check of its own nor a second reaction to
    // the resume.
    EXPECT_EQ(requests(), 2);
}

TEST_F(GateFixture, StartWithFalseNeverChecks) {
    serve(HttpReply::ok(feed("42")));
    gate.start(false);
    resume();
    test::drainEvents();
    // Waits a real 100 ms for a request that must not come; this feed would gate the build if it
    // were read.
    EXPECT_FALSE(server.waitForRequests(1, 100ms));
    EXPECT_FALSE(gate.started());
}

TEST_F(GateFixture, TheUpdateScreenReplacesThePageAndOpensTheSiteForAForeignAddress) {
    platform::FakeUrlLauncher launcher;
    auto* page = new QWidget;
    page->setObjectName("page");
    UpdateRequired view(page, gate, launcher);
    view.resize(800, 600);
    view.show();
    EXPECT_FALSE(view.showsUpdate());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(view.findChild<QWidget*>("update-required")->isVisible(), false);

    // Fails on both scheme and host, so the button must open the site, here the loopback server's
    // root.
    serve(HttpReply::ok(feed("42", "\"http://elsewhere.example/dl\"")));
    runTask(gate.check());
    EXPECT_TRUE(view.showsUpdate());
    EXPECT_FALSE(page->isVisible());
    QStringList texts;
    for (const QLabel* label : view.updateScreen()->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Update required"));
    EXPECT_TRUE(texts.join(u' ').contains(u"This version of plovermint is no longer supported."));
    auto* button = view.findChild<QPushButton*>("update-now");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Update");
    EXPECT_GE(button->height(), UpdateRequired::kMinButtonHeight);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.front(), server.url("/"));

    // A minimum equal to the build lifts the gate, and the same page object is shown again.
    serve(HttpReply::ok(feed("41")));
    runTask(gate.check());
    EXPECT_FALSE(view.showsUpdate());
    EXPECT_TRUE(page->isVisible());
}

}  // namespace
}  // namespace pm::app::shell
