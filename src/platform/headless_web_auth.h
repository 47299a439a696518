#pragma once

#include <QNetworkAccessManager>
#include <QUrl>

#include "platform/url_launcher.h"
#include "platform/web_auth_session.h"

namespace pm::platform {

// Stand-ins for the browser in tests and scripted runs: they "visit" an address by following
// its HTTP redirects by hand. Loopback hosts only, so they never reach a real provider.

// Follows 3xx answers from `url` (at most kMaxRedirects) until a Location has `scheme`, and
// gives that address. PlatformError "NO_CALLBACK" when a page answers without sending on,
// "TOO_MANY_REDIRECTS", "NOT_LOOPBACK" for a hop to another machine, "NETWORK" for a failure.
QCoro::Task<QUrl> followRedirects(QNetworkAccessManager& network, QUrl url, QString scheme);

class HeadlessWebAuthSession final : public WebAuthSession {
    Q_OBJECT
  public:
    static constexpr int kMaxRedirects = 10;

    QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme) override;
    void cancel() override {}
    bool waiting() const override { return waiting_; }

  private:
    QNetworkAccessManager network_;
    bool waiting_ = false;
};

// A UrlLauncher that visits the address in the background, following redirects to their end
// (a loopback redirect receiver, as in the Google sign-in). open() accepts loopback http only.
class HeadlessUrlLauncher final : public UrlLauncher {
  public:
    HeadlessUrlLauncher() = default;
    ~HeadlessUrlLauncher() override;
    bool open(const QUrl& url) override;
    QList<QUrl> opened;

  private:
    QNetworkAccessManager network_;
};

}  // namespace pm::platform
