#include "platform/headless_web_auth.h"

#include <qcoronetworkreply.h>
#include <QNetworkReply>
#include <memory>

#include "core/delete_later.h"
#include "core/detach.h"
#include "platform/deployment_settings.h"

namespace pm::platform {
namespace {

void requireLoopback(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if ((scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        !isLoopbackHost(url)) {
        throw PlatformError(QStringLiteral("NOT_LOOPBACK"),
                            QStringLiteral("refusing to visit ") + addressForLog(url));
    }
}

// The address of a "Refresh" header ("<seconds>; url=<address>"), empty without one.
QByteArray refreshTarget(const QByteArray& header) {
    const qsizetype at = header.toLower().indexOf("url=");
    return at < 0 ? QByteArray() : header.mid(at + 4).trimmed();
}

}  // namespace

QCoro::Task<QUrl> followRedirects(QNetworkAccessManager& network, QUrl url, QString scheme) {
    for (int hop = 0; hop <= HeadlessWebAuthSession::kMaxRedirects; ++hop) {
        requireLoopback(url);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // Left to the event loop: an abort (the launcher going) resumes this visit inside the
        // reply's own finished signal, where deleting the reply would pull it from under Qt.
        const std::unique_ptr<QNetworkReply, core::DeleteLater> reply(network.get(request));
        co_await reply.get();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            throw PlatformError(QStringLiteral("NETWORK"), reply->errorString());
        }
        const int code = status.toInt();
        QByteArray location = reply->rawHeader("Location");
        if (code >= 200 && code < 300) {
            // A page that sends the browser on once shown ("Refresh: 0; url=...").
            location = refreshTarget(reply->rawHeader("Refresh"));
        } else if (code < 300 || code >= 400) {
            location.clear();
        }
        if (location.isEmpty()) {
            throw PlatformError(
                QStringLiteral("NO_CALLBACK"),
                QStringLiteral("the page answered %1 without sending on").arg(code));
        }
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        if (next.scheme().compare(scheme, Qt::CaseInsensitive) == 0) {
            co_return next;
        }
        url = next;
    }
    throw PlatformError(
        QStringLiteral("TOO_MANY_REDIRECTS"),
        QStringLiteral("more than %1 redirects").arg(HeadlessWebAuthSession::kMaxRedirects));
}

QCoro::Task<QString> HeadlessWebAuthSession::authenticate(QUrl url, QString callbackScheme) {
    checkScheme(callbackScheme);
    waiting_ = true;
    emit waitingChanged(true);
    struct Done {
        HeadlessWebAuthSession* self;
        ~Done() {
            self->waiting_ = false;
            emit self->waitingChanged(false);
        }
    } done{this};
    const QUrl callback = co_await followRedirects(network_, url, callbackScheme);
    co_return callback.toString(QUrl::FullyEncoded);
}

namespace {

QCoro::Task<void> visit(QNetworkAccessManager& network, QUrl url) {
    // The visit ends where a page answers; its content is of no interest.
    try {
        co_await followRedirects(network, url, QStringLiteral("x-none"));
    } catch (const PlatformError& error) {
        if (error.code() != QStringLiteral("NO_CALLBACK")) {
            throw;
        }
    }
}

}  // namespace

HeadlessUrlLauncher::~HeadlessUrlLauncher() {
    // A reply destroyed with the manager never finishes, and the visit waiting for it would be
    // left suspended for ever: abort the ones in flight, so each visit ends before the manager.
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) {
        reply->abort();
    }
}

bool HeadlessUrlLauncher::open(const QUrl& url) {
    if (url.scheme() != QStringLiteral("http") || !isLoopbackHost(url)) {
        return false;
    }
    opened.append(url);
    core::detach(visit(network_, url), QStringLiteral("headless browser: "));
    return true;
}

}  // namespace pm::platform
