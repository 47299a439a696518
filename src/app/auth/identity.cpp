#include "app/auth/identity.h"

#include "api/client.h"
#include "api/client_auth_session_manager.h"
#include "app/auth/client_wiring.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "core/log.h"

namespace pm::app::auth {

namespace {

Identity::Dependencies boundToClient() {
    api::Client& client = auth::client();
    return Identity::Dependencies{
        .handle = [&client] { return client.exchange.handle(); },
        .session = clientWiring().session(),
    };
}

}  // namespace

Identity& Identity::instance() {
    // Kept for the life of the process: never destroyed.
    static Identity* const identity = new Identity(boundToClient());
    return *identity;
}

Identity::Identity(Dependencies dependencies, QObject* parent)
    : ChangeNotifier(parent),
      deps_(std::move(dependencies)),
      sessionListener_(deps_.session.authInfo().addListener([this] { onSessionChanged(); })) {}

Identity::~Identity() = default;

QCoro::Task<void> Identity::ensureLoaded() {
    const auto& session = deps_.session.current();
    if (loaded_ || loading_ || !session) {
        co_return;
    }
    const QUuid user = session->authUserId;
    const core::LifeGuard guard = life_.guard();
    const std::uint64_t load = ++loads_;
    loading_ = true;
    std::optional<api::TraderNameWire> answer;
    try {
        answer = co_await deps_.handle();
    } catch (const std::exception& error) {
        if (guard) {
            core::logDebug(QStringLiteral("identity: loading failed: ") +
                           QString::fromUtf8(error.what()));
        }
    } catch (...) {
    }
    if (!guard || load != loads_) {
        co_return;  // gone, or a reload asked again since: the newer load settles it
    }
    loading_ = false;
    if (!isSignedInAs(user)) {
        // Signed out or another trader meanwhile: the answer is not theirs.
        notifyListeners();
        co_return;
    }
    userId_ = user;
    if (answer) {
        take(*answer);
        loaded_ = true;
        failed_ = false;
    } else {
        failed_ = true;
        strategyAvailable_ = false;
        hasStrategy_ = false;
    }
    notifyListeners();
}

QCoro::Task<void> Identity::reload() {
    // A load still running was asked before whatever the caller changed (a name claimed), so its
    // answer may be stale: this asks again and that answer is dropped.
    loaded_ = false;
    failed_ = false;
    loading_ = false;
    co_await ensureLoaded();
}

void Identity::named(QString name) {
    name_ = std::move(name);
    loaded_ = true;
    failed_ = false;
    if (const auto& session = deps_.session.current()) {
        userId_ = session->authUserId;
    }
    notifyListeners();
}

QString Identity::signedInWith() const {
    const auto& shell = i18n::t().shell;
    if (!loaded_) {
        return shell.signedIn();
    }
    if (github_) {
        return shell.signedInWithGitHub();
    }
    if (apple_) {
        return shell.signedInWithApple();
    }
    return shell.signedInWithGoogle();
}

void Identity::onSessionChanged() {
    if (!isSettled()) {
        return;  // a new sign-in is loaded on demand
    }
    const auto& session = deps_.session.current();
    if (session && userId_ == session->authUserId) {
        return;  // the same trader (a token refresh)
    }
    clear();
    notifyListeners();
}

bool Identity::isSignedInAs(const QUuid& user) const {
    const auto& session = deps_.session.current();
    return session && session->authUserId == user;
}

void Identity::take(const api::TraderNameWire& wire) {
    name_ = wire.name;
    github_ = wire.github;
    apple_ = wire.apple;
    imageUrl_ = wire.imageUrl;
    listingAdmin_ = wire.listingAdmin;
    strategyAvailable_ = wire.strategyAvailable;
    hasStrategy_ = wire.hasStrategy;
}

void Identity::clear() {
    name_.reset();
    github_ = false;
    apple_ = false;
    imageUrl_.reset();
    listingAdmin_ = false;
    strategyAvailable_ = false;
    hasStrategy_ = false;
    loaded_ = false;
    failed_ = false;
    userId_.reset();
}

}  // namespace pm::app::auth
