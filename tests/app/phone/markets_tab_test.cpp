// The Markets tab on the local floor: its pages, the pager's jumps, slides and swipes, the lists'
// rows (toggle, tap, hold, keys), the watchlist's row menu, listing and delisting.
#include "app/phone/markets_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/phone/card_rows.h"
#include "app/phone/market_row.h"
#include "app/phone/markets_list.h"
#include "app/phone/phone_input.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/underline_tabs.h"
#include "app/screens/community_screens.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/listing_credit_view.h"
#include "app/terminal/ui/overlay_host.h"
#include "phone_fixture.h"

namespace markets_tab_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;

// Both pages are compared by value with what the tab reports. The strip and the pager share one
// order, watchlist at index 0 and All at index 1, and the tests rely on those numbers.
const MarketsPage kWatchlist = MarketsPage::of(MarketsView::watchlist);
const MarketsPage kAll = MarketsPage::of(MarketsView::all);

// Drives the tab in two ways: markets() gives the shell's own instance, and ownTab() builds a
// second one whose options a test can choose. The helpers send real mouse events to viewports,
// then wait for the slide or the sheet to settle, because the pager and the row menu both finish
// after the call that started them. Helpers that use ASSERT return void, as gtest requires, so a
// failure there leaves only the helper.
class MarketsTabTest : public test::PhoneOnTheFloor {
  protected:
    using PhoneOnTheFloor::PhoneOnTheFloor;

    MarketsTab* markets() {
        // The tab is switched first, so Markets is the one showing when the test gets it. The cast
        // gives null if the page is of another type.
        phone()->showTab(PhoneTab::markets);
        return qobject_cast<MarketsTab*>(phone()->page(PhoneTab::markets));
    }
    // A tab of the test's own inside the phone shell, over the test's client and trader.
    MarketsTab* ownTab(MarketsTab::Options options = {}) {
        // Identity and listings are overwritten whatever the caller passed; the other options,
        // such as listRepo, go through unchanged.
        options.identity = &identity;
        options.listings = &client.listings;
        auto* tab = new MarketsTab(std::move(options), phone());
        // No layout places this extra child of the phone, so it is given the phone's whole
        // rectangle and raised above the shell's own pages. Otherwise it could lie covered and
        // clicks at its position would be meant for another widget.
        tab->setGeometry(phone()->rect());
        tab->show();
        tab->raise();
        // The tab has no floor data until a refresh hands it the desk, feed and chat; the events
        // are then drained so its lists are filled before it is returned.
        tab->refresh(app::phone::PhoneFloor{.desk = host().desk(),
                                            .feed = host().feed(),
                                            .tradeDesk = host().desk(),
                                            .chat = host().chat()},
                     {});
        drainEvents();
        return tab;
    }
    static void showAll(MarketsTab* tab) {
        // choose() starts a slide, so the helper waits for it to end. Row positions taken in
        // mid-slide would belong to a page that is still moving.
        tab->choose(1);
        ASSERT_TRUE(processEventsUntil([&] { return !tab->pager()->sliding(); }));
        ASSERT_EQ(tab->page(), kAll);
    }
    app::terminal::AccountFeed& feed() { return host().feed(); }
    app::terminal::OverlayHost& overlays() {
        return app::terminal::WindowContext::of(&window).overlays();
    }
    static QStringList symbols(MarketsTab* tab, const MarketsPage& page) {
        MarketsList* list = tab->list(page);
        // A page without a list gives the same empty result as a list without rows, so a test that
        // must tell them apart checks list(page) itself.
        return list != nullptr ? list->symbols() : QStringList{};
    }
    // The row of `symbol` scrolled into sight, and where it lies in the list's viewport.
    static QRect rowRect(MarketsList* list, const QString& symbol) {
        // An unknown symbol gives an empty rectangle, so callers look only for symbols they know
        // to be listed.
        const std::optional<int> row = list->rowOf(symbol);
        if (!row) {
            return {};
        }
        // Scrolling comes before the rectangle is read: entryRect() answers in viewport
        // coordinates, which change with the scroll.
        list->scrollTo(list->model()->index(*row, 0));
        return list->entryRect(*row);
    }
    // The keys of the row menu's items, when a sheet is open.
    QStringList menuKeys() {
        QStringList keys;
        if (QWidget* sheet = overlays().sheet()) {
            for (QPushButton* item : sheet->findChildren<QPushButton*>()) {
                // The name prefix keeps other buttons in the sheet out of the result. With no
                // sheet open the list is empty too, so tests first make sure that one opened.
                if (item->objectName().startsWith("markets-row-")) {
                    keys.push_back(item->objectName());
                }
            }
        }
        return keys;
    }
    void closeMenu() {
        overlays().closeSheet();
        // The sheet outlives the call that closes it. Without this wait the next hold would find
        // the old sheet and take it for its own.
        ASSERT_TRUE(processEventsUntil([&] { return overlays().sheet() == nullptr; }));
    }
    // A held left press on the row until its menu opens.
    bool hold(MarketsList* list, const QString& symbol) {
        const QPoint at = rowRect(list, symbol).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        // The result is kept and the button released either way, so a menu that never opens does
        // not leave the press hanging over the rest of the test.
        const bool opened = processEventsUntil([&] { return overlays().sheet() != nullptr; });
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        return opened;
    }
    // A horizontal drag over the pager from one x to another, at the pager's middle height.
    void drag(SwipePager* pager, int fromX, int toX, const QPointingDevice* device,
              std::chrono::milliseconds perStep = std::chrono::milliseconds(15)) {
        const int y = pager->height() / 2;
        // The widget under the starting point gets every event of the drag, as Qt does for a held
        // button, even after the pages have moved beneath the pointer.
        QPointer<QWidget> target = pager->childAt(fromX, y);
        ASSERT_NE(target, nullptr);
        const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            // The local position is mapped anew for each event, because the target slides along
            // with its page while the drag goes on.
            const QPointF local = target->mapFrom(pager, QPointF(x, y));
            // Following Qt's convention, a move names no changed button but still reports the left
            // one as held; press and release name the left button as the one that changed.
            QMouseEvent event(type, local, local, pager->mapToGlobal(QPointF(x, y)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier, device);
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, fromX, Qt::LeftButton);
        for (int step = 1; step <= 8; ++step) {
            // Eight even steps, the last one exactly at toX. On a pager 400 wide, a drag from 300
            // to 50 moves to 269 first (300 - 250 / 8, cut to a whole number) and ends at 50. The
            // wait after each step gives the gesture a real duration: 120 ms by default.
            send(QEvent::MouseMove, fromX + (toX - fromX) * step / 8, Qt::LeftButton);
            QTest::qWait(static_cast<int>(perStep.count()));
        }
        send(QEvent::MouseButtonRelease, toX, Qt::NoButton);
        ASSERT_TRUE(processEventsUntil([&] { return !pager->sliding(); }));
    }
};

TEST_F(MarketsTabTest, PagesFollowTheContractsAndATapSlidesWithoutSelectingThePagesPassed) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    MarketsTab* tab = markets();
    ASSERT_NE(tab, nullptr);
    drainEvents();
    EXPECT_EQ(tab->page(), kWatchlist);
    const int n = static_cast<int>(tab->pages().pages.size());
    // Four pages are fixed (watchlist, All, heatmap and rivals), so a fifth can only come from a
    // category of the contracts.
    ASSERT_GE(n, 5) << "at least one category page";
    EXPECT_EQ(tab->strip()->count(), n);
    EXPECT_EQ(symbols(tab, kWatchlist).size(), static_cast<qsizetype>(feed().contracts().size()))
        << "the implicit watchlist shows every contract";
    EXPECT_NE(qobject_cast<MarketsList*>(tab->list(kAll)), nullptr) << "the pages are item views";

    std::vector<int> seen;
    QObject::connect(tab->pager(), &SwipePager::pageChanged, [&](int i) { seen.push_back(i); });
    // Taps the last tab while the first is current, so the slide has to pass every page in
    // between.
    tab->strip()->tap(n - 1);
    // Checked before waiting: the page and the strip change with the tap itself, and only the
    // pager is still on its way. The same check after the slide shows that passing pages did not
    // overwrite the choice.
    EXPECT_EQ(tab->page(), MarketsPage::of(MarketsView::rivals)) << "selected at once";
    EXPECT_EQ(tab->strip()->selected(), n - 1);
    ASSERT_TRUE(processEventsUntil([&] { return !tab->pager()->sliding(); }));
    EXPECT_EQ(tab->pager()->current(), n - 1);
    EXPECT_EQ(tab->page(), MarketsPage::of(MarketsView::rivals))
        << "no page between became current";
    EXPECT_FALSE(tab->target());

    // A request jumps without sliding.
    phone()->showMarkets(MarketsView::all);
    drainEvents();
    EXPECT_EQ(tab->page(), kAll);
    EXPECT_EQ(tab->pager()->current(), 1);
    EXPECT_FALSE(tab->pager()->sliding());

    // Swipes with a mouse and with a finger select the page they land on.
    const int width = tab->pager()->width();
    // Leftwards over five eighths of the width, from All at index 1 to the first page after it at
    // index 2.
    drag(tab->pager(), width * 3 / 4, width / 8, QPointingDevice::primaryPointingDevice());
    EXPECT_EQ(tab->pager()->current(), 2);
    EXPECT_EQ(tab->page(), tab->pages().pages[2]) << "a mouse swipe on";
    EXPECT_EQ(tab->strip()->selected(), 2);
    // Static, so the device is registered with Qt once per process. The drag still sends mouse
    // events; only their source device says that a finger made them.
    static QPointingDevice* touch = QTest::createTouchDevice();
    drag(tab->pager(), width / 8, width * 7 / 8, touch);
    EXPECT_EQ(tab->pager()->current(), 1);
    EXPECT_EQ(tab->page(), kAll) << "a touch swipe back";

    // A swipe that starts on a watchlist row and lasts past the hold opens no row menu.
    phone()->showMarkets(MarketsView::watchlist);
    drainEvents();
    // Eight steps of 80 ms make the press last 640 ms, long enough for a hold timer started on the
    // row to run out unless the swipe cancels it.
    drag(tab->pager(), width * 3 / 4, width / 8, QPointingDevice::primaryPointingDevice(),
         std::chrono::milliseconds(80));
    EXPECT_EQ(tab->page(), kAll);
    // Waits one more hold time plus a margin after the release, so a timer left running would have
    // fired before the check for a sheet.
    QTest::qWait(static_cast<int>(LongPress::kHold.count()) + 100);
    EXPECT_EQ(overlays().sheet(), nullptr);
}

TEST_F(MarketsTabTest, BeforeTheContractsTheListsSayLoadingAndNoCategoryHasAPage) {
    makeShell(800);
    // A feed whose catalog has no contracts yet.
    platform::InMemoryPreferencesStore store;
    // The fetch succeeds but brings an empty catalog, so the feed stays without contracts for the
    // whole test, without depending on how fast the floor answers.
    app::terminal::ContractCatalog none(
        {.fetch = [](QString) -> QCoro::Task<api::CatalogWire> { co_return api::CatalogWire{}; },
         .languageTag = [] { return QStringLiteral("en"); },
         .preferences = store,
         .clock = deskClock,
         .random = *random});
    app::terminal::AccountFeed empty(app::terminal::AccountFeed::servicesOf(
        client, feedPrefs, none, {.signingOut = &signingOut, .session = &manager}, deskClock,
        *random));
    auto* tab = new MarketsTab({.identity = &identity}, phone());
    tab->refresh(app::phone::PhoneFloor{.desk = host().desk(),
                                        .feed = empty,
                                        .tradeDesk = host().desk(),
                                        .chat = host().chat()},
                 {});
    drainEvents();
    ASSERT_TRUE(empty.contracts().empty());
    QStringList keys;
    for (const MarketsPage& page : tab->pages().pages) {
        keys.push_back(page.key());
    }
    // Category pages are made from the contracts, so without any only the fixed four remain, in
    // this order.
    EXPECT_EQ(keys, (QStringList{"watchlist", "all", "heatmap", "rivals"}));
    for (const MarketsPage& page : {kWatchlist, kAll}) {
        auto* note = qobject_cast<PortfolioNote*>(tab->note(page));
        ASSERT_NE(note, nullptr) << page.key().toStdString();
        EXPECT_EQ(note->text(), "Loading markets…");
    }
    // Heatmap and rivals get their bodies even now; only the two lists put a note in place of
    // their rows.
    EXPECT_NE(tab->body(MarketsPage::of(MarketsView::heatmap)), nullptr);
    EXPECT_NE(tab->body(MarketsPage::of(MarketsView::rivals)), nullptr);
    // The tab is a child of the phone and would outlive the local feed it was refreshed with. It
    // goes first, then the feed is disposed of, while the catalog and store below it still exist.
    delete tab;
    empty.dispose();
}

TEST_F(MarketsTabTest, RowsToggleOpenAndTakeTheKeysAndTheRowMenuRunsAfterTheClose) {
    feedPrefs.load(core::Json::object());  // the trader's preferences, without a watchlist
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    MarketsTab* tab = markets();
    drainEvents();
    MarketsList* list = tab->list(kWatchlist);
    ASSERT_NE(list, nullptr);
    const qsizetype all = symbols(tab, kWatchlist).size();
    ASSERT_GE(all, 3);
    // No stored section means the implicit watchlist, which shows every contract. The first
    // removal has to turn it into a saved list.
    ASSERT_TRUE(feedPrefs.section("watchlist") == std::nullopt) << "never edited";

    // The toggle of the second row, hit in the delegate, removes it and saves the explicit list.
    const QString second = feed().watchlist().watched()[1].symbol;
    // The toggle is painted by the delegate and is no widget of its own, so the click goes to the
    // viewport, at a point worked out from the row's rectangle with marketRowGeometry().
    const MarketRowGeometry geometry = marketRowGeometry(rowRect(list, second), true);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, geometry.toggle.center());
    drainEvents();
    EXPECT_FALSE(feed().watchlist().isWatched(second)) << "the toggle removes it";
    EXPECT_EQ(symbols(tab, kWatchlist).size(), all - 1);
    EXPECT_EQ(phone()->tab(), PhoneTab::markets) << "the toggle opens nothing";
    ASSERT_TRUE(feedPrefs.section("watchlist").has_value()) << "an explicit list is saved";
    {
        // A second feed over the same preferences shows that the removal was really written, not
        // just held in the first feed's memory. It waits for its own contracts before the
        // watchlist is read.
        app::terminal::AccountFeed fresh(app::terminal::AccountFeed::servicesOf(
            client, feedPrefs, catalog, {.signingOut = &signingOut, .session = &manager}, deskClock,
            *random));
        ASSERT_TRUE(processEventsUntil([&] { return !fresh.contracts().empty(); }));
        EXPECT_FALSE(fresh.watchlist().isWatched(second)) << "a new feed reads it";
        EXPECT_EQ(static_cast<qsizetype>(fresh.watchlist().watched().size()), all - 1);
        fresh.dispose();
    }

    // The first row offers no Move up, the last no Move down.
    const QStringList watched = symbols(tab, kWatchlist);
    ASSERT_TRUE(hold(list, watched.front()));
    EXPECT_EQ(menuKeys(), (QStringList{"markets-row-move-down", "markets-row-unwatch"}));
    closeMenu();
    ASSERT_TRUE(hold(list, watched.back()));
    EXPECT_EQ(menuKeys(), (QStringList{"markets-row-move-up", "markets-row-unwatch"}));
    closeMenu();
    // Called directly, with position 0 out of 1 rows: first and last at once, so neither move is
    // offered. No long press could show this while the list still has several rows.
    tab->openRowMenu(watched.front(), std::pair(0, 1));
    EXPECT_EQ(menuKeys(), QStringList{"markets-row-unwatch"}) << "a single row: only removal";
    closeMenu();

    // The Menu key opens the current row's menu; Move up runs once the sheet has closed.
    list->setFocus();
    // The Menu key acts on the current row, so the second one is made current first; only a row
    // that is not the first offers Move up.
    list->setCurrentIndex(list->model()->index(*list->rowOf(watched[1]), 0));
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_NE(overlays().sheet(), nullptr);
    auto* up = overlays().sheet()->findChild<QPushButton*>("markets-row-move-up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->text(), "Move up");
    EXPECT_FALSE(up->icon().isNull()) << "the glyph in the icon font";
    EXPECT_GE(up->height(), 52);
    QTest::mouseClick(up, Qt::LeftButton);
    // The click has been handled, yet the order is still the old one: the action waits for the
    // sheet to close. With rows A, B, C and Move up on B, the watchlist reads A, B, C here and B,
    // A, C after the wait.
    EXPECT_EQ(feed().watchlist().watched()[0].symbol, watched[0]) << "not before the close";
    ASSERT_TRUE(processEventsUntil([&] { return overlays().sheet() == nullptr; }));
    drainEvents();
    EXPECT_EQ(feed().watchlist().watched()[0].symbol, watched[1]);
    EXPECT_EQ(feed().watchlist().watched()[1].symbol, watched[0]);

    // Enter on the focused row opens its chart on the Trade tab.
    list = tab->list(kWatchlist);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(*list->rowOf(watched[2]), 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(phone()->tab(), PhoneTab::trade);
    EXPECT_EQ(host().desk().activeSymbol.value(), std::optional<QString>(watched[2]));

    // An empty watchlist says how to fill it.
    for (const QString& symbol : symbols(tab, kWatchlist)) {
        // The loop runs over a copy of the symbols, so removing them from the watchlist does not
        // disturb it.
        feed().watchlist().unwatch(symbol);
    }
    drainEvents();
    auto* note = qobject_cast<PortfolioNote*>(tab->note(kWatchlist));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), app::i18n::t().phone.markets.watchlistEmpty());
    // The phone is on Trade by now, so plain visibility would be false in any case. isVisibleTo()
    // asks whether the list itself was hidden inside the tab.
    EXPECT_FALSE(tab->list(kWatchlist)->isVisibleTo(tab));
    EXPECT_EQ(tab->note(kAll), nullptr) << "All lists every contract";
}

TEST_F(MarketsTabTest, RepositoryRowsHoldTheCreditButOnlyAdminsDelistAndPlainRowsHaveNoMenu) {
    makeShell(800);
    // The catalog gives null for a symbol it does not hold yet. This contract is the one with a
    // repository behind it, so its arrival is awaited by name.
    ASSERT_TRUE(stepUntil([&] { return feed().catalog()["VSC"] != nullptr; }));
    MarketsTab* tab = ownTab();
    showAll(tab);
    MarketsList* list = tab->list(kAll);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(tab->canDelist("VSC")) << "not a listing administrator";

    // A right click asks for the menu without waiting for a hold, so its absence can be checked as
    // soon as the events are drained.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowRect(list, "CLD").center());
    drainEvents();
    EXPECT_EQ(overlays().sheet(), nullptr) << "a plain contract has no menu";

    ASSERT_TRUE(hold(list, "VSC"));
    auto* credit = overlays().sheet()->findChild<app::listing::ListingCredit*>();
    ASSERT_NE(credit, nullptr);
    EXPECT_TRUE(credit->isVisible());
    EXPECT_EQ(credit->repoLink()->text(), "microsoft/vscode");
    // Watchlist items belong to the watchlist page and Delist to administrators, so on All this
    // trader's sheet has the credit alone.
    EXPECT_TRUE(menuKeys().isEmpty()) << "neither watchlist items nor Delist";
    closeMenu();
}

TEST_F(MarketsTabTest, TheMenuButtonListsARepoAndOpensTheNewContractOnTrade) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    int asked = 0;
    // Stands in for the listing dialog: it answers at once with a symbol, so the test covers what
    // the tab does with the answer. The counter shows that it was asked just once.
    MarketsTab* tab = ownTab({.listRepo = [&](QWidget*) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return QStringLiteral("RCT");
    }});
    QToolButton* menu = tab->menuButton();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "markets-menu");
    EXPECT_EQ(menu->size(), QSize(44, 44));
    ASSERT_NE(menu->menu(), nullptr);
    QStringList keys;
    for (QAction* action : menu->menu()->actions()) {
        keys.push_back(action->objectName());
    }
    // Fatal on purpose, since the steps below take the first action without looking.
    ASSERT_EQ(keys, QStringList{"markets-menu-list-repo"});
    EXPECT_GE(menu->menu()->actionGeometry(menu->menu()->actions().front()).height(),
              MarketsTab::kMenuItemHeight);
    // Triggering the action avoids popping up the menu; the answer comes from a coroutine, hence
    // the wait for the Trade tab.
    menu->menu()->actions().front()->trigger();
    ASSERT_TRUE(processEventsUntil([&] { return phone()->tab() == PhoneTab::trade; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(host().desk().activeSymbol.value(), std::optional<QString>("RCT"));
}

TEST_F(MarketsTabTest, RivalsAndHeatmapOpenTheirContractsOnTrade) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    MarketsTab* tab = markets();
    phone()->showMarkets(MarketsView::rivals);
    drainEvents();
    auto* rivals =
        qobject_cast<app::screens::RivalsScreen*>(tab->body(MarketsPage::of(MarketsView::rivals)));
    ASSERT_NE(rivals, nullptr);
    // The cards and their rows may come after the page does; both are awaited because the next
    // line takes the first of each.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto cards = rivals->cards();
        return !cards.isEmpty() && !cards.front()->rows().empty();
    }));
    app::screens::rivals::RivalRow* row = rivals->cards().front()->rows().front();
    // Copied before the click, so the comparison does not lean on a row of a page that is being
    // left.
    const QString symbol = row->texts().symbol;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(phone()->tab(), PhoneTab::trade) << "a rival row opens its chart";
    EXPECT_EQ(host().desk().activeSymbol.value(), std::optional<QString>(symbol));

    auto* heatmap = qobject_cast<app::screens::HeatmapScreen*>(
        tab->body(MarketsPage::of(MarketsView::heatmap)));
    ASSERT_NE(heatmap, nullptr);
    phone()->showTab(PhoneTab::markets);
    EXPECT_GT(tab->bottomInset(), 0);
    // The heatmap's lower edge, mapped into the tab, must stay above the inset. With a tab 800
    // high and an inset of 80, it may reach 720 at most.
    EXPECT_LE(heatmap->mapTo(tab, QPoint(0, heatmap->height())).y(),
              tab->height() - tab->bottomInset())
        << "clear of the search button";
    heatmap->open("GLD");
    EXPECT_EQ(phone()->tab(), PhoneTab::trade) << "a tile opens its chart";
    EXPECT_EQ(host().desk().activeSymbol.value(), std::optional<QString>("GLD"));
}

// The trader of the test ("github:annie") administers listings.
class MarketsTabAdminTest : public MarketsTabTest {
  protected:
    // Static, because it is called to build the base class's argument, before the fixture itself
    // exists.
    static floor::FloorOptions adminFloor() {
        floor::FloorOptions options = test::floorWithoutBots();
        options.listingAdmins = {QStringLiteral("github:annie")};
        return options;
    }
    MarketsTabAdminTest() : MarketsTabTest(adminFloor()) {}
    QStringList toasts() const {
        QStringList texts;
        // Searches the whole window, so the texts include every toast that still exists there,
        // whichever part of the app raised it.
        for (const auto* toast : window.findChildren<app::terminal::Toast*>()) {
            texts << toast->text();
        }
        return texts;
    }
};

TEST_F(MarketsTabAdminTest, ADelistConfirmedToastsAndTheRowAndItsPageGoWhileAllKeepsItsScroll) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return feed().catalog()["VSC"] != nullptr; }));
    // Administrator rights are loaded separately from the catalog. Without this wait the row menu
    // could be opened before Delist is allowed.
    ASSERT_TRUE(processEventsUntil([&] { return identity.listingAdmin(); }));
    MarketsTab* tab = ownTab();
    showAll(tab);
    MarketsList* list = tab->list(kAll);
    ASSERT_NE(list, nullptr);
    const MarketsPage devTools = MarketsPage::ofCategory("devTools");
    ASSERT_NE(tab->list(devTools), nullptr) << "VSC's category has its page";
    EXPECT_TRUE(tab->canDelist("VSC"));
    // Rights alone are not enough: the contract must also come from a repository.
    EXPECT_FALSE(tab->canDelist("CLD")) << "not from a repository";

    ASSERT_TRUE(hold(list, "VSC"));
    EXPECT_NE(overlays().sheet()->findChild<app::listing::ListingCredit*>(), nullptr);
    EXPECT_EQ(menuKeys(), QStringList{"markets-row-delist"});
    QTest::mouseClick(overlays().sheet()->findChild<QPushButton*>("markets-row-delist"),
                      Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Searched for on each pass, since the dialog does not exist until the sheet has closed.
        dialog = window.findChild<QDialog*>(QStringLiteral("delist-dialog"));
        return dialog != nullptr && dialog->isVisible();
    })) << "asked after the sheet closed";
    EXPECT_EQ(overlays().sheet(), nullptr);
    const int scrolled = 100;
    // Set while the dialog is open, so the position is in place before the row goes. A scroll bar
    // clamps its value, so the list must have at least 100 units to scroll, also with one row
    // fewer.
    list->verticalScrollBar()->setValue(scrolled);
    QTest::mouseClick(dialog->findChild<QPushButton*>("delist-confirm"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{"VSC is delisted"});
    ASSERT_TRUE(stepUntil([&] { return !symbols(tab, kAll).contains("VSC"); })) << "the row goes";
    drainEvents();
    EXPECT_EQ(tab->body(devTools), nullptr) << "and its category's page";
    EXPECT_EQ(tab->page(), kAll);
    // The same pointer means that the row was taken out of the existing list. A rebuilt list would
    // start again at the top and lose the scroll checked next.
    EXPECT_EQ(tab->list(kAll), list) << "All keeps its list";
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled) << "and its scroll";
}

}  // namespace markets_tab_test
