// The desktop's log-out or shut-down, a kill and the closing of its terminal end the program as
// its Quit does. The program itself runs in a process of its own against the test's floor, as
// the run command starts it (its secret, so that a sign-in hands the browser a page of its own),
// with a stand-in for the browser that keeps the address it was handed: sent SIGTERM while a
// sign-in waits for the browser, it ends with status 0, takes its hand-off page with it and
// writes the window frame that waited for its save. A start removes at once the pages that a
// killed program of its data folder left, and never a page of a program of another data folder.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>

#include "floor_server/floor_fixture.h"
#include "platform/app_directories.h"
#include "platform/browser_hand_off.h"
#include "support/program_home.h"

namespace stop_signal_test {

using namespace pm;

// The size of the window in a frame the program stored (QWidget::saveGeometry, version 3).
std::optional<QSize> storedSize(const QByteArray& frame) {
    QDataStream stream(frame);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect outer;
    QRect normal;
    qint32 screen = 0;
    quint8 maximised = 0;
    quint8 fullScreen = 0;
    qint32 screenWidth = 0;
    QRect inner;
    stream >> magic >> major >> minor >> outer >> normal >> screen >> maximised >> fullScreen >>
        screenWidth >> inner;
    if (magic != 0x1D9D0CB || major < 3 || stream.status() != QDataStream::Ok) {
        return std::nullopt;
    }
    return inner.size();
}

class StopSignal : public test::FloorTest {
  protected:
    StopSignal() : FloorTest(test::realTimeFloorOptions()) {}

    void SetUp() override {
        ASSERT_TRUE(test::makeProgramHome(home, {"bin"}));
        // The desktop's opener: the browser that takes the page and shows it.
        QFile opener(path("bin/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >>'%1'\n")
                         .arg(path("opened.txt"))
                         .toUtf8());
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        QFile secret(path("run-secret"));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write(test::kFloorSecret);
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10'000);
        }
    }

    QString path(const QString& name) const { return home.filePath(name); }

    // The program's own home, without the machine's logging rules, with the run's secret and the
    // stand-in browser.
    QProcessEnvironment programEnvironment() const {
        QProcessEnvironment environment = test::programHomeEnvironment(home);
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.insert("PLOVERMINT_RUN_SECRET_FILE", path("run-secret"));
        environment.insert("PATH", path("bin") + u':' + environment.value("PATH"));
        return environment;
    }

    void start(const QStringList& extra = {}) {
        program.setProcessEnvironment(programEnvironment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(QStringLiteral(PLOVERMINT_PROGRAM_PROBE),
                      QStringList{"--floor", server.url().toString(), "--keychain",
                                  path("keychain.json"), "--report", path("report.txt")} +
                          extra);
        ASSERT_TRUE(program.waitForStarted(10'000));
    }

    // Sends the signal and waits for the program to end, the floor answering meanwhile.
    void signal(int signalNumber) {
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30)))
            << "still running after the signal; " << report().toStdString();
    }

    QStringList lines(const QString& name) const { return test::linesOfFile(path(name)); }
    QString report() const { return lines("report.txt").join(u'\n'); }
    QString reported(const QString& start) const {
        for (const QString& line : lines("report.txt")) {
            if (line.startsWith(start)) {
                return line.mid(start.size());
            }
        }
        return {};
    }

    QString handOffFolder() const {
        return QDir(path("run")).filePath(QLatin1String(platform::BrowserHandOff::kFolderName));
    }
    QStringList pages() const {
        return QDir(handOffFolder()).entryList({QStringLiteral("*.html")}, QDir::Files);
    }
    // The instance name of the program's data folder, the first part of its pages' names.
    QString instanceName() const { return platform::instanceNameFor(path("data"), home.path()); }

    QTemporaryDir home;
    QProcess program;
};

TEST_F(StopSignal, ASigtermDuringASignInQuitsWithoutAHandOffPageAndWritesTheHeldFrame) {
    start({QStringLiteral("--sign-in")});
    ASSERT_TRUE(test::processEventsUntil([&] { return !lines("opened.txt").isEmpty(); },
                                         std::chrono::seconds(60)))
        << "the browser was handed nothing; " << report().toStdString();
    const QString page = QUrl(lines("opened.txt").front()).toLocalFile();
    EXPECT_EQ(QFileInfo(page).absolutePath(), handOffFolder());
    EXPECT_TRUE(QFileInfo(page).fileName().startsWith(instanceName() + u'.')) << page.toStdString();
    ASSERT_TRUE(QFileInfo::exists(page)) << "the browser reads the page while the sign-in waits";
    const QString frame = reported(QStringLiteral("frame: "));
    ASSERT_FALSE(frame.isEmpty()) << report().toStdString();

    signal(SIGTERM);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "a quit, not the signal's death";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(report().contains(u"log: stop signals: SIGTERM: quitting"))
        << report().toStdString();
    EXPECT_FALSE(QFileInfo::exists(page)) << "the hand-off page outlived the program";
    EXPECT_TRUE(pages().isEmpty()) << pages().join(u' ').toStdString();
    // The frame of the widened window, which waited for its save, is in the preferences.
    const QSettings stored(path("config/Plovermint/Plovermint.conf"), QSettings::IniFormat);
    const std::optional<QSize> size = storedSize(stored.value("plovermint").toByteArray());
    ASSERT_TRUE(size.has_value()) << "no frame stored";
    EXPECT_EQ(QStringLiteral("%1x%2").arg(size->width()).arg(size->height()), frame);
}

TEST_F(StopSignal, AStartRemovesTheLeftPagesOfItsDataFolderAtOnceAndAnotherProgramsStay) {
    ASSERT_TRUE(QDir().mkpath(handOffFolder()));
    QFile::setPermissions(handOffFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A page that a killed program of this data folder left a moment ago, and one of a program
    // of another data folder that runs beside it.
    const QString left = QDir(handOffFolder()).filePath(instanceName() + ".left.html");
    const QString beside =
        QDir(handOffFolder())
            .filePath(platform::instanceNameFor(path("other"), home.path()) + ".beside.html");
    for (const QString& name : {left, beside}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!doctype html>\n");
    }

    start();
    // Gone by the time the window shows the sign-in page, where no sign-in has begun.
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return report().contains(u"state: shown=1 minimised=0"); }, std::chrono::seconds(60)))
        << report().toStdString();
    EXPECT_FALSE(QFileInfo::exists(left)) << "the left page waits for a sign-in";
    EXPECT_TRUE(lines("opened.txt").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(beside)) << "another program's page went";

    signal(SIGHUP);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(beside));
}

}  // namespace stop_signal_test
