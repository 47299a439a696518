#include "platform/web_auth_session.h"

#include <QPointer>
#include <QRegularExpression>

#include "core/errors.h"
#include "core/log.h"
#include "platform/url_launcher.h"

namespace pm::platform {

void WebAuthSession::checkScheme(const QString& scheme) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z][a-z\\d+.-]*$"));
    if (!pattern.match(scheme).hasMatch()) {
        throw core::ArgumentError("web sign-in: not a callback scheme: \"" + scheme.toStdString() +
                                  "\"");
    }
}

QString addressForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QString answerText(const QUrlQuery& query, const QString& key) {
    QString encoded = query.queryItemValue(key, QUrl::FullyEncoded);
    encoded.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

BrowserWebAuthSession::BrowserWebAuthSession(UrlLauncher& launcher, core::TimerFactory& timers)
    : launcher_(launcher), timers_(timers) {}

BrowserWebAuthSession::~BrowserWebAuthSession() {
    // Waiters stay suspended rather than resuming into a destroyed session.
    pending_.reset();
}

QCoro::Task<QString> BrowserWebAuthSession::authenticate(QUrl url, QString callbackScheme) {
    checkScheme(callbackScheme);
    if (pending_) {
        finish(std::make_exception_ptr(
            PlatformError(QStringLiteral("CANCELED"), QStringLiteral("a new sign-in started"))));
    }
    core::Completer<QString> completer;
    const quint64 sheet = ++sheets_;
    pending_.emplace(Pending{
        .sheet = sheet,
        .scheme = callbackScheme,
        .completer = completer,
        .timeout = timers_.singleShot(kTimeout,
                                      [this] {
                                          finish(std::make_exception_ptr(PlatformError(
                                              QStringLiteral("CANCELED"),
                                              QStringLiteral("the sign-in timed out"))));
                                      }),
    });
    emit waitingChanged(true);
    const QString failedToOpen = QStringLiteral("the browser did not open ") + addressForLog(url);
    // A browser that ends with an error sends no callback: the wait ends with it, unless this
    // sheet has already ended (or the session is gone).
    const auto browserFailed = [this, guard = QPointer(this), sheet,
                                failedToOpen](const QString& reason) {
        if (guard && pending_ && pending_->sheet == sheet) {
            finish(std::make_exception_ptr(
                PlatformError(kLaunchFailed, failedToOpen + QStringLiteral(": ") + reason)));
        }
    };
    if (!launcher_.openWatched(url, browserFailed)) {
        finish(std::make_exception_ptr(PlatformError(kLaunchFailed, failedToOpen)));
    }
    const core::SharedTask<QString> result = completer.future();
    co_return co_await result;
}

void BrowserWebAuthSession::cancel() {
    finish(std::make_exception_ptr(
        PlatformError(QStringLiteral("CANCELED"), QStringLiteral("the sign-in was cancelled"))));
}

bool BrowserWebAuthSession::deliver(const QUrl& url) {
    if (!pending_ || url.scheme().compare(pending_->scheme, Qt::CaseInsensitive) != 0) {
        return false;
    }
    core::logNote(core::platformLog(),
                  QStringLiteral("web sign-in: callback ") + addressForLog(url));
    core::Completer<QString> completer = pending_->completer;
    pending_.reset();
    emit waitingChanged(false);
    completer.tryComplete(url.toString(QUrl::FullyEncoded));
    return true;
}

void BrowserWebAuthSession::finish(std::exception_ptr error) {
    if (!pending_) {
        return;
    }
    core::Completer<QString> completer = pending_->completer;
    pending_.reset();
    emit waitingChanged(false);
    completer.tryCompleteError(error);
}

QCoro::Task<QString> FakeWebAuthSession::authenticate(QUrl url, QString callbackScheme) {
    checkScheme(callbackScheme);
    requests.append({url, callbackScheme});
    if (errorCode) {
        throw PlatformError(*errorCode, QStringLiteral("scripted"));
    }
    co_return QString(answer);
}

}  // namespace pm::platform
