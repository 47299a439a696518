#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <optional>

#include "core/clock.h"
#include "core/keyed_digest.h"
#include "platform/google_sign_in.h"
#include "platform/run_sign_in.h"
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
// An opener that `fails` is waited for until its reason comes, however busy the machine; one
// that succeeds gets half a second to report a failure it should not.
std::optional<QString> failureOfOpening(UrlLauncher& launcher, const ScriptedOpener& opener,
                                        bool fails) {
    std::optional<QString> reason;
    EXPECT_TRUE(launcher.openWatched(kAddress, [&](const QString& why) { reason = why; }));
    processEventsUntil([&] { return reason.has_value() || QFile::exists(opener.seen); });
    // The opener has written what it saw; give its end time to arrive.
    processEventsUntil([&] { return reason.has_value(); },
                       fails ? std::chrono::milliseconds(20'000) : std::chrono::milliseconds(500));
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
        EXPECT_EQ(failureOfOpening(launcher, opener, c.reason.has_value()), c.reason) << c.body;
        // The address arrives whole, as one argument.
        EXPECT_EQ(opener.address(), kAddress.toString(QUrl::FullyEncoded)) << c.body;
    }

    ScriptedOpener missing{QStringLiteral("exit 0")};
    DesktopUrlLauncher absent(missing.folder.filePath(QStringLiteral("no-such-opener")));
    const auto reason = failureOfOpening(absent, missing, true);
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

namespace run_sign_in {

constexpr char kSecret[] = "the-run-secret-of-this-test";

QString proofOf(const QString& subject) {
    return pm::core::keyedDigest(kSecret, subject.toUtf8());
}

TEST(RunSignInLauncher, VouchesForTheLocalServersSignInAddressesOnly) {
    FakeUrlLauncher opened;
    RunSignInLauncher launcher(opened, kSecret);
    const QString github = QStringLiteral(
        "http://127.0.0.1:8742/login/oauth/authorize?client_id=plovermint-local&redirect_uri="
        "plovermint%3A%2F%2Fauth&code_challenge=abc-_123&state=s&scope=user%20read%3Auser");
    const QString apple = QStringLiteral(
        "http://localhost:8742/auth/authorize?client_id=a&state=mac.xyz&response_mode=form_post");
    const struct {
        const char* what;
        QString address;
        QString vouched;  // empty: opened as it is
    } cases[] = {
        {"a PKCE request: the proof of its challenge, the rest byte for byte", github,
         github + "&run_proof=" + proofOf("abc-_123")},
        {"a request without a challenge: the proof of its state", apple,
         apple + "&run_proof=" + proofOf("mac.xyz")},
        {"a real provider", "https://github.com/login/oauth/authorize?code_challenge=abc", {}},
        {"plain http elsewhere", "http://example.com/auth?code_challenge=abc", {}},
        {"a local page of no request", "http://127.0.0.1:8742/legal/terms", {}},
        {"another scheme", "plovermint://auth?code_challenge=abc", {}},
    };
    for (const auto& c : cases) {
        opened.opened.clear();
        EXPECT_TRUE(launcher.openWatched(QUrl(c.address, QUrl::StrictMode), {})) << c.what;
        ASSERT_EQ(opened.opened.size(), 1) << c.what;
        EXPECT_EQ(opened.opened.front().toString(QUrl::FullyEncoded),
                  c.vouched.isEmpty() ? c.address : c.vouched)
            << c.what;
    }
}

TEST(RunSignInLauncher, ComesFromTheRunsSecretFileOnly) {
    const QUrl address(QStringLiteral("http://127.0.0.1:9/auth?code_challenge=abc"));
    const auto openedWith = [&](const std::optional<QByteArray>& file) {
        QTemporaryDir dir;
        const QString path = dir.filePath("run-secret");
        if (file) {
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(*file);
        }
        qputenv(RunSignInLauncher::kSecretFileVariable, path.toUtf8());
        auto inner = std::make_unique<FakeUrlLauncher>();
        FakeUrlLauncher* seen = inner.get();
        const std::unique_ptr<UrlLauncher> launcher =
            RunSignInLauncher::fromEnvironment(std::move(inner));
        launcher->open(address);
        qunsetenv(RunSignInLauncher::kSecretFileVariable);
        return seen->opened.value(0);
    };
    EXPECT_EQ(QUrlQuery(openedWith(QByteArray(kSecret) + "\n")).queryItemValue("run_proof"),
              proofOf("abc"));
    EXPECT_EQ(openedWith(std::nullopt), address) << "a file that does not read";
    EXPECT_EQ(openedWith(QByteArray("  \n")), address) << "an empty secret";
    auto inner = std::make_unique<FakeUrlLauncher>();
    UrlLauncher* raw = inner.get();
    EXPECT_EQ(RunSignInLauncher::fromEnvironment(std::move(inner)).get(), raw)
        << "no run: the launcher as it is";
}

}  // namespace run_sign_in
