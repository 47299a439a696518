#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

namespace pm::platform {

// Hands the browser an address that must stay the trader's: every user of the machine reads the
// browser's command line (ps, /proc/*/cmdline), so what goes there is the address of a page in a
// file only this user can read (mode 0600, in a folder of privateRuntimeFolder(), which is this
// user's only), which sends the browser on to the address. The page replaces itself in the tab's
// history (location.replace), so that the tab holds the one page it leads to, whose last page of
// a sign-in may then close the tab (platform/browser_tabs.h). Each page is removed after
// kLifetime, or when the application quits or this goes, if sooner. A page's name begins with
// the instance name of its program's data folder (instanceName(), app_directories.h) and a dot:
// one that a process ending otherwise (a kill) left goes when the program of that data folder
// starts again (removeLeftovers), or at any program's next page once it is older than
// kLifetime. The browser has read it long before.
class BrowserHandOff {
  public:
    static constexpr std::chrono::minutes kLifetime{10};
    static constexpr char kFolderName[] = "plovermint-hand-off";

    // Removes at once the pages that an earlier program of this process's data folder left in
    // `folder` (none: kFolderName in privateRuntimeFolder()), and anyone's older than
    // kLifetime. Only for the process that holds its data folder's one-instance socket: no
    // other running program has pages of that data folder then, and the pages of programs of
    // other data folders stay. A folder that is missing or not this user's own is left as it is.
    static void removeLeftovers(std::optional<QString> folder = std::nullopt);

    // `folder`: where the pages go; none for kFolderName in privateRuntimeFolder(), found when
    // the first page is made.
    explicit BrowserHandOff(std::optional<QString> folder = std::nullopt);
    ~BrowserHandOff();
    BrowserHandOff(const BrowserHandOff&) = delete;
    BrowserHandOff& operator=(const BrowserHandOff&) = delete;

    // The file: address of a new page that sends the browser to `address`; none (and a log
    // note) when the folder is not this user's only or the page cannot be written.
    std::optional<QUrl> pageFor(const QUrl& address);

  private:
    // The folder, made when missing; none when it is not this user's only.
    std::optional<QString> privateFolder();
    void removePages();

    std::optional<QString> folder_;
    QStringList pages_;
    bool removedAtQuit_ = false;
    QObject context_;  // the removals' timers and the quit's connection go with this
};

// The address a hand-off page sends the browser to, as a browser reads it off the page; none
// for a file that is no such page (tests, and scripts that play the browser, read it so).
std::optional<QUrl> handedOffAddress(const QString& pagePath);

}  // namespace pm::platform
