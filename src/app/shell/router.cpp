/*
 * Decides what the main window shows for an address. go() passes an address through authRedirect()
 * until no rule moves it, then show() matches the result, updates the branch states, records a
 * changed path and notifies listeners. Sign-in and identity changes arrive through refresh(),
 * which navigates only when the current address has to move. The current branch is derived from
 * the address, so goBranch(), pushPage() and popPage() must see location_ and branches_ in step.
 */
#include "app/shell/router.h"

#include <QUrlQuery>

#include "api/client_auth_session_manager.h"
#include "app/auth/client_wiring.h"
#include "app/auth/identity.h"
#include "app/strategy/assistant_return.h"
#include "core/detach.h"
#include "core/errors.h"
#include "platform/error_reporter.h"
#include "platform/platform_services.h"

namespace pm::app::shell {

namespace {

const QString kRoot = QStringLiteral("/");
const QString kUsername = QStringLiteral("/username");
const QString kBot = QStringLiteral("/bot");

// The rules cannot chain further than the callback's "/" then "/floor"; the limit only keeps a
// future rule from spinning.
constexpr int kRedirectLimit = 5;

bool isCallback(const QUrl& address) {
    if (address.path() == kAuthCallbackPath) {
        return true;
    }
    // In the custom-scheme form QUrl takes "auth" as the host and leaves "/callback" as the path,
    // so the path comparison above cannot match it.
    return address.scheme() == QStringLiteral("plovermint") &&
           address.host() == QStringLiteral("auth") &&
           address.path() == QStringLiteral("/callback");
}

}  // namespace

const std::array<QString, kBranchCount>& branchPaths() {
    // A path's position is its branch index, so the order must agree with kFloorBranch,
    // kSettingsBranch and kBotBranch: "/settings" is at 5.
    static const std::array<QString, kBranchCount> paths{
        kFloorPath,
        QStringLiteral("/heatmap"),
        QStringLiteral("/rivals"),
        QStringLiteral("/leaderboard"),
        QStringLiteral("/journal"),
        QStringLiteral("/settings"),
        kBot,
    };
    return paths;
}

std::optional<QString> authRedirect(const RedirectInputs& in) {
    if (!in.signedIn) {
        return in.path == kRoot ? std::nullopt : std::optional(kRoot);
    }
    // Tested before the settled check, so the callback address is left even while the identity is
    // still loading.
    if (in.path == kAuthCallbackPath) {
        return in.openRouterReturn ? kBot : kRoot;
    }
    if (!in.settled) {
        return std::nullopt;
    }
    // An empty needsName is not equal to true, so an identity that settled by failing falls
    // through to the rules for a named trader.
    if (in.needsName == true) {
        return in.path == kUsername ? std::nullopt : std::optional(kUsername);
    }
    if (in.path == kRoot || in.path == kUsername) {
        return kFloorPath;
    }
    if (in.path == kBot && !in.strategyAccess) {
        return kFloorPath;
    }
    return std::nullopt;
}

RouteMatch matchRoute(const QString& path) {
    if (path == kRoot) {
        return {.screen = Screen::signIn};
    }
    if (path == kUsername) {
        return {.screen = Screen::username};
    }
    const auto& paths = branchPaths();
    for (int i = 0; i < kBranchCount; ++i) {
        if (paths[static_cast<std::size_t>(i)] == path) {
            return {.screen = Screen::shell, .branch = i};
        }
    }
    return {.screen = Screen::notFound};
}

Router& Router::instance() {
    // Held by a pointer that is not deleted, so no destructor runs for it during static
    // destruction.
    static Router* const router = [] {
        auto& services = platform::PlatformServices::instance();
        return new Router({.auth = auth::clientWiring().session().authInfo(),
                           .identity = auth::Identity::instance(),
                           .errorReporter = services.errorReporter.get()});
    }();
    return *router;
}

Router::Router(Dependencies dependencies, QObject* parent)
    : core::ChangeNotifier(parent), deps_(dependencies) {
    authListener_ = deps_.auth.addListener([this] { refresh(); });
    identityListener_ = deps_.identity.addListener([this] { refresh(); });
    // show() records only changes of path, so the starting address is recorded here.
    observe(location_);
}

Router::~Router() = default;

std::optional<QString> Router::symbol() const {
    const QString value =
        QUrlQuery(location_).queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

RedirectInputs Router::inputsFor(const QUrl& address) {
    const bool signedIn = deps_.auth.value().has_value();
    auth::Identity& identity = deps_.identity;
    // This runs for every hop and refresh until the identity settles, so ensureLoaded() has to
    // tolerate repeated calls.
    if (signedIn && !identity.isSettled()) {
        // Its completion notifies, and that runs the redirect again.
        core::detach(identity.ensureLoaded(), QStringLiteral("router: loading the identity: "));
    }
    return {
        .needsName = identity.loaded() ? std::optional(!identity.name().has_value()) : std::nullopt,
        .openRouterReturn = strategy::isOpenRouterReturn(address),
        .path = address.path(),
        .settled = identity.isSettled(),
        .strategyAccess = identity.hasStrategyAccess(),
        .signedIn = signedIn,
    };
}

void Router::go(const QUrl& address) {
    QUrl target = address;
    // For a signed-in, named trader "/auth/callback" becomes "/", then "/floor", and the third
    // pass finds no rule and stops.
    for (int hop = 0; hop < kRedirectLimit; ++hop) {
        const auto redirect = authRedirect(inputsFor(target));
        if (!redirect || *redirect == target.path()) {
            break;
        }
        // The redirect is a bare path, so the query of the address that was asked for is dropped
        // here.
        target = QUrl(*redirect);
    }
    show(std::move(target));
}

void Router::refresh() {
    // Without a redirect nothing happens: the query and the open pages stay, and listeners are not
    // told.
    if (authRedirect(inputsFor(location_))) {
        go(location_);
    }
}

void Router::show(QUrl address) {
    const RouteMatch next = matchRoute(address.path());
    if (next.screen == Screen::shell) {
        if (!inShell_) {
            // A shell shown afresh starts every branch at its root.
            for (int i = 0; i < kBranchCount; ++i) {
                branches_[static_cast<std::size_t>(i)] = {
                    .location = QUrl(branchPaths()[static_cast<std::size_t>(i)])};
            }
            inShell_ = true;
        }
        // Replaces the whole branch state, so any navigation into a branch closes its pages;
        // goBranch() puts them back when it switches.
        branches_[static_cast<std::size_t>(*next.branch)] = {.location = address};
    } else {
        // Leaving the shell discards its branches.
        inShell_ = false;
        branches_ = {};
    }
    // Inside the shell even an unchanged address may just have closed pages, so listeners still
    // have to hear of it.
    if (address == location_ && next.screen != Screen::shell) {
        return;
    }
    // Compared before location_ is overwritten. Going from "/floor?symbol=A" to "/floor?symbol=B"
    // notifies listeners but records nothing, as the path is the same.
    if (address.path() != location_.path()) {
        observe(address);
    }
    location_ = std::move(address);
    notifyListeners();
}

void Router::goBranch(int index) {
    if (index < 0 || index >= kBranchCount) {
        throw core::ArgumentError("router: no branch " + std::to_string(index));
    }
    const auto current = currentBranch();
    if (current == index) {
        go(QUrl(branchPaths()[static_cast<std::size_t>(index)]));
        return;
    }
    // Outside the shell the branches hold empty addresses, so the root path is used instead of a
    // remembered one.
    if (!inShell_) {
        go(QUrl(branchPaths()[static_cast<std::size_t>(index)]));
        return;
    }
    // Through the redirect, but the branch keeps its pages.
    Branch kept = branches_[static_cast<std::size_t>(index)];
    // go() ends in show(), which clears the branch's pages, so the copy has to be taken before
    // this call.
    go(kept.location);
    // The redirect may have led elsewhere, as "/bot" does without strategy access, and then the
    // pages are not restored.
    if (currentBranch() == index) {
        branches_[static_cast<std::size_t>(index)].pages = std::move(kept.pages);
        // go() has already notified with the pages closed; this second notification announces the
        // restored stack.
        notifyListeners();
    }
}

void Router::pushPage(QString name) {
    const auto current = currentBranch();
    if (!current) {
        return;
    }
    branches_[static_cast<std::size_t>(*current)].pages.push_back(std::move(name));
    notifyListeners();
}

void Router::popPage() {
    const auto current = currentBranch();
    if (!current) {
        return;
    }
    auto& pages = branches_[static_cast<std::size_t>(*current)].pages;
    if (pages.empty()) {
        return;
    }
    pages.pop_back();
    notifyListeners();
}

const Router::Branch& Router::branch(int index) const {
    if (index < 0 || index >= kBranchCount) {
        throw core::ArgumentError("router: no branch " + std::to_string(index));
    }
    return branches_[static_cast<std::size_t>(index)];
}

void Router::openUnclaimed(const QUrl& address) {
    if (!isCallback(address)) {
        return;
    }
    // Both forms are rebuilt as the plain path, the only one authRedirect() recognises. The query
    // is copied encoded, so an escape such as %26 inside a value does not become a separator.
    QUrl target;
    target.setPath(kAuthCallbackPath);
    target.setQuery(address.query(QUrl::FullyEncoded), QUrl::StrictMode);
    go(target);
}

void Router::observe(const QUrl& address) {
    if (deps_.errorReporter == nullptr) {
        return;
    }
    // The path only: the sign-in return's code and state stay out of every record.
    deps_.errorReporter->addBreadcrumb(
        {.category = QStringLiteral("navigation"), .message = address.path()});
}

}  // namespace pm::app::shell
