/*
 * Checks how addresses become screens, from pure functions up to the live router. One function
 * decides on a redirect from a plain set of inputs, another maps an exact path to a screen and
 * branch, and the router applies both while keeping a stack of pages for its branches. It takes
 * its inputs from the session and the identity and redirects again when they change, so many tests
 * alter those and then read the path. The identity's answer arrives through the event loop, so a
 * test that signs in has to let it settle before navigating.
 */
#include "app/shell/router.h"

#include <gtest/gtest.h>

#include "app/auth/identity.h"
#include "app/strategy/assistant_return.h"
#include "platform/error_reporter.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/signed_in_client.h"

namespace pm::app::shell {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;

// An expected value of nullopt means that the address stays; otherwise it is the path to move to.
struct RedirectCase {
    const char* name;
    RedirectInputs in;
    std::optional<QString> expected;
};

// Access is granted here although nobody is signed in, so the bots row shows that being signed out
// is decided ahead of the access flag.
RedirectInputs signedOut(const char* path, bool gateway = false) {
    return {.needsName = false,
            .openRouterReturn = gateway,
            .path = QString::fromUtf8(path),
            .settled = true,
            .strategyAccess = true,
            .signedIn = false};
}
// The fields left out keep their defaults, so settled is not set. That alone separates this state
// from a failed identity: at the sign-in page loading stays put, while failed moves to the floor.
RedirectInputs loading(const char* path, bool gateway = false) {
    return {.openRouterReturn = gateway, .path = QString::fromUtf8(path), .signedIn = true};
}
// Access defaults to true so that the bots row shows the missing name being decided before access.
RedirectInputs unnamed(const char* path, bool access = true) {
    return {.needsName = true,
            .path = QString::fromUtf8(path),
            .settled = true,
            .strategyAccess = access,
            .signedIn = true};
}
// Access must be given explicitly because it decides the bots rows: with it the page stays,
// without it the trader goes to the floor.
RedirectInputs named(const char* path, bool access, bool gateway = false) {
    return {.needsName = false,
            .openRouterReturn = gateway,
            .path = QString::fromUtf8(path),
            .settled = true,
            .strategyAccess = access,
            .signedIn = true};
}
// A failed identity: settled, the name undecided, no access.
RedirectInputs failed(const char* path) {
    // An undecided name is not a missing one. Only needsName set to true leads to the claim, so
    // these rows take the same way as a named trader.
    return {.path = QString::fromUtf8(path), .settled = true, .signedIn = true};
}

const QString kRoot = QStringLiteral("/");
const QString kFloor = QStringLiteral("/floor");
const QString kUsername = QStringLiteral("/username");
const QString kBot = QStringLiteral("/bot");

// The rules run in this order: signed out, callback, identity not settled, name missing, then the
// pages of a named trader. Rows that fit two rules pin the order down. A signed-out gateway return
// gives the sign-in page and not bots, and a gateway return during loading gives bots instead of
// staying.
TEST(AuthRedirect, EveryRuleInOrder) {
    // One result need not be the last stop. A named trader without access is sent from the
    // gateway's return to bots, and the row for bots without access sends that address on to the
    // floor.
    const RedirectCase cases[] = {
        {"signed out stays on the sign-in page", signedOut("/"), std::nullopt},
        {"signed out leaves the floor", signedOut("/floor"), kRoot},
        {"signed out leaves the name claim", signedOut("/username"), kRoot},
        {"signed out leaves bots though flags say access", signedOut("/bot"), kRoot},
        {"signed out leaves an unknown address", signedOut("/nowhere"), kRoot},
        {"signed out leaves even the gateway's return", signedOut("/auth/callback", true), kRoot},
        {"the gateway's return goes to bots", named("/auth/callback", false, true), kBot},
        {"another callback goes to the sign-in page", named("/auth/callback", true), kRoot},
        {"the callback is decided before the identity settles", loading("/auth/callback", true),
         kBot},
        {"an unsettled callback that is no gateway return", loading("/auth/callback"), kRoot},
        {"nothing moves while the identity loads", loading("/"), std::nullopt},
        {"loading keeps bots even without access", loading("/bot"), std::nullopt},
        {"loading keeps the name claim", loading("/username"), std::nullopt},
        {"no name: the floor goes to the claim", unnamed("/floor"), kUsername},
        {"no name: the sign-in page goes to the claim", unnamed("/"), kUsername},
        {"no name: bots with access go to the claim", unnamed("/bot"), kUsername},
        {"no name: an unknown address goes to the claim", unnamed("/nowhere"), kUsername},
        {"no name: the claim stays", unnamed("/username"), std::nullopt},
        {"named: the sign-in page goes to the floor", named("/", false), kFloor},
        {"named: the claim goes to the floor", named("/username", true), kFloor},
        {"named without access: bots go to the floor", named("/bot", false), kFloor},
        {"named with access: bots stay", named("/bot", true), std::nullopt},
        {"named: the floor stays", named("/floor", false), std::nullopt},
        {"named: settings stay", named("/settings", false), std::nullopt},
        {"named: an unknown address stays for the error page", named("/nowhere", false),
         std::nullopt},
        {"failed counts as named: sign-in page", failed("/"), kFloor},
        {"failed counts as named: claim", failed("/username"), kFloor},
        {"failed has no access: bots", failed("/bot"), kFloor},
        {"failed: the journal stays", failed("/journal"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(authRedirect(c.in), c.expected) << c.name;
    }
}

// The state must begin with "or." in lower case, so "xor." and "OR." fail, and a code or an error
// must be present, even an empty code. The order of the parameters is free, and percent-encoding
// is decoded first: or%2Eabc is read as or.abc.
TEST(AuthRedirect, TheGatewayReturnTestsTheStatePrefixAndACodeOrError) {
    const struct {
        const char* address;
        bool expected;
    } cases[] = {
        {"/auth/callback?state=or.abc&code=1", true},
        {"/auth/callback?code=1&state=or.", true},
        {"/auth/callback?state=or.abc&error=access_denied", true},
        {"/auth/callback?state=or.abc&code=", true},
        {"/auth/callback?state=mac.abc&code=1", false},
        {"/auth/callback?state=or.abc", false},
        {"/auth/callback?code=1", false},
        {"/auth/callback?state=OR.abc&code=1", false},
        {"/auth/callback?state=xor.abc&code=1", false},
        {"/auth/callback?state=or%2Eabc&code=1", true},
        {"/auth/callback", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strategy::isOpenRouterReturn(QUrl(QString::fromUtf8(c.address))), c.expected)
            << c.address;
    }
}

TEST(RouteTable, PathsAreExact) {
    EXPECT_EQ(matchRoute(QStringLiteral("/")), RouteMatch{.screen = Screen::signIn});
    EXPECT_EQ(matchRoute(QStringLiteral("/username")), RouteMatch{.screen = Screen::username});
    // The position in this list is the branch number, so /leaderboard is 3 and /bot is 6. The loop
    // reads kBranchCount entries, so a new branch needs its path here, at the right position, or
    // the loop would run past the end of the array.
    const char* branches[] = {"/floor",   "/heatmap",  "/rivals", "/leaderboard",
                              "/journal", "/settings", "/bot"};
    for (int i = 0; i < kBranchCount; ++i) {
        EXPECT_EQ(matchRoute(QString::fromUtf8(branches[i])),
                  (RouteMatch{.screen = Screen::shell, .branch = i}))
            << branches[i];
    }
    // A trailing slash, another letter case or a deeper path is not matched to its nearest route.
    // The callback has no screen of its own either; it exists only for the redirect to act on.
    for (const char* other : {"/floor/", "/Floor", "", "/auth/callback", "/floor/x", "/home"}) {
        EXPECT_EQ(matchRoute(QString::fromUtf8(other)).screen, Screen::notFound) << other;
    }
}

const api::TraderNameWire kNamed{.name = QStringLiteral("alice")};
const api::TraderNameWire kNamedWithBots{.name = QStringLiteral("alice"), .hasStrategy = true};
// An answer without a name is what makes the identity ask for one, which leads to the claim page.
const api::TraderNameWire kUnnamed{};

// The order of the members follows their use: identity needs the client and session in remote, and
// the router needs the session, the identity and the reporter, so router is built last and
// destroyed first.
class RouterTest : public ::testing::Test {
  protected:
    // Sets the server's answer to the identity request. It has to be called before the sign-in,
    // because the sign-in already starts that request.
    void answer(const api::TraderNameWire& wire, std::chrono::milliseconds delay = 0ms) {
        HttpReply reply = HttpReply::ok(wire.writeToBuffer());
        reply.delay = delay;
        remote.server.route("/rpc/exchange/handle", reply);
    }
    // Signs in and waits until the redirect settled on a page other than "/".
    void signInAndSettle(const api::TraderNameWire& wire) {
        answer(wire);
        remote.signIn(test::kTraderA);
        // A failed ASSERT returns only from this helper, so the calling test would still go on.
        ASSERT_TRUE(test::processEventsUntil([&] { return identity.isSettled(); }));
        // The identity settling and the router's reaction need not fall in the same event, so the
        // queue is emptied before a test reads the path.
        test::drainEvents();
    }
    // Returns the recorded paths in order and, on the way, checks that each one was filed as
    // navigation.
    QStringList crumbs() const {
        QStringList out;
        for (const auto& crumb : reporter.breadcrumbs) {
            EXPECT_EQ(crumb.category, QStringLiteral("navigation"));
            out.append(crumb.message);
        }
        return out;
    }

    test::SignedInClient remote;
    auth::Identity identity{
        {.handle = [this] { return remote.client.exchange.handle(); }, .session = remote.session}};
    platform::FakeErrorReporter reporter;
    Router router{
        {.auth = remote.session.authInfo(), .identity = identity, .errorReporter = &reporter}};
};

TEST_F(RouterTest, SignedOutEveryAddressShowsTheSignInPage) {
    EXPECT_EQ(router.path(), kRoot);
    EXPECT_EQ(router.match().screen, Screen::signIn);
    for (const char* address :
         {"/floor", "/bot", "/username", "/nowhere", "/auth/callback?state=or.a&code=1"}) {
        router.go(QString::fromUtf8(address));
        // The whole location is compared, not just the path, so the query of the callback address
        // has to be gone as well.
        EXPECT_EQ(router.location(), QUrl(kRoot)) << address;
    }
    // The sign-in page lies outside the shell, so there is no current branch.
    EXPECT_EQ(router.currentBranch(), std::nullopt);
}

TEST_F(RouterTest, ASettlingIdentityMovesTheSignInPageOn) {
    // The delay keeps the identity loading long enough for the two checks that follow the sign-in.
    answer(kNamed, 80ms);
    remote.signIn(test::kTraderA);
    EXPECT_TRUE(identity.loading()) << "the redirect starts the load";
    EXPECT_EQ(router.path(), kRoot) << "no redirect while the identity loads";
    ASSERT_TRUE(test::processEventsUntil([&] { return router.path() == kFloor; }));
    EXPECT_EQ(router.currentBranch(), kFloorBranch);
    // The redirect has run at the sign-in and again when the identity settled, yet the load was
    // started only once.
    EXPECT_EQ(remote.server.requestsTo("/rpc/exchange/handle").size(), 1U);

    remote.signOut();
    EXPECT_EQ(router.path(), kRoot);
    EXPECT_TRUE(router.branch(kFloorBranch).pages.empty());
}

TEST_F(RouterTest, ATraderWithoutANameIsSentToTheClaimUntilNamed) {
    signInAndSettle(kUnnamed);
    EXPECT_EQ(router.path(), kUsername);
    router.go(QStringLiteral("/floor"));
    EXPECT_EQ(router.path(), kUsername);

    // No navigation call is needed: for a trader with a name the claim page redirects to the
    // floor, so running the rules again on the current path is enough.
    identity.named(QStringLiteral("alice"));
    EXPECT_EQ(router.path(), kFloor) << "naming the trader runs the redirect again";
}

TEST_F(RouterTest, AFailedIdentityCountsAsNamedWithoutBots) {
    remote.server.route("/rpc/exchange/handle", HttpReply::withStatus(500, "Internal"));
    remote.signIn(test::kTraderA);
    // Waits for the failure itself, so the checks below cannot pass on an identity that settled
    // normally.
    ASSERT_TRUE(test::processEventsUntil([&] { return identity.failed(); }));
    test::drainEvents();
    EXPECT_EQ(router.path(), kFloor);
    // Failure lets the trader into the shell but grants no access, so bots lead back to the floor.
    router.go(QStringLiteral("/bot"));
    EXPECT_EQ(router.path(), kFloor);
}

TEST_F(RouterTest, BotsNeedStrategyAccess) {
    signInAndSettle(kNamed);
    router.go(QStringLiteral("/bot"));
    EXPECT_EQ(router.path(), kFloor);

    answer(kNamedWithBots);
    // Access comes with the server's answer, so the identity has to fetch the new one before bots
    // can open.
    test::runTask(identity.reload());
    router.go(QStringLiteral("/bot"));
    EXPECT_EQ(router.path(), kBot);
    EXPECT_EQ(router.currentBranch(), kBotBranch);
}

TEST_F(RouterTest, BranchesKeepTheirPagesAndTheCurrentOneResets) {
    signInAndSettle(kNamed);
    router.go(QStringLiteral("/floor?symbol=XYZ"));
    // Pages go onto the stack of the branch being shown: these two belong to the floor, and the
    // page pushed after the switch belongs to branch 3.
    router.pushPage(QStringLiteral("listing"));
    router.pushPage(QStringLiteral("detail"));
    router.goBranch(3);
    EXPECT_EQ(router.path(), QStringLiteral("/leaderboard"));
    router.pushPage(QStringLiteral("trader"));
    router.goBranch(kSettingsBranch);
    EXPECT_EQ(router.path(), QStringLiteral("/settings"));

    // Returning to a branch restores its last address with the query, as well as its pages in the
    // order they were pushed.
    router.goBranch(kFloorBranch);
    EXPECT_EQ(router.location(), QUrl(QStringLiteral("/floor?symbol=XYZ")));
    EXPECT_EQ(router.symbol(), QStringLiteral("XYZ"));
    EXPECT_EQ(router.branch(kFloorBranch).pages,
              (std::vector<QString>{QStringLiteral("listing"), QStringLiteral("detail")}));
    EXPECT_EQ(router.branch(3).pages, std::vector<QString>{QStringLiteral("trader")});

    router.popPage();
    EXPECT_EQ(router.branch(kFloorBranch).pages, std::vector<QString>{QStringLiteral("listing")});

    // The same call as before, but the floor is now already shown, so it resets the branch: the
    // symbol in the query and the remaining page both go.
    router.goBranch(kFloorBranch);
    EXPECT_EQ(router.location(), QUrl(kFloor)) << "the section shown goes back to its root";
    EXPECT_TRUE(router.branch(kFloorBranch).pages.empty());
    EXPECT_EQ(router.branch(3).pages, std::vector<QString>{QStringLiteral("trader")})
        << "other branches keep theirs";

    // This trader has a name but no access, so the switch to bots is turned back to the floor.
    router.goBranch(kBotBranch);
    EXPECT_EQ(router.path(), kFloor) << "a branch switch passes the redirect too";
    // Branches count from 0, so kBranchCount is the first number out of range; it throws instead
    // of being clamped.
    EXPECT_THROW(router.goBranch(kBranchCount), core::ArgumentError);
}

TEST_F(RouterTest, TheSymbolParameterReachesTheShell) {
    signInAndSettle(kNamed);
    EXPECT_EQ(router.symbol(), std::nullopt);
    router.go(QStringLiteral("/floor?symbol=XYZ"));
    EXPECT_EQ(router.currentBranch(), kFloorBranch);
    EXPECT_EQ(router.symbol(), QStringLiteral("XYZ"));
    // An empty symbol reads the same as none, so the shell never receives an empty string for it.
    router.go(QStringLiteral("/floor?symbol="));
    EXPECT_EQ(router.symbol(), std::nullopt);
    // The symbol is read from the current location, so it does not carry over to another branch.
    router.go(QStringLiteral("/heatmap"));
    EXPECT_EQ(router.symbol(), std::nullopt);
}

TEST_F(RouterTest, AnUnknownAddressShowsTheErrorPage) {
    signInAndSettle(kNamed);
    router.pushPage(QStringLiteral("detail"));
    router.go(QStringLiteral("/nowhere?x=1"));
    // The unknown path stays as the current address, without its query, while the screen changes
    // to the error page.
    EXPECT_EQ(router.path(), QStringLiteral("/nowhere"));
    EXPECT_EQ(router.match().screen, Screen::notFound);
    EXPECT_EQ(router.currentBranch(), std::nullopt);
    // No branch is current here, so there is no stack for this page to go onto.
    router.pushPage(QStringLiteral("ignored"));
    router.go(QStringLiteral("/journal"));
    EXPECT_TRUE(router.branch(kFloorBranch).pages.empty()) << "leaving the shell discards it";
}

TEST_F(RouterTest, TheSignInReturnIsRedirectedAndItsQueryNeverRecorded) {
    // Has to exist before the sign-in, so that the log lines of every navigation in this test are
    // captured.
    test::LogCapture log;
    signInAndSettle(kNamedWithBots);
    // In a custom-scheme address like this one, URL parsing takes "auth" as the host and leaves
    // only "/callback" as the path. The router still has to recognise it as the callback, just
    // like the plain path used next.
    router.openUnclaimed(
        QUrl(QStringLiteral("plovermint://auth/callback?code=s3cret&state=or.k9")));
    EXPECT_EQ(router.path(), kBot);
    router.openUnclaimed(QUrl(QStringLiteral("/auth/callback?code=s3cret&state=mac.k9")));
    EXPECT_EQ(router.path(), kFloor) << "not the gateway's: via the sign-in page to the floor";
    router.openUnclaimed(QUrl(QStringLiteral("https://example.com/auth/other?code=s3cret")));
    EXPECT_EQ(router.path(), kFloor) << "other addresses are ignored";
    // The query looks like a gateway return, but the path is the journal, so nothing is redirected
    // and the address is kept in full.
    router.go(QStringLiteral("/journal?code=s3cret&state=or.k9"));
    EXPECT_EQ(router.path(), QStringLiteral("/journal"));

    // One entry for each place where navigation came to rest, by path only. The callback itself,
    // the sign-in page passed on the way to the floor and the ignored address leave no entry.
    EXPECT_EQ(crumbs(), (QStringList{kRoot, QStringLiteral("/floor"), QStringLiteral("/bot"),
                                     QStringLiteral("/floor"), QStringLiteral("/journal")}));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("k9"))) << line.toStdString();
    }
    EXPECT_EQ(router.location().query(), QStringLiteral("code=s3cret&state=or.k9"))
        << "the query stays in memory";
}

}  // namespace
}  // namespace pm::app::shell
