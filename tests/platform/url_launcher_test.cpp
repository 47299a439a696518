#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <optional>

#include "core/clock.h"
#include "core/random.h"
#include "core/run_proof.h"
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

namespace run_sign_in {

constexpr char kSecret[] = "the-run-secret-of-this-test";

TEST(RunSignInLauncher, VouchesForEveryLocalAddressWithANewNonceAndTheProofOfAllOfIt) {
    FakeUrlLauncher opened;
    auto random = pm::core::RandomSource::seeded(3);
    RunSignInLauncher launcher(opened, kSecret, *random);
    const QString github = QStringLiteral(
        "http://127.0.0.1:8742/login/oauth/authorize?client_id=plovermint-local&redirect_uri="
        "plovermint%3A%2F%2Fauth&code_challenge=abc-_123&state=s&scope=user%20read%3Auser");
    const struct {
        const char* what;
        QString address;
        bool vouched;
    } cases[] = {
        {"a PKCE request", github, true},
        {"Apple's request", "http://localhost:8742/auth/authorize?client_id=a&state=mac.xyz", true},
        {"a local page without a query", "http://127.0.0.1:8743/settings/keys", true},
        {"a real provider", "https://github.com/login/oauth/authorize?code_challenge=abc", false},
        {"plain http elsewhere", "http://example.com/auth?code_challenge=abc", false},
        {"another scheme", "plovermint://auth?code_challenge=abc", false},
    };
    QStringList nonces;
    for (const auto& c : cases) {
        opened.opened.clear();
        const QUrl address(c.address, QUrl::StrictMode);
        EXPECT_TRUE(launcher.openWatched(address, {})) << c.what;
        ASSERT_EQ(opened.opened.size(), 1) << c.what;
        const QUrl out = opened.opened.front();
        if (!c.vouched) {
            EXPECT_EQ(out, address) << c.what;
            continue;
        }
        // The flow's query byte for byte, then the nonce and the proof.
        const QString query = out.query(QUrl::FullyEncoded);
        EXPECT_TRUE(query.startsWith(address.query(QUrl::FullyEncoded))) << c.what;
        const QUrlQuery items(out);
        const QString nonce = items.queryItemValue("run_nonce");
        EXPECT_EQ(nonce.size(), 22) << c.what;
        nonces.append(nonce);
        EXPECT_TRUE(pm::core::provesRun(kSecret, out.path(), items.queryItems(QUrl::FullyDecoded)))
            << c.what;
        EXPECT_EQ(out.path(), address.path()) << c.what;
    }
    EXPECT_EQ(QSet<QString>(nonces.begin(), nonces.end()).size(), nonces.size())
        << "every address its own nonce";

    // Nothing of the address can change under the proof: a parameter changed, added, removed or
    // given twice, another path, another secret.
    opened.opened.clear();
    launcher.open(QUrl(github));
    const QUrl out = opened.opened.front();
    const auto proves = [&](const QString& path, pm::core::AddressParameters items,
                            QByteArrayView secret = kSecret) {
        return pm::core::provesRun(secret, path, items);
    };
    const pm::core::AddressParameters items = QUrlQuery(out).queryItems(QUrl::FullyDecoded);
    EXPECT_TRUE(proves(out.path(), items));
    const auto with = [&](const std::function<void(pm::core::AddressParameters&)>& change) {
        pm::core::AddressParameters changed = items;
        change(changed);
        return changed;
    };
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p[1].second = "https://evil.example"; })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) {
                            p.append(qMakePair(QStringLiteral("prompt"), QStringLiteral("none")));
                        })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.removeAt(3); })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.append(p[3]); })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.append(p.last()); })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.removeLast(); })));
    EXPECT_FALSE(proves("/o/oauth2/v2/auth", items));
    EXPECT_FALSE(proves(out.path(), items, "another-secret-of-another-run"));
    EXPECT_FALSE(proves(out.path(), items, {}));
    // The order of the parameters is no part of it.
    EXPECT_TRUE(proves(out.path(), with([](auto& p) { std::reverse(p.begin(), p.end()); })));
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
    const QUrl vouched = openedWith(QByteArray(kSecret) + "\n");
    EXPECT_TRUE(pm::core::provesRun(kSecret, vouched.path(),
                                    QUrlQuery(vouched).queryItems(QUrl::FullyDecoded)));
    EXPECT_EQ(openedWith(std::nullopt), address) << "a file that does not read";
    EXPECT_EQ(openedWith(QByteArray("  \n")), address) << "an empty secret";
    auto inner = std::make_unique<FakeUrlLauncher>();
    UrlLauncher* raw = inner.get();
    EXPECT_EQ(RunSignInLauncher::fromEnvironment(std::move(inner)).get(), raw)
        << "no run: the launcher as it is";
}

}  // namespace run_sign_in
