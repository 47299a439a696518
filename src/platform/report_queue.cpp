/*
 * Sends queued report bodies under a sliding one-minute limit, and scrubs texts meant for reports.
 * push() queues a body and runs pump(), which starts a detached send() for each free slot and sets
 * one timer when none is left. The queue does not call scrubForReport() itself, so whoever builds
 * a body must do it before push().
 */
#include "platform/report_queue.h"

#include <qcoronetworkreply.h>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <memory>

#include "core/detach.h"
#include "core/log.h"

namespace pm::platform {

using namespace std::chrono_literals;

ReportQueue::ReportQueue(core::Clock& clock, std::function<QNetworkRequest()> prepare,
                         QString logPrefix)
    : clock_(clock), prepare_(std::move(prepare)), logPrefix_(std::move(logPrefix)) {}

void ReportQueue::push(QByteArray body) {
    if (queue_.size() >= kCapacity) {
        ++dropped_;
        return;
    }
    queue_.push_back(std::move(body));
    pump();
}

// sent_ is kept, so requests already made still count towards the limit. Those in flight go on.
void ReportQueue::clear() {
    queue_.clear();
    wake_.cancel();
}

void ReportQueue::pump() {
    while (!queue_.empty()) {
        const auto now = clock_.monotonic();
        // A request leaves the window at exactly one minute, the moment the wake timer is set for,
        // so that run finds a free slot. If the oldest of 30 was sent at 10 s and it is now 25 s,
        // the delay is 45 s.
        while (!sent_.empty() && now - sent_.front() >= 1min) {
            sent_.pop_front();
        }
        if (sent_.size() >= static_cast<std::size_t>(kPerMinute)) {
            // Further pushes during the wait come here too; the check keeps them from setting the
            // timer again.
            if (!wake_.isActive()) {
                const auto delay = sent_.front() + 1min - now;
                wake_ = clock_.singleShot(delay, [this] { pump(); });
            }
            return;
        }
        // The slot is taken before the outcome is known, so a failed request uses one too.
        sent_.push_back(now);
        QByteArray body = std::move(queue_.front());
        queue_.pop_front();
        core::detach(send(prepare_(), std::move(body)), logPrefix_);
    }
}

ReportQueue::~ReportQueue() {
    // A reply destroyed with the manager never finishes, and the send waiting for it would be
    // left suspended for ever: abort the ones in flight, so each send ends (it sees the queue
    // gone) before the manager goes.
    alive_.reset();
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) {
        reply->abort();
    }
}

QCoro::Task<void> ReportQueue::send(QNetworkRequest request, QByteArray body) {
    // Redirects are not followed, so the body goes just to the address from prepare_. A 3xx answer
    // is logged below as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const std::weak_ptr<bool> alive = alive_;
    // The manager owns the reply: when the queue goes first, so does the reply.
    QNetworkReply* const raw = network_.post(request, body);
    const QPointer<QNetworkReply> reply(raw);
    co_await raw;
    // The queue may be gone after the await, so this must precede any use of a member such as
    // logPrefix_. `alive` is a local copy and can still be read.
    if (alive.expired() || reply.isNull()) {
        co_return;
    }
    reply->deleteLater();
    // Stays 0 when no HTTP answer came, as with a failed connection.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        core::logDebug(logPrefix_ + QStringLiteral("the service answered %1").arg(status));
    }
}

// The replacements run in this order, and a token caught twice does no harm: "Bearer eyJa.b.c"
// becomes "Bearer [token]", which the second pattern replaces with the same text. The query
// pattern needs a scheme in front: "app:cb?code=1" becomes "app:cb?[query]", while "ready? yes"
// stays.
QString scrubForReport(const QString& text) {
    static const QRegularExpression jwt(
        QStringLiteral("\\beyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    static const QRegularExpression bearer(QStringLiteral("\\b(Bearer)\\s+[^\\s\"',;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression query(
        QStringLiteral("\\b([a-zA-Z][a-zA-Z0-9+.-]*:[^\\s?#\"']*)\\?[^\\s#\"']*"));
    QString scrubbed = text;
    scrubbed.replace(jwt, QStringLiteral("[token]"));
    scrubbed.replace(bearer, QStringLiteral("\\1 [token]"));
    scrubbed.replace(query, QStringLiteral("\\1?[query]"));
    return scrubbed;
}

}  // namespace pm::platform
