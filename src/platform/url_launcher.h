#pragma once

#include <QList>
#include <QUrl>

namespace pm::platform {

// Opens an address in the platform's handler (the browser for web addresses, the mail program
// for mailto:). Returns whether the platform accepted it. Callers pass addresses they built or
// checked; this does not filter schemes.
class UrlLauncher {
  public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl& url) = 0;
};

// Over QDesktopServices.
class DesktopUrlLauncher final : public UrlLauncher {
  public:
    bool open(const QUrl& url) override;
};

// For tests: records what was opened; `accept` sets the answer.
class FakeUrlLauncher final : public UrlLauncher {
  public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return accept;
    }
    QList<QUrl> opened;
    bool accept = true;
};

}  // namespace pm::platform
