/*
 * Keeps this device's push registration in step with the signed-in user, the language, the token
 * and the permission, and holds a tapped notification's target until it is taken. Registration and
 * permission calls do nothing until start() has succeeded. Changes end in sync(), which runs
 * registrationPass() through a single-flight runner; the pass compares the present state with
 * last_ and sends only a difference. signOut() has to run while the session still exists, since a
 * pass without a session forgets last_ and with it the token to unregister. Coroutines take a life
 * guard before they wait and check it before they use members again.
 */
#include "app/push/push.h"

#include "api/client.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/app_locale.h"
#include "app/i18n/locale_settings.h"
#include "app/settings/language.h"
#include "core/detach.h"
#include "core/failures.h"
#include "core/log.h"
#include "platform/app_lifecycle.h"
#include "platform/platform_services.h"
#include "platform/preferences_store.h"

namespace pm::app::push {
namespace {

void logFailure(const QString& prefix, std::exception_ptr error) {
    core::logDebug(prefix + core::errorMessage(std::move(error)));
}

void logRegistrationFailure(std::exception_ptr error) {
    logFailure(QStringLiteral("push: registering failed: "), std::move(error));
}

}  // namespace

Push& Push::instance() {
    // The platform's push, preferences and lifecycle pointers are dereferenced below on the first
    // call, so they must be set before it.
    auto& platform = platform::PlatformServices::instance();
    // Kept for the life of the process: never destroyed.
    static Push* const push = new Push(Dependencies{
        .messaging = *platform.push,
        .endpoint = auth::client().push,
        .signedInUser = auth::signedInUser(),
        .language = shell::Language::instance(),
        .languageTag =
            [] { return i18n::languageTag(i18n::LocaleSettings::instance().currentLocale()); },
        .preferences = *platform.preferences,
        .lifecycle = *platform.lifecycle,
    });
    return *push;
}

Push::Push(Dependencies dependencies, QObject* parent)
    : ChangeNotifier(parent),
      deps_(std::move(dependencies)),
      registrations_([this] { return registrationPass(); }, logRegistrationFailure) {}

Push::~Push() = default;

QCoro::Task<void> Push::start() {
    if (started_) {
        co_return;
    }
    // Set before the first wait, so a second call during start-up returns too. It stays set after
    // a failure: a failed start is not tried again.
    started_ = true;
    const core::LifeGuard guard = life_.guard();
    try {
        co_await deps_.messaging.start();
        // A notification that arrives while the program is in front shows nothing.
        deps_.messaging.presentInFront(false);
    } catch (...) {
        logFailure(QStringLiteral("push: Firebase did not start: "), std::current_exception());
        co_return;
    }
    if (!guard) {
        co_return;
    }
    // Must come before the listeners and the permission read, because refreshPermission() and
    // registrationPass() return at once while it is false.
    available_ = true;
    notifyListeners();

    userListener_ = deps_.signedInUser.addListener([this] { sync(); });
    languageListener_ = deps_.language.addListener([this] { sync(); });
    // The token passed along is ignored; the pass asks the messaging service for the current one.
    tokenRefreshes_ = deps_.messaging.tokenRefresh().listen([this](const QString&) { sync(); });
    taps_ = deps_.messaging.opened().listen(
        [this](const platform::PushOpened& tap) { handleTap(tap); });
    // The permission can change in the system's settings while the program is in the background,
    // so each resume reads it again.
    connect(&deps_.lifecycle, &platform::AppLifecycle::resumed, this,
            [this] { core::detach(refreshPermission(), QStringLiteral("push: ")); });

    try {
        if (const std::optional<platform::PushOpened> launch = deps_.messaging.initialOpened()) {
            handleTap(*launch);
        }
    } catch (...) {
        logFailure(QStringLiteral("push: no initial message: "), std::current_exception());
    }
    // Also brings about the first registration: a trader already signed in causes no change of
    // user, but setPermission() ends in sync().
    co_await refreshPermission();
}

std::optional<PushTarget> Push::takeTap() {
    // Copied before the clearing, so one tap is handed out once; a second call returns none.
    std::optional<PushTarget> target = pendingTap_.value();
    pendingTap_.set(std::nullopt);
    return target;
}

void Push::handleTap(const platform::PushOpened& tap) {
    // A tap that leads nowhere leaves an earlier pending target and its activation token as they
    // are. One with a target replaces both.
    if (std::optional<PushTarget> target = pushTargetOf(tap.data)) {
        // Before the listeners hear of the target, which they open with it.
        activationToken_ = tap.activationToken;
        pendingTap_.set(std::move(target));
    }
}

QCoro::Task<PushPermission> Push::requestPermission() {
    if (!available_) {
        co_return PushPermission::unknown;
    }
    const core::LifeGuard guard = life_.guard();
    try {
        const PushPermission answer = co_await deps_.messaging.requestPermission();
        if (!guard) {
            co_return answer;
        }
        setPermission(answer);
    } catch (...) {
        logFailure(QStringLiteral("push: permission request failed: "), std::current_exception());
    }
    // Reached after an answer and after a logged failure, when the last known permission is the
    // result. The guard is asked again because permission_ must not be read once the object is
    // gone.
    co_return guard ? permission_ : PushPermission::unknown;
}

QCoro::Task<void> Push::refreshPermission() {
    if (!available_) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    try {
        const PushPermission read = co_await deps_.messaging.permission();
        if (guard) {
            setPermission(read);
        }
    } catch (...) {
        logFailure(QStringLiteral("push: permission unread: "), std::current_exception());
    }
}

void Push::setPermission(PushPermission permission) {
    if (permission != permission_) {
        permission_ = permission;
        notifyListeners();
    }
    // Runs even when the permission is unchanged, which gives a registration that failed earlier
    // another try. If nothing differs from last_, the pass sends nothing.
    sync();
}

QCoro::Task<bool> Push::claimAsk() {
    if (!available_ || askedThisRun_) {
        co_return false;
    }
    // Claimed before any wait, so of two overlapping calls only one can get true.
    askedThisRun_ = true;
    const core::LifeGuard guard = life_.guard();
    if (permission_ == PushPermission::unknown) {
        co_await refreshPermission();
        if (!guard) {
            co_return false;
        }
    }
    // Only a trader who has not been asked gets the card. Other answers return before the device's
    // mark is written.
    if (permission_ != PushPermission::notAsked) {
        co_return false;
    }
    try {
        if (deps_.preferences.getBool(kAskedKey).value_or(false)) {
            co_return false;
        }
        deps_.preferences.setBool(kAskedKey, true);
    } catch (...) {
        // Better no card than one offered on every start.
        logFailure(QStringLiteral("push: the card's mark is unreadable: "),
                   std::current_exception());
        co_return false;
    }
    co_return true;
}

core::SharedTask<void> Push::sync() {
    return registrations_.trigger();
}

QCoro::Task<void> Push::registrationPass() {
    if (!available_) {
        co_return;
    }
    const core::LifeGuard guard = life_.guard();
    const auto& session = deps_.signedInUser.value();
    if (!session) {
        last_.reset();  // the next sign-in registers afresh
        signingOut_.reset();
        co_return;
    }
    // Copied, because session refers to the observable's value, which can be another session after
    // the wait below.
    const QUuid user = session->authUserId;
    if (signingOut_) {
        if (*signingOut_ == user) {
            co_return;
        }
        // The mark belongs to an earlier trader, so it must not hold back this one.
        signingOut_.reset();
    }
    if (permission_ != PushPermission::granted) {
        co_return;
    }
    const std::optional<QString> token = co_await deps_.messaging.token();
    if (!guard || !token) {
        co_return;
    }
    // Signed out or in as someone else meanwhile: that change asked for the next pass.
    const auto& now = deps_.signedInUser.value();
    // The last test catches a signOut() that began during the wait for the token; without it, the
    // device would be registered for a trader who is leaving.
    if (!now || now->authUserId != user || signingOut_ == user) {
        co_return;
    }
    Registration next{.languageTag = deps_.languageTag(), .token = *token, .userId = user};
    // A resume with the same token, user and language ends here, while a switch from "en" to
    // "zh-Hant" differs in one field and is sent.
    if (last_ == next) {
        co_return;
    }
    api::PushRegisterRequest request{
        .token = next.token, .platform = kPlatform, .language = next.languageTag};
    // The Web Push subscription the server encrypts to, where the platform needs one.
    if (const std::optional<platform::PushSubscriptionKeys> keys =
            deps_.messaging.subscriptionKeys()) {
        request.p256dh = keys->p256dh;
        request.auth = keys->auth;
    }
    // If this throws, last_ keeps its old value, so the next pass sends the registration again.
    co_await deps_.endpoint.register_(std::move(request));
    if (guard) {
        // Recorded even if signOut() began during the call: it waits for this pass and then needs
        // the token.
        last_ = std::move(next);
    }
}

QCoro::Task<void> Push::signOut() {
    const core::LifeGuard guard = life_.guard();
    if (const auto& session = deps_.signedInUser.value()) {
        // Marked before the wait, so that a pass triggered from now on stops early instead of
        // registering the device again.
        signingOut_ = session->authUserId;
    }
    // A pass still waiting for the server finishes first; what it registered is undone below.
    const core::SharedTask<void> running = registrations_.current();
    co_await running;
    if (!guard) {
        co_return;
    }
    // Emptied before the call to the server, so a second signOut() finds nothing to unregister.
    // The local copy keeps the token valid during the wait.
    const std::optional<Registration> last = std::exchange(last_, std::nullopt);
    if (!last) {
        co_return;
    }
    try {
        co_await deps_.endpoint.unregister(last->token);
    } catch (...) {
        logFailure(QStringLiteral("push: unregistering failed: "), std::current_exception());
    }
}

QCoro::Task<api::PushSettingsWire> Push::settings() {
    // Not a coroutine: the endpoint's task is handed on, so its failure reaches the caller.
    return deps_.endpoint.settings();
}

QCoro::Task<void> Push::setSettings(api::PushSettingsWire settings) {
    return deps_.endpoint.setSettings(std::move(settings));
}

}  // namespace pm::app::push
