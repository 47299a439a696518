#pragma once

#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "core/observable.h"

namespace pm::api {
class AuthInfoListenable;
}
namespace pm::app::auth {
class Identity;
}
namespace pm::platform {
class ErrorReporter;
}

namespace pm::app::shell {

// The seven branches of the shell, in the order of the activity bar's positions.
inline constexpr int kBranchCount = 7;
inline constexpr int kFloorBranch = 0;
inline constexpr int kSettingsBranch = 5;
inline constexpr int kBotBranch = 6;

// The root path of each branch: "/floor", "/heatmap", "/rivals", "/leaderboard", "/journal",
// "/settings", "/bot".
const std::array<QString, kBranchCount>& branchPaths();

// The address of the sign-in return that the router handles only to redirect it.
inline const QString kAuthCallbackPath = QStringLiteral("/auth/callback");
// The floor branch's root, where sign-in and most navigation lead.
inline const QString kFloorPath = QStringLiteral("/floor");

// What the redirect decides on; everything else about the address stays out of it.
struct RedirectInputs {
    std::optional<bool> needsName;  // none: undecided (the identity has not loaded)
    bool openRouterReturn = false;  // the AI gateway's sign-in return
    QString path;
    bool settled = false;  // the identity loaded or failed
    bool strategyAccess = false;
    bool signedIn = false;
};

// Where to go instead of `in.path`; none to stay. First matching rule wins: a signed-out user
// only sees "/"; the callback goes to "/bot" for the gateway's return, else "/"; nothing moves
// while the identity loads; a trader without a name goes to "/username"; a named one (a failed
// identity counts as named) leaves "/" and "/username" for "/floor", and "/bot" without access.
std::optional<QString> authRedirect(const RedirectInputs& in);

// What an address shows.
enum class Screen { signIn, username, shell, notFound };

struct RouteMatch {
    Screen screen = Screen::notFound;
    std::optional<int> branch;  // for Screen::shell

    bool operator==(const RouteMatch&) const = default;
};

// Paths are matched exactly; anything else is the error page.
RouteMatch matchRoute(const QString& path);

// The main window's navigation: the current address, what it shows, and the shell's branches,
// each keeping its own address and its stack of pages while another branch is shown. Every
// navigation passes the sign-in redirect first, and the redirect runs again after every sign-in
// change and every identity change. Widget-free: the window's views follow changed().
//
// Page changes reach the error reporter's breadcrumbs with the path only: a query may carry a
// sign-in code and state, and those stay in memory.
class Router : public core::ChangeNotifier {
  public:
    struct Dependencies {
        api::AuthInfoListenable& auth;
        auth::Identity& identity;
        platform::ErrorReporter* errorReporter = nullptr;  // none: page changes are not recorded
    };

    // One branch's navigation state: the address it was last shown at and the pages opened on
    // top of its root (names of the pages, newest last).
    struct Branch {
        QUrl location;
        std::vector<QString> pages;
    };

    // The process-wide router over the process-wide session, identity and error reporter; made
    // on first use and kept for the life of the process.
    static Router& instance();

    explicit Router(Dependencies dependencies, QObject* parent = nullptr);
    ~Router() override;

    // Starts at "/".
    const QUrl& location() const { return location_; }
    QString path() const { return location_.path(); }
    RouteMatch match() const { return matchRoute(location_.path()); }
    // The current address's "symbol" parameter, for the shell; none when absent or empty.
    std::optional<QString> symbol() const;

    // Navigates to `address` (a path with an optional query), after the redirect.
    void go(const QUrl& address);
    void go(const QString& address) { go(QUrl(address)); }

    // Shows `branch` at the address it was last shown at; the branch that is already shown
    // goes back to its root instead (its pages closed, its root address restored).
    void goBranch(int branch);
    // Opens a page on top of the current branch's root; closes the newest one. Outside the
    // shell both do nothing.
    void pushPage(QString name);
    void popPage();

    // The branches' state; it lives as long as the shell is shown.
    const Branch& branch(int index) const;
    std::optional<int> currentBranch() const { return match().branch; }

    // An address the program was opened with that no waiting sign-in took. The sign-in return
    // ("/auth/callback", also as "plovermint://auth/callback") is navigated to, so that the
    // redirect decides where it leads; anything else is ignored.
    void openUnclaimed(const QUrl& address);

    // Evaluates the redirect for the current address again.
    void refresh();

  private:
    RedirectInputs inputsFor(const QUrl& address);
    void show(QUrl address);
    void observe(const QUrl& address);

    Dependencies deps_;
    QUrl location_{QStringLiteral("/")};
    std::array<Branch, kBranchCount> branches_;
    bool inShell_ = false;
    core::ListenerList<>::Handle authListener_;
    core::ListenerList<>::Handle identityListener_;
};

}  // namespace pm::app::shell
