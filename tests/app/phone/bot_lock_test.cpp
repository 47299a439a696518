// The trader's real bot on the local floor locks the symbols it trades: the Trade tab's side
// buttons give way to the bot's banner there, and stay on the symbols it leaves alone.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/terminal/ui/ticket/bot_lock_banner.h"

#include <QWidget>

#include <memory>

#include "app/phone/order_cards.h"
#include "app/phone/portfolio_blocks.h"
#include "app/phone/position_cards.h"
#include "app/phone/trade_actions.h"
#include "app/terminal/account_feed.h"
#include "app/terminal/account_feed_fixture.h"
#include "app/terminal/symbol_desk.h"
#include "app/terminal/ui/window_context.h"
#include "floor_server/strategy_bot_fixture.h"

namespace bot_lock_test {

using namespace pm;
using pm::test::runTask;

// Hourly closes: LNX and VSC rise most and are picked at 10:00.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 103}}, {"RST", {100, 101}}, {"VSC", {100, 103}}, {"RCT", {100, 98}}};

// The score is the last hourly rise: LNX and VSC get 103 - 100 = 3, RST 101 - 100 = 1 and RCT 98 -
// 100 = -2. The top two are thus LNX and VSC, with RST left over as a symbol to trade by hand.
const QString kMomentum = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\n");

// Joins the floor with a running bot to the phone's widgets. A test signs in, starts the bot and
// moves the clock first, and calls openFeed() after that, so the feed meets a bot that already
// holds its positions.
class BotLockOnThePhone : public test::BotFloorTest {
  protected:
    BotLockOnThePhone() : BotFloorTest(kCloses) {}
    ~BotLockOnThePhone() override {
        // The buttons refer to the desk and the desk to the feed, so they are taken down in that
        // order. The pointer is null when openFeed() did not run, and deleting null does nothing.
        delete buttons.data();
        if (desk) {
            desk->dispose();
        }
        if (feed) {
            feed->dispose();
        }
        desk.reset();
        feed.reset();
        // Events posted during the teardown are handled here, while the client and server of the
        // base class still exist.
        test::drainEvents();
    }

    void openFeed() {
        const app::terminal::SignInState signIn{.signingOut = &signingOut, .session = &manager};
        feed = std::make_unique<app::terminal::AccountFeed>(app::terminal::AccountFeed::servicesOf(
            client, prefs, parts.catalog, signIn, parts.clock, *parts.random));
        // The account comes from the floor some steps later. The desk is made once it is there, so
        // the tests begin with a filled feed.
        ASSERT_TRUE(stepUntil([&] { return feed->account.value() != nullptr; }));
        desk = std::make_unique<app::terminal::SymbolDesk>(
            app::terminal::SymbolDesk::Services{.feed = *feed,
                                                .floorStream = {},
                                                .signIn = signIn,
                                                .clock = parts.clock,
                                                .random = *parts.random,
                                                .chartStore = nullptr},
            QStringLiteral("LNX"));
        // The window gets its context before the buttons are made as its child.
        app::terminal::WindowContext::install(&window, {.styleWindow = false});
        window.resize(390, 120);
        buttons = new app::phone::SideButtons(*desk, &window);
        buttons->setGeometry(0, 0, 390, 48);
        window.show();
    }

    test::FloorFeedParts parts{client, server.clock().nowMilliseconds()};
    test::FakePrefs prefs;
    // Handed to the feed and the desk by address. It is declared before them and so outlives both.
    core::Observable<bool> signingOut{false};
    std::unique_ptr<app::terminal::AccountFeed> feed;
    std::unique_ptr<app::terminal::SymbolDesk> desk;
    QWidget window;
    // A QPointer, because the window is the parent and could delete the buttons itself; it then
    // turns null and the destructor has nothing left to delete.
    QPointer<app::phone::SideButtons> buttons;
};

TEST_F(BotLockOnThePhone, TheBotsSymbolsShowItsBannerInsteadOfTheButtons) {
    signIn();
    startWith(kMomentum);
    // One second past the hour, so that the rebalance at 10:00 has run before the positions are
    // looked at.
    advanceTo(test::kTenMs + 1000);
    // The bot's rebalance bought its picks; what it holds and works carries its tag.
    for (const QString symbol : {"LNX", "VSC"}) {
        const auto held = position(symbol);
        ASSERT_TRUE(held) << symbol.toStdString();
        EXPECT_EQ(held->tag, QStringLiteral("strategy:v1"));
    }
    // Whatever the account still has working must be the bot's; an account with no working orders
    // passes as well.
    for (const api::WorkingOrderWire& order : server.state().accounts.state(me()).orders) {
        EXPECT_EQ(order.tag, QStringLiteral("strategy:v1")) << order.id.toStdString();
    }

    openFeed();
    // The contract and the bot's marks reach the desk and feed separately, so the wait is for
    // both.
    ASSERT_TRUE(stepUntil([&] { return desk->contract() && buttons->locked(); }));
    EXPECT_TRUE(feed->botMarks.value().holds(QStringLiteral("LNX")));
    EXPECT_EQ(buttons->banner()->objectName(), QStringLiteral("bot-lock-banner"));
    EXPECT_TRUE(buttons->banner()->isVisible());
    // The bot's own banner, with its touch-size pause button.
    const auto* pause = buttons->banner()->findChild<QPushButton*>(QStringLiteral("bot-pause"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->height(), app::strategy::BotLockBanner::kTouchButtonHeight);
    // The banner takes the place of the buttons: the buy button still exists but is hidden.
    EXPECT_FALSE(buttons->buy()->isVisible());

    // A symbol the bot did not pick trades by hand.
    runTask(desk->selectSymbol(QStringLiteral("RST")));
    // The wait names the symbol, since having some contract would also be true while the desk
    // still held the one of LNX.
    ASSERT_TRUE(stepUntil([&] { return desk->contract() && desk->contract()->symbol == "RST"; }));
    EXPECT_FALSE(buttons->locked());
    EXPECT_TRUE(buttons->buy()->isVisible());
    // Going back to a picked symbol must lock the same widget again, so the lock follows the
    // desk's symbol and is not settled once.
    runTask(desk->selectSymbol(QStringLiteral("VSC")));
    ASSERT_TRUE(stepUntil([&] { return buttons->locked(); }));
}

TEST_F(BotLockOnThePhone, TheBotsPositionsAndOrdersShowItsTipAndTakeNoManualAction) {
    signIn();
    startWith(kMomentum);
    advanceTo(test::kTenMs + 1000);
    openFeed();
    // The cards are built after the lock is known, so the checks below can follow at once without
    // stepping.
    ASSERT_TRUE(stepUntil([&] { return feed->botMarks.value().locks(QStringLiteral("LNX")); }));

    auto* positions = new app::phone::PositionCards(*desk, *feed, &window);
    QWidget* card = positions->card(QStringLiteral("LNX"));
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->findChild<QWidget*>(QStringLiteral("position-locked:LNX")), nullptr);
    EXPECT_NE(card->findChild<QWidget*>(QStringLiteral("position-bot")), nullptr);
    // The manual actions stay on the card but are disabled, so each button must be found first and
    // then be off.
    for (const char* key : {"position-close:LNX", "position-reverse:LNX", "position-trail:LNX",
                            "position-brackets:LNX"}) {
        auto* button = card->findChild<app::phone::PortfolioButton*>(QString::fromLatin1(key));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_FALSE(button->isEnabled()) << key;
    }

    auto* orders = new app::phone::OrderCards(*desk, *feed, &window);
    const app::phone::OrdersView& shown = orders->shown();
    for (const broker::WorkingOrder& order : shown.listed) {
        // Orders on symbols the bot does not lock are passed over; the checks hold for locked
        // ones.
        if (!feed->botMarks.value().locks(order.symbol)) {
            continue;
        }
        // A locked order is listed and marked as managed, its own buttons are off, and it is
        // missing from the set that "cancel all" works on. Without that last part the bot's orders
        // could be cancelled in bulk past the disabled buttons.
        EXPECT_TRUE(shown.managed.contains(order.id)) << order.id.toStdString();
        QWidget* orderCard = orders->card(order.id);
        ASSERT_NE(orderCard, nullptr);
        EXPECT_NE(orderCard->findChild<QWidget*>("order-locked:" + order.id), nullptr);
        for (const QString& key : {"order-move:" + order.id, "order-cancel:" + order.id}) {
            auto* button = orderCard->findChild<app::phone::PortfolioButton*>(key);
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled()) << key.toStdString();
        }
        EXPECT_TRUE(std::none_of(shown.cancellable.begin(), shown.cancellable.end(),
                                 [&](const auto& o) { return o.id == order.id; }))
            << "outside cancel all";
    }
    // The cards refer to the desk and the feed, which the fixture takes down before the window.
    // Left to their parent, they would outlive both.
    delete orders;
    delete positions;
}

}  // namespace bot_lock_test
