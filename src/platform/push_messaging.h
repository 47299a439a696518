#pragma once

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QString>
#include <deque>
#include <optional>
#include <utility>

#include "core/clock.h"
#include "core/stream.h"
#include "platform/platform_error.h"

namespace pm::platform {

enum class PushPermission { unknown, notAsked, granted, denied, blocked };

// The key-value data of a notification as the platform delivers it ("kind", "symbol").
using PushData = QMap<QString, QString>;

// A tapped notification: its data, and the desktop's activation token for the trader's click
// (empty when the notification service gave none), the permission to bring a window forward.
struct PushOpened {
    PushData data;
    QString activationToken;
};

// The public parts of a Web Push subscription that the server encrypts to (base64url).
struct PushSubscriptionKeys {
    QString p256dh;
    QString auth;
};

// The push platform's adapter. start() fails when the platform has no push service; the other
// calls are made only after a successful start.
class PushMessaging {
  public:
    static constexpr int kDeviceTokenTries = 5;
    static constexpr std::chrono::seconds kDeviceTokenWait{1};

    explicit PushMessaging(core::TimerFactory& timers = core::Clock::system()) : timers_(timers) {}
    virtual ~PushMessaging() = default;

    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<PushPermission> requestPermission() = 0;
    virtual QCoro::Task<PushPermission> permission() = 0;
    // The tap that came before anyone listened to opened() (the one that started the program),
    // once; none after that.
    virtual std::optional<PushOpened> initialOpened() = 0;
    // Whether a notification that arrives while the program is in front shows its banner, badge
    // and sound.
    virtual void presentInFront(bool shown) { (void)shown; }
    // Data of notifications tapped while the program runs; new registration tokens.
    virtual core::Stream<PushOpened> opened() const = 0;
    virtual core::Stream<QString> tokenRefresh() const = 0;
    // What the server needs besides the token to encrypt to this device; none on platforms that
    // encrypt on their own.
    virtual std::optional<PushSubscriptionKeys> subscriptionKeys() const { return std::nullopt; }

    // The registration token, or none. The service needs the system's device token first: it is
    // asked for up to kDeviceTokenTries times, kDeviceTokenWait after each miss, then once more.
    QCoro::Task<std::optional<QString>> token();

  protected:
    virtual QCoro::Task<std::optional<QString>> systemDeviceToken() = 0;
    virtual QCoro::Task<QString> registrationToken() = 0;

  private:
    core::TimerFactory& timers_;
};

// This platform has no push service (no notification daemon takes push registrations).
class UnavailablePushMessaging final : public PushMessaging {
  public:
    QCoro::Task<void> start() override;
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<PushPermission> permission() override;
    std::optional<PushOpened> initialOpened() override { return std::nullopt; }
    core::Stream<PushOpened> opened() const override { return opened_.stream(); }
    core::Stream<QString> tokenRefresh() const override { return tokens_.stream(); }

  protected:
    QCoro::Task<std::optional<QString>> systemDeviceToken() override;
    QCoro::Task<QString> registrationToken() override;

  private:
    core::StreamController<PushOpened> opened_{{.broadcast = true}};
    core::StreamController<QString> tokens_{{.broadcast = true}};
};

// For tests: scripted permission, tokens and taps.
class FakePushMessaging final : public PushMessaging {
  public:
    using PushMessaging::PushMessaging;

    QCoro::Task<void> start() override;
    QCoro::Task<PushPermission> requestPermission() override;
    QCoro::Task<PushPermission> permission() override;
    std::optional<PushOpened> initialOpened() override { return std::exchange(launchTap, {}); }
    void presentInFront(bool shown) override { presentsInFront = shown; }
    core::Stream<PushOpened> opened() const override { return opened_.stream(); }
    core::Stream<QString> tokenRefresh() const override { return tokens_.stream(); }
    std::optional<PushSubscriptionKeys> subscriptionKeys() const override { return keys; }

    void tap(const PushData& data, const QString& activationToken = {}) {
        opened_.add(PushOpened{.data = data, .activationToken = activationToken});
    }
    void refreshToken(const QString& token) {
        registration = token;
        tokens_.add(token);
    }

    std::optional<QString> startFailure;  // start() fails with this message
    PushPermission current = PushPermission::notAsked;
    PushPermission afterRequest = PushPermission::granted;
    int deviceTokenMisses = 0;  // the system's device token comes after this many
    QString registration = QStringLiteral("fcm-token-1");
    std::optional<PushOpened> launchTap;
    std::optional<PushSubscriptionKeys> keys;
    std::optional<bool> presentsInFront;  // what the program last chose
    int deviceTokenCalls = 0;
    int permissionRequests = 0;

  protected:
    QCoro::Task<std::optional<QString>> systemDeviceToken() override;
    QCoro::Task<QString> registrationToken() override;

  private:
    core::StreamController<PushOpened> opened_{{.broadcast = true}};
    core::StreamController<QString> tokens_{{.broadcast = true}};
};

}  // namespace pm::platform
