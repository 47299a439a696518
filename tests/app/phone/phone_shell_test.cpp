/*
 * Checks the phone shell from its start state to its removal: which tab a route opens, how page
 * requests reach their tab, and how the bar, search button, focus and animations follow the shown
 * tab. Most tests build the app at a chosen width and resize it, since a narrow window creates the
 * shell and a wide one deletes it. State the shell holds is lost with it, while the feed, desk and
 * chat belong to the host and survive. The shell also registers itself for push taps and for the
 * menu's search, and both must pass on properly when layouts change.
 */
#include "app/phone/phone_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStackedWidget>

#include "app/phone/home_tab.h"
#include "app/phone/markets_tab.h"
#include "app/phone/phone_bottom_bar.h"
#include "app/phone/portfolio_tab.h"
#include "app/phone/rolling_number.h"
#include "app/phone/trade_tab.h"
#include "app/phone/underline_tabs.h"
#include "app/terminal/floor_services.h"
#include "app/terminal/ui/overlay_host.h"
#include "app/terminal/ui/symbol_search.h"
#include "app/terminal/ui/workspace.h"
#include "phone_fixture.h"
#include "support/widget_probes.h"

namespace pm::app::phone {
namespace {

using test::drainEvents;
using test::processEventsUntil;

// A symbol matters for the branches with no phone page of their own: 0, 7, -1 or none. These open
// Trade with a symbol and Home without. The other branches name a page and ignore the symbol, so
// branch 1 opens the heatmap either way.
TEST(PhoneShellStart, TheBranchPicksTheFirstTabAndRequest) {
    const struct {
        std::optional<int> branch;
        bool symbol;
        PhoneTab tab;
        const char* request;  // "" for none
    } cases[] = {
        {0, false, PhoneTab::home, ""},
        {0, true, PhoneTab::trade, ""},
        {1, false, PhoneTab::markets, "heatmap"},
        {1, true, PhoneTab::markets, "heatmap"},
        {2, false, PhoneTab::markets, "rivals"},
        {3, true, PhoneTab::more, "ranks"},
        {4, false, PhoneTab::portfolio, "journal"},
        {5, false, PhoneTab::more, "settings"},
        {6, true, PhoneTab::more, "bot"},
        {7, false, PhoneTab::home, ""},
        {7, true, PhoneTab::trade, ""},
        {-1, true, PhoneTab::trade, ""},
        {std::nullopt, false, PhoneTab::home, ""},
    };
    for (const auto& c : cases) {
        const auto start = PhoneShell::startFor(
            c.branch, c.symbol ? std::optional<QString>(QStringLiteral("GLD")) : std::nullopt);
        // The label prints -99 for a missing branch, to keep it apart from the -1 that is a case
        // in the table.
        const auto label = QStringLiteral("branch %1, symbol %2")
                               .arg(c.branch.value_or(-99))
                               .arg(c.symbol)
                               .toStdString();
        EXPECT_EQ(start.tab, c.tab) << label;
        // Whichever request is held is turned into its name, and the string stays empty when there
        // is none, which matches the "" in the table.
        QString request;
        if (start.requests.markets) {
            request = requestName(start.requests.markets->value());
        }
        if (start.requests.portfolio) {
            request = requestName(start.requests.portfolio->value());
        }
        if (start.requests.more) {
            request = requestName(start.requests.more->value());
        }
        EXPECT_EQ(request, QString::fromUtf8(c.request)) << label;
        EXPECT_FALSE(start.requests.chat) << label;
    }
}

// A request carries a serial besides its value, so two requests for the heatmap differ while a
// request equals itself. isNewRequest compares the held request with the serial last obeyed, which
// lets a tab obey each request once.
TEST(PageRequests, EveryRequestIsNewEvenForTheSamePage) {
    const PageRequest<MarketsView> first(MarketsView::heatmap);
    const PageRequest<MarketsView> second(MarketsView::heatmap);
    EXPECT_FALSE(first.sameRequest(second));
    EXPECT_TRUE(first.sameRequest(first));
    const std::optional<PageRequest<MarketsView>> held = first;
    // No serial obeyed yet, so a held request counts as new.
    EXPECT_TRUE(isNewRequest(held, std::nullopt));
    EXPECT_FALSE(isNewRequest(held, first.serial()));
    EXPECT_TRUE(isNewRequest(held, second.serial()));
    // With no request held there is nothing to obey, even if none was obeyed before.
    EXPECT_FALSE(isNewRequest(std::optional<PageRequest<MarketsView>>(), std::nullopt));
}

class PhoneShellTest : public test::PhoneOnTheFloor {};

// Takes one app through wide, narrow, wide and narrow again. The shell has to be created and
// deleted each time, while the objects of the host must stay the same.
TEST_F(PhoneShellTest, TheShellLivesOnlyWhileTheWindowIsCompact) {
    makeShell(1200);
    EXPECT_EQ(appShell->shownLayout(), appShell->desktop());
    EXPECT_EQ(phone(), nullptr);
    EXPECT_EQ(host().phoneShell(), nullptr);
    // The addresses are kept to compare at the end: the same address shows that a layout change
    // did not rebuild the object.
    auto* feed = &host().feed();
    auto* desk = &host().desk();
    auto* chat = &host().chat();

    router.go(QStringLiteral("/floor?symbol=GLD"));
    // The route's symbol reaches the desk once the floor's catalog has it, which a busy machine
    // may take longer than one turn of the event loop for.
    ASSERT_TRUE(processEventsUntil([this] {
        return host().desk().activeSymbol.value() == std::optional<QString>(QStringLiteral("GLD"));
    }));
    resizeTo(839);
    ASSERT_NE(phone(), nullptr);
    EXPECT_EQ(appShell->shownLayout(), phone());
    EXPECT_EQ(phone()->tab(), PhoneTab::trade) << "the route's symbol opens Trade";
    EXPECT_NE(phone()->page(PhoneTab::trade), nullptr);
    EXPECT_EQ(phone()->findChild<QWidget*>(QStringLiteral("phone-tab-trade")),
              phone()->page(PhoneTab::trade));
    // The shell has several base classes, so the cast picks the address of this interface within
    // it, which is what the host stores.
    EXPECT_EQ(host().phoneShell(), static_cast<push::PhoneShellActions*>(phone()));
    // Leaves a hidden bar and a portfolio request behind, so that the second shell can be shown to
    // start without them.
    phone()->setBarHidden(true);
    phone()->showPortfolio(PortfolioView::trades);

    // The fixture's accessor returns null once the shell is gone; a QPointer to this very shell
    // shows that it was deleted and not just hidden.
    const QPointer<PhoneShell> gone = phone();
    resizeTo(1300);
    EXPECT_TRUE(gone.isNull()) << "widening deletes the shell";
    EXPECT_EQ(appShell->shownLayout(), appShell->desktop());
    EXPECT_EQ(host().phoneShell(), nullptr);
    // No phone shell is registered at this width, so the tap has to be answered by navigation.
    push.pendingTap().set(
        push::PushTarget{.symbol = std::nullopt, .to = push::PushDestination::ranks});
    ASSERT_TRUE(processEventsUntil([this] { return router.path() == "/leaderboard"; }))
        << "a ranks tap opens the desktop leaderboard";
    EXPECT_EQ(&host().feed(), feed);
    EXPECT_EQ(&host().desk(), desk);
    EXPECT_EQ(&host().chat(), chat);
    EXPECT_EQ(host().desk().activeSymbol.value(), std::optional<QString>(QStringLiteral("GLD")));

    // The route is /leaderboard by now, so the new shell starts on More with the ranks, although
    // the desk still has GLD active.
    resizeTo(800);
    ASSERT_NE(phone(), nullptr);
    EXPECT_EQ(phone()->tab(), PhoneTab::more) << "a fresh shell reads the route again";
    EXPECT_EQ(moreTab()->shownSection(), MoreSection::ranks);
    EXPECT_FALSE(phone()->barHidden());
    EXPECT_FALSE(phone()->requests().portfolio) << "requests are not carried over";
    EXPECT_EQ(phone()->page(PhoneTab::trade), nullptr) << "nor are its tabs";
    EXPECT_EQ(host().phoneShell(), static_cast<push::PhoneShellActions*>(phone()));
}

// A tab's page is built at its first visit and kept afterwards. Requests are kept too, so the test
// alternates between requests, the user's own choices and tab changes to show which of them sets
// the view.
TEST_F(PhoneShellTest, OnlyVisitedTabsExistAndRequestsReachTheirTab) {
    makeShell(800);
    PhoneShell* shell = phone();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->tab(), PhoneTab::home);
    for (PhoneTab tab : {PhoneTab::markets, PhoneTab::trade, PhoneTab::portfolio, PhoneTab::more}) {
        EXPECT_EQ(shell->page(tab), nullptr) << phoneTabName(tab).toStdString();
    }
    EXPECT_TRUE(shell->page(PhoneTab::home)->tickersEnabled());

    // The count is taken first, so the check does not depend on how often the shell refreshed
    // while it was being built.
    const int before = shell->refreshCount();
    shell->showTab(PhoneTab::home);
    EXPECT_EQ(shell->refreshCount(), before) << "the shown tab refreshes nothing";

    shell->showMore(MoreSection::settings);
    EXPECT_EQ(shell->tab(), PhoneTab::more);
    EXPECT_FALSE(shell->page(PhoneTab::home)->tickersEnabled()) << "hidden tabs pause";
    EXPECT_TRUE(shell->page(PhoneTab::more)->tickersEnabled());
    ASSERT_NE(moreTab()->page(), nullptr);
    EXPECT_EQ(moreTab()->page()->section(), MoreSection::settings);
    // More is already the shown tab, so no tab change happens here; the request has to reach the
    // page by itself.
    shell->showMore(MoreSection::ranks);
    ASSERT_NE(moreTab()->page(), nullptr) << "the shown More tab still hears the new section";
    EXPECT_EQ(moreTab()->page()->section(), MoreSection::ranks);
    // goBack reports whether it had a page to close.
    EXPECT_TRUE(moreTab()->goBack());
    EXPECT_EQ(moreTab()->page(), nullptr);

    shell->showPortfolio(PortfolioView::orders);
    auto* portfolio = qobject_cast<PortfolioTab*>(shell->page(PhoneTab::portfolio));
    ASSERT_NE(portfolio, nullptr);
    EXPECT_EQ(portfolio->view(), PortfolioView::orders);
    // The user's choice now differs from the orders request that the shell still holds. Leaving
    // and returning must not apply that request again, because its serial was already obeyed.
    portfolio->choose(PortfolioView::trades);
    shell->showTab(PhoneTab::home);
    shell->showTab(PhoneTab::portfolio);
    EXPECT_EQ(portfolio->view(), PortfolioView::trades) << "a kept request is not obeyed again";
    shell->showTab(PhoneTab::home);
    // Same value as the earlier request but with a new serial, so it overrides the user's choice
    // of trades.
    shell->showPortfolio(PortfolioView::orders);
    EXPECT_EQ(portfolio->view(), PortfolioView::orders) << "one view asked twice is two requests";
    // The More page was closed with goBack, and the tab changes since then must not have opened it
    // again from the kept ranks request.
    EXPECT_EQ(moreTab()->shownSection(), std::nullopt) << "a kept request is not re-obeyed";

    shell->openChat();
    auto* trade = qobject_cast<TradeTab*>(shell->page(PhoneTab::trade));
    ASSERT_NE(trade, nullptr);
    EXPECT_EQ(trade->view(), TradeView::chat);
    // Moves away from chat while Trade stays shown, so the next request has to act on a tab that
    // is already in front.
    trade->choose(TradeView::book);
    shell->openChat();
    EXPECT_EQ(shell->tab(), PhoneTab::trade);
    EXPECT_EQ(trade->view(), TradeView::chat) << "a second chat request is a new one";

    shell->showMarkets(MarketsView::rivals);
    auto* markets = qobject_cast<MarketsTab*>(shell->page(PhoneTab::markets));
    ASSERT_NE(markets, nullptr);
    EXPECT_EQ(markets->page(), MarketsPage::of(MarketsView::rivals));
    int visited = 0;
    // Home, More, Portfolio, Trade and Markets have each been shown once by now, so all five pages
    // exist.
    for (PhoneTab tab : kPhoneTabs) {
        visited += shell->page(tab) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(visited, 5);
}

// Covers the layout around the pages, the ways to activate a bar item, and mirroring for
// right-to-left languages.
TEST_F(PhoneShellTest, BarAndSearchButtonFollowTheTab) {
    makeShell(800);
    PhoneShell* shell = phone();
    PhoneBottomBar* bar = shell->bottomBar();
    const struct {
        PhoneTab tab;
        bool search;
    } cases[] = {{PhoneTab::home, true},
                 {PhoneTab::markets, true},
                 {PhoneTab::trade, false},
                 {PhoneTab::portfolio, false},
                 {PhoneTab::more, false}};
    for (const auto& c : cases) {
        shell->showTab(c.tab);
        EXPECT_EQ(shell->searchButton()->isVisible(), c.search)
            << phoneTabName(c.tab).toStdString();
        EXPECT_TRUE(bar->item(c.tab)->selected());
        // The pages end where the bar begins; Home and Markets keep the search button's room.
        const PhoneTabPage* page = shell->page(c.tab);
        // The page's lower edge is mapped into the shell's coordinates to compare it with the
        // bar's top: the two meet without a gap or an overlap.
        EXPECT_EQ(page->mapTo(shell, QPoint(0, page->height())).y(), bar->y());
        EXPECT_EQ(page->bottomInset() > 0, c.search);
        if (c.search) {
            // The page runs on behind the search button. Its height less the inset must end at or
            // above the button's top, so that the last of its content can scroll clear of it.
            EXPECT_LE(page->mapTo(shell, QPoint(0, page->height() - page->bottomInset())).y(),
                      shell->searchButton()->y());
        }
    }
    shell->showTab(PhoneTab::trade);
    // The wish to hide the bar is kept across tabs but takes effect on Trade, not on Home, so a
    // user on Home is never left without navigation.
    shell->setBarHidden(true);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(shell->page(PhoneTab::trade)->bottomInset(), 0);
    EXPECT_EQ(shell->page(PhoneTab::trade)->height(), shell->height()) << "the whole height";
    shell->showTab(PhoneTab::home);
    EXPECT_TRUE(bar->isVisible()) << "a hidden bar shows on Home";
    shell->showTab(PhoneTab::trade);
    EXPECT_FALSE(bar->isVisible()) << "and hides again on Trade";
    shell->setBarHidden(false);
    EXPECT_TRUE(bar->isVisible());

    // A tap on an item, by mouse and by touch.
    QTest::mouseClick(bar->item(PhoneTab::portfolio), Qt::LeftButton);
    EXPECT_EQ(shell->tab(), PhoneTab::portfolio);
    static QPointingDevice* touch = QTest::createTouchDevice();
    // The touch point is given relative to the window, because the events are sent there and Qt
    // finds the item under them.
    const QPoint at = bar->item(PhoneTab::markets)->mapTo(&window, QPoint(20, 20));
    // A touch sequence is sent when its temporary object is destroyed at the end of the statement.
    // Press and release therefore need separate statements to arrive as two events.
    QTest::touchEvent(&window, touch).press(0, at, &window);
    QTest::touchEvent(&window, touch).release(0, at, &window);
    drainEvents();
    EXPECT_EQ(shell->tab(), PhoneTab::markets) << "a touch tap";
    bar->item(PhoneTab::more)->setFocus();
    QTest::keyClick(bar->item(PhoneTab::more), Qt::Key_Space);
    EXPECT_EQ(shell->tab(), PhoneTab::more) << "Space on a focused item";
    bar->item(PhoneTab::home)->setFocus();
    QTest::keyClick(bar->item(PhoneTab::home), Qt::Key_Return);
    EXPECT_EQ(shell->tab(), PhoneTab::home) << "Enter on a focused item";
    bar->item(PhoneTab::home)->setFocus();
    QTest::keyClick(bar->item(PhoneTab::home), Qt::Key_Tab);
    // Space and Enter activate an item, but Tab must not be swallowed, or the keyboard could not
    // leave the bar.
    EXPECT_NE(QApplication::focusWidget(), bar->item(PhoneTab::home)) << "Tab moves on";
    EXPECT_EQ(bar->item(PhoneTab::more)->accessibleName(), QStringLiteral("More"));

    // The search button at the bottom end corner: the right, or the left right to left; the bar's
    // items in their order from the start edge, Home at the right right to left. Both change sides
    // with the direction, the window's size unchanged (a change of language).
    const auto itemsFromTheStart = [&](bool rtl) {
        // Compares each item with the one before it. Left to right, x must grow from item to item,
        // and right to left it must shrink; equal positions fail in both directions.
        for (std::size_t i = 1; i < kPhoneTabs.size(); ++i) {
            const int before = bar->item(kPhoneTabs[i - 1])->x();
            const int after = bar->item(kPhoneTabs[i])->x();
            if (rtl ? after >= before : after <= before) {
                return false;
            }
        }
        return true;
    };
    shell->showTab(PhoneTab::home);
    PhoneSearchButton* search = shell->searchButton();
    // QRect::right() is left + width - 1, so a margin of 16 puts the edge at width - 17, which is
    // 783 in a shell 800 wide.
    EXPECT_EQ(search->geometry().right(), shell->width() - 1 - 16);
    EXPECT_TRUE(itemsFromTheStart(false));
    // Only the direction changes, with no resize to trigger a new layout, so the shell and the bar
    // have to react to the direction itself.
    window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(search->geometry().left(), 16) << "moved when the direction changed";
    EXPECT_LT(search->geometry().bottom(), bar->geometry().top());
    EXPECT_TRUE(itemsFromTheStart(true)) << "the bar's items changed sides with the direction";
    // Switching back shows that the mirroring follows the current direction and does not just
    // happen once.
    window.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(search->geometry().right(), shell->width() - 1 - 16);
    EXPECT_TRUE(itemsFromTheStart(false));
}

// A tap on a push message switches the shell's tab and leaves the route alone. The second half
// checks that registration belongs to the latest shell.
TEST_F(PhoneShellTest, PushTapsAndRegistrationFollowTheShell) {
    makeShell(800);
    push.pendingTap().set(
        push::PushTarget{.symbol = std::nullopt, .to = push::PushDestination::ranks});
    ASSERT_TRUE(processEventsUntil([this] { return phone()->tab() == PhoneTab::more; }));
    EXPECT_EQ(moreTab()->shownSection(), MoreSection::ranks);
    EXPECT_EQ(router.path(), QStringLiteral("/floor")) << "the phone shell does not navigate";

    // A shell deleted after another registered leaves that one registered.
    auto* other = new PhoneShell(router, std::nullopt, {.pages = {}, .identity = &identity},
                                 phone()->parentWidget());
    // The newest shell takes over the registration while the first is still alive.
    EXPECT_EQ(host().phoneShell(), static_cast<push::PhoneShellActions*>(other));
    const QPointer<PhoneShell> first = phone();
    // The older shell must clear the registration only if it is still its own. Clearing it
    // regardless would leave push taps without a receiver while the other shell lives.
    delete first.data();
    EXPECT_EQ(host().phoneShell(), static_cast<push::PhoneShellActions*>(other));
    delete other;
    EXPECT_EQ(host().phoneShell(), nullptr);
}

// PhoneNav::of searches from a widget through its parents. Inside the shell it finds the shell,
// and a widget without one above it gets an exception, not a null.
TEST_F(PhoneShellTest, PhoneNavIsFoundOnlyInsideTheShell) {
    makeShell(800);
    QWidget* inside = phone()->page(PhoneTab::home);
    EXPECT_EQ(&PhoneNav::of(inside), static_cast<PhoneNav*>(phone()));
    QWidget outside;
    try {
        PhoneNav::of(&outside);
        // Reached when nothing was thrown, so that a missing exception fails the test.
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "No PhoneNav above this widget.");
    }
    int changes = 0;
    QObject::connect(phone(), &PhoneShell::tabChanged, phone(), [&changes] { ++changes; });
    phone()->showTab(PhoneTab::more);
    // The second call asks for the tab already shown and must not emit the signal, so the count
    // stays at 1.
    phone()->showTab(PhoneTab::more);
    EXPECT_EQ(changes, 1);
}

// The menu's search is a hook with one owner at a time. The phone shell takes it when it appears
// and gives it back to the previous owner when it goes.
TEST_F(PhoneShellTest, TheMenuSearchRunsThePhoneSearchWhileTheShellShows) {
    makeShell(1200);
    terminal::WindowHook& hook = host().window().onSearch;
    // Kept as an untyped address, as it is only compared: the owner after widening must be the
    // very same object.
    const void* desktopOwner = hook.owner();
    resizeTo(800);
    EXPECT_EQ(hook.owner(), static_cast<const void*>(phone()));
    ASSERT_TRUE(hook.run());
    drainEvents();
    auto& overlays = terminal::WindowContext::of(&window).overlays();
    EXPECT_NE(overlays.sheet(), nullptr) << "the menu's search opens the phone's search sheet";
    // Closed before the window widens, so that the change of layout is tested without a sheet left
    // open.
    overlays.closeSheet();
    drainEvents();
    resizeTo(1200);
    EXPECT_EQ(hook.owner(), desktopOwner) << "the desktop's hook is back";
}

// Selection and focus ring are separate things on a bar item. A ring is for focus that came by
// keyboard, so a tab change by pointer must not leave one on any item.
TEST_F(PhoneShellTest, FocusLeavingWithItsTabRingsNothingInTheBar) {
    makeShell(800);
    window.activateWindow();
    // Qt reports a focus widget only for an active window, so without activation the hasFocus
    // checks below would fail whatever the shell did.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* home = qobject_cast<HomeTab*>(phone()->page(PhoneTab::home));
    ASSERT_NE(home, nullptr);
    // A quick action clicked on Home keeps the focus as Home goes out of sight.
    QuickActionButton* ranks = home->quickActions()->button(QStringLiteral("ranks"));
    ranks->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(ranks->hasFocus());
    // The click opens More and hides Home together with the focused button. Qt then passes the
    // focus of a hidden widget along the tab chain as if Tab had been pressed, which could light
    // up a ring on a bar item.
    QTest::mouseClick(ranks, Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(phone()->tab(), PhoneTab::more);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(qobject_cast<PhoneBarItem*>(focused), nullptr)
        << "no bar item took the focus as if by the Tab key";
    EXPECT_FALSE(home->isAncestorOf(focused));

    // Home reached by the Tab key wears a ring; More chosen by pointer takes the focus from it.
    PhoneBottomBar* bar = phone()->bottomBar();
    phone()->showTab(PhoneTab::home);
    // The focus reason decides about the ring: this one stands for the Tab key, unlike the mouse
    // reason used on the button above.
    bar->item(PhoneTab::home)->setFocus(Qt::TabFocusReason);
    const auto ringed = [&](PhoneTab tab) { return bar->item(tab)->focusRing(); };
    EXPECT_TRUE(ringed(PhoneTab::home));
    QTest::mouseClick(bar->item(PhoneTab::more), Qt::LeftButton);
    ASSERT_EQ(phone()->tab(), PhoneTab::more);
    EXPECT_FALSE(bar->item(PhoneTab::home)->hasFocus());
    EXPECT_FALSE(ringed(PhoneTab::home)) << "no ring on Home while More is selected";
    EXPECT_FALSE(ringed(PhoneTab::more)) << "nor on More, chosen by pointer";
}

// Checks the three animated parts first with animations on, to show that they do animate, and then
// with them off. The same actions must then reach their end state at once.
TEST_F(PhoneShellTest, WithAnimationsOffTheBarThePagerAndTheFigureJump) {
    makeShell(800);
    auto* home = qobject_cast<HomeTab*>(phone()->page(PhoneTab::home));
    ASSERT_NE(home, nullptr);
    RollingNumber* figure = home->value()->figure();
    EXPECT_TRUE(figure->animated());
    // The figure has no value until data arrives, and the steps below read it through the
    // optional, so the wait has to come first.
    ASSERT_TRUE(processEventsUntil([&] { return figure->value().has_value(); }));

    // On: the bar's background fades in, the pager slides, the figure rolls.
    phone()->showTab(PhoneTab::markets);
    auto* item =
        phone()->bottomBar()->findChild<PhoneBarItem*>(QStringLiteral("phone-nav-markets"));
    ASSERT_NE(item, nullptr);
    // Read before any events are processed, while the fade is still at its beginning.
    EXPECT_LT(item->selection(), 1.0) << "fading in";
    auto* markets = qobject_cast<MarketsTab*>(phone()->page(PhoneTab::markets));
    ASSERT_NE(markets, nullptr);
    drainEvents();
    markets->strip()->tap(markets->strip()->count() - 1);
    EXPECT_TRUE(markets->pager()->sliding());
    phone()->showTab(PhoneTab::home);
    drainEvents();
    // One more than the current value, so there is a change to roll to whatever the figure shows.
    figure->setValue(*figure->value() + 1);
    EXPECT_TRUE(figure->rolling());

    // Off: each jumps to its end at once, the roll under way too.
    animations.set(false);
    EXPECT_FALSE(figure->animated());
    EXPECT_FALSE(figure->rolling());
    figure->setValue(*figure->value() + 1);
    EXPECT_FALSE(figure->rolling());
    phone()->showTab(PhoneTab::markets);
    // Markets was deselected by the return to Home, so reaching 1.0 without processing events
    // means that the fade was skipped.
    EXPECT_EQ(item->selection(), 1.0);
    markets->strip()->tap(0);
    EXPECT_FALSE(markets->pager()->sliding());
    EXPECT_EQ(markets->pager()->current(), 0);
}

// Both layouts can want the menu's search. Building the desktop's workspace while the phone covers
// it must not take the hook away; showing the workspace does.
TEST_F(PhoneShellTest, TheMenuSearchStaysThePhonesWhenTheDesktopFloorIsBuiltBelowIt) {
    // Narrow on the leaderboard: the first chart builds the desktop floor, hidden under the phone.
    router.go(QStringLiteral("/leaderboard"));
    makeShell(800, true);
    ASSERT_NE(phone(), nullptr);
    terminal::WindowHook& hook = host().window().onSearch;
    EXPECT_EQ(hook.owner(), static_cast<const void*>(phone()));
    // Opening a chart leaves the leaderboard, and this is what first creates the workspace, after
    // the phone shell has already taken the hook.
    phone()->openChart(QStringLiteral("GLD"));
    drainEvents();
    // findChild also returns hidden widgets, so this proves that the workspace exists, and the
    // visibility is checked on its own.
    auto* workspace = appShell->findChild<terminal::Workspace*>();
    ASSERT_NE(workspace, nullptr) << "the desktop floor was built";
    EXPECT_FALSE(workspace->isVisible());
    EXPECT_EQ(hook.owner(), static_cast<const void*>(phone())) << "the hidden floor leaves it";

    auto& overlays = terminal::WindowContext::of(&window).overlays();
    ASSERT_TRUE(hook.run());
    drainEvents();
    EXPECT_NE(overlays.sheet(), nullptr) << "the menu's search opens the phone's search sheet";
    overlays.closeSheet();
    drainEvents();

    // Wide again: the shown floor's workspace searches; hidden, it declines.
    resizeTo(1200);
    ASSERT_TRUE(workspace->isVisible());
    EXPECT_EQ(hook.owner(), static_cast<const void*>(workspace));
    ASSERT_TRUE(hook.run());
    drainEvents();
    auto* dialog = window.findChild<terminal::SymbolSearchDialog*>();
    ASSERT_NE(dialog, nullptr) << "the desktop's search dialog";
    EXPECT_TRUE(dialog->isVisible());
    // The dialog is closed before leaving the floor, so the last run of the hook starts with no
    // search open.
    dialog->reject();
    drainEvents();
    router.go(QStringLiteral("/heatmap"));
    drainEvents();
    EXPECT_FALSE(workspace->isVisible());
    // The return value tells the caller whether a search was opened. On the heatmap the workspace
    // is out of sight and refuses, so no search appears over a page it does not belong to.
    EXPECT_FALSE(hook.run()) << "a hidden workspace does nothing and says so";
    EXPECT_EQ(overlays.sheet(), nullptr);
}

}  // namespace
}  // namespace pm::app::phone
