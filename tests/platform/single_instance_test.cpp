// Where the one-instance socket lives: never in a folder another user of the machine can enter,
// where whoever listened first would get every later start's address (a sign-in's return among
// them) and the program would end at once, as if it had handed over to itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/app_directories.h"
#include "platform/single_instance.h"
#include "support/another_user.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/scoped_environment.h"

namespace single_instance_test {

using pm::platform::SingleInstance;

// Whether only this user may enter `folder`, a folder of its own and no link to one.
bool onlyThisUsers(const QString& folder) {
    struct stat info {};
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A folder made with `mode`, given to another user where one can be played.
QString madeFolder(const QString& path, mode_t mode, bool anotherUsers) {
    EXPECT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    ::chmod(QFile::encodeName(path).constData(), mode);
    if (anotherUsers) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    return path;
}

class SocketFolder : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return QDir(place.path()).filePath(name); }

    QTemporaryDir place;
    // The desktop's runtime folder open to every user, a shared temporary folder and this
    // user's cache folder.
    QString runtime = madeFolder(path("runtime"), 0755, false);
    QString shared = madeFolder(path("tmp"), 01777, false);
    QString cache = madeFolder(path("cache"), 0700, false);
    pm::test::ScopedEnvironment environment{{"XDG_RUNTIME_DIR", runtime},
                                            {"TMPDIR", shared},
                                            {"XDG_CACHE_HOME", cache},
                                            {"XDG_DATA_HOME", path("data")}};
    // Where Qt falls back to for a runtime folder it cannot use: one of this user's in the
    // shared folder.
    QString qtFallback = QDir(shared).filePath(
        QStringLiteral("runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    QString ownFallback = QDir(cache).filePath(pm::platform::kPrivateRuntimeFolderName);
};

TEST_F(SocketFolder, AnUnsoundRuntimeFolderGivesWayToOneOfThisUsersOwn) {
    // Qt's fallback is this user's own, made as it should be: it serves.
    const std::optional<QString> fallback = SingleInstance::defaultSocketPath();
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(QFileInfo(*fallback).absolutePath(), qtFallback);
    EXPECT_TRUE(onlyThisUsers(qtFallback));
    ASSERT_TRUE(QDir(qtFallback).removeRecursively());

    // Another user made it first, or it is a link to the shared folder: the program makes a
    // folder of its own in this user's cache folder, and listens there.
    if (pm::test::noOtherUser()) {
        ASSERT_TRUE(QFile::link(shared, qtFallback));
    } else {
        madeFolder(qtFallback, 0700, true);
    }
    const std::optional<QString> own = SingleInstance::defaultSocketPath();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(QFileInfo(*own).absolutePath(), ownFallback);
    EXPECT_TRUE(onlyThisUsers(ownFallback));
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QSignalSpy activated(&instance, &SingleInstance::activateRequested);
    // A second start hands over there.
    QProcess second;
    second.start(QStringLiteral(PLOVERMINT_SINGLE_INSTANCE_PROBE), {"handoff", *own, "activate"});
    ASSERT_TRUE(pm::test::processEventsUntil([&] { return second.state() == QProcess::NotRunning; },
                                             std::chrono::seconds(10)));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(pm::test::processEventsUntil([&] { return activated.count() == 1; }));
    EXPECT_TRUE(QDir(shared)
                    .entryList(QDir::System | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral(".socket"))
                    .isEmpty());
}

TEST_F(SocketFolder, WithoutAFolderOfItsOwnTheProgramRunsWithoutTheHandOverAndSaysSoOnce) {
    // Both fallbacks made by another user first, or, where no other user can be played, links
    // into the shared folder.
    for (const QString& fallback : {qtFallback, ownFallback}) {
        if (pm::test::noOtherUser()) {
            ASSERT_TRUE(QFile::link(shared, fallback));
        } else {
            madeFolder(fallback, 0700, true);
        }
    }
    QString why;
    EXPECT_FALSE(SingleInstance::defaultSocketPath(&why).has_value());
    EXPECT_TRUE(why.contains(ownFallback)) << why.toStdString();

    pm::test::LogCapture log;
    SingleInstance instance;
    EXPECT_FALSE(instance.listen());
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().front().contains("without the one-instance socket"))
        << log.lines().front().toStdString();
    EXPECT_FALSE(log.lines().front().contains(u'\n'));
    for (const QString& folder : {runtime, shared, qtFallback, ownFallback}) {
        EXPECT_TRUE(QDir(folder)
                        .entryList(QDir::System | QDir::NoDotAndDotDot)
                        .filter(QStringLiteral(".socket"))
                        .isEmpty())
            << folder.toStdString();
    }
}

}  // namespace single_instance_test
