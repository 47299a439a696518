// The Home tab in the phone shell on the local floor: the list switcher, the position and order
// rows with their buttons, and the quick actions.
#include "app/phone/home_tab.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "api/client.h"
#include "app/phone/market_row.h"
#include "app/phone/more_tab.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/rolling_number.h"
#include "app/terminal/symbol_desk.h"
#include "phone_fixture.h"
#include "support/run_task.h"

namespace home_tab_test {

using namespace pm;
using namespace pm::app::phone;
using pm::test::drainEvents;
using pm::test::processEventsUntil;
using pm::test::runTask;

class HomeTabTest : public test::PhoneOnTheFloor {
  protected:
    // Null when the shell has not built its Home page, which the last fixture test relies on.
    HomeTab* home() { return qobject_cast<HomeTab*>(phone()->page(PhoneTab::home)); }
    // False until the account has arrived, and true for more orders than asked for as well.
    bool hasOrders(std::size_t count) {
        const auto state = host().feed().account.value();
        return state && state->orders.size() >= count;
    }
};

TEST_F(HomeTabTest, PositionAndOrderRowsWithTheirButtons) {
    makeShell(800);
    HomeTab* tab = home();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return host().feed().account.value() != nullptr; }));
    // The order prices below are multiples of the last price, so a price above zero is needed
    // first.
    ASSERT_TRUE(stepUntil([&] { return host().desk().contract() && host().desk().last() > 0; }));
    const double last = host().desk().last();
    // Buys 2 at the market, with a take profit at three times the last price. That is far enough
    // off to stay working, so it shows up as an order of its own.
    runTask(client.exchange.place(api::ExchangePlaceRequest{.symbol = QStringLiteral("CLD"),
                                                            .side = QStringLiteral("buy"),
                                                            .kind = QStringLiteral("market"),
                                                            .qty = 2,
                                                            .takeProfit = last * 3}));
    // A buy limit at half the last price rests below the market and remains an open order.
    runTask(client.exchange.place(api::ExchangePlaceRequest{.symbol = QStringLiteral("CLD"),
                                                            .side = QStringLiteral("buy"),
                                                            .kind = QStringLiteral("limit"),
                                                            .qty = 1,
                                                            .price = last / 2}));
    // The two orders are the resting limit and the take profit leg; the market order has become
    // the position.
    ASSERT_TRUE(stepUntil([&] { return hasOrders(2) && host().feed().positionFor("CLD"); }));
    drainEvents();

    tab->choose(HomeList::positions);
    EXPECT_EQ(tab->badge(HomeList::positions), 1);
    EXPECT_EQ(tab->badge(HomeList::orders), 2);
    EXPECT_EQ(tab->badge(HomeList::watchlist), std::nullopt) << "the watchlist has no count";
    EXPECT_EQ(tab->switcher()->selected(), 1);
    CompactRow* position = tab->row(QStringLiteral("position:CLD"));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->subtitleLabel()->text(), QStringLiteral("Long 2"));
    EXPECT_GE(position->height(), 56);
    auto* pnl = qobject_cast<QLabel*>(position->trailing());
    ASSERT_NE(pnl, nullptr);
    // The bound is 151 so that rounding in the text measure may add a pixel to the limit of 150.
    EXPECT_LE(QFontMetrics(pnl->font()).horizontalAdvance(pnl->text()), 151) << "at most 150 wide";
    EXPECT_TRUE(position->tappable());
    // Sizes are pixels, as on the rest of the phone: the equity 30, a row's result at most 15.
    EXPECT_EQ(tab->value()->figure()->font().pixelSize(), 30);
    EXPECT_GT(pnl->font().pixelSize(), 0);
    EXPECT_LE(pnl->font().pixelSize(), 15);

    tab->choose(HomeList::orders);
    // The limit order comes first and the leg second, although the leg's order was placed earlier.
    const QStringList keys = tab->rowKeys();
    ASSERT_EQ(keys.size(), 2);
    CompactRow* plain = tab->row(keys[0]);
    CompactRow* leg = tab->row(keys[1]);
    EXPECT_EQ(plain->titleLabel()->text(), QStringLiteral("CLD"));
    EXPECT_EQ(leg->titleLabel()->text(), QStringLiteral("CLD take profit"))
        << "legs after plain orders";
    EXPECT_FALSE(leg->tappable());
    EXPECT_NE(plain->findChild<QAbstractButton*>(QStringLiteral("home-order-move")), nullptr);
    auto* cancel = leg->findChild<QAbstractButton*>(QStringLiteral("home-order-cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_GE(cancel->width(), 48);
    // For a leg the same button is worded as removing the take profit, not as cancelling an order.
    EXPECT_EQ(cancel->toolTip(), QStringLiteral("Remove take profit"));
    const QString legKey = keys[1];
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The row goes once the floor has confirmed the cancel, so the test steps until the list is
    // shorter.
    ASSERT_TRUE(stepUntil([&] { return tab->rowKeys().size() == 1; }));
    EXPECT_EQ(tab->rowKeys(), QStringList{keys[0]}) << "only the leg went";
    EXPECT_TRUE(host().feed().positionFor("CLD")) << "the position stays";
}

TEST_F(HomeTabTest, TheSwitcherSharesTheWidthAndTheWatchlistShowsMarketRows) {
    makeShell(800);
    HomeTab* tab = home();
    ASSERT_NE(tab, nullptr);
    // The watchlist is the list shown at the start, so its rows are what fills here.
    ASSERT_TRUE(processEventsUntil([&] { return !tab->rowKeys().isEmpty(); }));
    drainEvents();

    // Three tabs with their icons, sharing the width; the chosen one underlined.
    UnderlineTabs* strip = tab->switcher();
    ASSERT_EQ(strip->count(), 3);
    const char16_t icons[] = {57530, 58665, 57478};
    const QStringList labels{"Watchlist", "Positions", "Orders"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strip->option(i).icon, std::optional<char16_t>(icons[i])) << i;
        EXPECT_EQ(strip->option(i).label, labels[i]);
        // Tab edges lie on whole pixels, so a width that does not divide by three leaves shares up
        // to a pixel apart: 800 / 3 is 266.67, for example.
        EXPECT_NEAR(strip->tabRect(i).width(), strip->width() / 3.0, 1.0) << "equal shares";
    }
    EXPECT_EQ(strip->maxScroll(), 0) << "not scrollable";
    EXPECT_EQ(strip->selected(), 0);
    // The click goes to the tab's own rectangle within the strip, so this checks the hit test
    // along with the change of list.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(2).center());
    EXPECT_EQ(tab->list(), HomeList::orders);
    EXPECT_EQ(strip->selected(), 2);
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    EXPECT_EQ(tab->list(), HomeList::watchlist);

    // The watchlist's rows are the Markets tab's contract rows in watchlist mode.
    const QStringList keys = tab->rowKeys();
    ASSERT_FALSE(keys.isEmpty());
    MarketRow* first = tab->marketRow(keys.front());
    ASSERT_NE(first, nullptr);
    // Rows of the two kinds are looked up by separate methods, and a key of one kind gives null
    // from the other.
    EXPECT_EQ(tab->row(keys.front()), nullptr) << "not a compact row";
    EXPECT_EQ(keys.front(), QStringLiteral("watch:") + first->contract().symbol);
    EXPECT_GE(first->height(), MarketRowView::kMinHeight);
    const MarketRowView look = first->view();
    EXPECT_EQ(look.toggleIcon, 57778) << "watchlist mode: the remove toggle";
    EXPECT_EQ(look.toggleTip, QStringLiteral("Remove from watchlist"));
    EXPECT_TRUE(look.sparkline) << "an 800-wide row has room for it";

    // A tap opens the chart; the toggle takes it off the list, and the row goes.
    const QString symbol = first->contract().symbol;
    // x = 60 hits the body of the row near its start, away from the toggle, which would take the
    // symbol off the list.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(60, first->height() / 2));
    EXPECT_EQ(phone()->tab(), PhoneTab::trade);
    EXPECT_EQ(host().desk().activeSymbol.value(), std::optional<QString>(symbol));
    phone()->showTab(PhoneTab::home);
    drainEvents();
    // The row is looked up again after the tab was left and reopened, as the earlier pointer may
    // belong to a row that has been rebuilt.
    first = tab->marketRow(keys.front());
    ASSERT_NE(first, nullptr);
    // The click point comes from the same geometry function and sparkline setting as the row's
    // view, so it follows the toggle if the layout changes.
    const MarketRowGeometry geometry = marketRowGeometry(first->rect(), first->view().sparkline);
    QTest::mouseClick(first, Qt::LeftButton, {}, geometry.toggle.center());
    drainEvents();
    EXPECT_FALSE(host().feed().watchlist().isWatched(symbol));
    EXPECT_FALSE(tab->rowKeys().contains(keys.front()));
}

TEST_F(HomeTabTest, BeforeTheFirstFrameNoCountsAndTheLoadingNotes) {
    makeShell(800);
    // A feed and desk that have not heard from the floor yet.
    auto parts = services();
    std::unique_ptr<app::terminal::AccountFeed> feed = parts.makeFeed();
    std::unique_ptr<app::terminal::SymbolDesk> desk = parts.makeDesk(*feed, "CLD");
    ASSERT_EQ(feed->account.value(), nullptr);
    auto* tab = new HomeTab({.identity = &identity, .value = {}}, phone());
    tab->setGeometry(0, 0, 390, 700);
    tab->refresh({.desk = *desk, .feed = *feed, .tradeDesk = *desk, .chat = host().chat()}, {});
    EXPECT_EQ(tab->note(), QStringLiteral("Loading markets…"));
    for (HomeList list : kHomeLists) {
        // No badge at all, and not a 0, which would claim that the account is known to be empty.
        EXPECT_EQ(tab->badge(list), std::nullopt);
    }
    tab->choose(HomeList::positions);
    EXPECT_EQ(tab->note(), QStringLiteral("Loading positions…"));
    tab->choose(HomeList::orders);
    EXPECT_EQ(tab->note(), QStringLiteral("Loading orders…"));
    EXPECT_TRUE(tab->rowKeys().isEmpty());
    // The tab itself is not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the child would show if its parent did.
    EXPECT_TRUE(tab->value()->dash()->isVisibleTo(tab->value())) << "no account: a dash";
    EXPECT_FALSE(tab->value()->figure()->isVisibleTo(tab->value()));
    EXPECT_FALSE(tab->value()->changeLabel()->isVisibleTo(tab->value()));
    // The tab refers to the desk and feed made here, so it goes before them and is not left to the
    // phone, its parent.
    delete tab;
    desk->dispose();
    feed->dispose();
}

TEST_F(HomeTabTest, QuickActionsOpenTheirTabsAndShrinkTogether) {
    makeShell(800);
    HomeTab* tab = home();
    ASSERT_NE(tab, nullptr);
    QuickActions* actions = tab->quickActions();
    // A wide row keeps 12; one too narrow for the widest label gives all four one smaller size.
    actions->resize(400, actions->height());
    for (QuickActionButton* each : actions->buttons()) {
        EXPECT_EQ(each->labelSize(), 12) << each->id().toStdString();
    }
    actions->resize(150, actions->height());
    // The first button's size is the yardstick: the others must equal it exactly, even where their
    // own shorter label would fit at a larger size.
    const double narrow = actions->buttons()[0]->labelSize();
    EXPECT_LT(narrow, 12);
    for (QuickActionButton* each : actions->buttons()) {
        EXPECT_EQ(each->labelSize(), narrow) << "one size for all four";
    }
    // Puts the real width back before the drawing is checked, and lets the layout settle.
    actions->resize(tab->width(), actions->height());
    drainEvents();

    // Drawn: the raised circle beside the icon, the page's colour outside it.
    QuickActionButton* heatmap = actions->button("heatmap");
    const QImage drawn = heatmap->grab().toImage();
    const auto theme = app::terminal::WindowContext::themeOf(heatmap);
    const int middle = heatmap->width() / 2;
    // The point is 19 pixels left of the middle and 32 down, where the raised colour must show.
    // The second point, 66 down in the middle, lies below the circle and must differ.
    EXPECT_EQ(drawn.pixelColor(middle - 19, 6 + 26).rgb(),
              app::terminal::argb(theme.chrome.raised).rgb())
        << "inside the circle, clear of the icon";
    EXPECT_NE(drawn.pixelColor(middle, 6 + 60).rgb(),
              app::terminal::argb(theme.chrome.raised).rgb());
    QTest::mouseClick(actions->button("heatmap"), Qt::LeftButton);
    EXPECT_EQ(phone()->tab(), PhoneTab::markets);
    // The action sets the view the Markets tab is asked for as well as changing the tab, so both
    // are checked.
    EXPECT_EQ(phone()->requests().markets->value(), MarketsView::heatmap);
    phone()->showTab(PhoneTab::home);
    QTest::mouseClick(actions->button("portfolio"), Qt::LeftButton);
    EXPECT_EQ(phone()->requests().portfolio->value(), PortfolioView::positions);
    phone()->showTab(PhoneTab::home);
    // The key test needs a button with focus, and it starts from Home again so that a change of
    // tab is visible.
    actions->button("journal")->setFocus();
    QTest::keyClick(actions->button("journal"), Qt::Key_Return);
    EXPECT_EQ(phone()->tab(), PhoneTab::portfolio) << "Enter does what a tap does";
    EXPECT_EQ(phone()->requests().portfolio->value(), PortfolioView::journal);
    phone()->showTab(PhoneTab::home);
    QTest::mouseClick(actions->button("ranks"), Qt::LeftButton);
    EXPECT_EQ(phone()->tab(), PhoneTab::more);
    ASSERT_NE(moreTab(), nullptr);
    // The ranks have no tab of their own: the action opens More at that section.
    EXPECT_EQ(moreTab()->shownSection(), MoreSection::ranks);
}

TEST_F(HomeTabTest, AcrossTheWidthLimitTheTabsComeAndGo) {
    // The route is set before the shell exists, so the shell must read it while it is being built.
    router.go(QStringLiteral("/leaderboard"));
    makeShell(800);
    ASSERT_NE(phone(), nullptr);
    ASSERT_NE(moreTab(), nullptr);
    EXPECT_EQ(moreTab()->shownSection(), MoreSection::ranks) << "started compact on the board";
    // Visiting Home is what builds its page. The test then goes back to the ranks, so that there
    // is a built Home page to lose and a place to return to.
    phone()->showTab(PhoneTab::home);
    ASSERT_NE(home(), nullptr);
    phone()->showTab(PhoneTab::more);
    QTest::mouseClick(moreTab()->list()->row(QStringLiteral("more-ranks")), Qt::LeftButton);
    // A QPointer turns null when the widget is deleted, which shows that the page is destroyed and
    // not just hidden.
    const QPointer<QWidget> homeBefore = home();
    resizeTo(1300);
    EXPECT_EQ(phone(), nullptr);
    EXPECT_TRUE(homeBefore.isNull()) << "the Home tab goes with the shell";
    // A new shell is made below the limit. The tab and the section are restored, while the pages
    // not yet visited are left unbuilt, so home() is null.
    resizeTo(800);
    ASSERT_NE(phone(), nullptr);
    EXPECT_EQ(phone()->tab(), PhoneTab::more);
    EXPECT_EQ(moreTab()->shownSection(), MoreSection::ranks);
    EXPECT_EQ(home(), nullptr) << "Home unbuilt";
}

// Symbols and names are left-to-right text; right to left they still stand by the row's icon.
TEST(CompactRowAlone, NamesStandOnTheSideOfTheLayout) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget parent;
        // The direction is set before the row is made, so the first checks cover the row's
        // starting state and the flip below covers a later change.
        parent.setLayoutDirection(direction);
        app::phone::CompactRow row(QStringLiteral("watch:CLD"), &parent);
        row.set(QStringLiteral("CLD"), QStringLiteral("CLD"), QStringLiteral("Crude Oil"), Qt::gray,
                {});
        // The side is written out for each direction: left for left-to-right, right for
        // right-to-left.
        const Qt::Alignment side = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        EXPECT_TRUE(row.titleLabel()->alignment() & side) << direction;
        EXPECT_TRUE(row.subtitleLabel()->alignment() & side) << direction;
        // Without AlignAbsolute, Qt mirrors left and right in a right-to-left layout, and a label
        // set to AlignRight would be drawn on the left.
        EXPECT_TRUE(row.titleLabel()->alignment() & Qt::AlignAbsolute);
        parent.setLayoutDirection(direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
        // side still holds the value for the old direction, so the label must have dropped it
        // without another call to set().
        EXPECT_FALSE(row.titleLabel()->alignment() & side) << "follows a change of direction";
    }
}

}  // namespace home_tab_test
