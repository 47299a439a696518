/*
 * Runs the language reports and the e-mail settings against a local test server and checks which
 * requests reach it. Sign-ins and language changes trigger a report loop that compares the current
 * trader and language with the last pair reported and sends a request when they differ. The
 * server's handler records the language of each report and answers as the fixture's failing and
 * delay flags say. Most tests therefore change the session or the language, wait with settle()
 * until the loop is idle and compare the recorded list.
 */
#include "app/email/emails.h"

#include <gtest/gtest.h>

#include "app/auth/client_wiring.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::email {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::runTask;

// change() notifies even when the tag stays the same, which lets a test fire a trigger without a
// real change. Assigning tag directly notifies nobody.
class FakeLanguage : public core::ChangeNotifier {
  public:
    void change(QString next) {
        tag = std::move(next);
        notifyListeners();
    }
    QString tag = QStringLiteral("en");
};

class EmailsTest : public ::testing::Test {
  protected:
    EmailsTest() {
        remote.server.route(kPath, [this](const test::HttpRequest& request) {
            // Recorded before the outcome is chosen, so failed attempts are in the list too. Both
            // flags are read per request and may change between two reports.
            reported.push_back(api::EmailsSetLanguageRequest::fromBuffer(request.body).language);
            HttpReply reply =
                failing ? HttpReply::withStatus(500, "Internal Server Error") : HttpReply::ok();
            reply.delay = delay;
            return reply;
        });
    }

    // Waits until the report loop is idle again.
    void settle() {
        // When a trigger led to no report the loop is already idle, so this also serves the tests
        // that expect nothing to be sent.
        ASSERT_TRUE(test::processEventsUntil([&] { return !emails.isReporting(); }));
    }

    static constexpr const char* kPath = "/rpc/emails/setLanguage";
    test::SignedInClient remote;
    auth::SignedInUser user{remote.session};
    FakeLanguage language;
    // The tag is fetched through a function, so a pass takes the language of that moment and not
    // the one current when it was triggered.
    Emails emails{{.endpoint = remote.client.emails,
                   .signedInUser = user,
                   .language = language,
                   .languageTag = [this] { return language.tag; }}};
    std::vector<QString> reported;
    bool failing = false;
    std::chrono::milliseconds delay{0};
};

using Tags = std::vector<QString>;

TEST_F(EmailsTest, StartReportsOnceAndAnUnchangedPairSendsNothing) {
    remote.signIn(test::kTraderA);
    language.tag = QStringLiteral("de");
    emails.start();
    settle();
    EXPECT_EQ(reported, Tags{"de"});
    EXPECT_TRUE(remote.server.requestsTo(kPath).front().hasHeader("idempotency-key"));

    language.change(QStringLiteral("de"));
    // A new sign-in of the same trader and a repeated tag both trigger the loop, but the pair is
    // still trader A with "de".
    remote.signIn(test::kTraderA, QStringLiteral("refreshed"));
    settle();
    EXPECT_EQ(reported, Tags{"de"});
}

TEST_F(EmailsTest, LanguageSwitchesAreSentOnceEachAndBackAgain) {
    remote.signIn(test::kTraderA);
    emails.start();
    settle();
    language.change(QStringLiteral("zh-Hant"));
    settle();
    // "en" goes out a second time because just the last report is remembered, not each language
    // ever sent.
    language.change(QStringLiteral("en"));
    settle();
    EXPECT_EQ(reported, (Tags{"en", "zh-Hant", "en"}));
}

TEST_F(EmailsTest, ASignOutForgetsTheLastReport) {
    emails.start();
    settle();
    EXPECT_TRUE(reported.empty()) << "nobody to report for";
    EXPECT_FALSE(emails.signedIn());

    remote.signIn(test::kTraderA);
    settle();
    EXPECT_TRUE(emails.signedIn());
    remote.signOut();
    settle();
    remote.signIn(test::kTraderA);
    settle();
    EXPECT_EQ(reported, (Tags{"en", "en"})) << "the same trader signing in again is reported";

    // No sign-out comes between the two traders; the different trader alone makes the pair new.
    remote.signIn(test::kTraderB);
    settle();
    EXPECT_EQ(reported.size(), 3u) << "another trader with the same language is reported";
}

TEST_F(EmailsTest, AChangeDuringAReportLeadsToExactlyOneMorePass) {
    remote.signIn(test::kTraderA);
    delay = 100ms;
    emails.start();
    // Makes sure the "en" report is under way before the language moves on. The three changes then
    // fall into one pass, which reads the latest tag: "fr" and "sv" are never sent.
    ASSERT_TRUE(remote.server.waitForRequests(1));
    language.change(QStringLiteral("fr"));
    language.change(QStringLiteral("sv"));
    language.change(QStringLiteral("fi"));
    delay = 0ms;
    settle();
    EXPECT_EQ(reported, (Tags{"en", "fi"}));
}

TEST_F(EmailsTest, AFailedPassWithAChangeDuringItRunsOnceMoreThenWaits) {
    test::LogCapture log;
    remote.signIn(test::kTraderA);
    failing = true;
    delay = 100ms;
    emails.start();
    ASSERT_TRUE(remote.server.waitForRequests(1));
    // Arrives while the first report is still waiting for its failure, so one more pass follows at
    // once and sends "fr".
    language.change(QStringLiteral("fr"));
    ASSERT_TRUE(remote.server.waitForRequests(2)) << "the change is not lost to the failure";
    language.change(QStringLiteral("sv"));
    settle();
    // Gives a third request time to show up before the list is checked; "sv" must not have been
    // sent yet.
    test::SignedInClient::idle();
    EXPECT_EQ(reported, (Tags{"en", "fr"})) << "two failures in a row wait for a trigger";
    EXPECT_EQ(log.lines().count(), 2);
    EXPECT_TRUE(log.lines().front().startsWith("emails: reporting the language failed: "));

    failing = false;
    delay = 0ms;
    // The tag is the same as before, but a failed report is not remembered as sent, so this
    // trigger delivers it. Once it has succeeded, the next identical trigger sends nothing.
    language.change(QStringLiteral("sv"));
    settle();
    EXPECT_EQ(reported, (Tags{"en", "fr", "sv"}));
    language.change(QStringLiteral("sv"));
    settle();
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(EmailsTest, SettingsPassThroughAndFailAsTheCallFails) {
    remote.signIn(test::kTraderA);
    const api::EmailSettingsWire wire{
        .dailyRecap = true, .productUpdates = true, .address = QStringLiteral("a@example.org")};
    remote.server.route("/rpc/emails/settings", HttpReply::ok(wire.writeToBuffer()));
    remote.server.route("/rpc/emails/setSettings", HttpReply::ok());
    EXPECT_EQ(runTask(emails.settings()), wire);
    runTask(emails.setSettings(wire));
    const auto saved = remote.server.requestsTo("/rpc/emails/setSettings");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(api::EmailsSetSettingsRequest::fromBuffer(saved.front().body).s, wire);

    // Replaces the earlier reply for this path. The error has to reach the caller, unlike a failed
    // language report, which is just logged.
    remote.server.route("/rpc/emails/settings", HttpReply::withStatus(403, "Forbidden"));
    EXPECT_ANY_THROW(runTask(emails.settings()));
}

}  // namespace
}  // namespace pm::app::email
