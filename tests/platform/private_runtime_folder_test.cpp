// The one folder that the program's one-instance socket and its browser hand-off pages share, in
// every state of the runtime folders: the session's, Qt's own fallback in the temporary folder,
// and the program's own in the cache folder. Never one that another user can enter or made
// first; where Qt gives none, the program's own, so that a sign-in still hands the browser its
// page.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/app_directories.h"
#include "platform/browser_hand_off.h"
#include "platform/single_instance.h"
#include "support/another_user.h"
#include "support/scoped_environment.h"

namespace private_runtime_folder_test {

using pm::platform::BrowserHandOff;
using pm::platform::SingleInstance;

// What another user left at `path`: a folder of theirs only (as root), else a link to one that
// this user cannot own (the shared folder).
void leftByAnotherUser(const QString& path, const QString& shared) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    } else {
        ASSERT_TRUE(QFile::link(shared, path));
    }
}

void madeWithMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), mode), 0);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

enum class Runtime { own, openToOthers, anotherUsers, absent };

TEST(PrivateRuntimeFolder, TheSocketAndTheHandOffPagesShareOneFolderOfThisUsersOwn) {
    const struct {
        const char* what;
        Runtime runtime;
        bool qtFallbackTaken;  // another user made Qt's fallback first
        bool ownTaken;         // and the program's own folder in the cache folder
        const char* chosen;    // "runtime", "qt" or "own"; none for no folder at all
    } cases[] = {
        {"the session's runtime folder, this user's alone", Runtime::own, false, false, "runtime"},
        {"a session's folder open to others", Runtime::openToOthers, false, false, "qt"},
        {"a session's folder of another user", Runtime::anotherUsers, false, false, "qt"},
        {"no session's folder", Runtime::absent, false, false, "qt"},
        {"Qt's fallback made by another user", Runtime::openToOthers, true, false, "own"},
        {"no session's folder, Qt's fallback taken", Runtime::absent, true, false, "own"},
        {"every folder taken", Runtime::anotherUsers, true, true, nullptr},
    };
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QUrl address(QStringLiteral("http://127.0.0.1:9/login/oauth/authorize?state=s"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir place;
        const QDir at(place.path());
        const QString shared = at.filePath("tmp");
        madeWithMode(shared, 01777);
        const QString runtime = at.filePath("runtime");
        switch (c.runtime) {
            case Runtime::own:
                madeWithMode(runtime, 0700);
                break;
            case Runtime::openToOthers:
                madeWithMode(runtime, 0755);
                break;
            case Runtime::anotherUsers:
                leftByAnotherUser(runtime, shared);
                break;
            case Runtime::absent:
                break;
        }
        const QString cache = at.filePath("cache");
        madeWithMode(cache, 0700);
        const QString qtFallback = QDir(shared).filePath(QStringLiteral("runtime-") + user);
        const QString own = QDir(cache).filePath(pm::platform::kPrivateRuntimeFolderName);
        if (c.qtFallbackTaken) {
            leftByAnotherUser(qtFallback, shared);
        }
        if (c.ownTaken) {
            leftByAnotherUser(own, shared);
        }
        const pm::test::ScopedEnvironment environment{
            {"XDG_RUNTIME_DIR", c.runtime == Runtime::absent ? QString() : runtime},
            {"TMPDIR", shared},
            {"XDG_CACHE_HOME", cache},
            {"XDG_DATA_HOME", at.filePath("data")}};

        const std::optional<QString> folder = pm::platform::privateRuntimeFolder();
        const std::optional<QString> socket = SingleInstance::defaultSocketPath();
        BrowserHandOff handOff;
        const std::optional<QUrl> page = handOff.pageFor(address);
        if (c.chosen == nullptr) {
            EXPECT_FALSE(folder.has_value()) << folder->toStdString();
            EXPECT_FALSE(socket.has_value());
            EXPECT_FALSE(page.has_value());
            continue;
        }
        const QString expected = QString::fromLatin1(c.chosen) == u"runtime" ? runtime
                                 : QString::fromLatin1(c.chosen) == u"qt"    ? qtFallback
                                                                             : own;
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(*folder, expected);
        EXPECT_TRUE(pm::platform::isPrivateFolder(*folder));
        ASSERT_TRUE(socket.has_value());
        EXPECT_EQ(QFileInfo(*socket).absolutePath(), expected);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(QFileInfo(page->toLocalFile()).absolutePath(),
                  QDir(expected).filePath(BrowserHandOff::kFolderName));
        EXPECT_EQ(pm::platform::handedOffAddress(page->toLocalFile()).value_or(QUrl()), address);
        // Nothing of the program's in the folders another user may enter or made.
        for (const QString& open : {shared, runtime}) {
            if (open != expected && QFileInfo(open).isDir() && !QFileInfo(open).isSymLink()) {
                EXPECT_FALSE(QFileInfo::exists(QDir(open).filePath(BrowserHandOff::kFolderName)))
                    << open.toStdString();
            }
        }
    }
}

// A folder whose socket address would be too long is passed over for the next: the program's own.
TEST(PrivateRuntimeFolder, ATakerPassesASoundFolderOverForTheNext) {
    const QTemporaryDir place;
    const QString runtime = QDir(place.path()).filePath("runtime");
    madeWithMode(runtime, 0700);
    const QString cache = QDir(place.path()).filePath("cache");
    const pm::test::ScopedEnvironment environment{{"XDG_RUNTIME_DIR", runtime},
                                                  {"XDG_CACHE_HOME", cache}};
    QString refused;
    const std::optional<QString> folder = pm::platform::privateRuntimeFolder(
        [&](const QString& candidate) { return candidate != runtime; }, &refused);
    EXPECT_EQ(folder.value_or(QString()),
              QDir(cache).filePath(pm::platform::kPrivateRuntimeFolderName));
    EXPECT_FALSE(pm::platform::privateRuntimeFolder([](const QString&) { return false; }, &refused)
                     .has_value());
    EXPECT_TRUE(refused.contains(runtime)) << refused.toStdString();
}

}  // namespace private_runtime_folder_test
