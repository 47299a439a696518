/*
 * Checks how the program sends an address to a browser and what comes back when that goes wrong.
 * Scripted openers are real processes whose exit travels from the desktop launcher, through a
 * callback, into the browser session and the loopback sign-in, where it ends the wait as an
 * exception. Fake launchers record the address and the callback instead, so that a test can report
 * failures in an order of its choosing. The last group wraps such a launcher in one that adds a
 * nonce and a proof to local addresses and opens a page on disk that leads there. Those tests read
 * the address back out of the page and check it against the run's secret.
 */
#include <gtest/gtest.h>

#include <QDir>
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
#include "platform/browser_hand_off.h"
#include "platform/google_sign_in.h"
#include "platform/run_sign_in.h"
#include "platform/url_launcher.h"
#include "platform/web_auth_session.h"
#include "support/another_user.h"
#include "support/run_task.h"
#include "support/scripted_opener.h"

using namespace pm::platform;
using pm::test::processEventsUntil;
using pm::test::ScriptedOpener;

namespace {

// The escaped space and the plain colon in the scope show whether an address is changed on its way
// to the opener, and state=s is what an error message must not repeat.
const QUrl kAddress(
    QStringLiteral("http://127.0.0.1:9/login/oauth/authorize?state=s&scope=user%20read:user"));

// Opens kAddress with `launcher` and waits for the opener to end; the reported reason, if any.
// An opener that `fails` is waited for until its reason comes, however busy the machine; one
// that succeeds gets half a second to report a failure it should not.
std::optional<QString> failureOfOpening(UrlLauncher& launcher, const ScriptedOpener& opener,
                                        bool fails) {
    // A true result here does not mean that the opener ran: a program that does not exist is
    // accepted as well, and its reason comes through the callback.
    std::optional<QString> reason;
    EXPECT_TRUE(launcher.openWatched(kAddress, [&](const QString& why) { reason = why; }));
    // Two ways out are needed, because an opener that could not be started never writes its file,
    // and one that ends well never gives a reason.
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
        // Empty where the opener ends well and nothing may be reported.
        std::optional<QString> reason;
    };
    // Status 0, another status, and an end without a status: in the last case the shell kills
    // itself, $$ being its own process number.
    const Case cases[] = {
        {"exit 0", std::nullopt},
        {"exit 4", QStringLiteral("opener ended with status 4")},
        {"kill -9 $$", QStringLiteral("opener was stopped by a signal")},
    };
    for (const Case& c : cases) {
        ScriptedOpener opener{QString::fromUtf8(c.body)};
        DesktopUrlLauncher launcher(opener.path);
        // The expected reason also picks the wait: "exit 4" may take up to 20 seconds to be
        // reported, while "exit 0" is watched for half a second and must stay silent.
        EXPECT_EQ(failureOfOpening(launcher, opener, c.reason.has_value()), c.reason) << c.body;
        // The address arrives whole, as one argument.
        EXPECT_EQ(opener.address(), kAddress.toString(QUrl::FullyEncoded)) << c.body;
    }

    // This script is never run. It lends its folder, in which the named opener does not exist, and
    // the file that the helper looks for.
    ScriptedOpener missing{QStringLiteral("exit 0")};
    DesktopUrlLauncher absent(missing.folder.filePath(QStringLiteral("no-such-opener")));
    const auto reason = failureOfOpening(absent, missing, true);
    ASSERT_TRUE(reason.has_value());
    EXPECT_TRUE(reason->startsWith(QStringLiteral("could not start "))) << reason->toStdString();

    // Opening without a callback answers for the start alone: the result is true although this
    // opener goes on to exit with 1. An empty address is refused.
    ScriptedOpener unwatched{QStringLiteral("exit 1")};
    DesktopUrlLauncher plain(unwatched.path);
    EXPECT_FALSE(plain.open(QUrl()));
    EXPECT_TRUE(plain.open(kAddress));
    EXPECT_TRUE(processEventsUntil([&] { return QFile::exists(unwatched.seen); }));
    // The condition never holds, so this handles events for the full 200 ms while the launcher is
    // still alive.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(200));  // its end
}

TEST(WebAuthSession, ABrowserThatExitsWithAnErrorEndsTheWaitAtOnce) {
    ScriptedOpener opener{QStringLiteral("exit 1")};
    DesktopUrlLauncher launcher(opener.path);
    BrowserWebAuthSession session(launcher);
    // Nothing ever delivers an address here, so the exit has to end the wait; the five-second
    // limit below tells that apart from a long timeout.
    const auto started = std::chrono::steady_clock::now();
    try {
        pm::test::runTask(session.authenticate(kAddress, QStringLiteral("plovermint")));
        FAIL() << "expected a failure";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), WebAuthSession::kLaunchFailed);
        const QString text = QString::fromStdString(error.what());
        // The message names the opener's status but leaves out the query, whose values belong to
        // the sign-in.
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
    // Copied before the second sheet starts, because the fake launcher's callback is then replaced
    // by the second sheet's.
    const LaunchFailed firstFailed = launcher.onFailed;
    std::optional<QString> second;
    // The coroutine reaches its captures through this lambda object, so the lambda has a name and
    // outlives the task; a temporary would be gone by the time the wait resumes.
    auto waitSecond = [&]() -> QCoro::Task<void> {
        second = co_await session.authenticate(kAddress, QStringLiteral("plovermint"));
    };
    auto secondTask = waitSecond();
    const LaunchFailed secondFailed = launcher.onFailed;
    ASSERT_TRUE(firstFailed && secondFailed);

    // A late report from the first browser, arriving while the second sheet waits.
    firstFailed(QStringLiteral("xdg-open ended with status 4"));
    EXPECT_TRUE(session.waiting()) << "the first sheet's browser does not end the second sheet";
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("plovermint://auth?code=1"))));
    // Lets the waiting coroutine run on, so that the delivered address is in `second` before it is
    // compared.
    clock.settle();
    EXPECT_EQ(second, QStringLiteral("plovermint://auth?code=1"));
    // The second sheet has its answer already, so this report finds no wait to end.
    secondFailed(QStringLiteral("xdg-open ended with status 4"));  // the browser closed later
    EXPECT_FALSE(session.waiting());
}

TEST(GoogleSignIn, ABrowserThatExitsWithAnErrorEndsTheSignInWithLaunchFailed) {
    ScriptedOpener opener{QStringLiteral("exit 3")};
    DesktopUrlLauncher launcher(opener.path);
    LoopbackGoogleSignIn signIn(launcher);
    // The sign-in gets its client and addresses first; authenticate then opens the browser. The
    // script visits no page, so its exit with 3 is what has to end the sign-in.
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

// Given to the launchers and to provesRun alike; a proof made with it must not hold under another
// secret.
constexpr char kSecret[] = "the-run-secret-of-this-test";

// The address a browser reaches through what the launcher opened: a hand-off page's, or the
// address itself.
QUrl reached(const QUrl& opened) {
    // A page from which no address can be read gives an empty one, so the comparisons that follow
    // fail instead of reading a missing value.
    return opened.isLocalFile() ? handedOffAddress(opened.toLocalFile()).value_or(QUrl()) : opened;
}

TEST(RunSignInLauncher, VouchesForEveryLocalAddressWithANewNonceAndTheProofOfAllOfIt) {
    FakeUrlLauncher opened;
    // A fixed seed gives the same nonces on each run of the test.
    auto random = pm::core::RandomSource::seeded(3);
    QTemporaryDir runtime;
    RunSignInLauncher launcher(opened, kSecret, *random, runtime.filePath("hand-off"));
    const QString github = QStringLiteral(
        "http://127.0.0.1:8742/login/oauth/authorize?client_id=plovermint-local&redirect_uri="
        "plovermint%3A%2F%2Fauth&code_challenge=abc-_123&state=s&scope=user%20read%3Auser");
    // The host and scheme decide, not the parameters: the three addresses that must stay as they
    // are carry a code_challenge too, and the local settings page is vouched for without any
    // query.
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
        // Strict parsing repairs nothing, so the comparisons below are with the address as it is
        // written in the table.
        const QUrl address(c.address, QUrl::StrictMode);
        EXPECT_TRUE(launcher.openWatched(address, {})) << c.what;
        ASSERT_EQ(opened.opened.size(), 1) << c.what;
        // A vouched address goes out as a page on disk, any other as itself.
        EXPECT_EQ(opened.opened.front().isLocalFile(), c.vouched) << c.what;
        const QUrl out = reached(opened.opened.front());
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
        // The proof is checked over decoded values: user%20read%3Auser counts as "user read:user".
        EXPECT_TRUE(pm::core::provesRun(kSecret, out.path(), items.queryItems(QUrl::FullyDecoded)))
            << c.what;
        EXPECT_EQ(out.path(), address.path()) << c.what;
    }
    // A set drops repeats, so the three nonces of the vouched cases keep their number only if they
    // all differ.
    EXPECT_EQ(QSet<QString>(nonces.begin(), nonces.end()).size(), nonces.size())
        << "every address its own nonce";

    // Nothing of the address can change under the proof: a parameter changed, added, removed or
    // given twice, another path, another secret.
    opened.opened.clear();
    // Opening without a callback is vouched for in the same way.
    launcher.open(QUrl(github));
    const QUrl out = reached(opened.opened.front());
    const auto proves = [&](const QString& path, pm::core::AddressParameters items,
                            QByteArrayView secret = kSecret) {
        return pm::core::provesRun(secret, path, items);
    };
    // Kept in the order of the query: 0 is client_id, 1 redirect_uri, 2 code_challenge, 3 state
    // and 4 scope, with the launcher's own after them. The indexes below rely on this.
    const pm::core::AddressParameters items = QUrlQuery(out).queryItems(QUrl::FullyDecoded);
    EXPECT_TRUE(proves(out.path(), items));
    // Changes a copy, so that each check differs from the proven parameters in one way only.
    const auto with = [&](const std::function<void(pm::core::AddressParameters&)>& change) {
        pm::core::AddressParameters changed = items;
        change(changed);
        return changed;
    };
    // Sends the sign-in's return to another site.
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p[1].second = "https://evil.example"; })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) {
                            p.append(qMakePair(QStringLiteral("prompt"), QStringLiteral("none")));
                        })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.removeAt(3); })));
    // The state given twice with the same value: no value is new, yet the proof must fail.
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.append(p[3]); })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.append(p.last()); })));
    EXPECT_FALSE(proves(out.path(), with([](auto& p) { p.removeLast(); })));
    // The same parameters under another path, so a proof cannot be carried over to another page.
    EXPECT_FALSE(proves("/o/oauth2/v2/auth", items));
    EXPECT_FALSE(proves(out.path(), items, "another-secret-of-another-run"));
    EXPECT_FALSE(proves(out.path(), items, {}));
    // The order of the parameters is no part of it.
    EXPECT_TRUE(proves(out.path(), with([](auto& p) { std::reverse(p.begin(), p.end()); })));
}

// What stands on the browser's command line, which every user reads, is the address of a page
// that only this user can read: nothing of the address it leads to.
TEST(RunSignInLauncher, HandsTheBrowserAPageOnlyThisUserCanRead) {
    FakeUrlLauncher opened;
    QTemporaryDir runtime;
    // Open to all above the hand-off's folder: what keeps the page is the folder's own mode.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
    const QString folder = runtime.filePath("hand-off");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set after the folder is made, since the mode of a new folder depends on the process's umask.
    // Others can now read and enter it, which the launcher has to undo.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
    // Held by pointer so that the test can end it midway and see its pages go.
    auto launcher = std::make_unique<RunSignInLauncher>(opened, kSecret,
                                                        pm::core::RandomSource::secure(), folder);
    const QUrl keys(QStringLiteral("http://127.0.0.1:8743/settings/keys"));
    ASSERT_TRUE(launcher->open(keys));
    ASSERT_EQ(opened.opened.size(), 1);
    const QUrl handed = opened.opened.front();
    ASSERT_TRUE(handed.isLocalFile()) << handed.toString().toStdString();
    const QString page = handed.toLocalFile();
    for (const char* part : {"run_proof", "run_nonce", "8743", "settings", "keys"}) {
        EXPECT_FALSE(handed.toString().contains(QLatin1String(part))) << part;
    }
    // The original address has no query, so taking the query off must give it back exactly; the
    // nonce and the proof are what was added.
    const QUrl address = reached(handed);
    EXPECT_EQ(address.adjusted(QUrl::RemoveQuery), keys);
    EXPECT_TRUE(pm::core::provesRun(kSecret, address.path(),
                                    QUrlQuery(address).queryItems(QUrl::FullyDecoded)));
    // The folder (made this user's only, as it was not) and the page are this user's only.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(folder) & others, QFileDevice::Permissions{});
    EXPECT_EQ(QFile::permissions(page) & others, QFileDevice::Permissions{});
    // The page sends the browser on in place of itself, so that its tab holds one page.
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("location.replace(\"" +
                              address.toString(QUrl::FullyEncoded).toUtf8() + "\")"));
    // Without another user to run as, there is no result and this check is left out; the
    // permission bits above are checked either way.
    if (const std::optional<pm::test::OtherUsersRun> other =
            pm::test::runAsAnotherUser({QStringLiteral("cat"), page})) {
        EXPECT_NE(other->exitCode, 0);
        EXPECT_FALSE(other->output.contains("run_proof")) << other->output.toStdString();
    }
    launcher.reset();
    EXPECT_FALSE(QFile::exists(page)) << "the pages go with the launcher";

    // A folder that is a link (to one of another user, say) takes no page: nothing opens.
    const QString link = runtime.filePath("link");
    // The link leads to a folder that exists and is this user's, so the refusal is about the link
    // itself.
    ASSERT_TRUE(QFile::link(runtime.path(), link));
    opened.opened.clear();
    RunSignInLauncher linked(opened, kSecret, pm::core::RandomSource::secure(), link);
    EXPECT_FALSE(linked.open(keys));
    EXPECT_TRUE(opened.opened.isEmpty());
    // Addresses that are not the local servers' open as they are.
    const QUrl site(QStringLiteral("https://github.com/login/oauth/authorize?state=s"));
    // The same launcher still opens this one, since an address that needs no page does not depend
    // on the folder.
    EXPECT_TRUE(linked.open(site));
    EXPECT_EQ(opened.opened, QList<QUrl>{site});
}

TEST(RunSignInLauncher, ComesFromTheRunsSecretFileOnly) {
    const QUrl address(QStringLiteral("http://127.0.0.1:9/auth?code_challenge=abc"));
    // Opens the address through a launcher made from the environment and returns where the browser
    // would end up. Without contents the file is not written, though the variable still names it.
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
        // The launcher takes over the fake one, so this pointer is good only while `launcher`
        // lives, to the end of this call.
        FakeUrlLauncher* seen = inner.get();
        // The hand-off pages go to the runtime folder's.
        QTemporaryDir runtime;
        // Kept to be put back below, so that later tests find the runtime folder they were started
        // with.
        const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        // Both variables have to be set before the launcher is made from them.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const std::unique_ptr<UrlLauncher> launcher =
            RunSignInLauncher::fromEnvironment(std::move(inner));
        launcher->open(address);
        qunsetenv(RunSignInLauncher::kSecretFileVariable);
        // Gives an empty address if nothing was opened, where reading the first element would be
        // out of range.
        const QUrl opened = seen->opened.value(0);
        EXPECT_TRUE(!opened.isLocalFile() ||
                    opened.toLocalFile().startsWith(runtime.filePath("plovermint-hand-off/")))
            << opened.toString().toStdString();
        // Read before returning, because the page goes with the launcher and its folder when this
        // call ends.
        const QUrl out = reached(opened);
        if (given.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", given);
        }
        return out;
    };
    // The line end in the file is not part of the secret: the proof holds for kSecret without it.
    const QUrl vouched = openedWith(QByteArray(kSecret) + "\n");
    EXPECT_TRUE(pm::core::provesRun(kSecret, vouched.path(),
                                    QUrlQuery(vouched).queryItems(QUrl::FullyDecoded)));
    EXPECT_EQ(openedWith(std::nullopt), address) << "a file that does not read";
    EXPECT_EQ(openedWith(QByteArray("  \n")), address) << "an empty secret";
    auto inner = std::make_unique<FakeUrlLauncher>();
    UrlLauncher* raw = inner.get();
    // The calls above have unset the variable, so the very same object must come back, not a
    // wrapper around it.
    EXPECT_EQ(RunSignInLauncher::fromEnvironment(std::move(inner)).get(), raw)
        << "no run: the launcher as it is";
}

}  // namespace run_sign_in
