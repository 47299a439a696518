#include "platform/analytics_client.h"

#include <QDateTime>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "platform/app_lifecycle.h"
#include "platform/deployment_settings.h"
#include "platform/preferences_store.h"
#include "platform/report_queue.h"
#include "platform/variant_scalar.h"

namespace pm::platform {
namespace {

nlohmann::ordered_json propertyJson(const QVariant& value) {
    if (auto scalar = variantScalar<nlohmann::ordered_json>(value)) {
        return *std::move(scalar);
    }
    return scrubForReport(value.toString()).toStdString();
}

}  // namespace

BatchAnalyticsClient::BatchAnalyticsClient(PreferencesStore& preferences, core::Clock& clock)
    : preferences_(preferences), clock_(clock) {}

BatchAnalyticsClient::~BatchAnalyticsClient() {
    QObject::disconnect(lifecycleConnection_);
}

QCoro::Task<void> BatchAnalyticsClient::setup(AnalyticsSetup setup) {
    optedOut_ = setup.optOut;
    if (setup.apiKey.isEmpty()) {
        co_return;
    }
    if (!isAllowedEndpoint(setup.host)) {
        core::logDebug(
            QStringLiteral("analytics: the host is not an https address; analytics stay off"));
        co_return;
    }
    apiKey_ = setup.apiKey;
    const auto stored = preferences_.getString(kIdKey);
    distinctId_ =
        stored && !stored->isEmpty() ? *stored : QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!stored) {
        preferences_.setString(kIdKey, distinctId_);
    }
    QUrl endpoint = setup.host;
    endpoint.setPath(endpoint.path().chopped(endpoint.path().endsWith(QLatin1Char('/')) ? 1 : 0) +
                     QStringLiteral("/batch/"));
    queue_ = std::make_unique<ReportQueue>(
        clock_,
        [endpoint] {
            QNetworkRequest request(endpoint);
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/json"));
            return request;
        },
        QStringLiteral("analytics: sending failed: "));
    if (setup.lifecycle != nullptr) {
        lifecycleConnection_ =
            QObject::connect(setup.lifecycle, &AppLifecycle::stateChanged, setup.lifecycle,
                             [this](LifecycleState state) {
                                 if (state == LifecycleState::resumed) {
                                     capture(QStringLiteral("Application Opened"));
                                 } else if (state == LifecycleState::hidden) {
                                     capture(QStringLiteral("Application Backgrounded"));
                                 }
                             });
    }
    co_return;
}

QCoro::Task<void> BatchAnalyticsClient::optIn() {
    optedOut_ = false;
    co_return;
}

QCoro::Task<void> BatchAnalyticsClient::optOut() {
    optedOut_ = true;
    events_.clear();
    flushTimer_.cancel();
    if (queue_) {
        queue_->clear();
    }
    co_return;
}

void BatchAnalyticsClient::capture(const QString& event, const QVariantMap& properties) {
    if (optedOut_ || !queue_) {
        return;
    }
    nlohmann::ordered_json props = nlohmann::ordered_json::object();
    props["distinct_id"] = distinctId_.toStdString();
    props["$lib"] = "plovermint";
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        props[it.key().toStdString()] = propertyJson(it.value());
    }
    const QString timestamp = QDateTime::fromMSecsSinceEpoch(clock_.nowMilliseconds(), Qt::UTC)
                                  .toString(Qt::ISODateWithMs);
    const nlohmann::ordered_json item = {{"event", event.toStdString()},
                                         {"distinct_id", distinctId_.toStdString()},
                                         {"properties", props},
                                         {"timestamp", timestamp.toStdString()}};
    if (events_.size() >= ReportQueue::kCapacity) {
        return;
    }
    events_.append(QByteArray::fromStdString(item.dump()));
    if (events_.size() >= kBatch) {
        flush();
    } else if (!flushTimer_.isActive()) {
        flushTimer_ = clock_.singleShot(kFlushDelay, [this] { flush(); });
    }
}

void BatchAnalyticsClient::flush() {
    flushTimer_.cancel();
    if (events_.isEmpty() || !queue_ || optedOut_) {
        return;
    }
    const QByteArray batch =
        "{\"api_key\":" + QByteArray::fromStdString(nlohmann::json(apiKey_.toStdString()).dump()) +
        ",\"batch\":[" + events_.join(',') + "]}";
    events_.clear();
    queue_->push(batch);
}

}  // namespace pm::platform
