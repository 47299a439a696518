/*
 * Gets the push registration token with patient retries, and supplies the adapters for a platform
 * without push and for tests. token() is shared by the adapters: it polls the virtual
 * systemDeviceToken() and calls registrationToken() once a device token is there. Waits run on the
 * timer factory given to the constructor, so a test can drive them with its own clock.
 */
#include "platform/push_messaging.h"

#include "core/shared_task.h"

namespace pm::platform {
namespace {

QCoro::Task<void> wait(core::TimerFactory& timers, std::chrono::milliseconds delay) {
    core::Completer<void> done;
    // The timer stays in the coroutine's frame until the wait is over, and the callback holds its
    // own copy of the completer.
    const core::Timer timer = timers.singleShot(delay, [done]() mutable { done.tryComplete(); });
    const core::SharedTask<void> elapsed = done.future();
    co_await elapsed;
}

PlatformError unavailable() {
    return PlatformError(QStringLiteral("unavailable"),
                         QStringLiteral("no push backend on this platform"));
}

}  // namespace

// The device token only opens the gate; its value is not returned. With two misses, the third call
// succeeds after two seconds of waiting. With six, none is returned after five seconds and
// registrationToken() is not called. A failure of registrationToken() reaches the awaiting caller.
QCoro::Task<std::optional<QString>> PushMessaging::token() {
    std::optional<QString> device;
    for (int attempt = 0; attempt < kDeviceTokenTries && !device; ++attempt) {
        device = co_await systemDeviceToken();
        if (!device) {
            co_await wait(timers_, kDeviceTokenWait);
        }
    }
    if (!device) {
        device = co_await systemDeviceToken();
    }
    if (!device) {
        co_return std::nullopt;
    }
    co_return co_await registrationToken();
}

QCoro::Task<void> UnavailablePushMessaging::start() {
    throw unavailable();
    // Never reached, but it makes the function a coroutine: the error is then thrown where the
    // task is awaited, not at the call itself.
    co_return;
}

QCoro::Task<PushPermission> UnavailablePushMessaging::requestPermission() {
    throw unavailable();
    co_return PushPermission::unknown;
}

QCoro::Task<PushPermission> UnavailablePushMessaging::permission() {
    throw unavailable();
    co_return PushPermission::unknown;
}

// Gives none instead of throwing, so token() on this adapter ends with none after its waits.
QCoro::Task<std::optional<QString>> UnavailablePushMessaging::systemDeviceToken() {
    co_return std::nullopt;
}

QCoro::Task<QString> UnavailablePushMessaging::registrationToken() {
    throw unavailable();
    co_return QString();
}

QCoro::Task<void> FakePushMessaging::start() {
    if (startFailure) {
        throw PlatformError(QStringLiteral("unavailable"), *startFailure);
    }
    co_return;
}

QCoro::Task<PushPermission> FakePushMessaging::requestPermission() {
    ++permissionRequests;
    current = afterRequest;
    co_return current;
}

QCoro::Task<PushPermission> FakePushMessaging::permission() {
    co_return current;
}

QCoro::Task<std::optional<QString>> FakePushMessaging::systemDeviceToken() {
    ++deviceTokenCalls;
    // The call is counted first: with deviceTokenMisses at 2, calls 1 and 2 give none and call 3
    // gives the token.
    if (deviceTokenCalls <= deviceTokenMisses) {
        co_return std::nullopt;
    }
    co_return QStringLiteral("apns-device-token");
}

QCoro::Task<QString> FakePushMessaging::registrationToken() {
    co_return QString(registration);
}

}  // namespace pm::platform
