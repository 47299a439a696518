#include <gtest/gtest.h>

#include <QFile>

#include <optional>

#include "core/clock.h"
#include "platform/google_sign_in.h"
#include "platform/url_launcher.h"
#include "platform/web_auth_session.h"
#include "support/run_task.h"
#include "support/scripted_opener.h"

using namespace pm::platform;
using pm::test::processEventsUntil;
using pm::test::ScriptedOpener;

namespace {

const QUrl kAddress(
    QStringLiteral("http://127.0.0.1:9/login/oauth/authorize?state=s&scope=user%20read:user"));

// Opens kAddress with `launcher` and waits for the opener to end; the reported reason, if any.
std::optional<QString> failureOfOpening(UrlLauncher& launcher, const ScriptedOpener& opener) {
    std::optional<QString> reason;
    EXPECT_TRUE(launcher.openWatched(kAddress, [&](const QString& why) { reason = why; }));
    processEventsUntil([&] { return reason.has_value() || QFile::exists(opener.seen); });
    // The opener has written what it saw; give its end time to arrive.
    processEventsUntil([&] { return reason.has_value(); }, std::chrono::milliseconds(500));
    pm::test::drainEvents();
    return reason;
}

}  // namespace

TEST(DesktopUrlLauncher, ReportsAnOpenerThatEndsWithAnError) {
    struct Case {
        const char* body;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"exit 0", std::nullopt},
        {"exit 4", QStringLiteral("opener ended with status 4")},
        {"kill -9 $$", QStringLiteral("opener was stopped by a signal")},
    };
    for (const Case& c : cases) {
        ScriptedOpener opener{QString::fromUtf8(c.body)};
        DesktopUrlLauncher launcher(opener.path);
        EXPECT_EQ(failureOfOpening(launcher, opener), c.reason) << c.body;
        // The address arrives whole, as one argument.
        EXPECT_EQ(opener.address(), kAddress.toString(QUrl::FullyEncoded)) << c.body;
    }

    ScriptedOpener missing{QStringLiteral("exit 0")};
    DesktopUrlLauncher absent(missing.folder.filePath(QStringLiteral("no-such-opener")));
    const auto reason = failureOfOpening(absent, missing);
    ASSERT_TRUE(reason.has_value());
    EXPECT_TRUE(reason->startsWith(QStringLiteral("could not start "))) << reason->toStdString();

    ScriptedOpener unwatched{QStringLiteral("exit 1")};
    DesktopUrlLauncher plain(unwatched.path);
    EXPECT_FALSE(plain.open(QUrl()));
    EXPECT_TRUE(plain.open(kAddress));
    EXPECT_TRUE(processEventsUntil([&] { return QFile::exists(unwatched.seen); }));
    processEventsUntil([] { return false; }, std::chrono::milliseconds(200));  // its end
}

TEST(WebAuthSession, ABrowserThatExitsWithAnErrorEndsTheWaitAtOnce) {
    ScriptedOpener opener{QStringLiteral("exit 1")};
    DesktopUrlLauncher launcher(opener.path);
    BrowserWebAuthSession session(launcher);
    const auto started = std::chrono::steady_clock::now();
    try {
        pm::test::runTask(session.authenticate(kAddress, QStringLiteral("plovermint")));
        FAIL() << "expected a failure";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), WebAuthSession::kLaunchFailed);
        const QString text = QString::fromStdString(error.what());
        EXPECT_TRUE(text.contains(QStringLiteral("opener ended with status 1"))) << error.what();
        EXPECT_FALSE(text.contains(QStringLiteral("state=s"))) << "no query in the message";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(session.waiting());
}

TEST(WebAuthSession, ALateBrowserFailureLeavesALaterSheetAndADeliveredOneAlone) {
    pm::core::FakeClock clock;
    FakeUrlLauncher launcher;
    BrowserWebAuthSession session(launcher, clock);
    auto first = session.authenticate(kAddress, QStringLiteral("plovermint"));
    const LaunchFailed firstFailed = launcher.onFailed;
    std::optional<QString> second;
    auto waitSecond = [&]() -> QCoro::Task<void> {
        second = co_await session.authenticate(kAddress, QStringLiteral("plovermint"));
    };
    auto secondTask = waitSecond();
    const LaunchFailed secondFailed = launcher.onFailed;
    ASSERT_TRUE(firstFailed && secondFailed);

    firstFailed(QStringLiteral("xdg-open ended with status 4"));
    EXPECT_TRUE(session.waiting()) << "the first sheet's browser does not end the second sheet";
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("plovermint://auth?code=1"))));
    clock.settle();
    EXPECT_EQ(second, QStringLiteral("plovermint://auth?code=1"));
    secondFailed(QStringLiteral("xdg-open ended with status 4"));  // the browser closed later
    EXPECT_FALSE(session.waiting());
}

TEST(GoogleSignIn, ABrowserThatExitsWithAnErrorEndsTheSignInWithLaunchFailed) {
    ScriptedOpener opener{QStringLiteral("exit 3")};
    DesktopUrlLauncher launcher(opener.path);
    LoopbackGoogleSignIn signIn(launcher);
    pm::test::runTask(
        signIn.initialize({.clientId = "id",
                           .authorizeUrl = QUrl("https://accounts.google.com/o/oauth2/v2/auth"),
                           .tokenUrl = QUrl("https://oauth2.googleapis.com/token")}));
    try {
        pm::test::runTask(signIn.authenticate());
        FAIL() << "expected a failure";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("launch_failed")) << error.what();
    }
}
