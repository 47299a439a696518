/*
 * Covers the choice of a leading symbol from watch quotes, the shared services handle, the window
 * hooks and the desk window. The handle and the hooks both hold one replaceable value: setting the
 * handle tells its listeners, while a hook runs its callback on request and lets only the current
 * owner clear it. A desk window owns its asks and its hooks but merely borrows the desk. The
 * handle outlives a single test, so the test that sets it must leave it null again.
 */
#include "app/terminal/floor_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "symbol_desk_fixture.h"

namespace pm::app::terminal {
namespace {

// Fills the two fields that a day's change is worked out from: 200 and 203 give 3 / 200 = +1.5 %.
WatchQuote quoteOf(double dayOpen, double last) {
    WatchQuote quote;
    quote.dayOpen = dayOpen;
    quote.last = last;
    return quote;
}

TEST(LeaderOfTest, TheFirstStrictlyHighestChangeLeads) {
    struct Case {
        const char* name;
        QStringList symbols;
        QHash<QString, WatchQuote> quotes;
        std::optional<QString> leader;
    };
    // Changes are compared in percent, not in points: B's rise of 3 on 200 loses to A's rise of 2
    // on 100. There is no leader when the top is shared, as with 102 / 100 and 51 / 50, or when
    // fewer than two of the symbols have a quote. A day open of 0 cannot be divided by and counts
    // as 0 %, so it loses to a rise of 0.5 % and ties with an unchanged quote.
    const std::vector<Case> cases = {
        {"A +2.0 % over B +1.5 %",
         {"A", "B"},
         {{"A", quoteOf(100, 102)}, {"B", quoteOf(200, 203)}},
         QStringLiteral("A")},
        {"B leads from second place",
         {"A", "B"},
         {{"A", quoteOf(100, 99)}, {"B", quoteOf(200, 203)}},
         QStringLiteral("B")},
        {"a tie at the top", {"A", "B"}, {{"A", quoteOf(100, 102)}, {"B", quoteOf(50, 51)}}, {}},
        {"a tie at the top behind a third",
         {"C", "A", "B"},
         {{"C", quoteOf(100, 90)}, {"A", quoteOf(100, 102)}, {"B", quoteOf(50, 51)}},
         {}},
        {"one quote only", {"A", "B"}, {{"A", quoteOf(100, 102)}}, {}},
        {"no quotes", {"A", "B"}, {}, {}},
        {"no symbols", {}, {{"A", quoteOf(100, 102)}}, {}},
        {"a symbol without a quote is skipped",
         {"A", "X", "B"},
         {{"A", quoteOf(100, 101)}, {"B", quoteOf(100, 103)}},
         QStringLiteral("B")},
        {"a quote outside the rivalry is not counted",
         {"A", "B"},
         {{"A", quoteOf(100, 101)}, {"B", quoteOf(100, 100)}, {"Z", quoteOf(1, 9)}},
         QStringLiteral("A")},
        {"a day open of 0 counts as no change",
         {"A", "B"},
         {{"A", quoteOf(0, 50)}, {"B", quoteOf(100, 100.5)}},
         QStringLiteral("B")},
        {"a day open of 0 ties with an unchanged quote",
         {"A", "B"},
         {{"A", quoteOf(0, 50)}, {"B", quoteOf(100, 100)}},
         {}},
        {"falls lead by the smaller fall",
         {"A", "B", "C"},
         {{"A", quoteOf(100, 95)}, {"B", quoteOf(100, 99)}, {"C", quoteOf(100, 97)}},
         QStringLiteral("B")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leaderOf(c.symbols, c.quotes), c.leader) << c.name;
    }
}

TEST(FloorServicesTest, TheHandleIsNullUntilSetAndListenersSeeBothChanges) {
    auto& current = FloorServices::current();
    ASSERT_EQ(current.value(), nullptr) << "null at start";
    std::vector<bool> seen;
    // The callback reads the handle itself, which shows that the new value is already in place
    // when listeners are told.
    const auto listener = current.addListener([&] { seen.push_back(current.value() != nullptr); });

    // The host publishes its services on sign-in and clears them when it goes.
    current.set(std::make_shared<const FloorServices>());
    current.set(nullptr);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(current.value(), nullptr);

    // Each session publishes a handle of its own, told apart from the last.
    const auto first = std::make_shared<const FloorServices>();
    current.set(first);
    // The copy has equal contents but its own address, and listeners must still be told, so
    // handles are compared by pointer. The first one is still held here, so the copy cannot reuse
    // its address. These three changes and the two before them make the 5 below.
    current.set(std::make_shared<const FloorServices>(*first));
    current.set(nullptr);
    EXPECT_EQ(seen.size(), 5u);
}

TEST(WindowHookTest, OnlyTheOwnerOfTheHeldCallbackClearsIt) {
    int workspace = 0;
    int symbolWindow = 0;
    // Only the addresses of these two serve as owners. Their equal values do not matter, as two
    // live objects never share an address.
    const int workspaceOwner = 0;
    const int symbolWindowOwner = 0;
    WindowHook hook;
    EXPECT_FALSE(hook.run()) << "nothing to run";

    hook.set(&workspaceOwner, [&] { return ++workspace > 0; });
    EXPECT_TRUE(hook.run());
    EXPECT_EQ(workspace, 1);

    // Another view replaces the callback: the first owner's clear leaves it in place.
    hook.set(&symbolWindowOwner, [&] { return ++symbolWindow > 0; });
    // Without the owner check, a view that closes late would remove the callback of the view that
    // took its place.
    EXPECT_FALSE(hook.clearIf(&workspaceOwner));
    EXPECT_TRUE(hook.run());
    EXPECT_EQ(symbolWindow, 1);
    EXPECT_EQ(workspace, 1);

    EXPECT_TRUE(hook.clearIf(&symbolWindowOwner));
    EXPECT_FALSE(hook.isSet());
    EXPECT_EQ(hook.owner(), nullptr);
    EXPECT_FALSE(hook.clearIf(&symbolWindowOwner)) << "already clear";
}

TEST(WindowHookTest, ACallbackMayClearItsOwnHookWhileItRuns) {
    const int owner = 0;
    WindowHook hook;
    int runs = 0;
    hook.set(&owner, [&] {
        ++runs;
        // This empties the hook while its callback is still on the stack. The callable being run
        // has to survive until it returns, and run must still hand back its result.
        hook.clear();
        return true;
    });
    EXPECT_TRUE(hook.run());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(hook.isSet());
}

TEST(WindowHookTest, ACallbackThatDeclinesReportsThatNothingRan) {
    const int owner = 0;
    WindowHook hook;
    bool shown = false;
    int searches = 0;
    // The flag is captured by reference, so the same callback declines at first and accepts once
    // the view is shown, without being set again.
    hook.set(&owner, [&] {
        if (!shown) {
            return false;
        }
        ++searches;
        return true;
    });
    EXPECT_FALSE(hook.run()) << "a hidden view does nothing and says so";
    shown = true;
    EXPECT_TRUE(hook.run());
    EXPECT_EQ(searches, 1);
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class DeskWindowTest : public pm::test::SymbolDeskTest {};

TEST_F(DeskWindowTest, TheWindowMakesAndDisposesItsAsksButLeavesTheDesk) {
    SymbolDesk& desk = open();
    auto window = std::make_unique<DeskWindow>(desk);
    EXPECT_EQ(&window->desk(), &desk);
    ASSERT_NE(window->asks(), nullptr);
    EXPECT_FALSE(window->onSearch.isSet());
    EXPECT_FALSE(window->onResetLayout.isSet());
    EXPECT_EQ(window->toastContext, nullptr);

    int asked = 0;
    const auto listener = window->asks()->addListener([&] { ++asked; });
    window->asks()->ask(broker::OrderSide::sell);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window->asks()->pending(), broker::OrderSide::sell);

    // A QPointer turns null by itself when its object is destroyed. It therefore proves that the
    // asks were deleted, not just dropped by the window, where a raw pointer would dangle.
    const QPointer<trading::TicketAsks> asks = window->asks();
    window->dispose();
    EXPECT_TRUE(window->disposed());
    EXPECT_EQ(asks, nullptr) << "the asks went with the window";
    EXPECT_EQ(window->asks(), nullptr);
    EXPECT_FALSE(desk.disposed()) << "the desk is its owner's";
    window->dispose();  // idempotent
    // The destructor runs after an explicit dispose and must not release anything twice or touch
    // the desk.
    window.reset();
    EXPECT_FALSE(desk.disposed());
}

TEST_F(DeskWindowTest, ToastContextFollowsTheViewItNames) {
    DeskWindow window(open());
    auto view = std::make_unique<QObject>();
    // The window does not own the view. The pointer has to clear itself when the view is
    // destroyed, since nothing tells the window.
    window.toastContext = view.get();
    EXPECT_EQ(window.toastContext, view.get());
    view.reset();
    EXPECT_EQ(window.toastContext, nullptr) << "a gone view is no place for toasts";
}

}  // namespace
}  // namespace pm::app::terminal
