// A run's sign-in where Qt gives the program no runtime folder: the session's is a shared one
// (XDG_RUNTIME_DIR=/tmp) and another user made Qt's own fallback in the temporary folder first.
// The hand-off pages then go to the program's own folder in the cache folder, beside its
// one-instance socket, and the trader signs in with GitHub and with Google against the floor.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "auth_fixture.h"
#include "platform/app_directories.h"
#include "platform/browser_hand_off.h"
#include "platform/google_sign_in.h"
#include "platform/run_sign_in.h"
#include "platform/single_instance.h"
#include "platform/web_auth_session.h"
#include "support/hand_off_browser.h"
#include "support/scoped_environment.h"

namespace sign_in_runtime_folder_test {

using namespace pm;

// The folders of a machine where Qt has no runtime folder to give: a shared temporary folder
// (mode 1777) that the session names its runtime folder, and in it Qt's fallback, made first by
// another user (as root), or a link to the shared folder where no other user can be played.
struct SharedRuntime {
    SharedRuntime() {
        ::mkdir(QFile::encodeName(shared).constData(), 01777);
        ::chmod(QFile::encodeName(shared).constData(), 01777);
        const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        const QByteArray fallback =
            QFile::encodeName(QDir(shared).filePath(QStringLiteral("runtime-") + user));
        if (::geteuid() == 0) {
            ::mkdir(fallback.constData(), 0700);
            EXPECT_EQ(::chown(fallback.constData(), 65534, 65534), 0);
        } else {
            EXPECT_EQ(::symlink(QFile::encodeName(shared).constData(), fallback.constData()), 0);
        }
    }
    QTemporaryDir place;
    QString shared = QDir(place.path()).filePath("tmp");
    QString cache = QDir(place.path()).filePath("cache");
};

// The trader's browser: it reads the page it was handed, answers the sign-in page with the
// trader's name, follows a redirect to the program's loopback receiver (Google's) and hands an
// address of the app's scheme back as the desktop does (GitHub's).
class TradersBrowser final : public platform::UrlLauncher {
  public:
    bool open(const QUrl& url) override {
        handed.append(url);
        const QUrl address = test::reachedFrom(url);
        QTimer::singleShot(0, &context_, [this, address] { visit(address); });
        return true;
    }
    QList<QUrl> handed;
    std::function<void(const QUrl&)> handBack;

  private:
    void visit(QUrl url) {
        url.setQuery(url.query(QUrl::FullyEncoded) + QStringLiteral("&trader=ann"));
        const test::FetchReply page = test::fetch(http_, url);
        if (page.status == 302 && page.location.startsWith(u"http://127.0.0.1")) {
            test::fetch(http_, QUrl(page.location));
        } else if (page.refresh.startsWith(u"plovermint:") && handBack) {
            handBack(QUrl(page.refresh));
        }
    }

    QNetworkAccessManager http_;
    QObject context_;
};

class NoQtRuntimeFolder : public test::AuthTest {
  protected:
    NoQtRuntimeFolder() : AuthTest(runFloor()) {}
    static floor::FloorOptions runFloor() {
        floor::FloorOptions options = test::floorOptions();
        options.approveAs.reset();  // only for an address the run's program vouched for
        return options;
    }

    SharedRuntime folders;
    test::ScopedEnvironment environment{{"XDG_RUNTIME_DIR", folders.shared},
                                        {"TMPDIR", folders.shared},
                                        {"XDG_CACHE_HOME", folders.cache}};
    TradersBrowser browser;
    // The hand-off pages' folder as the program finds it.
    platform::RunSignInLauncher vouching{browser, test::kFloorSecret};
};

TEST_F(NoQtRuntimeFolder, TheHandOffPagesGoBesideTheSocketInTheCacheFolderAndTheSignInCompletes) {
    ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty())
        << "Qt gave a runtime folder";
    const QString own = QDir(folders.cache).filePath(platform::kPrivateRuntimeFolderName);
    auto sheet = std::make_unique<platform::BrowserWebAuthSession>(vouching);
    browser.handBack = [sheet = sheet.get()](const QUrl& address) { sheet->deliver(address); };
    platform->webAuth = std::move(sheet);
    platform->googleSignIn = std::make_unique<platform::LoopbackGoogleSignIn>(vouching);
    wire();
    test::runTask(wiring->sessionRestore().task());

    EXPECT_TRUE(test::runTask(wiring->flows().signInWithGitHub(), std::chrono::seconds(10)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("github"));
    test::runTask(wiring->session().signOutDevice());
    test::runTask(wiring->flows().googleSignInReady().task());
    EXPECT_TRUE(test::runTask(wiring->flows().signInWithGoogle(), std::chrono::seconds(10)));
    ASSERT_TRUE(wiring->session().current().has_value());
    EXPECT_EQ(wiring->session().current()->authStrategy, QStringLiteral("google"));

    ASSERT_EQ(browser.handed.size(), 2);
    for (const QUrl& handed : browser.handed) {
        ASSERT_TRUE(handed.isLocalFile()) << handed.toString().toStdString();
        EXPECT_EQ(QFileInfo(handed.toLocalFile()).absolutePath(),
                  QDir(own).filePath(platform::BrowserHandOff::kFolderName));
    }
    EXPECT_TRUE(platform::isPrivateFolder(own));
    const std::optional<QString> socket = platform::SingleInstance::defaultSocketPath();
    ASSERT_TRUE(socket.has_value());
    EXPECT_EQ(QFileInfo(*socket).absolutePath(), own);
    wiring.reset();  // before the launcher that the Google component uses
}

}  // namespace sign_in_runtime_folder_test
