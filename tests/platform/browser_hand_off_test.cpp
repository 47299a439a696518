// How long a hand-off page stays: a program that quits takes its pages with it, though its
// services (which hold them) are never destroyed; one that is killed leaves them to a later
// process, which removes those older than their lifetime and leaves a young one, perhaps of a
// program beside it, alone. The program of the killed one's data folder, started again, removes
// that one's pages at once.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/app_directories.h"
#include "platform/browser_hand_off.h"

namespace browser_hand_off_test {

using pm::platform::BrowserHandOff;

// The page that a probe program made in `folder` before it ended, quitting or killed; its data
// folder this process's, or `dataFolder`.
QString pageOfAProgramThat(const char* ends, const QString& folder,
                           const QString& dataFolder = {}) {
    QProcess probe;
    if (!dataFolder.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder);
        probe.setProcessEnvironment(environment);
    }
    QStringList arguments{folder, QStringLiteral("http://127.0.0.1:9/auth?state=s")};
    if (QByteArray(ends) == "is killed") {
        arguments << QStringLiteral("kill");
    }
    probe.start(QStringLiteral(PLOVERMINT_HAND_OFF_PROBE), arguments);
    EXPECT_TRUE(probe.waitForFinished(10'000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
}

// A page as old as one of a program killed more than its lifetime ago.
void age(const QString& page) {
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::duration_cast<std::chrono::seconds>(BrowserHandOff::kLifetime).count() - 60);
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
}

TEST(BrowserHandOff, AProgramThatQuitsTakesItsPagesAndAKilledOnesGoAtALaterStartOnceOld) {
    const QTemporaryDir runtime;
    const QString folder = QDir(runtime.path()).filePath(BrowserHandOff::kFolderName);

    const QString quitting = pageOfAProgramThat("quits", folder);
    ASSERT_TRUE(quitting.startsWith(folder + u'/')) << quitting.toStdString();
    EXPECT_FALSE(QFileInfo::exists(quitting)) << "the page outlived the program's quit";
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString old = pageOfAProgramThat("is killed", folder);
    const QString young = pageOfAProgramThat("is killed", folder);
    ASSERT_TRUE(QFileInfo::exists(old));
    ASSERT_TRUE(QFileInfo::exists(young));
    age(old);

    // A later start's first page.
    BrowserHandOff later(folder);
    ASSERT_TRUE(later.pageFor(QUrl(QStringLiteral("http://127.0.0.1:9/auth?state=t"))));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(young)) << "a young page may still be on its way to a browser";
}

TEST(BrowserHandOff, AStartRemovesTheLeftPagesOfItsDataFolderAtOnceAndOthersOnlyOnceOld) {
    const QTemporaryDir runtime;
    const QTemporaryDir otherData;
    const QString folder = QDir(runtime.path()).filePath(BrowserHandOff::kFolderName);
    const QString own = pageOfAProgramThat("is killed", folder);
    const QString beside = pageOfAProgramThat("is killed", folder, otherData.path());
    const QString besideOld = pageOfAProgramThat("is killed", folder, otherData.path());
    age(besideOld);
    EXPECT_TRUE(QFileInfo(own).fileName().startsWith(pm::platform::instanceName() + u'.'))
        << own.toStdString();
    EXPECT_TRUE(QFileInfo(beside).fileName().startsWith(
        pm::platform::instanceNameFor(otherData.path(), QDir::homePath()) + u'.'))
        << beside.toStdString();

    // Through a link the folder is nobody's to clear.
    const QString link = QDir(runtime.path()).filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));
    BrowserHandOff::removeLeftovers(link);
    EXPECT_TRUE(QFileInfo::exists(own));

    BrowserHandOff::removeLeftovers(folder);
    EXPECT_FALSE(QFileInfo::exists(own)) << "a young page of this data folder's killed program";
    EXPECT_TRUE(QFileInfo::exists(beside)) << "another data folder's program may still run";
    EXPECT_FALSE(QFileInfo::exists(besideOld));
}

}  // namespace browser_hand_off_test
