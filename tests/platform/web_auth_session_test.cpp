#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/clock.h"
#include "core/errors.h"
#include "platform/single_instance.h"
#include "platform/url_launcher.h"
#include "platform/web_auth_session.h"
#include "platform/window_activation.h"
#include "support/log_capture.h"
#include "support/run_task.h"

using namespace pm::platform;
using pm::test::runTask;

namespace {

const QUrl kAuthorize(QStringLiteral("https://github.com/login/oauth/authorize?state=s"));

struct Outcome {
    bool done = false;
    QString address;
    QString errorCode;
};

QCoro::Task<void> authenticateInto(WebAuthSession& session, QUrl url, QString scheme,
                                   Outcome* outcome) {
    try {
        outcome->address = co_await session.authenticate(url, scheme);
    } catch (const PlatformError& error) {
        outcome->errorCode = error.code();
    }
    outcome->done = true;
}

QString codeOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const PlatformError& failure) {
        return failure.code();
    } catch (const pm::core::ArgumentError&) {
        return QStringLiteral("argument");
    }
}

}  // namespace

TEST(WebAuthSession, EndsWithTheCallbackOfItsSchemeOnly) {
    pm::core::FakeClock clock;
    FakeUrlLauncher launcher;
    BrowserWebAuthSession session(launcher, clock);
    Outcome outcome;
    pm::test::LogCapture log;
    authenticateInto(session, kAuthorize, QStringLiteral("plovermint"), &outcome);
    ASSERT_EQ(launcher.opened, QList<QUrl>{kAuthorize});
    EXPECT_TRUE(session.waiting());

    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("other://auth?code=1"))));
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("plovermint://auth?code=c0de&id_token=jwt"))));
    EXPECT_FALSE(session.deliver(QUrl(QStringLiteral("plovermint://auth?code=again"))));
    clock.settle();
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.address, QStringLiteral("plovermint://auth?code=c0de&id_token=jwt"));
    EXPECT_FALSE(session.waiting());
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("code=")) || line.contains("id_token"))
            << line.toStdString();
    }
}

TEST(WebAuthSession, CancelTimeOutAndANewSessionEndTheWaitWithCanceled) {
    pm::core::FakeClock clock;
    FakeUrlLauncher launcher;
    BrowserWebAuthSession session(launcher, clock);
    QSignalSpy waiting(&session, &WebAuthSession::waitingChanged);

    Outcome cancelled;
    authenticateInto(session, kAuthorize, QStringLiteral("plovermint"), &cancelled);
    session.cancel();
    clock.settle();
    EXPECT_EQ(cancelled.errorCode, QStringLiteral("CANCELED"));

    Outcome timedOut;
    authenticateInto(session, kAuthorize, QStringLiteral("plovermint"), &timedOut);
    clock.advance(WebAuthSession::kTimeout - std::chrono::milliseconds(1));
    EXPECT_FALSE(timedOut.done);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(timedOut.errorCode, QStringLiteral("CANCELED"));

    Outcome first;
    Outcome second;
    authenticateInto(session, kAuthorize, QStringLiteral("plovermint"), &first);
    authenticateInto(session, kAuthorize, QStringLiteral("plovermint"), &second);
    clock.settle();
    EXPECT_EQ(first.errorCode, QStringLiteral("CANCELED"));
    EXPECT_FALSE(second.done);
    EXPECT_TRUE(session.deliver(QUrl(QStringLiteral("plovermint://auth"))));
    clock.settle();
    EXPECT_EQ(second.address, QStringLiteral("plovermint://auth"));
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_FALSE(waiting.isEmpty());
    EXPECT_FALSE(waiting.last().at(0).toBool());
}

TEST(WebAuthSession, RefusesBadSchemesAndReportsABrowserThatDidNotOpen) {
    pm::core::FakeClock clock;
    FakeUrlLauncher launcher;
    BrowserWebAuthSession session(launcher, clock);
    for (const char* scheme : {"", "Plovermint", "1abc", "plover mint", "a_b", "plovermint:"}) {
        auto task = session.authenticate(kAuthorize, QString::fromUtf8(scheme));
        EXPECT_THROW(runTask(std::move(task)), pm::core::ArgumentError) << scheme;
    }
    EXPECT_TRUE(launcher.opened.isEmpty());
    EXPECT_NO_THROW(WebAuthSession::checkScheme(QStringLiteral("com.example.app+x-1")));

    launcher.accept = false;
    try {
        runTask(session.authenticate(kAuthorize, QStringLiteral("plovermint")));
        FAIL() << "expected a failure";
    } catch (...) {
        EXPECT_EQ(codeOf(std::current_exception()), QStringLiteral("LAUNCH_FAILED"));
    }
    EXPECT_FALSE(session.waiting());
}

namespace {

// The primary instance of these tests: listens on a private socket, with a waiting sheet.
struct Primary {
    QTemporaryDir folder;
    QString socket = folder.path() + QStringLiteral("/plovermint.socket");
    FakeUrlLauncher launcher;
    BrowserWebAuthSession session{launcher};
    SingleInstance instance{socket};

    Primary() {
        instance.setClaim([this](const QUrl& url) { return session.deliver(url); });
    }
};

int runProbe(const QStringList& arguments) {
    QProcess probe;
    probe.start(QStringLiteral(PLOVERMINT_SINGLE_INSTANCE_PROBE), arguments);
    EXPECT_TRUE(probe.waitForStarted());
    pm::test::processEventsUntil([&] { return probe.state() == QProcess::NotRunning; },
                                 std::chrono::seconds(10));
    return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
}

}  // namespace

TEST(SingleInstance, ASecondProcessHandsItsAddressToTheWaitingSheet) {
    Primary primary;
    ASSERT_TRUE(primary.instance.listen());
    QSignalSpy unclaimed(&primary.instance, &SingleInstance::unclaimed);
    QSignalSpy activated(&primary.instance, &SingleInstance::activateRequested);
    Outcome outcome;
    authenticateInto(primary.session, kAuthorize, QStringLiteral("plovermint"), &outcome);

    EXPECT_EQ(runProbe({"handoff", primary.socket, "https://example.com/other"}), 0);
    pm::test::processEventsUntil([&] { return unclaimed.count() == 1; });
    ASSERT_EQ(unclaimed.count(), 1);
    EXPECT_EQ(unclaimed.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.com/other")));
    EXPECT_FALSE(outcome.done);

    // The desktop's activation token of the second start comes along, to bring the window up.
    EXPECT_EQ(runProbe({"handoff", primary.socket, "plovermint://auth?code=42&state=s",
                        "gnome-shell/Plovermint/2-4-x_TIME1234"}),
              0);
    pm::test::processEventsUntil([&] { return outcome.done; });
    EXPECT_EQ(outcome.address, QStringLiteral("plovermint://auth?code=42&state=s"));

    EXPECT_EQ(runProbe({"handoff", primary.socket, "activate"}), 0);
    pm::test::processEventsUntil([&] { return activated.count() == 3; });
    EXPECT_EQ(unclaimed.count(), 1);
    // Every hand-off asks for the window: the trader turned to the program for each.
    ASSERT_EQ(activated.count(), 3);
    EXPECT_EQ(activated.at(0).at(0).toString(), QString());
    EXPECT_EQ(activated.at(1).at(0).toString(),
              QStringLiteral("gnome-shell/Plovermint/2-4-x_TIME1234"));
    EXPECT_EQ(activated.at(2).at(0).toString(), QString());
    EXPECT_EQ(startupIdTime(QStringLiteral("gnome-shell/Plovermint/2-4-x_TIME1234")), 1234u);
    EXPECT_EQ(startupIdTime(QStringLiteral("a-wayland-token")), std::nullopt);
    EXPECT_EQ(startupIdTime(QStringLiteral("x_TIME99999999999")), std::nullopt);
}

TEST(SingleInstance, AStaleSocketIsReplacedAndNobodyTakesAHandOff) {
    Primary primary;
    EXPECT_EQ(runProbe({"crash", primary.socket}), 0);
    ASSERT_TRUE(QFile::exists(primary.socket));
    EXPECT_FALSE(SingleInstance::handOff(primary.socket, QStringLiteral("activate")));
    ASSERT_TRUE(primary.instance.listen());
    QSignalSpy activated(&primary.instance, &SingleInstance::activateRequested);
    EXPECT_EQ(runProbe({"handoff", primary.socket, "activate"}), 0);
    pm::test::processEventsUntil([&] { return activated.count() == 1; });
    EXPECT_EQ(activated.count(), 1);
}

TEST(SingleInstance, MessagesComeFromTheFirstAddressOfTheSchemeAndStayShort) {
    EXPECT_EQ(SingleInstance::messageFor({"--x", "PloverMint://auth?code=1"}, "plovermint"),
              QStringLiteral("PloverMint://auth?code=1"));
    EXPECT_EQ(SingleInstance::messageFor({"https://x"}, "plovermint"), QStringLiteral("activate"));
    QTemporaryDir folder;
    const QString socket = folder.path() + QStringLiteral("/s");
    SingleInstance instance(socket);
    ASSERT_TRUE(instance.listen());
    EXPECT_FALSE(SingleInstance::handOff(socket, QString(SingleInstance::kMaxMessage, 'a')));
    SingleInstance second(socket);
    EXPECT_FALSE(second.listen());  // the running instance keeps its socket

    // A peer that sends more than a message's worth without a line end is cut off.
    QSignalSpy unclaimed(&instance, &SingleInstance::unclaimed);
    QSignalSpy activated(&instance, &SingleInstance::activateRequested);
    QLocalSocket flood;
    flood.connectToServer(socket);
    ASSERT_TRUE(flood.waitForConnected());
    flood.write(QByteArray(SingleInstance::kMaxMessage + 100, 'a'));
    flood.flush();
    EXPECT_TRUE(pm::test::processEventsUntil(
        [&] { return flood.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(unclaimed.count() + activated.count(), 0);
}

TEST(DesktopEntry, ValidatesAndHandlesTheCallbackScheme) {
    for (const char* name : {"plovermint.desktop", "plovermint-dev.desktop"}) {
        const QString path = QStringLiteral(PLOVERMINT_PACKAGING_DIR "/") + QString::fromUtf8(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/plovermint;")) << name;
        EXPECT_TRUE(text.contains(" %u\n")) << name;
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
            GTEST_SKIP() << "desktop-file-validate is not installed";
        }
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        ASSERT_TRUE(validate.waitForFinished());
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}
