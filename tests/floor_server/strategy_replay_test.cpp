// Today's replay in the bot's report: the same versions over the day, from the bot's holdings
// as the day began, beside the live fills. In a moving market its parts (slippage, partial
// fills, the trader's own contracts, margin refusals) sum to the gap; a backtest still running
// makes it wait (busy), a budget of 0 runs out (tooLong), and a day the bot did not run has
// neither replay nor refusal.
#include <QNetworkRequest>

#include "strategy_bot_fixture.h"

#include "floor_server/strategy_replay.h"

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::runTask;

namespace strategy_replay_test {

namespace {

const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {100, 103}}, {"RST", {100, 105}}, {"VSC", {100, 102}}, {"RCT", {100, 98}}};

const QString kMomentum = QStringLiteral(
    "strategy \"Momentum\"\nuniverse LNX, RST, VSC, RCT\ncap 10000\nscore close - close[1]\n"
    "pick top 2\nrebalance hourly\n");

class FloorReplay : public test::BotFloorTest {
  protected:
    FloorReplay() : BotFloorTest(kCloses) {}
    explicit FloorReplay(const std::function<void(floor::FloorOptions&)>& adjust)
        : BotFloorTest(kCloses, adjust) {}

    StrategyReportWire today() {
        const std::int64_t now = server.clock().nowMilliseconds();
        return runTask(client.strategy.report(
                           StrategyReportRequest{.fromMs = floor::utcDayStart(now), .toMs = now}),
                       std::chrono::seconds(30));
    }
};

class FloorReplayMoving : public FloorReplay {
  protected:
    FloorReplayMoving() : FloorReplay([](floor::FloorOptions& o) { o.speed = 1; }) {}
};

TEST_F(FloorReplayMoving, ThePartsOfTheDaysResultSumToTheGap) {
    signIn();
    // RST, ranked first, is the trader's own: the bot leaves it out, the replay does not.
    runTask(client.exchange.place(
        ExchangePlaceRequest{.symbol = "RST", .side = "buy", .kind = "market", .qty = 1}));
    startWith(kMomentum);
    advanceTo(kTenMs + 20 * 60'000);
    runTask(client.strategy.rebalanceNow());
    advanceTo(kTenMs + kHourMs + 30'000);

    const StrategyReportWire report = today();
    ASSERT_TRUE(report.replay);
    EXPECT_FALSE(report.replayRefusal);
    const StrategyReplayWire& r = *report.replay;
    ASSERT_EQ(r.spans.size(), 1u);
    EXPECT_EQ(r.spans[0].version, 1);
    EXPECT_EQ(r.spans[0].fromMs, test::kBotStartMs);
    EXPECT_EQ(r.spans[0].toMs, server.clock().nowMilliseconds());
    EXPECT_NEAR(r.gap, r.livePnl - r.replayPnl, 1e-5);
    EXPECT_NEAR(r.slippage + r.partialFills + r.skipped + r.refusals, r.gap, 1e-5);
    EXPECT_EQ(r.liveTrades, static_cast<std::int64_t>(report.trades.size()));
    EXPECT_EQ(r.skippedSymbols, (std::vector<QString>{"RST"}));
    EXPECT_EQ(r.refusalCount, 0);
    EXPECT_EQ(r.refusals, 0.0);
    // Both bought at 10:00: the live bot at the ask at once, the replay at the minutes' opens
    // within a tenth of their volume.
    EXPECT_GT(r.liveFees, 0.0);
    EXPECT_GT(r.replayFees, 0.0);
    EXPECT_NE(r.slippage, 0.0);
    // The replay bought RST, ranked first; the live bot left it to the trader.
    EXPECT_NE(r.skipped, 0.0);

    // The stretches and the day's start outlive a restart.
    floor::FloorServer restarted(server.state().options);
    restarted.state().strategy.restore(
        core::parseJson(core::writeJson(server.state().strategy.save())));
    const floor::TraderBot& again = restarted.state().strategy.bot(me());
    ASSERT_EQ(again.runs.size(), 1u);
    EXPECT_EQ(again.runs[0].fromMs, test::kBotStartMs);
    EXPECT_FALSE(again.runs[0].toMs);
    ASSERT_TRUE(again.dayStart);
    EXPECT_EQ(again.dayStart->atMs, test::kBotStartMs);
}

// The gap's parts follow what the two runs did: a contract both traded splits into slippage
// and partial fills; one only the live bot traded was decided differently and is in the gap
// alone.
TEST(ReplayGap, AContractOnlyTheLiveBotTradedIsInTheGapAndInNoPart) {
    floor::ReplayJob job;
    floor::ReplayRun run;
    // VSC: live bought 10 at 100, the replay 5 at 101 of the same order.
    job.live["VSC"] = floor::FillFlow{.bought = 10, .boughtValue = 1000};
    run.flows["VSC"] = floor::FillFlow{.bought = 5, .boughtValue = 505};
    run.endQty["VSC"] = 5;
    run.ordered = {"VSC"};
    // LNX: bought live, never ordered by the replay.
    job.live["LNX"] = floor::FillFlow{.bought = 10, .boughtValue = 1000};
    // No bars: both are marked at 0 at the end.
    const StrategyReplayWire r = floor::compareWithReplay(job, run);
    EXPECT_DOUBLE_EQ(r.livePnl, -2000);
    EXPECT_DOUBLE_EQ(r.replayPnl, -505);
    EXPECT_DOUBLE_EQ(r.gap, -1495);
    EXPECT_DOUBLE_EQ(r.slippage, 5);  // the 5 both bought, 1 cheaper live
    EXPECT_DOUBLE_EQ(r.partialFills, -500);
    EXPECT_DOUBLE_EQ(r.skipped, 0);
    EXPECT_DOUBLE_EQ(r.refusals, 0);
    EXPECT_DOUBLE_EQ(r.gap - (r.slippage + r.partialFills), -1000) << "LNX's, in no part";
}

TEST_F(FloorReplay, ABacktestStillRunningMakesItWaitAndABudgetOfZeroRunsOut) {
    const AuthSuccess session = signIn();
    // No bot: neither replay nor refusal.
    StrategyReportWire report = today();
    EXPECT_FALSE(report.replay);
    EXPECT_FALSE(report.replayRefusal);

    startWith(kMomentum);
    advanceTo(kTenMs + 1000);
    holdBacktests(true);
    QNetworkRequest request(server.url().resolved(QUrl("rpc/strategy/backtest")));
    request.setRawHeader("authorization", ("Bearer " + session.token).toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-protobuf");
    QNetworkReply* held =
        http.post(request, StrategyBacktestRequest{.text = kMomentum, .sweep = {}}.writeToBuffer());
    ASSERT_TRUE(
        test::processEventsUntil([&] { return server.rpc().runs("strategy", "backtest") == 1; }));
    report = today();
    EXPECT_FALSE(report.replay);
    EXPECT_EQ(report.replayRefusal, StrategyRefusal::busy);
    EXPECT_EQ(events("rebalance").size(), 1u);  // the rest of the report is served
    EXPECT_EQ(report.events.size(), bot().events.size());
    holdBacktests(false);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return held->isFinished(); }, std::chrono::seconds(20)));
    held->deleteLater();

    report = today();
    EXPECT_TRUE(report.replay);
    server.state().options.backtestBudgetMs = 0;
    report = today();
    EXPECT_FALSE(report.replay);
    EXPECT_EQ(report.replayRefusal, StrategyRefusal::tooLong);
}

// 2026-01-04 23:58:30 UTC: the bot runs a minute before midnight and stops.
class FloorReplayAtMidnight : public FloorReplay {
  protected:
    FloorReplayAtMidnight()
        : FloorReplay(
              [](floor::FloorOptions& o) { o.startTimeMs = kTenMs - 10 * kHourMs - 90'000; }) {}
};

TEST_F(FloorReplayAtMidnight, ADayTheBotDidNotRunHasNoReplayAndNoRefusal) {
    signIn();
    startWith(kMomentum);
    advanceTo(kTenMs - 10 * kHourMs - 30'000);
    EXPECT_TRUE(today().replay);  // it ran today
    runTask(client.strategy.stop(true));
    advanceTo(kTenMs - 10 * kHourMs + 60'000);  // 00:01, the next day
    const StrategyReportWire report = today();
    EXPECT_FALSE(report.replay);
    EXPECT_FALSE(report.replayRefusal);
}

}  // namespace

}  // namespace strategy_replay_test
