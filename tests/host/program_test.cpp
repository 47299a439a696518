// How a start came about, and what a start the trader did not ask for does with the main window.
#include "host/program.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <future>

#include "platform/build_info.h"
#include "platform/single_instance.h"
#include "support/run_task.h"
#include "support/scoped_environment.h"

namespace pm::host {
namespace {

using pm::test::ScopedEnvironment;

// The program started with `arguments`, on a thread of its own: the hand-off waits for the
// running instance's answer, which this thread's event loop gives.
int runProgramOnTheSide(std::vector<std::string> arguments) {
    auto exit = std::async(std::launch::async, [arguments]() mutable {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        return runProgram(static_cast<int>(arguments.size()), argv.data());
    });
    pm::test::processEventsUntil(
        [&] { return exit.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(10));
    return exit.get();
}

TEST(Program, AStartByTheBusWaitsInTheBackgroundUnlessSomethingBroughtTheWindowUp) {
    EXPECT_TRUE(StartRequest::of({QStringLiteral("--push-activation")}).byPush);
    EXPECT_FALSE(StartRequest::of({}).byPush);
    EXPECT_FALSE(StartRequest::of({QStringLiteral("plovermint://auth?code=1")}).byPush);
    EXPECT_FALSE(StartRequest::of({QStringLiteral("--push-activation")}).onlyBringForward);
    const struct {
        bool visible;
        bool tray;
        BackgroundShow show;
    } cases[] = {
        {false, true, BackgroundShow::hidden},
        {false, false, BackgroundShow::minimised},
        {true, true, BackgroundShow::keep},   // a tapped notification brought it up
        {true, false, BackgroundShow::keep},  // and it is not minimised again
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backgroundShow(c.visible, c.tray), c.show) << c.visible << c.tray;
    }
}

// The run command's second start: the running program of the same data folder comes forward;
// one of another data folder (a second trader's run on this desktop) is left alone, and where
// none runs nothing starts.
TEST(Program, ABringForwardStartReachesOnlyTheProgramOfItsOwnDataFolder) {
    const QTemporaryDir runtime;
    const QTemporaryDir data;
    const QTemporaryDir otherData;
    const ScopedEnvironment environment{{"XDG_RUNTIME_DIR", runtime.path()},
                                        {"XDG_DATA_HOME", data.path()}};
    EXPECT_TRUE(StartRequest::of({QStringLiteral("--bring-forward")}).onlyBringForward);
    const std::vector<std::string> bringForward{"Plovermint", "--bring-forward"};
    EXPECT_EQ(runProgramOnTheSide(bringForward), 1) << "no program runs";

    platform::SingleInstance other(platform::SingleInstance::socketPathFor(
        runtime.path(), otherData.path(), QDir::homePath()));
    ASSERT_TRUE(other.listen());
    QSignalSpy otherActivated(&other, &platform::SingleInstance::activateRequested);
    EXPECT_EQ(runProgramOnTheSide(bringForward), 1) << "only another data folder's program runs";

    platform::SingleInstance own;
    ASSERT_TRUE(own.listen());
    QSignalSpy activated(&own, &platform::SingleInstance::activateRequested);
    EXPECT_EQ(runProgramOnTheSide(bringForward), 0);
    pm::test::processEventsUntil([&] { return activated.count() == 1; });
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(otherActivated.count(), 0);
}

TEST(Program, TheDesktopsUsualDataFolderKeepsThePlainSocketName) {
    const QString home = QStringLiteral("/home/ann");
    EXPECT_EQ(
        platform::SingleInstance::socketPathFor("/run/user/1000", "/home/ann/.local/share/", home),
        QStringLiteral("/run/user/1000/plovermint.socket"));
    const QString a = platform::SingleInstance::socketPathFor("/run/user/1000", "/srv/a", home);
    EXPECT_TRUE(a.startsWith("/run/user/1000/plovermint-")) << a.toStdString();
    EXPECT_EQ(a, platform::SingleInstance::socketPathFor("/run/user/1000", "/srv/a/", home));
    EXPECT_NE(a, platform::SingleInstance::socketPathFor("/run/user/1000", "/srv/b", home));
}

QString configured(const QString& pattern) {
    const QDir folder(QStringLiteral(PM_TEST_PACKAGING_DIR));
    const QStringList found = folder.entryList({pattern}, QDir::Files);
    if (found.size() != 1) {
        ADD_FAILURE() << "no single " << pattern.toStdString() << " in " << PM_TEST_PACKAGING_DIR;
        return {};
    }
    QFile file(folder.filePath(found.front()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The desktop shows the program by the name its windows and menus use, and the AppStream data
// carries the release the program reports.
TEST(Program, TheDesktopEntriesAndAppStreamDataNameTheProgramAndItsRelease) {
    EXPECT_TRUE(configured(QStringLiteral("plovermint.desktop")).contains(u"\nName=PloverMint\n"));
    EXPECT_TRUE(configured(QStringLiteral("plovermint-dev.desktop"))
                    .contains(u"\nName=PloverMint (build tree)\n"));
    const QString appStream = configured(QStringLiteral("*.metainfo.xml"));
    EXPECT_TRUE(appStream.contains(u"<name>PloverMint</name>"));
    EXPECT_TRUE(appStream.contains(QStringLiteral("<release version=\"") +
                                   platform::BuildInfo::current().version + QLatin1Char('"')));
}

}  // namespace
}  // namespace pm::host
