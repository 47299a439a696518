/*
 * Keeps two choices of the trader, consent to analytics and the sending of crash reports, and
 * carries each to its client. Both classes read the stored choice in load(), then notify, save and
 * pass on each later change. They reach the clients only through the functions in their Services.
 * A client that fails at start is logged and does not stop the start, and a later change of the
 * choice tries it again. Analytics stays opted out until it is allowed, while crash reports are on
 * unless switched off.
 */
#include "app/settings/consent.h"

#include "core/log.h"
#include "platform/analytics_client.h"
#include "platform/deployment_settings.h"
#include "platform/error_reporter.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::shell {
namespace {

// Call it only from inside a catch block, since it reads the exception being handled.
void logCurrent(const QString& prefix) {
    core::logDebug(prefix + core::errorMessage(std::current_exception()));
}

// The references are used after the coroutine has started, so the client and the lifecycle must
// outlive the task.
QCoro::Task<void> setUpClient(platform::AnalyticsClient& client, platform::AppLifecycle& lifecycle,
                              bool optOut) {
    const auto& deployment = platform::DeploymentSettings::built();
    // Lifecycle events captured; the client writes no debug output.
    platform::AnalyticsSetup setup{.apiKey = deployment.analyticsKey,
                                   .host = deployment.analyticsHost,
                                   .lifecycle = &lifecycle,
                                   .optOut = optOut};
    co_await client.setup(std::move(setup));
}

QCoro::Task<void> applyConsent(platform::AnalyticsClient& client, bool allow) {
    if (allow) {
        co_await client.optIn();
    } else {
        co_await client.optOut();
    }
}

QCoro::Task<void> startReporter(platform::ErrorReporter& reporter, QString release) {
    co_await reporter.start(platform::DeploymentSettings::built().errorDsn, std::move(release),
                            kErrorEnvironment, kTracesSampleRate);
}

}  // namespace

// Pending leaves the switch for the shared return, which also serves values outside the enum.
QString consentName(AnalyticsConsent consent) {
    switch (consent) {
        case AnalyticsConsent::allowed:
            return QStringLiteral("allowed");
        case AnalyticsConsent::declined:
            return QStringLiteral("declined");
        case AnalyticsConsent::pending:
            break;
    }
    return QStringLiteral("pending");
}

// Any other text, an empty one included, counts as undecided, so a damaged value never passes for
// consent.
AnalyticsConsent consentFromName(const QString& name) {
    if (name == u"allowed") {
        return AnalyticsConsent::allowed;
    }
    if (name == u"declined") {
        return AnalyticsConsent::declined;
    }
    return AnalyticsConsent::pending;
}

// The services are built on the first call and keep plain pointers to the platform's objects,
// which must therefore stay alive as long as this one.
Analytics& Analytics::instance() {
    auto& platform = platform::PlatformServices::instance();
    platform::AnalyticsClient* client = platform.analytics.get();
    platform::AppLifecycle* lifecycle = platform.lifecycle.get();
    static Analytics analytics(Services{
        .preferences = *platform.preferences,
        .setUp = [client,
                  lifecycle](bool optOut) { return setUpClient(*client, *lifecycle, optOut); },
        .apply = [client](bool allow) { return applyConsent(*client, allow); },
        .capture = [client](const QString& event,
                            const QVariantMap& properties) { client->capture(event, properties); },
    });
    return analytics;
}

Analytics::Analytics(Services services, QObject* parent)
    : ChangeNotifier(parent), services_(std::move(services)) {}

// The two steps have their own try blocks, so the client is set up even when the stored choice
// cannot be read. Both pending and declined set it up opted out; only allowed does not.
QCoro::Task<void> Analytics::load() {
    try {
        consent_ =
            consentFromName(services_.preferences.getString(kPreferenceKey).value_or(QString()));
    } catch (...) {
        logCurrent(QStringLiteral("analytics: set-up failed: "));
    }
    try {
        co_await services_.setUp(consent_ != AnalyticsConsent::allowed);
        setUp_ = true;
    } catch (...) {
        logCurrent(QStringLiteral("analytics: set-up failed: "));
    }
    // Set after a failure too: it says that the attempt is over, while setUp_ says whether it
    // worked.
    loaded_ = true;
    notifyListeners();
}

// Repeating the current decision touches neither the store nor the client. A first "no" is still a
// change, from pending to declined, and is saved.
QCoro::Task<void> Analytics::decide(bool allow) {
    const AnalyticsConsent consent = allow ? AnalyticsConsent::allowed : AnalyticsConsent::declined;
    if (consent == consent_) {
        co_return;
    }
    consent_ = consent;
    notifyListeners();
    services_.preferences.setString(kPreferenceKey, consentName(consent));
    if (setUp_) {
        co_await services_.apply(allow);
        co_return;
    }
    // The set-up at start failed: this decision tries it again, with the new consent.
    co_await services_.setUp(!allow);
    // Reached only when the set-up did not throw; otherwise the flag stays false and the next
    // change of mind tries once more.
    setUp_ = true;
}

// Events that come before load() has finished, or without consent, are dropped and not queued.
void Analytics::capture(const QString& event, const QVariantMap& properties) {
    if (loaded_ && setUp_ && consent_ == AnalyticsConsent::allowed) {
        services_.capture(event, properties);
    }
}

CrashReports& CrashReports::instance() {
    auto& platform = platform::PlatformServices::instance();
    platform::ErrorReporter* reporter = platform.errorReporter.get();
    const QString release = platform.buildInfo.releaseName();
    static CrashReports reports(Services{
        .preferences = *platform.preferences,
        .start = [reporter, release] { return startReporter(*reporter, release); },
        .stop = [reporter] { return reporter->stop(); },
        .capture = [reporter](const QString& type,
                              const QString& message) { reporter->capture(type, message); },
    });
    return reports;
}

CrashReports::CrashReports(Services services, QObject* parent)
    : ChangeNotifier(parent), services_(std::move(services)) {}

// The installed observer holds a pointer to this object, so it has to be taken out before the
// object goes.
CrashReports::~CrashReports() {
    observeFailures(false);
}

QCoro::Task<void> CrashReports::load() {
    try {
        // With nothing stored the reports are on.
        enabled_ = services_.preferences.getBool(kPreferenceKey).value_or(true);
        co_await apply();
    } catch (...) {
        logCurrent(QStringLiteral("crash reports: starting failed: "));
    }
    notifyListeners();
}

QCoro::Task<void> CrashReports::set(bool on) {
    if (on == enabled_) {
        co_return;
    }
    enabled_ = on;
    notifyListeners();
    services_.preferences.setBool(kPreferenceKey, on);
    co_await apply();
}

// Brings the client in line with enabled_. running_ is switched before the await, so a call made
// meanwhile compares with the state being reached and not with the old one. The target is copied
// first, because enabled_ can change during the wait.
QCoro::Task<void> CrashReports::apply() {
    if (enabled_ == running_) {
        co_return;
    }
    const bool starting = enabled_;
    running_ = starting;
    // Failures are not passed on while the client is starting or stopping.
    observeFailures(false);
    try {
        // Not one co_await of a conditional: g++ 12 destroys that temporary task twice.
        if (starting) {
            co_await services_.start();
        } else {
            co_await services_.stop();
        }
    } catch (...) {
        // The client's state is unknown; the next switch tries again.
        running_ = !starting;
        // load() logs the error, while set() lets it reach its caller.
        throw;
    }
    // Reads running_ again instead of the copy: if the reports were switched off while the start
    // was awaited, the observer stays out.
    observeFailures(running_);
}

// previousObserver_ doubles as the mark that this object's observer is installed, so repeated
// calls with the same value do nothing.
void CrashReports::observeFailures(bool on) {
    if (on && !previousObserver_) {
        previousObserver_ =
            core::setFailureObserver([this](const QString& type, const QString& message) {
                services_.capture(type, message);
            });
    } else if (!on && previousObserver_) {
        // Puts back the observer saved at installation, whatever is installed now. Anyone who adds
        // one on top must remove it first.
        core::setFailureObserver(std::move(*previousObserver_));
        previousObserver_.reset();
    }
}

}  // namespace pm::app::shell
