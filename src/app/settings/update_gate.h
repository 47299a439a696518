#pragma once

#include <qcoro/qcorotask.h>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "core/clock.h"
#include "core/json.h"
#include "core/life_token.h"
#include "core/observable.h"

namespace pm::platform {
class AppLifecycle;
class UrlLauncher;
}  // namespace pm::platform

namespace pm::app::shell {

// Whether this build is still supported: the product web site's versions feed names the lowest
// build of each release channel and where to get the update. When this build is older, every
// page gives way to the update screen. Checked at start and on every return to the front; the
// gate fails open (no answer, a slow one, an error or a malformed feed change nothing).
class UpdateGate : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kTimeout{10'000};
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    static inline const QString kFeedPath = QStringLiteral("app/versions.json");

    struct Services {
        QUrl webUrl;      // the product web site; the feed is kFeedPath under it
        QString channel;  // this build's entry in the feed
        // The running build's number; none when the package does not say.
        std::function<std::optional<int>()> buildNumber;
        platform::AppLifecycle& lifecycle;
        core::TimerFactory& timers;
    };

    // Over the deployment's web site and release channel and this build's number.
    static UpdateGate& instance();

    explicit UpdateGate(Services services, QObject* parent = nullptr);
    ~UpdateGate() override;

    // When `enabled` and not started yet: checks at once and on every resume.
    void start(bool enabled);
    // Reads the feed and shows or lifts the gate; never fails. A check asked for while one runs
    // is skipped.
    QCoro::Task<void> check();

    // The feed's update address when `build` is below the channel's minimum; none otherwise
    // (also for a feed of another form: the minimum must be a JSON integer, the address a text).
    static std::optional<QString> updateUrlFor(const core::Json& feed, const QString& channel,
                                               int build);

    // Where to get the update when this build is too old; none when it is fine or unknown.
    const std::optional<QString>& updateUrl() const { return updateUrl_; }
    // What the update button opens: updateUrl when it is https on the web site's host, else the
    // web site itself.
    QUrl updateTarget() const { return updateTargetFor(updateUrl_, services_.webUrl); }
    static QUrl updateTargetFor(const std::optional<QString>& updateUrl, const QUrl& webUrl);
    // Opens updateTarget in the browser; whether the platform took it.
    bool openUpdate(platform::UrlLauncher& launcher) const;

    bool started() const { return started_; }
    bool checking() const { return checking_; }

  private:
    QCoro::Task<std::optional<core::Json>> fetchFeed();

    Services services_;
    QNetworkAccessManager network_;
    std::optional<QString> updateUrl_;
    bool started_ = false;
    bool checking_ = false;
    QMetaObject::Connection resumeListener_;
    core::LifeToken life_;
};

}  // namespace pm::app::shell
