#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/failures.h"
#include "core/observable.h"

namespace pm::platform {
class AnalyticsClient;
class ErrorReporter;
class PreferencesStore;
}  // namespace pm::platform

namespace pm::app::shell {

enum class AnalyticsConsent { pending, allowed, declined };

// "pending", "allowed", "declined", and back; any other text is pending.
QString consentName(AnalyticsConsent consent);
AnalyticsConsent consentFromName(const QString& name);

// Product analytics with the trader's consent: opted out until the trader allows it. Nothing is
// captured before load() or while the consent is not allowed.
class Analytics : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static inline const QString kPreferenceKey = QStringLiteral("pm.analyticsConsent");

    struct Services {
        platform::PreferencesStore& preferences;
        // Sets the client up once, opted out or not (the flag); lifecycle capture on.
        std::function<QCoro::Task<void>(bool optOut)> setUp;
        // Opts the client in (true) or out (false).
        std::function<QCoro::Task<void>(bool allow)> apply;
        // Hands an event to the client.
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
    };

    // Over the platform's analytics client and the deployment's key and host.
    static Analytics& instance();

    explicit Analytics(Services services, QObject* parent = nullptr);

    // Start-up: reads the consent and sets the client up. A failing store or client is logged
    // and does not stop the start; the next decide() sets the client up again.
    QCoro::Task<void> load();
    // The consent banner's or the settings switch's answer. Failures reach the caller.
    QCoro::Task<void> decide(bool allow);
    // An event, sent only after load() while the consent is allowed.
    void capture(const QString& event, const QVariantMap& properties = {});

    AnalyticsConsent consent() const { return consent_; }

  private:
    Services services_;
    AnalyticsConsent consent_ = AnalyticsConsent::pending;
    bool loaded_ = false;
    bool setUp_ = false;
};

// The switch of error reporting: on unless the trader turns it off. While reports run, the
// failures that nobody awaits (core::logFailure) are reported too.
class CrashReports : public core::ChangeNotifier {
    Q_OBJECT

  public:
    static inline const QString kPreferenceKey = QStringLiteral("pm.crashReports");

    struct Services {
        platform::PreferencesStore& preferences;
        std::function<QCoro::Task<void>()> start;  // starts the error-report client
        std::function<QCoro::Task<void>()> stop;   // closes it
        // Reports a failure that was only logged: its kind and the log line.
        std::function<void(const QString& type, const QString& message)> capture;
    };

    // Over the platform's error reporter, the deployment's DSN and this build's release name.
    static CrashReports& instance();

    explicit CrashReports(Services services, QObject* parent = nullptr);
    ~CrashReports() override;

    // The first start-up step: reads the switch and starts or stops reporting. A failing store
    // or client is logged and does not stop the start; the next switch tries again.
    QCoro::Task<void> load();
    // The settings switch. Failures reach the caller.
    QCoro::Task<void> set(bool on);

    bool enabled() const { return enabled_; }
    bool running() const { return running_; }

  private:
    QCoro::Task<void> apply();
    void observeFailures(bool on);

    Services services_;
    bool enabled_ = true;
    bool running_ = false;
    std::optional<core::FailureObserver> previousObserver_;
};

// The environment error reports name, and the share of transactions traced.
inline const QString kErrorEnvironment = QStringLiteral("production");
inline constexpr double kTracesSampleRate = 0.1;

}  // namespace pm::app::shell
