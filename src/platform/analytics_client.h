#pragma once

#include <qcoro/qcorotask.h>
#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

#include "core/clock.h"

namespace pm::platform {

class AppLifecycle;
class PreferencesStore;
class ReportQueue;

struct AnalyticsSetup {
    QString apiKey;  // empty: analytics stay off
    QUrl host;       // the vendor's ingestion host
    AppLifecycle* lifecycle =
        nullptr;  // captures "Application Opened" / "Application Backgrounded"
    bool optOut = true;
};

// Product analytics. Nothing is captured or sent without a key or while opted out. The user is
// an anonymous random id kept under "pm.analyticsId".
class AnalyticsClient {
  public:
    virtual ~AnalyticsClient() = default;
    virtual QCoro::Task<void> setup(AnalyticsSetup setup) = 0;
    virtual QCoro::Task<void> optIn() = 0;
    virtual QCoro::Task<void> optOut() = 0;
    virtual void capture(const QString& event, const QVariantMap& properties = {}) = 0;
    virtual bool optedOut() const = 0;
};

// The vendor's batch capture API: POST <host>/batch/ with the key and up to kBatch events, sent
// kFlushDelay after the first event of a batch or at once when a batch is full.
class BatchAnalyticsClient final : public AnalyticsClient {
  public:
    static constexpr int kBatch = 20;
    static constexpr std::chrono::seconds kFlushDelay{10};
    static inline const QString kIdKey = QStringLiteral("pm.analyticsId");

    BatchAnalyticsClient(PreferencesStore& preferences, core::Clock& clock = core::Clock::system());
    ~BatchAnalyticsClient() override;

    QCoro::Task<void> setup(AnalyticsSetup setup) override;
    QCoro::Task<void> optIn() override;
    QCoro::Task<void> optOut() override;
    void capture(const QString& event, const QVariantMap& properties = {}) override;
    bool optedOut() const override { return optedOut_; }

    // Sends the events gathered so far.
    void flush();
    QString distinctId() const { return distinctId_; }

  private:
    PreferencesStore& preferences_;
    core::Clock& clock_;
    QString apiKey_;
    QString distinctId_;
    bool optedOut_ = true;
    std::unique_ptr<ReportQueue> queue_;
    QList<QByteArray> events_;
    core::Timer flushTimer_;
    QMetaObject::Connection lifecycleConnection_;
};

class FakeAnalyticsClient final : public AnalyticsClient {
  public:
    QCoro::Task<void> setup(AnalyticsSetup setup) override {
        ++setups;
        optedOut_ = setup.optOut;
        co_return;
    }
    QCoro::Task<void> optIn() override {
        optedOut_ = false;
        co_return;
    }
    QCoro::Task<void> optOut() override {
        optedOut_ = true;
        co_return;
    }
    void capture(const QString& event, const QVariantMap& = {}) override {
        if (!optedOut_) {
            captured.append(event);
        }
    }
    bool optedOut() const override { return optedOut_; }

    int setups = 0;
    QStringList captured;

  private:
    bool optedOut_ = true;
};

}  // namespace pm::platform
