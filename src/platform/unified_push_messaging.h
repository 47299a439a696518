#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/life_token.h"
#include "core/shared_task.h"
#include "platform/push_messaging.h"
#include "platform/web_push_crypto.h"

namespace pm::platform {

class SecureKeyValueStorage;

// The UnifiedPush names of the session bus.
namespace unified_push {
inline const QString kDistributorPrefix = QStringLiteral("org.unifiedpush.Distributor.");
inline const QString kDistributorPath = QStringLiteral("/org/unifiedpush/Distributor");
inline const QString kDistributorInterface = QStringLiteral("org.unifiedpush.Distributor1");
inline const QString kConnectorPath = QStringLiteral("/org/unifiedpush/Connector");
inline const QString kConnectorInterface = QStringLiteral("org.unifiedpush.Connector1");
inline const QString kRegistered = QStringLiteral("REGISTRATION_SUCCEEDED");
inline const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
inline const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
// The program's name on the bus, the one its D-Bus activation file names.
inline const QString kConnectorName = QStringLiteral("org.plovermint.Plovermint");
}  // namespace unified_push

// Waits (with an event loop of its own) until `name` has an owner on `bus`, at most `timeout`;
// true when it has one.
bool waitForBusName(QDBusConnection bus, const QString& name, std::chrono::milliseconds timeout);

// What a push message carries: the notification's texts and the data its tap opens.
struct PushPayload {
    QString title;
    QString body;
    PushData data;
};
// Reads the JSON of a decrypted message ({"title", "body", "data": {"kind", "symbol"}}); none
// when it is not one. Only text values of "data" are kept.
std::optional<PushPayload> readPushPayload(const QByteArray& json);
// A notification body is plain text; the notification service reads a subset of HTML.
QString notificationBodyText(const QString& text);

// What the keychain keeps of a registration: its token on the bus, this device's key pair and
// auth secret, and the last endpoint.
struct StoredPushKeys {
    QString instance;
    webpush::KeyPair keys;
    QByteArray authSecret;
    QString endpoint;  // empty when the kept one is no http(s) address
};
// Reads the keychain entry (one JSON text); none when it holds no valid private key, auth secret
// or token.
std::optional<StoredPushKeys> readStoredPushKeys(const QString& text);

// Push over UnifiedPush (a distributor on the session bus hands the program an endpoint URL; the
// server posts Web Push messages to it) with the notifications shown by the freedesktop
// notification service. The registration token is the endpoint URL. Messages are decrypted with
// this device's Web Push key pair and auth secret, made once and kept in the keychain only.
//
// Permission: granted once a distributor gave an endpoint and the notification service is
// there; blocked without a notification service or when the distributor refuses; notAsked
// before the first registration.
class UnifiedPushMessaging final : public QObject, protected QDBusContext, public PushMessaging {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.unifiedpush.Connector1")

  public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The program's name on the bus, which the distributor calls back.
        QString serviceName = unified_push::kConnectorName;
        // The program's desktop entry (without ".desktop").
        QString desktopEntry = QStringLiteral("plovermint");
        QString applicationName = QStringLiteral("PloverMint");
        // How long a registration waits for the distributor's endpoint.
        std::chrono::milliseconds endpointWait{5000};
        // Whether the program's window is in front; the default asks the application.
        std::function<bool()> inFront;
    };

    static inline const QString kKeychainKey = QStringLiteral("pm.push.unifiedPush");

    UnifiedPushMessaging(Options options, SecureKeyValueStorage& keychain,
                         core::TimerFactory& timers = core::Clock::system());
    ~UnifiedPushMessaging() override;

    QCoro::Task<void> start() override;
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<PushPermission> permission() override;
    std::optional<PushOpened> initialOpened() override { return std::exchange(initialTap_, {}); }
    void presentInFront(bool shown) override { presentInFront_ = shown; }
    core::Stream<PushOpened> opened() const override { return opened_.stream(); }
    core::Stream<QString> tokenRefresh() const override { return tokens_.stream(); }
    std::optional<PushSubscriptionKeys> subscriptionKeys() const override;

    // The distributor in use ("org.unifiedpush.Distributor.<name>"), once started.
    const QString& distributor() const { return distributor_; }

  public slots:
    // org.unifiedpush.Connector1, called by the distributor only.
    void Message(const QString& token, const QByteArray& message, const QString& messageId);
    void NewEndpoint(const QString& token, const QString& endpoint);
    void Unregistered(const QString& token);

  private slots:
    void onActivationToken(uint id, const QString& token);
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

  protected:
    QCoro::Task<std::optional<QString>> systemDeviceToken() override;
    QCoro::Task<QString> registrationToken() override;

  private:
    struct Stored;

    QString chooseDistributor() const;
    bool notificationsPresent() const;
    bool fromDistributor();
    QCoro::Task<void> loadOrMakeKeys();
    QCoro::Task<void> save();
    QCoro::Task<bool> registerWithDistributor();
    void show(const PushPayload& payload);

    Options options_;
    SecureKeyValueStorage& keychain_;
    core::TimerFactory& timers_;
    QString distributor_;
    QString instance_;  // the registration's token on the bus, ours
    std::optional<webpush::KeyPair> keys_;
    QByteArray authSecret_;
    QString endpoint_;
    bool refused_ = false;
    bool presentInFront_ = true;
    std::optional<core::Completer<void>> endpointArrived_;
    std::map<uint, PushData> shown_;  // notification id -> data its tap opens
    // The activation token the notification service sent for a click, until its action comes.
    std::map<uint, QString> activations_;
    // A tap that came while nobody listened to opened().
    std::optional<PushOpened> initialTap_;
    core::StreamController<PushOpened> opened_{{.broadcast = true}};
    core::StreamController<QString> tokens_{{.broadcast = true}};
    core::LifeToken life_;
};

}  // namespace pm::platform
