// The Markets tab on the local floor: its pages, the pager's jumps and slides, the watchlist's
// toggles and row menu.
#include "app/phone/markets_tab.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "app/phone/market_row.h"
#include "app/phone/phone_input.h"
#include "app/phone/underline_tabs.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/ui/overlay_host.h"
#include "phone_fixture.h"

namespace markets_tab_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;

class MarketsTabTest : public test::PhoneOnTheFloor {
  protected:
    MarketsTab* markets() {
        phone()->showTab(PhoneTab::markets);
        return qobject_cast<MarketsTab*>(phone()->page(PhoneTab::markets));
    }
    app::terminal::AccountFeed& feed() { return host().feed(); }
    app::terminal::OverlayHost& overlays() {
        return app::terminal::WindowContext::of(&window).overlays();
    }
    QList<MarketRow*> rows(MarketsTab* tab, const MarketsPage& page) {
        QWidget* body = tab->body(page);
        return body != nullptr ? body->findChildren<MarketRow*>() : QList<MarketRow*>{};
    }
};

TEST_F(MarketsTabTest, PagesFollowTheContractsAndATapSlidesWithoutSelectingThePagesPassed) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    MarketsTab* tab = markets();
    ASSERT_NE(tab, nullptr);
    drainEvents();
    EXPECT_EQ(tab->page(), MarketsPage::of(MarketsView::watchlist));
    const int n = static_cast<int>(tab->pages().pages.size());
    ASSERT_GE(n, 5) << "at least one category page";
    EXPECT_EQ(tab->strip()->count(), n);
    EXPECT_EQ(rows(tab, MarketsPage::of(MarketsView::watchlist)).size(),
              static_cast<qsizetype>(feed().contracts().size()))
        << "the implicit watchlist shows every contract";

    std::vector<int> seen;
    QObject::connect(tab->pager(), &SwipePager::pageChanged, [&](int i) { seen.push_back(i); });
    tab->strip()->tap(n - 1);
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
    EXPECT_EQ(tab->page(), MarketsPage::of(MarketsView::all));
    EXPECT_EQ(tab->pager()->current(), 1);
    EXPECT_FALSE(tab->pager()->sliding());
}

TEST_F(MarketsTabTest, WatchlistTogglesAndTheRowMenuRunAfterTheClose) {
    makeShell(800);
    ASSERT_TRUE(stepUntil([&] { return !feed().contracts().empty(); }));
    MarketsTab* tab = markets();
    drainEvents();
    const MarketsPage watchlist = MarketsPage::of(MarketsView::watchlist);
    const qsizetype all = rows(tab, watchlist).size();
    ASSERT_GE(all, 3);
    const QString second = feed().watchlist().watched()[1].symbol;
    MarketRow* row = rows(tab, watchlist)[1];
    row->pressToggle();
    drainEvents();
    EXPECT_FALSE(feed().watchlist().isWatched(second)) << "the toggle removes it";
    EXPECT_EQ(rows(tab, watchlist).size(), all - 1);

    // The first row offers no Move up, the last no Move down.
    const auto items = [&](int i, int n) {
        tab->openRowMenu(feed().watchlist().watched()[i].symbol, std::pair(i, n));
        QWidget* sheet = overlays().sheet();
        QStringList keys;
        if (sheet != nullptr) {
            for (QPushButton* item : sheet->findChildren<QPushButton*>()) {
                if (item->objectName().startsWith("markets-row-")) {
                    keys.push_back(item->objectName());
                }
            }
        }
        return keys;
    };
    const int n = static_cast<int>(all - 1);
    EXPECT_EQ(items(0, n), (QStringList{"markets-row-move-down", "markets-row-unwatch"}));
    overlays().closeSheet();
    drainEvents();
    EXPECT_EQ(items(n - 1, n), (QStringList{"markets-row-move-up", "markets-row-unwatch"}));
    overlays().closeSheet();
    drainEvents();

    // Move up from the second row: it runs once the sheet has closed.
    const QString first = feed().watchlist().watched()[0].symbol;
    const QString moved = feed().watchlist().watched()[1].symbol;
    items(1, n);
    QWidget* sheet = overlays().sheet();
    ASSERT_NE(sheet, nullptr);
    auto* up = sheet->findChild<QPushButton*>("markets-row-move-up");
    ASSERT_NE(up, nullptr);
    QTest::mouseClick(up, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return overlays().sheet() == nullptr; }));
    drainEvents();
    EXPECT_EQ(feed().watchlist().watched()[0].symbol, moved);
    EXPECT_EQ(feed().watchlist().watched()[1].symbol, first);
}

TEST_F(MarketsTabTest, TheMenuButtonOffersListingARepo) {
    makeShell(800);
    MarketsTab* tab = markets();
    ASSERT_NE(tab, nullptr);
    QToolButton* menu = tab->menuButton();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "markets-menu");
    EXPECT_EQ(menu->size(), QSize(44, 44));
    ASSERT_NE(menu->menu(), nullptr);
    QStringList keys;
    for (QAction* action : menu->menu()->actions()) {
        keys.push_back(action->objectName());
    }
    EXPECT_EQ(keys, QStringList{"markets-menu-list-repo"});
}

}  // namespace markets_tab_test
