// A push reaches a program that is not running. On a private session bus with the development
// distributor and a recording notification service: the program registered in an earlier run
// and ended; a fill on the floor makes the distributor call the program's name, the bus starts
// the program from the test's own activation file (the program run against this test's floor,
// the earlier run's keychain handed over in a file), and the program shows the notification. A
// click on it brings the window up, active, on the clicked contract's chart.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

#include "app/auth/client_wiring.h"
#include "app/push/push.h"
#include "floor_server/floor_fixture.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "platform/single_instance.h"
#include "platform/unified_push_messaging.h"
#include "push_distributor/push_distributor.h"
#include "recording_notifications.h"
#include "support/file_keychain.h"
#include "support/private_session_bus.h"
#include "support/program_home.h"

namespace push_activation_test {

using namespace pm;
using pm::test::runTask;
namespace up = pm::platform::unified_push;

class FakeLanguage : public core::ChangeNotifier {};

class PushActivation : public test::FloorTest {
  protected:
    PushActivation() : FloorTest(test::realTimeFloorOptions()) {}

    void SetUp() override {
        ASSERT_TRUE(test::makeProgramHome(home, {"services"}));
        writeActivationFile();
        bus = std::make_unique<test::PrivateSessionBus>(path("services"), programEnvironment());
        if (!bus->running()) {
            GTEST_SKIP() << "no dbus-daemon on this machine";
        }
    }

    void TearDown() override {
        // The program the bus started would outlive the bus: it ends here, also after a failure.
        for (const QString& line : reportLines()) {
            if (line.startsWith(QStringLiteral("started pid="))) {
                ::kill(static_cast<pid_t>(line.mid(12).toLongLong()), SIGTERM);
            }
        }
    }

    QString path(const QString& name) const { return home.filePath(name); }

    // The test's own activation file: the program, against this floor, with the keychain file.
    void writeActivationFile() {
        QFile file(path("services") + QStringLiteral("/") + up::kConnectorName +
                   QStringLiteral(".service"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=\"%2\" --floor %3 --keychain "
                                  "\"%4\" --report \"%5\" --push-activation\n")
                       .arg(up::kConnectorName, QStringLiteral(PLOVERMINT_PROGRAM_PROBE),
                            server.url().toString(), path("keychain.json"), path("report.txt"))
                       .toUtf8());
    }

    QProcessEnvironment programEnvironment() const { return test::programHomeEnvironment(home); }

    // The earlier run: the program's push registered with the distributor and the floor, then
    // the program ended, leaving its keychain.
    void registerInAnEarlierRun() {
        signIn();  // named by her GitHub handle
        platform::InMemorySecureKeyValueStorage pushKeychain;
        {
            platform::UnifiedPushMessaging messaging(
                {.bus = bus->connect(QStringLiteral("pm-earlier-run")),
                 .serviceName = up::kConnectorName,
                 .desktopEntry = QStringLiteral("plovermint"),
                 .applicationName = QStringLiteral("Plovermint"),
                 .endpointWait = std::chrono::milliseconds(5000),
                 .inFront = [] { return false; }},
                pushKeychain);
            app::auth::SignedInUser user{manager};
            FakeLanguage language;
            platform::InMemoryPreferencesStore preferences;
            platform::FakeAppLifecycle lifecycle;
            app::push::Push push({.messaging = messaging,
                                  .endpoint = client.push,
                                  .signedInUser = user,
                                  .language = language,
                                  .languageTag = [] { return QStringLiteral("en"); },
                                  .preferences = preferences,
                                  .lifecycle = lifecycle});
            runTask(push.start());
            ASSERT_EQ(runTask(push.requestPermission()), platform::PushPermission::granted);
            ASSERT_TRUE(test::processEventsUntil([&] { return devices().size() == 1; }));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("pm-earlier-run"));
        ASSERT_TRUE(test::processEventsUntil([&] { return !named(up::kConnectorName); }));
        std::map<QString, QString> entries = keychain->entries();
        entries.insert(pushKeychain.entries().begin(), pushKeychain.entries().end());
        ASSERT_TRUE(test::FileKeychain::write(path("keychain.json"), entries));
    }

    // The distributor and the notification service of the session.
    void startTheSession() {
        distributor = std::make_unique<tools::PushDistributor>(
            tools::PushDistributor::Options{.bus = bus->connect(QStringLiteral("pm-distributor")),
                                            .name = QStringLiteral("plovermint_dev"),
                                            .port = 0,
                                            .now = {}});
        QString error;
        ASSERT_TRUE(distributor->start(&error)) << error.toStdString();
        notifications = std::make_unique<test::RecordingNotifications>(
            bus->connect(QStringLiteral("pm-notify")));
        watcher = bus->connect(QStringLiteral("pm-watcher"));
    }

    void buy() {
        runTask(client.exchange.place(api::ExchangePlaceRequest{
            .symbol = "GLD", .side = "buy", .kind = "market", .qty = 3, .price = std::nullopt}));
    }

    bool named(const QString& name) {
        return watcher.interface()->isServiceRegistered(name).value();
    }
    std::vector<std::pair<QString, floor::FloorIdentity::Device>> devices() {
        return server.state().traderIdentity.devicesOf(traderId());
    }
    QUuid traderId() { return server.state().auth.traders().begin()->first; }

    QStringList reportLines() { return test::linesOfFile(path("report.txt")); }
    bool reported(const QString& line) { return reportLines().contains(line); }
    bool reportedPart(const QString& part) {
        const QStringList lines = reportLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.contains(part); });
    }
    QString lastState() {
        const QStringList lines = reportLines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->startsWith(QStringLiteral("state: "))) {
                return *it;
            }
        }
        return {};
    }

    QTemporaryDir home;
    std::unique_ptr<test::PrivateSessionBus> bus;
    std::unique_ptr<tools::PushDistributor> distributor;
    std::unique_ptr<test::RecordingNotifications> notifications;
    QDBusConnection watcher{QString()};
};

TEST_F(PushActivation, AFillStartsTheClosedProgramAndAClickOpensItsChartInAnActiveWindow) {
    startTheSession();
    registerInAnEarlierRun();
    ASSERT_FALSE(QFile::exists(path("report.txt"))) << "the program is not running";

    buy();
    ASSERT_TRUE(test::processEventsUntil([&] { return notifications->shown.size() == 1; },
                                         std::chrono::seconds(30)))
        << reportLines().join(u'\n').toStdString();
    const QString started = QStringLiteral("started pid=%1")
                                .arg(watcher.interface()->servicePid(up::kConnectorName).value());
    EXPECT_TRUE(reported(started)) << "the program the bus started shows it";
    const test::RecordingNotifications::Shown shown = notifications->shown.front();
    EXPECT_EQ(shown.summary, QStringLiteral("GLD buy filled")) << shown.summary.toStdString();

    // Started by the bus, the program waits in the background; it is signed in on the floor.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return lastState().contains(QStringLiteral("path=/floor")); },
        std::chrono::seconds(20)))
        << reportLines().join(u'\n').toStdString();
    EXPECT_TRUE(lastState().startsWith(QStringLiteral("state: shown=1 minimised=1 ")))
        << "no tray here: minimised; " << lastState().toStdString();

    notifications->click(shown.id, QStringLiteral("probe_TIME1234"));
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            return lastState() ==
                   QStringLiteral("state: shown=1 minimised=0 active=1 symbol=GLD path=/floor");
        },
        std::chrono::seconds(15)))
        << reportLines().join(u'\n').toStdString();
    EXPECT_TRUE(reportedPart(QStringLiteral("window: brought forward (with an activation token)")))
        << reportLines().join(u'\n').toStdString();
}

TEST_F(PushActivation, AStartByTheBusWhileTheProgramStartsLeavesTheMessageToIt) {
    startTheSession();
    registerInAnEarlierRun();
    // The program runs, its push not started yet: it has the one-instance socket, not the name.
    platform::SingleInstance running(
        platform::SingleInstance::socketPathFor(path("run"), path("data"), home.path()));
    ASSERT_TRUE(running.listen());
    QSignalSpy pushActivations(&running, &platform::SingleInstance::pushActivation);
    QSignalSpy activations(&running, &platform::SingleInstance::activateRequested);

    buy();
    ASSERT_TRUE(test::processEventsUntil([&] { return pushActivations.count() == 1; },
                                         std::chrono::seconds(30)))
        << reportLines().join(u'\n').toStdString();
    EXPECT_EQ(activations.count(), 0) << "the trader did nothing: no window comes forward";
    EXPECT_TRUE(notifications->shown.empty());

    // A second later its push starts: it takes the name, and the bus hands it the message it
    // held for the process it started, which waited for that.
    test::processEventsUntil([] { return false; }, std::chrono::seconds(1));
    test::FileKeychain keychainOfTheRun(path("keychain.json"));
    platform::UnifiedPushMessaging messaging({.bus = bus->connect(QStringLiteral("pm-running")),
                                              .serviceName = up::kConnectorName,
                                              .desktopEntry = QStringLiteral("plovermint"),
                                              .applicationName = QStringLiteral("Plovermint"),
                                              .endpointWait = std::chrono::milliseconds(5000),
                                              .inFront = [] { return false; }},
                                             keychainOfTheRun);
    runTask(messaging.start());
    ASSERT_TRUE(test::processEventsUntil([&] { return notifications->shown.size() == 1; },
                                         std::chrono::seconds(10)));
    EXPECT_EQ(notifications->shown.front().summary, QStringLiteral("GLD buy filled"));
    // The process the bus started has ended.
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            const QStringList lines = reportLines();
            return !lines.isEmpty() &&
                   ::kill(static_cast<pid_t>(lines.front().mid(12).toLongLong()), 0) != 0;
        },
        std::chrono::seconds(10)))
        << reportLines().join(u'\n').toStdString();
}

}  // namespace push_activation_test
