/*
 * Builds one envelope per captured error and pushes it to a ReportQueue, which is given a function
 * that makes the request. start() derives the endpoint and key from the DSN and creates target_,
 * then queue_; a non-null queue_ is what running() tests. Breadcrumbs gather while running and are
 * copied into each event, not used up by it. Type, message and breadcrumb texts pass through
 * scrubForReport(), while release and environment go in as given.
 */
#include "platform/error_reporter.h"

#include <QDateTime>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "platform/deployment_settings.h"
#include "platform/report_queue.h"

namespace pm::platform {

struct EnvelopeErrorReporter::Target {
    QUrl endpoint;
    QString publicKey;
    QString dsn;
    QString release;
    QString environment;
};

namespace {

// The last path segment is the project and what precedes it stays as a prefix: "/42" becomes
// "/api/42/envelope/" and "/sub/42" becomes "/sub/api/42/envelope/". A path ending in a slash has
// no project and is refused.
std::optional<QUrl> envelopeEndpoint(const QUrl& dsn) {
    const QString path = dsn.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = path.mid(slash + 1);
    if (dsn.userName().isEmpty() || project.isEmpty() || !isAllowedEndpoint(dsn)) {
        return std::nullopt;
    }
    QUrl endpoint = dsn.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery);
    endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + project +
                     QStringLiteral("/envelope/"));
    return endpoint;
}

std::string utf8(const QString& text) {
    return scrubForReport(text).toStdString();
}

QString isoTime(std::int64_t milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toString(Qt::ISODateWithMs);
}

}  // namespace

// Rethrows the exception being handled to learn its type. Call it only while one is being handled:
// otherwise the bare throw terminates the program.
void ErrorReporter::captureCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        capture(QStringLiteral("exception"), QString::fromUtf8(error.what()));
    } catch (...) {
        capture(QStringLiteral("exception"), QStringLiteral("unknown error"));
    }
}

EnvelopeErrorReporter::EnvelopeErrorReporter(core::Clock& clock) : clock_(clock) {}
EnvelopeErrorReporter::~EnvelopeErrorReporter() = default;

QCoro::Task<void> EnvelopeErrorReporter::start(QString dsn, QString release, QString environment,
                                               double) {
    // Cleared before any check, so a restart with an empty or unusable DSN leaves reporting off.
    queue_.reset();
    target_.reset();
    if (dsn.isEmpty()) {
        co_return;
    }
    const QUrl parsed(dsn, QUrl::StrictMode);
    const auto endpoint = envelopeEndpoint(parsed);
    if (!endpoint) {
        core::logDebug(QStringLiteral("error reports: the DSN is not usable; reports stay off"));
        co_return;
    }
    // The key is the DSN's user name; a password is removed from the text that goes into the
    // envelope header.
    target_ =
        std::make_unique<Target>(Target{.endpoint = *endpoint,
                                        .publicKey = parsed.userName(),
                                        .dsn = parsed.adjusted(QUrl::RemovePassword).toString(),
                                        .release = release,
                                        .environment = environment});
    // The request function holds its own copy and so does not depend on target_, which stop()
    // deletes.
    const Target target = *target_;
    queue_ = std::make_unique<ReportQueue>(
        clock_,
        [target] {
            QNetworkRequest request(target.endpoint);
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/x-sentry-envelope"));
            request.setRawHeader(
                "X-Sentry-Auth",
                ("Sentry sentry_version=7, sentry_client=plovermint/1, sentry_key=" +
                 target.publicKey)
                    .toUtf8());
            return request;
        },
        QStringLiteral("error reports: sending failed: "));
    co_return;
}

QCoro::Task<void> EnvelopeErrorReporter::stop() {
    queue_.reset();
    target_.reset();
    breadcrumbs_.clear();
    co_return;
}

void EnvelopeErrorReporter::addBreadcrumb(Breadcrumb breadcrumb) {
    if (!running()) {
        return;
    }
    breadcrumbs_.emplace_back(clock_.nowMilliseconds(), std::move(breadcrumb));
    // One is added at a time, so dropping one keeps the newest 30.
    if (breadcrumbs_.size() > static_cast<std::size_t>(kBreadcrumbs)) {
        breadcrumbs_.pop_front();
    }
}

int EnvelopeErrorReporter::waiting() const {
    return queue_ ? queue_->waiting() : 0;
}

void EnvelopeErrorReporter::capture(const QString& type, const QString& message) {
    // Past this check target_ is set too, since start() creates it before queue_.
    if (!running()) {
        return;
    }
    const std::int64_t now = clock_.nowMilliseconds();
    // The same id, 32 hex digits without dashes, goes into the envelope header and the event.
    const std::string eventId = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    nlohmann::ordered_json crumbs = nlohmann::ordered_json::array();
    for (const auto& [at, crumb] : breadcrumbs_) {
        crumbs.push_back({{"timestamp", at / 1000.0},
                          {"category", utf8(crumb.category)},
                          {"message", utf8(crumb.message)}});
    }
    const nlohmann::ordered_json event = {
        {"event_id", eventId},
        {"timestamp", now / 1000.0},
        {"platform", "native"},
        {"level", "error"},
        {"release", target_->release.toStdString()},
        {"environment", target_->environment.toStdString()},
        {"exception", {{"values", {{{"type", utf8(type)}, {"value", utf8(message)}}}}}},
        {"breadcrumbs", {{"values", crumbs}}},
    };
    // Dumped once, because the item header must state the exact byte length of this text.
    const std::string payload = event.dump();
    const nlohmann::ordered_json header = {{"event_id", eventId},
                                           {"sent_at", isoTime(now).toStdString()},
                                           {"dsn", target_->dsn.toStdString()}};
    const nlohmann::ordered_json item = {{"type", "event"}, {"length", payload.size()}};
    // dump() without indentation escapes line breaks inside texts, so each of the three parts
    // stays on one line.
    queue_->push(
        QByteArray::fromStdString(header.dump() + "\n" + item.dump() + "\n" + payload + "\n"));
}

}  // namespace pm::platform
