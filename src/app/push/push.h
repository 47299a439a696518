#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

#include "api/generated/records.h"
#include "app/push/push_targets.h"
#include "core/observable.h"
#include "core/single_flight.h"
#include "core/stream.h"
#include "platform/push_messaging.h"

namespace pm::api {
class EndpointPush;
}

namespace pm::platform {
class AppLifecycle;
class PreferencesStore;
}  // namespace pm::platform

namespace pm::app::auth {
class SignedInUser;
}

namespace pm::app::push {

using platform::PushPermission;

// The device side of push notifications: starts the platform's push service, keeps the device's
// token registered with the server for the signed-in trader and the interface language, reads
// the permission, decides when the permission card may be offered, and holds the target of the
// last tapped notification until the shell takes it.
//
// Without a push service (this platform's seam fails to start) the service stays unavailable:
// nothing is registered, the card is never offered and the settings screen hides its section.
class Push : public core::ChangeNotifier {
    Q_OBJECT

  public:
    // Set once the card was shown on this device; it is never shown again.
    static inline const QString kAskedKey = QStringLiteral("pm.pushAsked");
    // The platform named with every registration.
    static inline const QString kPlatform = QStringLiteral("linux");

    struct Dependencies {
        platform::PushMessaging& messaging;
        api::EndpointPush& endpoint;
        auth::SignedInUser& signedInUser;
        // The language service: its notifications are followed.
        core::ChangeNotifier& language;
        // The tag of the current interface language ("en", "zh-Hant").
        std::function<QString()> languageTag;
        platform::PreferencesStore& preferences;
        const platform::AppLifecycle& lifecycle;
    };

    // Over the process-wide client, its signed-in user, the language service and the platform's
    // services; made on first use.
    static Push& instance();

    explicit Push(Dependencies dependencies, QObject* parent = nullptr);
    ~Push() override;

    // Start-up: starts the platform (a failure is logged and leaves the service unavailable),
    // follows sign-in, language, token refreshes, taps and resumes, takes the tap that launched
    // the program, and reads the permission. Once: a later call does nothing.
    QCoro::Task<void> start();

    bool available() const { return available_; }
    PushPermission permission() const { return permission_; }
    // The target of the last tapped notification, until takeTap().
    core::Observable<std::optional<PushTarget>>& pendingTap() { return pendingTap_; }
    std::optional<PushTarget> takeTap();
    // The desktop's activation token of the last tap (empty when its notification service gave
    // none), once: the shell brings the main window forward with it before it opens the target.
    QString takeActivationToken() { return std::exchange(activationToken_, {}); }

    // Asks the system (its dialog); unknown when the service is unavailable. Never fails.
    QCoro::Task<PushPermission> requestPermission();
    // Reads the permission again. Never fails.
    QCoro::Task<void> refreshPermission();
    // Whether the permission card may be shown now: at most once per run and once per device.
    // The run's claim is used by the first call whatever it answers. Never fails.
    QCoro::Task<bool> claimAsk();

    // Unregisters this device before the session ends. A registration still waiting for the
    // server is waited for first, so its token does not stay registered. Never fails.
    QCoro::Task<void> signOut();

    // The trader's notification switches on the server; fail as the calls fail.
    QCoro::Task<api::PushSettingsWire> settings();
    QCoro::Task<void> setSettings(api::PushSettingsWire settings);

    // Runs the registration, or asks the running one for one more pass. Failures are logged.
    core::SharedTask<void> sync();
    bool isSyncing() const { return registrations_.isRunning(); }

  private:
    struct Registration {
        QString languageTag;
        QString token;
        QUuid userId;
        bool operator==(const Registration&) const = default;
    };

    QCoro::Task<void> registrationPass();
    void setPermission(PushPermission permission);
    void handleTap(const platform::PushOpened& tap);

    Dependencies deps_;
    bool started_ = false;
    bool available_ = false;
    PushPermission permission_ = PushPermission::unknown;
    core::Observable<std::optional<PushTarget>> pendingTap_;
    QString activationToken_;
    // What register was last sent with; none when signed out.
    std::optional<Registration> last_;
    // The trader being signed out: no registration for them until the session changes.
    std::optional<QUuid> signingOut_;
    bool askedThisRun_ = false;
    core::SingleFlight registrations_;
    core::ListenerList<>::Handle userListener_;
    core::ListenerList<>::Handle languageListener_;
    core::StreamSubscription tokenRefreshes_;
    core::StreamSubscription taps_;
    core::LifeToken life_;  // last
};

}  // namespace pm::app::push
