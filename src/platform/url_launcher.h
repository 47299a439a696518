#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace pm::platform {

// Called at most once, after open() accepted an address, when the handler started for it ended
// with an error (a browser that refuses to run). The reason is for logs: it names the handler's
// exit, never the address.
using LaunchFailed = std::function<void(const QString& reason)>;

// Opens an address in the platform's handler (the browser for web addresses, the mail program
// for mailto:). Returns whether the platform accepted it. Callers pass addresses they built or
// checked; this does not filter schemes.
class UrlLauncher {
  public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl& url) = 0;
    // As open(), and reports a handler that fails after it was started to `onFailed`. Launchers
    // that cannot see their handler end never call it.
    virtual bool openWatched(const QUrl& url, LaunchFailed onFailed) {
        static_cast<void>(onFailed);
        return open(url);
    }
};

// Over the desktop's opener, xdg-open, run as a child of the program so that its end is seen:
// xdg-open waits for the handler it starts and ends with a failure status when that handler
// fails, as a browser that refuses to start does. The handler keeps running when the program
// ends. Without an opener (none on PATH), over QDesktopServices, whose handler goes unwatched.
class DesktopUrlLauncher final : public UrlLauncher {
  public:
    // The opener found on PATH.
    DesktopUrlLauncher();
    // `opener`: the program that takes the address as its one argument; empty for QDesktopServices.
    explicit DesktopUrlLauncher(QString opener);

    bool open(const QUrl& url) override;
    bool openWatched(const QUrl& url, LaunchFailed onFailed) override;

  private:
    QString opener_;
};

// For tests: records what was opened; `accept` sets the answer; `onFailed` keeps the last
// watcher, which a test calls to play a handler that failed.
class FakeUrlLauncher final : public UrlLauncher {
  public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return accept;
    }
    bool openWatched(const QUrl& url, LaunchFailed failed) override {
        onFailed = std::move(failed);
        return open(url);
    }
    QList<QUrl> opened;
    bool accept = true;
    LaunchFailed onFailed;
};

}  // namespace pm::platform
