// The bot's rules between rebalances on a still floor whose prices move only by hand: skip if
// and enter only if (a pick waits until a print makes it hold), exit if, exit after a count of
// bars, the stop as the position's stop-loss leg, and the kill switch that closes all and pauses.
#include "strategy_bot_fixture.h"

#include <algorithm>

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::runTask;

namespace strategy_rules_test {

namespace {

constexpr std::int64_t kMinute = 60'000;

const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 103}}, {"RST", {100, 101}}, {"VSC", {100, 103}}, {"RCT", {100, 98}}};

class FloorBotRules : public test::BotFloorTest {
  protected:
    FloorBotRules() : BotFloorTest(kCloses) {}

    std::optional<StrategyPickWire> pick(const QString& symbol) {
        const StrategyStatusWire status = runTask(client.strategy.status());
        for (const StrategyPickWire& p : status.picks.value_or(std::vector<StrategyPickWire>{})) {
            if (p.symbol == symbol)
                return p;
        }
        return std::nullopt;
    }
};

TEST_F(FloorBotRules, SkipIfAndAPickThatWaitsUntilAPrintMakesItsEntryHold) {
    signIn();
    startWith(QStringLiteral(
        "strategy \"Wait\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nskip if close < 100\n"
        "score close - close[1]\npick top 2\nenter only if close > 103.5 on 5m\n"
        "rebalance hourly\n"));
    advanceTo(kTenMs + 1000);
    const auto rct = pick("RCT");
    ASSERT_TRUE(rct);
    EXPECT_EQ(rct->state, QStringLiteral("skipped"));
    EXPECT_EQ(rct->reason->kind, QStringLiteral("skipIf"));
    // The rule that held, with its sides as the check saw them, for the views to say why.
    EXPECT_EQ(rct->reason->expression, QStringLiteral("close < 100"));
    EXPECT_EQ(rct->reason->holds, true);
    EXPECT_EQ(rct->reason->op, QStringLiteral("<"));
    EXPECT_EQ(rct->reason->left, 98.0);
    EXPECT_EQ(rct->reason->right, 100.0);
    for (const QString symbol : {"LNX", "VSC"}) {
        const auto p = pick(symbol);
        ASSERT_TRUE(p) << symbol.toStdString();
        EXPECT_EQ(p->state, QStringLiteral("waiting"));
        EXPECT_EQ(p->units, 48.0);
        ASSERT_TRUE(p->reason);
        EXPECT_EQ(p->reason->kind, QStringLiteral("enterOnlyIf"));
        EXPECT_EQ(p->reason->holds, false);
        EXPECT_EQ(p->reason->op, QStringLiteral(">"));
        EXPECT_EQ(p->reason->right, 103.5);
    }
    EXPECT_FALSE(position("LNX"));
    const core::Json outcome = events("rebalance").back()["outcome"];
    ASSERT_EQ(outcome["waiting"].size(), 2u);
    EXPECT_EQ(outcome["waiting"][0]["symbol"], "LNX");
    EXPECT_EQ(outcome["waiting"][1]["symbol"], "VSC");
    EXPECT_EQ(outcome["waiting"][0]["reason"]["kind"], "enterOnlyIf");
    EXPECT_EQ(outcome["waiting"][0]["reason"]["right"], 103.5);
    ASSERT_EQ(outcome["skipped"].size(), 1u);
    EXPECT_EQ(outcome["skipped"][0]["symbol"], "RCT");
    EXPECT_EQ(outcome["skipped"][0]["reason"]["kind"], "skipIf");
    EXPECT_EQ(outcome["skipped"][0]["reason"]["left"], 98.0);
    EXPECT_TRUE(outcome["buys"].empty());

    // A print at 104 in the 10:10 bar: when that 5-minute bar closes, LNX enters.
    advanceTo(kTenMs + 11 * kMinute);
    print("LNX", 104);
    advanceTo(kTenMs + 14 * kMinute + 1000);
    EXPECT_FALSE(position("LNX"));
    advanceTo(kTenMs + 15 * kMinute + 1000);
    ASSERT_TRUE(position("LNX"));
    EXPECT_EQ(position("LNX")->netQty, 48.0);
    EXPECT_EQ(position("LNX")->tag, QStringLiteral("strategy:v1"));
    EXPECT_EQ(pick("LNX")->state, QStringLiteral("held"));
    EXPECT_EQ(pick("VSC")->state, QStringLiteral("waiting"));
    ASSERT_EQ(events("entry").size(), 1u);
    EXPECT_EQ(events("entry")[0]["symbol"], "LNX");
}

TEST_F(FloorBotRules, ExitIfExitAfterThreeBarsAndTheStopLeg) {
    signIn();
    startWith(QStringLiteral(
        "strategy \"Exits\"\nuniverse LNX, RST, VSC\ncap 9000\nscore close\npick top 3\n"
        "rebalance daily at 10:00 UTC\nexit if close < 100 on 5m\nexit after 3 bars\nstop 5\n"));
    advanceTo(kTenMs + 1000);
    for (const QString symbol : {"LNX", "RST", "VSC"}) {
        const auto p = position(symbol);
        ASSERT_TRUE(p) << symbol.toStdString();
        ASSERT_TRUE(p->stopLoss) << symbol.toStdString();
        // The stop is the stop-loss leg, 5 below the entry, and the bot's.
        EXPECT_NEAR(*p->stopLoss, p->avgPrice - 5, 0.011);
        ASSERT_TRUE(p->legs);
        EXPECT_EQ(p->tag, QStringLiteral("strategy:v1"));
    }
    // VSC closes its 10:00 five minutes at 99.5: exit if.
    advanceTo(kTenMs + 2 * kMinute);
    print("VSC", 99.5);
    advanceTo(kTenMs + 5 * kMinute + 1000);
    EXPECT_FALSE(position("VSC"));
    std::vector<core::Json> exits = events("exit");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0]["symbol"], "VSC");
    EXPECT_EQ(exits[0]["reason"], "exitIf");

    // LNX trades through its stop: the leg closes it, and the bot records the stop.
    advanceTo(kTenMs + 7 * kMinute);
    print("LNX", 97.5);
    advanceTo(kTenMs + 9 * kMinute + 1000);
    EXPECT_FALSE(position("LNX"));
    const std::vector<core::Json> stops = events("stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["symbol"], "LNX");
    const std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 2u);
    EXPECT_EQ(trades[0].tag, QStringLiteral("strategy:v1"));

    // RST, untouched, leaves when its third hourly bar since the entry has closed.
    advanceTo(kTenMs + 3 * kHourMs - kMinute + 1000);
    EXPECT_TRUE(position("RST"));
    advanceTo(kTenMs + 3 * kHourMs + 1000);
    EXPECT_FALSE(position("RST"));
    exits = events("exit");
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[1]["symbol"], "RST");
    EXPECT_EQ(exits[1]["reason"], "exitAfter");
}

// A sale by a rule is explained by the rule's event and the last rebalance that weighed the
// contract before it: bought at 10:00, weighed again at 11:00, LNX is stopped out at 11:20 and
// VSC leaves by its exit if at 12:00, in the check before the 12:00 rebalance (which then skips
// both), so 11:00 is the rebalance of each.
TEST_F(FloorBotRules, ARulesSaleIsExplainedByItsRuleAndTheRebalanceBeforeIt) {
    signIn();
    startWith(QStringLiteral(
        "strategy \"Rules\"\nuniverse LNX, VSC\ncap 9000\nskip if close < 100\nscore close\n"
        "pick top 2\nrebalance hourly\nexit if close < 100 on 5m\nstop 5\n"));
    advanceTo(kTenMs + kHourMs + 1000);
    ASSERT_TRUE(position("LNX"));
    ASSERT_TRUE(position("VSC"));
    ASSERT_EQ(bot().rebalances.size(), 2u);
    advanceTo(kTenMs + kHourMs + 20 * kMinute);
    print("LNX", 97.5);
    advanceTo(kTenMs + kHourMs + 57 * kMinute);
    print("VSC", 99.5);
    advanceTo(kTenMs + 2 * kHourMs + 1000);
    EXPECT_FALSE(position("LNX"));
    EXPECT_FALSE(position("VSC"));
    ASSERT_EQ(bot().rebalances.size(), 3u);
    EXPECT_EQ(bot().rebalances.back().candidates[1].skip, QStringLiteral("skipIf"));

    const std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 2u);
    const struct {
        const char* symbol;
        const char* kind;
        const char* reason;  // the exit's, none for a stop
    } cases[] = {{"LNX", "stop", nullptr}, {"VSC", "exit", "exitIf"}};
    for (const auto& c : cases) {
        const auto trade = std::find_if(trades.begin(), trades.end(),
                                        [&](const TradeWire& t) { return t.symbol == c.symbol; });
        ASSERT_NE(trade, trades.end()) << c.symbol;
        const StrategyExplainWire why = runTask(client.strategy.explain(trade->id));
        ASSERT_TRUE(why.closedBy) << c.symbol;
        EXPECT_EQ(why.closedBy->kind, QString::fromUtf8(c.kind)) << c.symbol;
        EXPECT_EQ(why.closedBy->atMs, trade->closedAtMs) << c.symbol;
        const core::Json detail = core::parseJson(why.closedBy->detail);
        EXPECT_EQ(detail["symbol"], c.symbol);
        if (c.reason) {
            EXPECT_EQ(detail["reason"], c.reason) << c.symbol;
        }
        EXPECT_EQ(why.rebalanceAtMs, kTenMs + kHourMs) << c.symbol;
        ASSERT_EQ(why.candidates.size(), 2u) << c.symbol;
        EXPECT_FALSE(why.candidates[0].skip) << c.symbol << ": as 11:00 weighed it";
    }
    EXPECT_EQ(trades[0].symbol, QStringLiteral("VSC"));
    EXPECT_EQ(trades[0].closedAtMs, kTenMs + 2 * kHourMs) << "sold in the 12:00 check";
}

// A rule that acts at the very moment of a rebalance, after it: the trader stops the bot,
// closing what it holds, in the same millisecond as a rebalance by hand. That rebalance is the
// one before the sale, and the sale is the stop's.
TEST_F(FloorBotRules, AStopOfTheBotRightAfterARebalanceShowsThatRebalance) {
    signIn();
    startWith(
        QStringLiteral("strategy \"Now\"\nuniverse LNX, VSC\ncap 9000\nscore close\n"
                       "pick top 2\nrebalance daily at 10:00 UTC\n"));
    advanceTo(kTenMs + 5 * kMinute);
    const std::int64_t at = server.clock().nowMilliseconds();
    runTask(client.strategy.rebalanceNow());
    runTask(client.strategy.stop(true));
    EXPECT_EQ(server.clock().nowMilliseconds(), at) << "the stepped clock stood still";
    const std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 2u);
    for (const TradeWire& trade : trades) {
        EXPECT_EQ(trade.closedAtMs, at);
        const StrategyExplainWire why = runTask(client.strategy.explain(trade.id));
        ASSERT_TRUE(why.closedBy) << trade.symbol.toStdString();
        EXPECT_EQ(why.closedBy->kind, QStringLiteral("exit"));
        EXPECT_EQ(core::parseJson(why.closedBy->detail)["reason"], "stop");
        EXPECT_EQ(why.rebalanceAtMs, at) << "the rebalance by hand, just before";
    }
}

TEST_F(FloorBotRules, AnExitThatReadsThePositionSeesItsEntry) {
    signIn();
    startWith(
        QStringLiteral("strategy \"Loss\"\nuniverse LNX\ncap 5000\nscore close\npick top 1\n"
                       "rebalance daily at 10:00 UTC\n"
                       "exit if position.profit_percent < -2 on 5m\n"));
    advanceTo(kTenMs + 1000);
    ASSERT_TRUE(position("LNX"));
    advanceTo(kTenMs + 2 * kMinute);
    print("LNX", 101.5);  // about -1.5 %: held
    advanceTo(kTenMs + 5 * kMinute + 1000);
    EXPECT_TRUE(position("LNX"));
    print("LNX", 100);  // about -2.9 % when the 10:05 bar closes
    advanceTo(kTenMs + 10 * kMinute + 1000);
    EXPECT_FALSE(position("LNX"));
    ASSERT_EQ(events("exit").size(), 1u);
    EXPECT_EQ(events("exit")[0]["reason"], "exitIf");
    EXPECT_GE(events("exit")[0]["price"].get<double>(), 99.99);
}

TEST_F(FloorBotRules, TheTrailMovesTheStopLegOfTheBotsPosition) {
    signIn();
    startWith(
        QStringLiteral("strategy \"Trail\"\nuniverse LNX\ncap 5000\nscore close\npick top 1\n"
                       "rebalance daily at 10:00 UTC\nstop 5\n"
                       "trail after 20 ticks by 10 ticks\n"));
    advanceTo(kTenMs + 1000);
    ASSERT_TRUE(position("LNX"));
    ASSERT_TRUE(position("LNX")->trail);
    const double first = *position("LNX")->stopLoss;
    EXPECT_NEAR(first, position("LNX")->avgPrice - 5, 0.011);
    print("LNX", 104);
    advanceTo(kTenMs + 2000);
    // The best price 104 (the ask above it) less 10 ticks.
    const auto moved = position("LNX");
    EXPECT_GT(*moved->stopLoss, first + 4);
    EXPECT_NEAR(*moved->stopLoss, 103.9, 0.021);
    EXPECT_EQ(moved->trail->phase, QStringLiteral("trailing"));
    EXPECT_EQ(moved->tag, QStringLiteral("strategy:v1"));
}

TEST_F(FloorBotRules, TheKillSwitchClosesEverythingAndPauses) {
    signIn();
    startWith(
        QStringLiteral("strategy \"Kill\"\nuniverse LNX\ncap 20000\nscore close\npick top 1\n"
                       "rebalance hourly\nkill at drawdown 5%\n"));
    advanceTo(kTenMs + 1000);
    ASSERT_TRUE(position("LNX"));
    EXPECT_EQ(position("LNX")->netQty, 194.0);  // floor(20,000 / 103)
    advanceTo(kTenMs + 20 * kMinute);
    print("LNX", 95);  // about 1,600 down: not yet 5 %
    advanceTo(kTenMs + 22 * kMinute + 1000);
    EXPECT_TRUE(position("LNX"));
    print("LNX", 75);
    advanceTo(kTenMs + 24 * kMinute + 1000);
    EXPECT_FALSE(position("LNX"));
    const StrategyStatusWire status = runTask(client.strategy.status());
    EXPECT_EQ(status.state, QStringLiteral("paused"));
    EXPECT_TRUE(status.locked.empty());
    ASSERT_EQ(events("kill").size(), 1u);
    EXPECT_GE(events("kill")[0]["drawdownPercent"].get<double>(), 5.0);
    const core::Json last = events("state").back();
    EXPECT_EQ(last["state"], "paused");
    EXPECT_EQ(last["reason"], "kill");
    // The sale is the kill switch's.
    const std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 1u);
    const StrategyExplainWire why = runTask(client.strategy.explain(trades[0].id));
    ASSERT_TRUE(why.closedBy);
    EXPECT_EQ(why.closedBy->kind, QStringLiteral("kill"));
    EXPECT_EQ(why.rebalanceAtMs, kTenMs);
    // Paused, it trades nothing at the next rebalance.
    advanceTo(kTenMs + kHourMs + 1000);
    EXPECT_FALSE(position("LNX"));
}

// The kill switch reads the bot's own equity: a loss of the trader's by hand, larger than the
// drawdown it allows, leaves the bot running.
TEST_F(FloorBotRules, TheKillSwitchIgnoresTheTradersOwnLosses) {
    signIn();
    startWith(
        QStringLiteral("strategy \"Kill\"\nuniverse LNX\ncap 20000\nscore close\npick top 1\n"
                       "rebalance hourly\nkill at drawdown 5%\n"));
    advanceTo(kTenMs + 1000);
    ASSERT_TRUE(position("LNX"));
    runTask(client.exchange.place(
        ExchangePlaceRequest{.symbol = "RCT", .side = "buy", .kind = "market", .qty = 100}));
    advanceTo(kTenMs + 20 * kMinute);
    print("RCT", 30);  // about 6,800 down by hand: past 5 % of the account
    advanceTo(kTenMs + 22 * kMinute + 1000);
    EXPECT_TRUE(position("LNX")) << "the bot's own equity has not moved";
    const StrategyStatusWire status = runTask(client.strategy.status());
    EXPECT_EQ(status.state, QStringLiteral("running"));
    EXPECT_TRUE(events("kill").empty());
    ASSERT_TRUE(status.equity);
    EXPECT_GT(*status.equity, 99'000.0) << "the bot's equity, not the account's";
    EXPECT_LT(server.state().accounts.equityOf(me()), 94'000.0);
}

}  // namespace

}  // namespace strategy_rules_test
