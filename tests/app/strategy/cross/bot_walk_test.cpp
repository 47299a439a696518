// A started bot's day on the floor as the trader reads it: it enters, holds, waits, skips,
// leaves a contract the trader takes up by hand alone, exits, is stopped out and stopped, with
// trades of the trader's own beside it; at each step the sentences and figures of the bot views.
#include "app/strategy/assistant/bot_report_for_model.h"
#include "bot_floor_fixture.h"

namespace pm::test {
namespace bot_walk_test {

constexpr std::int64_t kMinute = 60'000;

// Hourly closes of the 08:00 and 09:00 bars: the score is the last hour's move.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 104}},    // +4: first
    {"VSC", {100, 103}},    // +3
    {"PYC", {100, 102.5}},  // +2.5
    {"RST", {100, 101.5}},  // +1.5: picked, but waits for its entry
    {"RCT", {100, 98}},     // the trader's own
    {"GOL", {100, 96}},     // skipped by its rule
};

const QString kCross = QStringLiteral(
    "strategy \"Cross\"\nuniverse LNX, VSC, PYC, RST, RCT, GOL\ncap 10000\nskip if close < 97\n"
    "score close - close[1]\npick top 4\nenter only if close > 102 on 5m\n"
    "exit if close < 100 on 5m\nstop 5\nrebalance hourly\n");

class BotWalk : public BotOnTheFloor {
  protected:
    BotWalk() : BotOnTheFloor(kCloses) {}

    void startCross() { startBot(kCross); }
};

TEST_F(BotWalk, EnterHoldWaitSkipExitStopAndTheTradersOwn) {
    // The trader's own RCT, bought before the bot starts.
    byHand("RCT", "buy", 3);
    look();
    EXPECT_EQ(stateWord(), "Not set up");

    // Saved, the bot is there and stopped; started, it waits for its first rebalance.
    controller->edit(kCross);
    runTask(controller->save(QStringLiteral("first")));
    look();
    EXPECT_EQ(stateWord(), "Stopped");
    runTask(controller->start());
    look();
    EXPECT_EQ(stateWord(), "Running");
    EXPECT_EQ(feedRows(), QStringList{"Started"});
    const std::int64_t started = now();
    EXPECT_FALSE(status().lastRebalanceMs);
    EXPECT_TRUE(picks().isEmpty());
    EXPECT_EQ(day(), (BotDayTexts{.pnl = "0.00 ZLD",
                                  .open = "—",
                                  .fees = "0.00 ZLD",
                                  .wins = "0 / 0",
                                  .today = "Today 0.00 ZLD"}))
        << "the trader's own fee is not the bot's";

    // 10:00: it ranks four, buys the three whose entry holds, and RST waits.
    advanceTo(kTenMs + 1000);
    look();
    EXPECT_EQ(feedRows().last(), "Started");
    EXPECT_TRUE(heartbeat().join(QStringLiteral(" · ")).contains(QStringLiteral("next check")))
        << "a running bot has its next check coming";
    EXPECT_TRUE(feedRows(started + 1)
                    .contains("Rebalanced: ranked 4 contracts, picked LNX, PYC, RST and VSC, "
                              "bought LNX, PYC and VSC, 1 "
                              "waiting"))
        << feedRows().join(u'\n').toStdString();
    const app::strategy::LastRebalanceText card = lastRebalance();
    EXPECT_EQ(card.sentence,
              "Rebalanced: ranked 4 contracts, picked LNX, PYC, RST and VSC, bought LNX, PYC and "
              "VSC");
    ASSERT_EQ(card.lines.size(), 3u);
    EXPECT_EQ(card.lines[0].text, "RST waiting: close is 101.5, needs above 102");
    EXPECT_EQ(card.lines[0].expression, "close > 102");
    EXPECT_EQ(card.lines[1].text, "GOL skipped: close is 96, below 97") << "its skip if";
    EXPECT_EQ(card.lines[1].expression, "close < 97");
    EXPECT_EQ(card.lines[2].text, "RCT skipped: you trade it yourself");
    EXPECT_EQ(picks(), (QStringList{
                           "LNX: held, close is 104, above 102; close is 104, exits below 100",
                           "VSC: held, close is 103, above 102; close is 103, exits below 100",
                           "PYC: held, close is 102.5, above 102; close is 102.5, exits below 100",
                           "RST: waiting to enter, close is 101.5, needs above 102",
                           "GOL: skipped, close is 96, below 97",
                           "RCT: skipped, you trade it yourself",
                       }));
    EXPECT_EQ(status().locked, (std::vector<QString>{"LNX", "PYC", "VSC"}));
    // Three entries of 24 at 0.20 a side: the fees are the bot's only.
    BotDayTexts entered = day();
    EXPECT_EQ(entered.pnl, "0.00 ZLD");
    EXPECT_EQ(entered.fees, "14.40 ZLD");
    EXPECT_EQ(entered.wins, "0 / 0");
    ASSERT_TRUE(openPnl());
    EXPECT_NEAR(status().todayPnl, *openPnl() - 14.40, 0.005) << "today is what it closed, less "
                                                                 "its fees, and its open P&L";

    // The trader buys 5 RST by hand while the bot waits to enter it; a print makes its entry
    // hold at the 10:10 check. The bot leaves it to the trader and says so.
    advanceTo(kTenMs + 2 * kMinute);
    byHand("RST", "buy", 5);
    advanceTo(kTenMs + 6 * kMinute);
    print("RST", 103);
    advanceTo(kTenMs + 10 * kMinute + 1000);
    look();
    EXPECT_TRUE(feedRows().contains("Didn't enter RST: you trade it yourself now"))
        << feedRows().join(u'\n').toStdString();
    EXPECT_TRUE(picks().contains("RST: skipped, you trade it yourself"))
        << picks().join(u'\n').toStdString();
    ASSERT_TRUE(positionOf("RST"));
    EXPECT_EQ(positionOf("RST")->netQty, 5.0) << "the bot never joins the trader's position";
    EXPECT_FALSE(positionOf("RST")->tag);
    // The trader's own 5 are theirs to sell.
    byHand("RST", "sell", 5);
    EXPECT_FALSE(positionOf("RST"));
    look();
    EXPECT_EQ(day().fees, "14.40 ZLD") << "the trader's round trip is not the bot's";

    // VSC closes its 10:10 five minutes at 99.5: its exit if holds at the 10:15 check.
    advanceTo(kTenMs + 11 * kMinute);
    print("VSC", 99.5);
    std::int64_t since = now();
    advanceTo(kTenMs + 15 * kMinute + 1000);
    look();
    QStringList rows = feedRows(since);
    ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith("Sold 24 VSC at 99.")) << rows[0].toStdString();
    EXPECT_EQ(rows[1], "Exited VSC: its exit if held");
    EXPECT_FALSE(picks().join(u'\n').contains("VSC: held"));

    // LNX trades through its stop, 5 under the entry: the stop leg sells it at once, and the
    // bot's next check records the stop at the fill. The feed shows one row for the two.
    advanceTo(kTenMs + 16 * kMinute + 10'000);
    since = now();
    print("LNX", 98);
    advanceTo(kTenMs + 17 * kMinute + 1000);
    look();
    rows = feedRows(since);
    ASSERT_EQ(rows.size(), 1) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith("Sold 24 LNX at 9")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(" (stop)")) << rows[0].toStdString();
    ASSERT_FALSE(controller->today()->events.empty());
    const api::StrategyEventWire stop = controller->today()->events.back();
    EXPECT_EQ(stop.kind, "stop");
    EXPECT_LT(stop.atMs, kTenMs + 17 * kMinute) << "stamped with the fill, not the next check";

    // PYC holds on; the day: two closed trades, five fills of 24 paid 0.20 a side.
    EXPECT_EQ(picks().first(),
              "PYC: held, close is 102.5, above 102; close is 102.5, exits below 100");
    const BotDayTexts afternoon = day();
    EXPECT_EQ(afternoon.fees, "24.00 ZLD");
    EXPECT_EQ(afternoon.wins, "0 / 2");
    ASSERT_EQ(controller->today()->trades.size(), 2u);
    double closed = 0;
    for (const api::TradeWire& t : controller->today()->trades)
        closed += t.pnl;
    EXPECT_EQ(afternoon.pnl, fmt.zld(closed, {.decimals = 2, .signed_ = true}));
    ASSERT_TRUE(openPnl());
    EXPECT_NEAR(status().todayPnl, controller->today()->pnl - 24.00 + *openPnl(), 0.005);
    // Live against replay counts the same fills.
    ASSERT_TRUE(controller->today()->replay);
    const app::strategy::ReplayRows replay =
        app::strategy::replayRows(texts, fmt, *controller->today()->replay);
    ASSERT_EQ(replay.table.size(), 3u);
    EXPECT_EQ(replay.table[1].live, afternoon.fees);
    EXPECT_EQ(replay.table[2].live, "2");
    // The replay made the same decisions, but its orders wait for a share of each bar's volume
    // and this still market prints none: the whole gap is partial fills.
    EXPECT_EQ(replay.table[2].replay, "0");
    ASSERT_EQ(replay.parts.size(), 4u);
    EXPECT_EQ(replay.parts[1].label, "Partial fills");
    EXPECT_EQ(replay.parts[1].amount, replay.gap);
    EXPECT_EQ(replay.parts[2].tip, "Contracts left out because you trade them: RCT");

    // Stopped with its positions closed: PYC goes, and the bot says it stopped.
    since = now();
    runTask(controller->stop(true));
    look();
    EXPECT_EQ(stateWord(), "Stopped");
    rows = feedRows(since);
    ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith("Sold 24 PYC at 102.")) << rows[0].toStdString();
    EXPECT_EQ(rows[1], "Exited PYC");
    EXPECT_EQ(rows[2], "Stopped");
    EXPECT_FALSE(positionOf("PYC"));
    EXPECT_EQ(day().wins, "0 / 3");
    EXPECT_EQ(day().fees, "28.80 ZLD");
    EXPECT_EQ(day().open, "—");
}

// The trader takes up by hand a contract the bot waits to enter: when its entry holds, the bot
// leaves it alone, says so, and the trader's own contracts stay the trader's to sell.
TEST_F(BotWalk, AWaitingPickNeverEntersOnTopOfTheTradersOwnPosition) {
    startCross();
    advanceTo(kTenMs + 2 * kMinute);
    byHand("RST", "buy", 5);
    advanceTo(kTenMs + 6 * kMinute);
    print("RST", 103);
    advanceTo(kTenMs + 10 * kMinute + 1000);
    look();
    EXPECT_EQ(feedRows(kTenMs + 10 * kMinute),
              QStringList{"Didn't enter RST: you trade it yourself now"});
    EXPECT_TRUE(picks().contains("RST: skipped, you trade it yourself"))
        << picks().join(u'\n').toStdString();
    EXPECT_EQ(status().locked, (std::vector<QString>{"LNX", "PYC", "VSC"}));
    ASSERT_TRUE(positionOf("RST"));
    EXPECT_EQ(positionOf("RST")->netQty, 5.0);
    EXPECT_FALSE(positionOf("RST")->tag);
    byHand("RST", "sell", 5);
    EXPECT_FALSE(positionOf("RST"));
}

// When a contract its version names is delisted, the bot cannot trade: it pauses and says so,
// a resume or start is refused in words until the contract is back, and a stop still closes what
// it holds. Every refusal of a bot action reads as a sentence.
TEST_F(BotWalk, AVersionThatNoLongerChecksPausesAndEveryRefusalHasWords) {
    startCross();
    advanceTo(kTenMs + 1000);
    look();
    ASSERT_EQ(status().locked, (std::vector<QString>{"LNX", "PYC", "VSC"}));
    control(QStringLiteral("delist?symbol=GOL"));
    advanceTo(kTenMs + kMinute + 1000);
    look();
    EXPECT_EQ(stateWord(), "Paused");
    EXPECT_EQ(feedRows(kTenMs + kMinute), QStringList{"Paused"});
    EXPECT_FALSE(status().nextCheckMs) << "no check is coming";
    const QString beat = heartbeat().join(QStringLiteral(" · "));
    EXPECT_FALSE(beat.contains(QStringLiteral("next check"))) << beat.toStdString();
    EXPECT_EQ(actionMessage([&] { return controller->start(); }), "The strategy has errors.");
    EXPECT_EQ(stateWord(), "Paused");

    // Stopped closing its positions: they close though the version doesn't check.
    runTask(controller->stop(true));
    look();
    EXPECT_EQ(stateWord(), "Stopped");
    for (const QString symbol : {"LNX", "PYC", "VSC"}) {
        EXPECT_FALSE(positionOf(symbol)) << symbol.toStdString();
        EXPECT_TRUE(feedRows(kTenMs + kMinute).contains(QStringLiteral("Exited ") + symbol));
    }
    EXPECT_TRUE(feedRows(kTenMs + kMinute).contains("Stopped"));
    EXPECT_EQ(actionMessage([&] { return controller->start(); }), "The strategy has errors.");
    EXPECT_EQ(actionMessage([&] { return controller->stop(false); }), "The bot isn't running.");

    // Listed again, it starts; the start of a running bot says it runs.
    control(QStringLiteral("list?symbol=GOL"));
    EXPECT_EQ(actionMessage([&] { return controller->start(); }), QString());
    EXPECT_EQ(actionMessage([&] { return controller->start(); }), "Running");
    EXPECT_EQ(actionMessage([&] { return controller->pause(); }), QString());
    EXPECT_EQ(actionMessage([&] { return controller->pause(); }), "The bot isn't running.");
    EXPECT_EQ(actionMessage([&] { return controller->rebalanceNow(); }), "The bot isn't running.");
}

// While the bot is paused, LNX trades through its stop: the leg sells the bot's 24 at once, and
// the bot tells its stop at the fill. LNX is the trader's again: the 2 the trader then buys by
// hand are neither locked, nor a held pick, nor in the bot's open P&L, and a stop that closes
// the bot's positions closes only PYC and VSC.
TEST_F(BotWalk, APausedBotsStopFillsAtOnceAndTheTradersLaterPositionStaysTheirs) {
    startCross();
    advanceTo(kTenMs + 1000);
    look();
    ASSERT_EQ(status().locked, (std::vector<QString>{"LNX", "PYC", "VSC"}));
    runTask(controller->pause());
    advanceTo(kTenMs + 2 * kMinute + 10'000);
    const std::int64_t since = now();
    print("LNX", 98);
    advanceTo(now() + 1000);
    ASSERT_FALSE(positionOf("LNX")) << "the stop leg sold it";
    byHand("LNX", "buy", 2);
    look();
    EXPECT_EQ(stateWord(), "Paused");
    EXPECT_EQ(status().locked, (std::vector<QString>{"PYC", "VSC"}));
    EXPECT_FALSE(picks().join(u'\n').contains(QStringLiteral("LNX: held")))
        << picks().join(u'\n').toStdString();
    QStringList rows = feedRows(since);
    ASSERT_EQ(rows.size(), 1) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith("Sold 24 LNX at 9")) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(" (stop)")) << rows[0].toStdString();
    const api::StrategyEventWire stop = controller->today()->events.back();
    EXPECT_EQ(stop.kind, "stop");
    EXPECT_LT(stop.atMs, since + 1000) << "stamped with the fill";
    // The open P&L is the bot's PYC and VSC alone, as the account values them.
    double botOpen = 0;
    for (const broker::Position& p : feed->account.value()->positions) {
        if (p.symbol != u"LNX")
            botOpen += p.unrealizedPnl;
    }
    ASSERT_TRUE(openPnl());
    EXPECT_NEAR(*openPnl(), botOpen, 1e-9);
    EXPECT_EQ(day().open, fmt.zld(botOpen, {.decimals = 2, .signed_ = true}));

    const std::int64_t stopping = now();
    runTask(controller->stop(true));
    look();
    rows = feedRows(stopping);
    EXPECT_TRUE(rows.contains("Exited PYC")) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains("Exited VSC")) << rows.join(u'\n').toStdString();
    EXPECT_FALSE(rows.join(u'\n').contains(QStringLiteral("LNX")))
        << rows.join(u'\n').toStdString();
    for (const core::Json& exit : events("exit")) {
        EXPECT_GT(exit.at("qty").get<double>(), 0) << exit.dump();
    }
    ASSERT_TRUE(positionOf("LNX"));
    EXPECT_EQ(positionOf("LNX")->netQty, 2.0) << "the trader's own";
    EXPECT_FALSE(positionOf("LNX")->tag);
}

// A contract the bot holds is delisted: its position settles at the last price as a trade marked
// delisted, the bot says it left it then, no longer holds it, and pauses since its version names
// the contract; its report reads the close as the delisting's.
TEST_F(BotWalk, ADelistedHoldingSettlesAndTheBotLetsItGo) {
    startCross();
    advanceTo(kTenMs + 1000);
    look();
    ASSERT_EQ(status().locked, (std::vector<QString>{"LNX", "PYC", "VSC"}));
    advanceTo(kTenMs + 2 * kMinute + 10'000);
    const std::int64_t since = now();
    control(QStringLiteral("delist?symbol=VSC"));
    look();
    EXPECT_FALSE(positionOf("VSC"));
    EXPECT_EQ(status().locked, (std::vector<QString>{"LNX", "PYC"}));
    EXPECT_FALSE(picks().join(u'\n').contains(QStringLiteral("VSC")))
        << picks().join(u'\n').toStdString();
    QStringList rows = feedRows(since);
    EXPECT_TRUE(rows.contains("Exited VSC")) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.join(u'\n').contains(QStringLiteral("Sold 24 VSC at 103.00")))
        << rows.join(u'\n').toStdString();
    const std::vector<api::TradeWire>& trades = controller->today()->trades;
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_TRUE(trades[0].delisted);
    EXPECT_EQ(trades[0].exitPrice, 103.0);
    const core::Json forModel = app::strategy::reportForModel(*controller->today());
    EXPECT_EQ(forModel.at("trades").at(0).at("closedBy").at("by"), "delisted");

    // At its next minute the bot cannot trade a version naming VSC: it pauses, and a stop
    // that closes its positions closes the two it still holds.
    advanceTo(kTenMs + 3 * kMinute + 1000);
    look();
    EXPECT_EQ(stateWord(), "Paused");
    const std::int64_t stopping = now();
    runTask(controller->stop(true));
    look();
    rows = feedRows(stopping);
    EXPECT_TRUE(rows.contains("Exited LNX")) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains("Exited PYC")) << rows.join(u'\n').toStdString();
    EXPECT_EQ(rows.count(QStringLiteral("Exited VSC")), 0) << rows.join(u'\n').toStdString();
}

// A size no position limit holds (a cap of 22 digits, a stop distance too small to size by) is
// held to the limit, in a backtest as on the floor: the bot buys the 200 LNX the limit allows,
// never a size that overflowed and never an order the floor refuses (a stop closer than a tick
// sits at the entry's tick and closes it soon after); a cap past the largest number does not
// check, so it never backtests from an infinite equity.
TEST_F(BotWalk, ASizeTooLargeForAnyLimitIsHeldToTheLimit) {
    const QString rest =
        QStringLiteral("universe LNX\nscore close - close[1]\npick top 1\nrebalance hourly\n");
    const struct {
        const char* name;
        QString sizing;
    } cases[] = {
        {"a cap of 1e21", QStringLiteral("cap 1") + QString(21, u'0') + u'\n'},
        {"a tiny stop distance", QStringLiteral("size risk 5% per position\nstop 0.") +
                                     QString(16, u'0') + QStringLiteral("1\n")},
    };
    for (std::int64_t hour = 0; const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("strategy \"Huge\"\n") + c.sizing + rest;
        const api::BacktestReportWire report =
            runTask(client.strategy.backtest(text, {}), std::chrono::seconds(30));
        EXPECT_TRUE(std::isfinite(report.earlier.returnPercent));
        EXPECT_TRUE(std::isfinite(report.heldBack.returnPercent));
        EXPECT_GT(report.earlier.turnover, 0) << "it bought";
        // Started before the hour's rebalance, looked at after it.
        advanceTo(kTenMs - 30'000 + hour * kHourMs);
        controller->edit(text);
        runTask(controller->save(QStringLiteral("huge")));
        runTask(controller->start());
        advanceTo(kTenMs + 30'000 + hour++ * kHourMs);
        look();
        const std::vector<api::TradeWire> trades =
            runTask(client.exchange.trades(api::ExchangeTradesRequest{.limit = 10}));
        const bool closedAt200 = std::any_of(trades.begin(), trades.end(), [](const auto& t) {
            return t.symbol == u"LNX" && t.qty == 200 && t.openedAtMs >= kTenMs;
        });
        if (const auto held = positionOf("LNX")) {
            EXPECT_EQ(held->netQty, 200.0);
            EXPECT_EQ(picks(), QStringList{"LNX: held"});
        } else {
            EXPECT_TRUE(closedAt200) << "the entry of 200, closed by its stop";
        }
        EXPECT_TRUE(events("refusal").empty());
        runTask(controller->stop(true));
    }
    const QString infinite =
        QStringLiteral("strategy \"Infinite\"\ncap 1") + QString(400, u'0') + u'\n' + rest;
    const api::StrategyRefusedException refused =
        strategyRefused([&] { runTask(client.strategy.backtest(infinite, {})); });
    EXPECT_EQ(refused.code, api::StrategyRefusal::doesNotCheck);
    ASSERT_TRUE(refused.errors);
    ASSERT_EQ(refused.errors->size(), 1u);
    EXPECT_EQ(refused.errors->front().message, "cap is too large to be an amount");
}

}  // namespace bot_walk_test
}  // namespace pm::test
