// The trader's bot on the floor, by a worked table: four contracts with known hourly closes,
// "score close - close[1]", "pick top 2", "rebalance hourly". The picks, ranks, buys and tags at
// 10:00 and 11:00 follow by hand; the bot's symbols are locked to manual trading while it runs
// or pauses and handed over when it stops; the actions refuse with their codes and limits.
#include "strategy_bot_fixture.h"

#include <limits>

#include "floor_server/strategy_report.h"

// After the fixture, which brings the client's stream session.
#include "floor_other_trader.h"

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::runTask;
using pm::test::strategyRefused;

namespace strategy_bot_test {

namespace {

// Hourly closes of the 08:00 and 09:00 bars.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 103}},  // +3
    {"RST", {100, 101}},  // +1
    {"VSC", {100, 103}},  // +3: ties with LNX, which comes first by symbol
    {"RCT", {100, 98}},   // -2
};

const QString kMomentum = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\n");

class FloorBot : public test::BotFloorTest {
  protected:
    FloorBot() : BotFloorTest(kCloses) {}

    // The symbols of an outcome's list: texts, or objects naming their symbol (waiting and
    // skipped, with the reason why).
    std::vector<QString> list(const core::Json& outcome, const char* key) {
        std::vector<QString> out;
        for (const core::Json& s : outcome.at(key))
            out.push_back(QString::fromStdString(s.is_object() ? s.at("symbol") : s));
        return out;
    }
};

TEST_F(FloorBot, PicksRanksBuysAndTagsFollowTheWorkedTable) {
    signIn();
    runTask(client.chat.setShareTrades(true));
    startWith(kMomentum);
    StrategyStatusWire status = runTask(client.strategy.status());
    EXPECT_EQ(status.state, QStringLiteral("running"));
    EXPECT_EQ(status.version, 1);
    EXPECT_EQ(status.tradingVersion, 1);
    EXPECT_EQ(status.startEquity, 100000.0);
    EXPECT_EQ(status.nextRebalanceMs, kTenMs);
    EXPECT_EQ(status.startedAtMs, test::kBotStartMs);

    // 10:00: LNX and VSC (+3, LNX first by symbol), RST third, RCT last. Half of the cap each at
    // the last price of 103: 48 contracts.
    advanceTo(kTenMs + 1000);
    status = runTask(client.strategy.status());
    EXPECT_EQ(status.lastRebalanceMs, kTenMs);
    EXPECT_EQ(status.lastCheckMs, kTenMs + 1000 - 1000);
    EXPECT_EQ(status.nextCheckMs, kTenMs + 60'000);
    EXPECT_EQ(status.nextRebalanceMs, kTenMs + kHourMs);
    EXPECT_EQ(status.locked, (std::vector<QString>{"LNX", "VSC"}));
    ASSERT_TRUE(status.picks);
    ASSERT_EQ(status.picks->size(), 2u);
    EXPECT_EQ((*status.picks)[0].symbol, QStringLiteral("LNX"));
    EXPECT_EQ((*status.picks)[0].rank, 1);
    EXPECT_EQ((*status.picks)[0].score, 3.0);
    EXPECT_EQ((*status.picks)[0].state, QStringLiteral("held"));
    EXPECT_EQ((*status.picks)[1].symbol, QStringLiteral("VSC"));
    EXPECT_EQ((*status.picks)[1].rank, 2);
    for (const QString symbol : {"LNX", "VSC"}) {
        const auto p = position(symbol);
        ASSERT_TRUE(p) << symbol.toStdString();
        EXPECT_EQ(p->netQty, 48.0);
        EXPECT_EQ(p->tag, QStringLiteral("strategy:v1"));
        EXPECT_GT(p->avgPrice, 103.0);  // bought from the ask up
    }
    EXPECT_FALSE(position("RST"));
    // The room hears of the bot's fills as the bot's.
    const std::vector<ChatItemWire> room = server.state().chat.recent();
    const auto fills = std::count_if(room.begin(), room.end(), [](const ChatItemWire& item) {
        return item.kind == u"buy" && item.strategy;
    });
    EXPECT_EQ(fills, 2);
    {
        // A restart keeps the bot and the tags.
        floor::FloorServer restarted(server.state().options);
        floor::FloorState& to = restarted.state();
        to.accounts.restore(core::parseJson(core::writeJson(server.state().accounts.save())));
        to.strategy.restore(core::parseJson(core::writeJson(server.state().strategy.save())));
        EXPECT_EQ(to.accounts.tagOf(me(), "LNX"), QStringLiteral("strategy:v1"));
        EXPECT_EQ(to.strategy.bot(me()).state, QStringLiteral("running"));
        EXPECT_EQ(to.strategy.bot(me()).holdings.size(), 2u);
        EXPECT_EQ(core::writeJson(to.strategy.save()),
                  core::writeJson(server.state().strategy.save()));
    }
    const std::vector<core::Json> first = events("rebalance");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["outcome"]["ranked"], 4);
    EXPECT_EQ(list(first[0]["outcome"], "picks"), (std::vector<QString>{"LNX", "VSC"}));
    EXPECT_EQ(list(first[0]["outcome"], "buys"), (std::vector<QString>{"LNX", "VSC"}));
    // Without an enter only if, no entry event says one held: the rebalance tells its buys.
    EXPECT_TRUE(events("entry").empty());
    EXPECT_TRUE(first[0]["outcome"]["sells"].empty());
    EXPECT_EQ(first[0]["manual"], false);
    const floor::TraderBot::Rebalance& weighed = bot().rebalances.back();
    ASSERT_EQ(weighed.candidates.size(), 4u);
    EXPECT_EQ(weighed.candidates[0].symbol, QStringLiteral("LNX"));  // in code-unit order
    EXPECT_EQ(weighed.candidates[1].rank, 4);                        // RCT
    EXPECT_EQ(weighed.candidates[2].rank, 3);                        // RST
    EXPECT_EQ(weighed.candidates[2].score, 1.0);

    // The bot's symbols are locked to manual trading; others are not. The trader's own RST
    // is left out of the next ranking.
    const auto place = [&](const QString& symbol) {
        return runTask(client.exchange.place(
            ExchangePlaceRequest{.symbol = symbol, .side = "buy", .kind = "market", .qty = 1}));
    };
    EXPECT_EQ(test::orderRejected([&] { place("LNX"); }), OrderRejection::managedByStrategy);
    EXPECT_EQ(test::orderRejected([&] {
                  runTask(client.exchange.setBrackets(ExchangeSetBracketsRequest{
                      .symbol = "VSC", .takeProfit = 120.0, .stopLoss = std::nullopt}));
              }),
              OrderRejection::managedByStrategy);
    EXPECT_EQ(test::orderRejected([&] { runTask(client.exchange.flatten("VSC")); }),
              OrderRejection::managedByStrategy);
    advanceTo(kTenMs + 5 * 60'000);
    place("RST");
    EXPECT_FALSE(position("RST")->tag);

    // 10:00 to 11:00: LNX 103 -> 101 (-2), VSC 103 -> 104 (+1), RST (the trader's), RCT 98 ->
    // 98.5 (+0.5). VSC stays, its share of 5,000 still 48 contracts at 104, LNX goes, RCT comes
    // in at floor(5,000 / 98.5) = 50.
    advanceTo(kTenMs + 30 * 60'000);
    print("LNX", 101);
    print("VSC", 104);
    print("RST", 104);
    print("RCT", 98.5);
    advanceTo(kTenMs + kHourMs + 1000);
    const std::vector<core::Json> second = events("rebalance");
    ASSERT_EQ(second.size(), 2u);
    const core::Json& outcome = second[1]["outcome"];
    EXPECT_EQ(outcome["ranked"], 3);
    EXPECT_EQ(list(outcome, "picks"), (std::vector<QString>{"RCT", "VSC"}));
    EXPECT_EQ(list(outcome, "buys"), (std::vector<QString>{"RCT"}));
    EXPECT_EQ(list(outcome, "sells"), (std::vector<QString>{"LNX"}));
    EXPECT_EQ(list(outcome, "skipped"), (std::vector<QString>{"RST"}));
    EXPECT_EQ(outcome["skipped"][0]["reason"], (core::Json{{"kind", "trader"}}));
    EXPECT_FALSE(position("LNX"));
    EXPECT_EQ(position("VSC")->netQty, 48.0);
    EXPECT_EQ(position("RCT")->netQty, 50.0);
    EXPECT_EQ(position("RCT")->tag, QStringLiteral("strategy:v1"));
    const floor::TraderBot::Rebalance& later = bot().rebalances.back();
    EXPECT_EQ(later.candidates[2].skip, QStringLiteral("trader"));  // RST
    // The closed LNX trade carries the bot's tag.
    const std::vector<TradeWire> trades =
        runTask(client.exchange.trades(ExchangeTradesRequest{.limit = 10}));
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].symbol, QStringLiteral("LNX"));
    EXPECT_EQ(trades[0].tag, QStringLiteral("strategy:v1"));
    const std::vector<JournalDayWire> journal = runTask(client.exchange.journal());
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].strategyPnl, journal[0].net);  // the bot's is the day's only trade

    // The report of the morning: both rebalances, the one closed trade and what was held.
    const std::int64_t now = server.clock().nowMilliseconds();
    const StrategyReportWire report = runTask(
        client.strategy.report(StrategyReportRequest{.fromMs = test::kBotStartMs, .toMs = now}));
    EXPECT_EQ(std::count_if(report.events.begin(), report.events.end(),
                            [](const auto& e) { return e.kind == u"rebalance"; }),
              2);
    ASSERT_EQ(report.trades.size(), 1u);
    EXPECT_EQ(report.trades[0], trades[0]);
    EXPECT_DOUBLE_EQ(report.pnl, trades[0].pnl);
    // The morning's fees are those of every fill of the bot's in it: the closed LNX trade's two
    // sides, and the opening side of VSC and RCT, still held.
    const double vscFee = server.state().catalog.find("VSC")->wire.feePerSide;
    const double rctFee = server.state().catalog.find("RCT")->wire.feePerSide;
    EXPECT_NEAR(report.fees, trades[0].fees + 48 * vscFee + 50 * rctFee, 1e-6);
    EXPECT_EQ(report.wins, trades[0].pnl - trades[0].fees > 0 ? 1 : 0);
    EXPECT_EQ(report.worst, trades[0]);
    // Today's replay, from the start at 09:59:30: the still market prints nothing the replay's
    // orders could fill (a print of one contract leaves no tenth to take), so it holds nothing
    // and the whole gap is the live bot's fills. Live: the LNX trade after fees, VSC and RCT
    // marked at their last closes (104, 98.5) after the opening fee.
    ASSERT_TRUE(report.replay);
    EXPECT_FALSE(report.replayRefusal);
    const StrategyReplayWire& replay = *report.replay;
    ASSERT_EQ(replay.spans.size(), 1u);
    EXPECT_EQ(replay.spans[0].version, 1);
    EXPECT_EQ(replay.spans[0].fromMs, test::kBotStartMs);
    EXPECT_EQ(replay.spans[0].toMs, now);
    const double live = trades[0].pnl - trades[0].fees + 48 * (104 - position("VSC")->avgPrice) -
                        48 * vscFee + 50 * (98.5 - position("RCT")->avgPrice) - 50 * rctFee;
    EXPECT_NEAR(replay.livePnl, live, 1e-6);
    EXPECT_EQ(replay.liveTrades, 1);
    EXPECT_NEAR(replay.liveFees, report.fees, 1e-6);
    EXPECT_EQ(replay.replayPnl, 0.0);
    EXPECT_EQ(replay.replayTrades, 0);
    EXPECT_NEAR(replay.gap, replay.livePnl - replay.replayPnl, 1e-6);
    EXPECT_EQ(replay.slippage, 0.0);
    // LNX and VSC were the replay's decisions too, its orders left unfilled: partial fills. At
    // 11:00 the replay, which leaves none of the trader's contracts out, ranked RST where the
    // live bot bought RCT: RCT, traded only live, is in the gap and in none of its parts.
    const double rctLive = 50 * (98.5 - position("RCT")->avgPrice) - 50 * rctFee;
    EXPECT_NEAR(replay.partialFills, replay.gap - rctLive, 1e-6);
    EXPECT_EQ(replay.skippedSymbols, (std::vector<QString>{"RST"}));
    EXPECT_EQ(replay.skipped, 0.0);  // neither traded it
    EXPECT_EQ(replay.refusalCount, 0);
    std::map<QString, std::int64_t> held;
    for (const StrategyHeldWire& h : report.held)
        held[h.symbol] = h.ms;
    EXPECT_EQ(held["LNX"], trades[0].closedAtMs - trades[0].openedAtMs);
    EXPECT_EQ(held["VSC"], now - kTenMs);
    EXPECT_EQ(held["RCT"], now - (kTenMs + kHourMs));
    EXPECT_FALSE(held.contains("RST"));  // the trader's own
    // Why the trade bought at 10:00 and sold at 11:00 was made: the 11:00 rebalance that sold
    // it, and the four contracts weighed there (in code-unit order), LNX third of three.
    const StrategyExplainWire why = runTask(client.strategy.explain(trades[0].id));
    EXPECT_EQ(why.symbol, QStringLiteral("LNX"));
    EXPECT_EQ(why.version, 1);
    EXPECT_EQ(why.rebalanceAtMs, kTenMs + kHourMs);
    EXPECT_FALSE(why.closedBy) << "a rebalance sold it, no rule";
    ASSERT_EQ(why.candidates.size(), 4u);
    EXPECT_EQ(why.candidates[0].symbol, QStringLiteral("LNX"));
    EXPECT_EQ(why.candidates[0].rank, 3);
    EXPECT_EQ(why.candidates[0].score, -2.0);
    EXPECT_FALSE(why.candidates[0].skip);
    EXPECT_EQ(why.candidates[2].symbol, QStringLiteral("RST"));
    EXPECT_EQ(why.candidates[2].skip, QStringLiteral("trader"));
    EXPECT_EQ(why.candidates[3].symbol, QStringLiteral("VSC"));
    EXPECT_EQ(why.candidates[3].rank, 1);
    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.explain(trades[0].id + 100)); }).code,
              StrategyRefusal::noTrade);
    {
        test::OtherTrader bob(server, "bob");  // sees only his own bot
        EXPECT_EQ(strategyRefused([&] { runTask(bob.client.strategy.explain(trades[0].id)); }).code,
                  StrategyRefusal::noTrade);
        EXPECT_TRUE(runTask(bob.client.strategy.report(
                                StrategyReportRequest{.fromMs = test::kBotStartMs, .toMs = now}))
                        .trades.empty());
    }

    // Paused: everything is kept, and still locked. Stopped with a hand-over: the positions are
    // the trader's, unlocked.
    status = runTask(client.strategy.pause());
    EXPECT_EQ(status.state, QStringLiteral("paused"));
    EXPECT_EQ(status.locked, (std::vector<QString>{"RCT", "VSC"}));
    EXPECT_EQ(test::orderRejected([&] { place("VSC"); }), OrderRejection::managedByStrategy);
    advanceTo(kTenMs + 2 * kHourMs + 1000);
    EXPECT_EQ(events("rebalance").size(), 2u);  // a paused bot does not rebalance
    status = runTask(client.strategy.stop(false));
    EXPECT_EQ(status.state, QStringLiteral("stopped"));
    EXPECT_TRUE(status.locked.empty());
    EXPECT_EQ(position("VSC")->netQty, 48.0);
    EXPECT_FALSE(position("VSC")->tag);
    place("VSC");
    EXPECT_EQ(position("VSC")->netQty, 49.0);
}

TEST_F(FloorBot, ActionsRefuseWithTheirCodesAndLimits) {
    signIn();
    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.start()); }).code,
              StrategyRefusal::noVersion);
    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.pause()); }).code,
              StrategyRefusal::notRunning);
    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.stop(true)); }).code,
              StrategyRefusal::notStarted);
    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.rebalanceNow()); }).code,
              StrategyRefusal::notRunning);
    startWith(kMomentum);
    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.start()); }).code,
              StrategyRefusal::alreadyRunning);

    // Three rebalances by hand an hour; a save applied now counts as one.
    advanceTo(kTenMs + 10 * 60'000);
    runTask(client.strategy.rebalanceNow());
    runTask(client.strategy.save(
        StrategySaveRequest{.text = kMomentum + "keep while rank <= 3\n", .applyNow = true}));
    EXPECT_EQ(runTask(client.strategy.status()).tradingVersion, 2);
    advanceTo(kTenMs + 20 * 60'000);
    runTask(client.strategy.rebalanceNow());
    const StrategyRefusedException limited =
        strategyRefused([&] { runTask(client.strategy.rebalanceNow()); });
    EXPECT_EQ(limited.code, StrategyRefusal::rateLimited);
    EXPECT_EQ(limited.limit, 3);
    EXPECT_EQ(limited.retryAfterMs, kHourMs - 10 * 60'000);
    // A refused save with applyNow keeps no version.
    EXPECT_EQ(
        strategyRefused([&] {
            runTask(client.strategy.save(StrategySaveRequest{.text = kMomentum, .applyNow = true}));
        }).code,
        StrategyRefusal::rateLimited);
    EXPECT_EQ(runTask(client.strategy.versions()).size(), 2u);
    const std::vector<core::Json> manual = events("rebalance");
    ASSERT_EQ(manual.size(), 4u);  // 10:00 and three by hand
    EXPECT_EQ(manual[1]["manual"], true);

    // A save without applyNow waits for the next rebalance.
    runTask(client.strategy.save(StrategySaveRequest{.text = kMomentum, .applyNow = false}));
    StrategyStatusWire status = runTask(client.strategy.status());
    EXPECT_EQ(status.version, 3);
    EXPECT_EQ(status.tradingVersion, 2);
    advanceTo(kTenMs + kHourMs + 1000);
    status = runTask(client.strategy.status());
    EXPECT_EQ(status.tradingVersion, 3);
    for (const PositionWire& p : server.state().accounts.state(me()).positions) {
        EXPECT_TRUE(p.tag && p.tag->startsWith(u"strategy:v")) << p.symbol.toStdString();
    }
    runTask(client.strategy.stop(true));
    EXPECT_TRUE(server.state().accounts.state(me()).positions.empty());
    EXPECT_EQ(strategyRefused([&] { runTask(client.strategy.stop(true)); }).code,
              StrategyRefusal::notStarted);
}

// The bot's picks outlive a restart with their reasons; a state file whose pick reason would not
// read in a status is refused whole, not kept to fail every status after.
TEST(FloorBotPicks, PicksAreKeptAndAReasonThatDoesNotReadRefusesTheFile) {
    floor::FloorStrategy strategy(true);
    floor::TraderBot& bot = strategy.bot(QUuid::createUuid());
    bot.state = QStringLiteral("paused");
    bot.picks.push_back(floor::TraderBot::Pick{
        .symbol = "LNX",
        .state = "held",
        .rank = 1,
        .score = 3.0,
        .units = 48.0,
        .reason = core::Json{{"kind", "enterOnlyIf"}, {"holds", true}},
        .exits = {core::Json{{"kind", "exitAfter"}, {"atMs", 1767618000000}}}});
    bot.picks.push_back(floor::TraderBot::Pick{
        .symbol = "RST", .state = "skipped", .reason = core::Json{{"kind", "trader"}}});
    const core::Json saved = strategy.save();
    floor::FloorStrategy restored(true);
    restored.restore(saved);
    EXPECT_EQ(core::writeJson(restored.save()), core::writeJson(saved));

    core::Json broken = saved;
    broken["bots"].begin().value()["picks"][0]["exits"][0].erase("kind");
    floor::FloorStrategy refused(true);
    EXPECT_THROW(refused.restore(broken), core::JsonFormatError);
    EXPECT_TRUE(refused.bots().empty());
}

// A report reads every trade of the bot's in its span, however many, to the span's last
// millisecond (the end of time included), and none of the trader's own.
TEST_F(FloorBot, AReportCountsEveryTradeOfTheBotsToItsLastMillisecond) {
    signIn();
    startWith(kMomentum);
    floor::FloorState& state = server.state();
    const std::int64_t now = state.clock.nowMilliseconds();
    const auto trade = [&](const std::optional<QString>& tag) {
        for (const char* side : {"buy", "sell"}) {
            state.accounts.place(me(),
                                 floor::FloorAccounts::Placement{.symbol = "RST",
                                                                 .side = side,
                                                                 .kind = "market",
                                                                 .qty = 1,
                                                                 .price = std::nullopt,
                                                                 .takeProfit = std::nullopt,
                                                                 .stopLoss = std::nullopt,
                                                                 .tag = tag},
                                 now);
        }
    };
    constexpr int kBotTrades = 1200;
    for (int i = 0; i < kBotTrades; ++i) {
        trade(QStringLiteral("strategy:v1"));
        if (i % 100 == 0)
            trade(std::nullopt);  // the trader's own, between them
    }
    const double fee = state.catalog.find("RST")->wire.feePerSide;
    for (const std::int64_t to : {now, std::numeric_limits<std::int64_t>::max()}) {
        const StrategyReportWire report = floor::strategyReport(state, me(), now, to);
        ASSERT_EQ(report.trades.size(), static_cast<std::size_t>(kBotTrades));
        EXPECT_TRUE(std::all_of(report.trades.begin(), report.trades.end(), [](const auto& t) {
            return t.tag == QStringLiteral("strategy:v1");
        }));
        EXPECT_LT(report.trades.front().id, report.trades.back().id) << "oldest first";
        EXPECT_NEAR(report.fees, kBotTrades * 2 * fee, 1e-6);
    }
    EXPECT_TRUE(floor::strategyReport(state, me(), now + 1, now + 2).trades.empty());
}

}  // namespace

}  // namespace strategy_bot_test
