// The workspace's bot panel and its holding rows over a controller fed by a loopback HTTP server.

#include "app/strategy/ui/bot_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/i18n/fmt.h"
#include "app/strategy/ui/bot_activity_views.h"
#include "app/strategy/ui/bot_event_list.h"
#include "app/strategy/ui/bot_views.h"
#include "broker/broker_records.h"
#include "strategy_over_http.h"

namespace pm::app::strategy {
namespace bot_panel_test {

using namespace std::chrono_literals;
using test::processEventsUntil;
using test::runTask;

// Builds a position with named fields and no stop loss, and with no take profit unless the last
// argument gives one. The profit is passed in as a number rather than worked out from a price, so
// a test picks the exact figures behind a row's percentage.
broker::Position held(const char* symbol, double qty, double avgPrice, double pnl,
                      std::optional<double> takeProfit = std::nullopt) {
    return {.symbol = symbol,
            .qty = qty,
            .avgPrice = avgPrice,
            .unrealizedPnl = pnl,
            .takeProfit = takeProfit,
            .stopLoss = std::nullopt};
}

// The panel under test draws on two sources that a test changes separately: the controller, whose
// status comes over HTTP through load(), and the account value, which hold() sets directly. Clicks
// end up in symbols and opens, so a test can check what the panel asked its host to do.
class BotPanelOverHttp : public test::StrategyOverHttp {
  protected:
    BotPanel* open() {
        panel = shown(new BotPanel(*controller,
                                   {.account = &account,
                                    .onSymbol = [this](const QString& s) { symbols.push_back(s); },
                                    .onOpen = [this] { ++opens; }},
                                   &window));
        return panel;
    }
    // Runs the refresh to its end, then lets the event loop turn for 50 ms so that work queued
    // behind it can land before the test looks at the panel.
    void load() {
        runTask(controller->refresh());
        test::SignedInClient::idle(50ms);
    }
    // Publishes a fresh account state in place of the old one rather than adding to it, so
    // hold({}) leaves no positions at all.
    void hold(std::vector<broker::Position> positions) {
        auto state = std::make_shared<broker::AccountState>();
        state->positions = std::move(positions);
        account.set(std::move(state));
    }

    AccountValue account;
    BotPanel* panel = nullptr;
    std::vector<QString> symbols;
    int opens = 0;
};

TEST_F(BotPanelOverHttp, WhileTheStatusLoadsItSaysSoAndOffersSetUp) {
    // Set before the panel opens, so no status can reach it by any request in this test.
    failing.insert(path("status"));
    open();
    EXPECT_EQ(controller->attachCount(), 1);
    EXPECT_TRUE(panel->waiting()->isVisibleTo(panel));
    EXPECT_FALSE(panel->working()->isVisibleTo(panel));
    EXPECT_EQ(panel->waitingText()->text(), "Loading your bot…");
    ASSERT_TRUE(panel->setUpButton()->isVisibleTo(panel));
    EXPECT_EQ(panel->setUpButton()->text(), "Set up a bot");
    load();
    EXPECT_EQ(panel->waitingText()->text(), "Loading your bot…") << "a failed load shows no error";
    QTest::mouseClick(panel->setUpButton(), Qt::LeftButton);
    EXPECT_EQ(opens, 1);
}

TEST_F(BotPanelOverHttp, WithoutABotItSaysWhetherTheBotIsClosed) {
    struct Case {
        bool available;
        const char* text;
        bool setUp;
    };
    for (const Case c :
         {Case{true, "No bot yet.", true}, Case{false, "The Bot is closed for now.", false}}) {
        // The status is changed and loaded before the panel is built, so each case checks what a
        // new panel shows first.
        status.available = c.available;
        load();
        open();
        EXPECT_EQ(panel->waitingText()->text(), c.text);
        EXPECT_EQ(panel->setUpButton()->isVisibleTo(panel), c.setUp) << c.text;
        // Deleted by hand so that the attach count after the loop can drop back to zero.
        delete panel;
    }
    EXPECT_EQ(controller->attachCount(), 0) << "each panel let go of the controller";
}

TEST_F(BotPanelOverHttp, ABotShowsItsHoldingsAndTheWayToTheBotPage) {
    status = {.state = "running",
              .version = 2,
              .locked = {"AAA", "BBB"},
              .picks = {{{.symbol = "CCC", .state = "waiting"}}},
              .available = true};
    // AAA cost 2 × 10 = 20 and gained 3, which is the 15 % expected below. BBB has an average
    // price of 0, so there is no cost to divide by and its percentage stays empty. ZZZ is in the
    // account but not among the bot's locked symbols, so it gets no row.
    hold({held("AAA", 2, 10, 3, 12.5), held("BBB", 1, 0, 1), held("ZZZ", 1, 1, 1)});
    load();
    open();
    EXPECT_TRUE(panel->working()->isVisibleTo(panel));
    EXPECT_FALSE(panel->waiting()->isVisibleTo(panel));
    EXPECT_FALSE(panel->closedBanner()->isVisibleTo(panel));
    EXPECT_EQ(panel->state()->state(), "running");
    EXPECT_TRUE(panel->heartbeat()->isVisibleTo(panel));
    const std::vector<BotHoldingRow*> rows = panel->rows();
    ASSERT_EQ(rows.size(), 3u) << "AAA and BBB held and locked, ZZZ not locked, CCC picked";
    EXPECT_EQ(rows[0]->symbol()->text(), "AAA");
    EXPECT_EQ(rows[0]->percent()->text(),
              i18n::Fmt::current().percent(15, {.decimals = 1, .signed_ = true}));
    EXPECT_TRUE(rows[0]->detail()->text().startsWith(u"TP "));
    EXPECT_EQ(rows[1]->symbol()->text(), "BBB");
    EXPECT_TRUE(rows[1]->percent()->isVisibleTo(rows[1])) << "kept empty for the line-up";
    EXPECT_EQ(rows[1]->percent()->text(), "");
    EXPECT_EQ(rows[2]->symbol()->text(), "CCC");
    EXPECT_FALSE(rows[2]->percent()->isVisibleTo(rows[2])) << "the sentence takes the space";
    EXPECT_TRUE(rows[2]->detail()->toolTip().startsWith(u"<qt>")) << "escaped";
    EXPECT_FALSE(panel->noHoldings()->isVisibleTo(panel));
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(symbols, std::vector<QString>{"CCC"});

    // AAA and BBB are still locked but no longer have a position, so only the row of the pick CCC
    // remains.
    hold({});
    EXPECT_EQ(panel->rows().size(), 1u) << "the panel follows the account";

    EXPECT_EQ(panel->openButton()->text(), "Open Bot page");
    QTest::mouseClick(panel->openButton(), Qt::LeftButton);
    EXPECT_EQ(opens, 1);
}

TEST_F(BotPanelOverHttp, WithNothingHeldItSaysSoAndTheFeedShowsAtMostEight) {
    status = {
        .state = "stopped", .startedAtMs = clock.nowMilliseconds() - 60'000, .available = true};
    // Twelve events one second apart, from 50 to 39 seconds ago, all after the start 60 seconds
    // ago. That is more than the feed's limit of eight, so the cut is seen.
    for (int i = 0; i < 12; ++i) {
        report.events.push_back({.atMs = clock.nowMilliseconds() - 50'000 + i * 1000,
                                 .version = 1,
                                 .kind = "start",
                                 .detail = "{}"});
    }
    load();
    // The day's report may arrive after load() has returned, so the test waits for it before
    // opening the panel.
    ASSERT_TRUE(processEventsUntil([&] { return controller->today().has_value(); }));
    open();
    EXPECT_TRUE(panel->noHoldings()->isVisibleTo(panel));
    EXPECT_EQ(panel->noHoldings()->text(), "Holding nothing");
    EXPECT_FALSE(panel->heartbeat()->isVisibleTo(panel)) << "only while running";
    EXPECT_EQ(panel->feed()->rows().size(), 8u);
}

TEST_F(BotPanelOverHttp, WhileClosedABotShowsTheBanner) {
    // A bot that exists keeps its working view while the Bot is closed and gains the banner.
    // Without a bot, the closed text stands in the waiting view instead.
    status = {.state = "paused", .available = false};
    load();
    open();
    EXPECT_TRUE(panel->working()->isVisibleTo(panel));
    EXPECT_TRUE(panel->closedBanner()->isVisibleTo(panel));
}

}  // namespace bot_panel_test
}  // namespace pm::app::strategy
