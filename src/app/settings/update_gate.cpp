/*
 * Asks the web site's versions feed whether the running build is still supported and keeps the
 * update address when it is not. start ties check to the application's resumed signal and runs it
 * once at once; check has fetchFeed download the JSON, lets updateUrlFor compare the builds and
 * notifies listeners only when the outcome changed. The checking_ flag keeps one check running at
 * a time, and a life guard stops a check whose gate was destroyed during the wait. updateTargetFor
 * decides separately which address may be opened.
 */
#include "app/settings/update_gate.h"

#include <qcoronetworkreply.h>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <limits>
#include <memory>

#include "core/delete_later.h"
#include "core/detach.h"
#include "core/log.h"
#include "platform/app_lifecycle.h"
#include "platform/deployment_settings.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

namespace pm::app::shell {
namespace {

// The web site's address with a trailing slash, so that relative paths land below it.
QUrl siteBase(QUrl url) {
    // Resolving a relative path replaces whatever follows the last slash. With a base path of
    // "/site" the feed would be sought at "/app/versions.json"; with "/site/" it is
    // "/site/app/versions.json".
    if (!url.path().endsWith(u'/')) {
        url.setPath(url.path() + u'/');
    }
    return url;
}

// Abort and the time-out finish the reply from inside its own signals and timers, which
// resumes the check there: the reply goes on the next turn of the event loop, not in its signal.
using core::DeleteLater;

}  // namespace

UpdateGate& UpdateGate::instance() {
    auto& platform = platform::PlatformServices::instance();
    const auto& deployment = platform::DeploymentSettings::built();
    // Never destroyed: its network access must not outlive the application object at exit.
    static UpdateGate* const gate = new UpdateGate(Services{
        .webUrl = deployment.webUrl,
        .channel = deployment.releaseChannel,
        .buildNumber = [services = &platform] { return services->buildInfo.buildNumber; },
        .lifecycle = *platform.lifecycle,
        .timers = core::Clock::system(),
    });
    return *gate;
}

UpdateGate::UpdateGate(Services services, QObject* parent)
    : ChangeNotifier(parent), services_(std::move(services)) {
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

UpdateGate::~UpdateGate() {
    // Cut here, while the members still exist; QObject's own destructor would do it only after
    // they are gone. Before start the connection is empty and this does nothing.
    disconnect(resumeListener_);
}

void UpdateGate::start(bool enabled) {
    // A call with enabled false leaves started_ unset, so a later call can still start the gate.
    if (!enabled || started_) {
        return;
    }
    started_ = true;
    resumeListener_ = connect(&services_.lifecycle, &platform::AppLifecycle::resumed, this,
                              [this] { core::detach(check(), QStringLiteral("update: ")); });
    core::detach(check(), QStringLiteral("update: "));
}

std::optional<QString> UpdateGate::updateUrlFor(const core::Json& feed, const QString& channel,
                                                int build) {
    if (!feed.is_object()) {
        return std::nullopt;
    }
    const auto minimums = feed.find("minimumBuild");
    const auto urls = feed.find("updateUrl");
    if (minimums == feed.end() || urls == feed.end() || !minimums->is_object() ||
        !urls->is_object()) {
        return std::nullopt;
    }
    const std::string key = channel.toStdString();
    const auto minimum = minimums->find(key);
    const auto url = urls->find(key);
    // 42.0 is a double, not an integer literal.
    if (minimum == minimums->end() || url == urls->end() || !minimum->is_number_integer() ||
        !url->is_string()) {
        return std::nullopt;
    }
    // The JSON value is compared in the signedness it is stored in, so a large unsigned minimum is
    // not squeezed into a signed type. A negative build counts as 0 there, since the cast would
    // turn -1 into a huge number that passes. With a minimum of 42, build 41 gets the address and
    // build 42 gets none.
    const bool older =
        minimum->is_number_unsigned()
            ? static_cast<std::uint64_t>(std::max(build, 0)) < minimum->get<std::uint64_t>()
            : static_cast<std::int64_t>(build) < minimum->get<std::int64_t>();
    if (!older) {
        return std::nullopt;
    }
    return QString::fromStdString(url->get<std::string>());
}

QCoro::Task<void> UpdateGate::check() {
    if (checking_) {
        co_return;
    }
    checking_ = true;
    const core::LifeGuard guard = life_.guard();
    std::optional<QString> result;
    // Keeps "no answer" apart from "no update needed": both leave result empty, but only a feed
    // that was read may clear an address set earlier.
    bool answered = false;
    try {
        const std::optional<int> build =
            services_.buildNumber ? services_.buildNumber() : std::nullopt;
        if (build) {
            const std::optional<core::Json> feed = co_await fetchFeed();
            // Once the gate is gone no member may be touched, not even checking_. The catch block
            // tests the same, since a failure can also arrive after the wait.
            if (!guard) {
                co_return;
            }
            if (feed) {
                result = updateUrlFor(*feed, services_.channel, *build);
                answered = true;
            }
        }
    } catch (...) {
        if (!guard) {
            co_return;
        }
        core::logDebug(QStringLiteral("update: the check failed: ") +
                       core::errorMessage(std::current_exception()));
    }
    // Cleared before the listeners run, so one of them may ask for a new check.
    checking_ = false;
    if (!answered || result == updateUrl_) {
        co_return;
    }
    updateUrl_ = std::move(result);
    notifyListeners();
}

QCoro::Task<std::optional<core::Json>> UpdateGate::fetchFeed() {
    QNetworkRequest request(siteBase(services_.webUrl).resolved(QUrl(kFeedPath)));
    // A cached feed could hide a minimum raised since the last check.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network_.get(request));
    QPointer<QNetworkReply> watched(reply.get());
    bool cut = false;
    // A feed is a few hundred bytes; anything past the cap is not one.
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
            [watched, &cut](qint64 received, qint64 total) {
                // The total is -1 while the server has not stated a length, so the bytes received
                // are tested too. A stated length over the cap ends the download early.
                if (watched && (received > kMaxFeedBytes || total > kMaxFeedBytes)) {
                    cut = true;
                    watched->abort();
                }
            });
    bool timedOut = false;
    const core::Timer timer = services_.timers.singleShot(kTimeout, [watched, &timedOut] {
        // A reply that has already finished is left alone, so a timer firing late does not mark a
        // good answer as timed out.
        if (watched && watched->isRunning()) {
            timedOut = true;
            watched->abort();
        }
    });
    co_await reply.get();
    // An abort finishes the reply as well and so ends the wait above; the flags are tested first
    // to log the real cause instead of a plain network error.
    if (timedOut || cut) {
        core::logDebug(timedOut ? QStringLiteral("update: the feed did not answer in time")
                                : QStringLiteral("update: the feed is too large"));
        co_return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        co_return std::nullopt;
    }
    co_return core::parseJson(reply->readAll());
}

QUrl UpdateGate::updateTargetFor(const std::optional<QString>& updateUrl, const QUrl& webUrl) {
    const QUrl site = siteBase(webUrl);
    if (!updateUrl) {
        return site;
    }
    const QUrl url(*updateUrl, QUrl::StrictMode);
    // The feed's address counts only as https on the site's own host, whatever the case of its
    // letters. The empty host is ruled out separately, because two empty hosts would compare
    // equal.
    if (url.isValid() && url.scheme() == u"https" &&
        url.host().compare(site.host(), Qt::CaseInsensitive) == 0 && !url.host().isEmpty()) {
        return url;
    }
    core::logDebug(QStringLiteral("update: the feed's address is not on the web site: ") +
                   (url.host().isEmpty() ? QStringLiteral("(no host)") : url.host()));
    return site;
}

bool UpdateGate::openUpdate(platform::UrlLauncher& launcher) const {
    return launcher.open(updateTarget());
}

}  // namespace pm::app::shell
