// Backtests on the local floor: a hand-computed table over given history (fills at the next
// minute's open, fees per side, the periods' figures and the hold curve), a sweep that equals its
// combinations' plain backtests, every refusal with its limit and fields, and the reply that
// comes later on the kept connection (a held backtest makes the next one busy; a same-key
// request meanwhile gets the first reply).
#include <QNetworkRequest>

#include "strategy_bot_fixture.h"

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::runTask;
using pm::test::strategyRefused;

namespace strategy_backtest_test {

namespace {

constexpr std::int64_t kDay = 24 * kHourMs;
constexpr int kHours = 32 * 24;

// LNX flat at 1,000; RST at 500 until ten days before the start, then 2,000.
std::map<QString, std::vector<double>> closes() {
    std::vector<double> lnx(kHours, 1000), rst(kHours, 500);
    for (int h = kHours - 10 * 24; h < kHours; ++h)
        rst[h] = 2000;
    return {{"LNX", lnx}, {"RST", rst}};
}

const QString kDaily = QStringLiteral(
    "strategy \"Daily\"\nuniverse LNX, RST\ncap 10000\nscore close\npick top 1\n"
    "rebalance daily at 00:00 UTC\n");

class FloorBacktest : public test::BotFloorTest {
  protected:
    FloorBacktest() : BotFloorTest(closes()) {}

    BacktestReportWire backtest(
        const QString& text, core::InsertionOrderedMap<QString, std::vector<double>> sweep = {}) {
        return runTask(client.strategy.backtest(text, std::move(sweep)), std::chrono::seconds(30));
    }
    // A backtest posted straight to the server, not awaited.
    QNetworkReply* post(const QString& token, const QString& key, const QString& text) {
        QNetworkRequest request(server.url().resolved(QUrl("rpc/strategy/backtest")));
        request.setRawHeader("authorization", ("Bearer " + token).toUtf8());
        request.setRawHeader("idempotency-key", key.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-protobuf");
        return http.post(request,
                         StrategyBacktestRequest{.text = text, .sweep = {}}.writeToBuffer());
    }
};

TEST_F(FloorBacktest, ATradeAndTheFiguresFollowTheHandComputedTable) {
    signIn();
    const BacktestReportWire r = backtest(kDaily);
    const std::int64_t to = kTenMs - 60'000;  // the last closed minute: 09:59
    EXPECT_EQ(r.toMs, to);
    EXPECT_EQ(r.fromMs, to - 30 * kDay);
    EXPECT_EQ(r.splitMs, to - 14 * kDay);
    EXPECT_EQ(r.startEquity, 10000.0);  // the cap
    EXPECT_EQ(r.fillVolumePercent, 10.0);
    EXPECT_FALSE(r.simulated);
    EXPECT_FALSE(r.history);
    EXPECT_FALSE(r.killedAtMs);
    EXPECT_TRUE(r.inputs.empty());
    EXPECT_TRUE(r.sweep.empty());
    // Earlier: LNX (1,000 beats 500) at the first midnight, 10 at 1,000 at the next minute's
    // open, a fee of 0.2 each: 2.
    EXPECT_EQ(r.earlier.trades, 0);
    EXPECT_DOUBLE_EQ(r.earlier.fees, 2.0);
    EXPECT_DOUBLE_EQ(r.earlier.turnover, 10000.0);
    EXPECT_NEAR(r.earlier.returnPercent, -0.02, 1e-9);
    EXPECT_NEAR(r.earlier.maxDrawdownPercent, 0.02, 1e-9);
    EXPECT_NEAR(r.earlier.holdReturnPercent, 0.0, 1e-9);
    // Held back: RST at 2,000 wins the midnight after its jump: LNX sold (one trade, even), 5
    // RST bought at 2,000; fees 2 + 1.
    EXPECT_EQ(r.heldBack.trades, 1);
    EXPECT_DOUBLE_EQ(r.heldBack.fees, 3.0);
    EXPECT_DOUBLE_EQ(r.heldBack.turnover, 20000.0);
    EXPECT_NEAR(r.heldBack.returnPercent, (9995.0 / 9998.0 - 1) * 100, 1e-9);
    EXPECT_NEAR(r.heldBack.holdReturnPercent, 150.0, 1e-9);  // (1 + 4) / 2 - 1
    // Hourly points, the last at the end.
    ASSERT_EQ(r.equity.size(), r.hold.size());
    EXPECT_EQ(r.equity.size(), 30u * 24 + 1);
    EXPECT_EQ(r.equity.front().timeMs % kHourMs, 0);
    EXPECT_EQ(r.equity.back().timeMs, to);
    EXPECT_DOUBLE_EQ(r.equity.back().equity, 9995.0);
    EXPECT_DOUBLE_EQ(r.hold.back().equity, 25000.0);
    // The backtest traded nothing on the floor.
    EXPECT_TRUE(server.state().accounts.state(me()).positions.empty());
}

TEST_F(FloorBacktest, ASweepEqualsItsCombinationsPlainBacktests) {
    signIn();
    const QString text = QStringLiteral(
        "strategy \"Sweep\"\nuniverse LNX, RST\ncap 10000\ninput n = 1 (1..3)\n"
        "input m = 1 (1..30)\nskip if close > 600 * n\nscore ta.ema(close, m)\npick top 1\n"
        "rebalance every %1h\n");
    const QString swept = text.arg(4);
    core::InsertionOrderedMap<QString, std::vector<double>> sweep;
    sweep.insertOrAssign("n", {1, 3});
    sweep.insertOrAssign("m", {1, 30});  // a length: the runs' warm-ups differ
    const BacktestReportWire r = backtest(swept, sweep);
    EXPECT_EQ(r.inputs.size(), 2u);
    ASSERT_EQ(r.sweep.size(), 4u);
    // The request's keys go in code-point order (m, n); the last turns fastest.
    const std::vector<std::pair<double, double>> order{{1, 1}, {3, 1}, {1, 30}, {3, 30}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [n, m] = order[i];
        EXPECT_EQ(*r.sweep[i].inputs.find("n"), n);
        EXPECT_EQ(*r.sweep[i].inputs.find("m"), m);
        EXPECT_EQ(r.sweep[i].inputs.begin()->first, QStringLiteral("m"));
        QString plain = swept;
        plain.replace("input n = 1", QStringLiteral("input n = %1").arg(n));
        plain.replace("input m = 1 ", QStringLiteral("input m = %1 ").arg(m));
        const BacktestReportWire one = backtest(plain);
        EXPECT_EQ(r.sweep[i].earlier, one.earlier) << i;
        EXPECT_EQ(r.sweep[i].heldBack, one.heldBack) << i;
    }
    // n = 1 skips LNX (1,000 > 600) and trades RST; n = 3 trades LNX.
    EXPECT_NE(r.sweep[0].heldBack, r.sweep[1].heldBack);
}

// Values written otherwise than the language prints them ("1.50", "2.0", "010", "- 1") are
// swept where they stand: each row runs the values it is labelled with, as a plain backtest of
// the text with those values written in does. A value the shortest general form would write
// with an exponent (0.00001) is written out in digits.
TEST_F(FloorBacktest, ASweepOfLiteralsWrittenOtherwiseRunsTheValuesItLabels) {
    signIn();
    const QString text = QStringLiteral(
        "strategy \"Spelt\"\nuniverse LNX, RST\ncap 10000\ninput w = 1.50 (0..3)\n"
        "input k = 2.0 (1..4)\ninput m = 010 (1..30)\ninput s = - 1 (-2..2)\n"
        "skip if close > 1200 * w\nskip if close < 400 * k\nscore ta.ema(close, m) + s\n"
        "pick top 1\nrebalance every 4h\n");
    core::InsertionOrderedMap<QString, std::vector<double>> sweep;
    sweep.insertOrAssign("w", {0.00001, 2});
    sweep.insertOrAssign("k", {1.5, 3});
    sweep.insertOrAssign("m", {5, 30});
    sweep.insertOrAssign("s", {-2});
    const BacktestReportWire r = backtest(text, sweep);
    ASSERT_EQ(r.sweep.size(), 8u);
    std::set<std::string> outcomes;
    for (const BacktestSweepWire& row : r.sweep) {
        const auto value = [&](const char* name) { return *row.inputs.find(name); };
        QString plain = text;
        plain.replace("1.50 (", QStringLiteral("%1 (").arg(value("w") < 1 ? "0.00001" : "2"))
            .replace("2.0 (", QStringLiteral("%1 (").arg(value("k")))
            .replace("010 (", QStringLiteral("%1 (").arg(value("m")))
            .replace("- 1 (", QStringLiteral("%1 (").arg(value("s")));
        const BacktestReportWire one = backtest(plain);
        EXPECT_EQ(row.earlier, one.earlier) << plain.toStdString();
        EXPECT_EQ(row.heldBack, one.heldBack) << plain.toStdString();
        outcomes.insert(row.earlier.toString().toStdString() +
                        row.heldBack.toString().toStdString());
    }
    // The values of w and k lead to different trades (none, LNX then RST, RST only): the rows
    // are not one run eight times.
    EXPECT_EQ(outcomes.size(), 3u);
}

TEST_F(FloorBacktest, RefusalsCarryTheirLimitsAndFields) {
    signIn();
    const QString bad = QStringLiteral("strategy \"x\"\nuniverse LNX\nscore close\n");
    const StrategyRefusedException notChecked = strategyRefused([&] { backtest(bad); });
    EXPECT_EQ(notChecked.code, StrategyRefusal::doesNotCheck);
    ASSERT_TRUE(notChecked.errors);
    EXPECT_EQ(*notChecked.errors, runTask(client.strategy.check(bad)).errors);

    const QString withInput = kDaily + "input n = 1 (1..9)\n";
    core::InsertionOrderedMap<QString, std::vector<double>> unknown;
    unknown.insertOrAssign("q", {1});
    StrategyRefusedException refused = strategyRefused([&] { backtest(withInput, unknown); });
    EXPECT_EQ(refused.code, StrategyRefusal::badSweep);
    EXPECT_EQ(refused.input, QStringLiteral("q"));
    core::InsertionOrderedMap<QString, std::vector<double>> outside;
    outside.insertOrAssign("n", {1, 12});
    refused = strategyRefused([&] { backtest(withInput, outside); });
    EXPECT_EQ(refused.code, StrategyRefusal::badSweep);
    EXPECT_EQ(refused.input, QStringLiteral("n"));
    const QString two = kDaily + "input n = 1 (1..9)\ninput m = 1 (1..9)\n";
    core::InsertionOrderedMap<QString, std::vector<double>> many;
    many.insertOrAssign("n", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    many.insertOrAssign("m", {1, 2, 3, 4, 5, 6, 7, 8});  // 72 combinations
    refused = strategyRefused([&] { backtest(two, many); });
    EXPECT_EQ(refused.code, StrategyRefusal::badSweep);
    EXPECT_EQ(refused.limit, 64);

    refused = strategyRefused([&] {
        backtest(
            QStringLiteral("strategy \"Long\"\nuniverse LNX, RST\nscore ta.sma(close, 150) on "
                           "1d\npick top 1\nrebalance hourly\n"));
    });
    EXPECT_EQ(refused.code, StrategyRefusal::lookbackTooLong);
    EXPECT_EQ(refused.limit, 120);

    server.state().options.backtestBudgetMs = 0;
    refused = strategyRefused([&] { backtest(kDaily); });
    EXPECT_EQ(refused.code, StrategyRefusal::tooLong);
    EXPECT_EQ(refused.limit, 0);
    server.state().options.backtestBudgetMs = 15000;

    // 30 an hour: the refusals above that ran count, those refused before running do not.
    floor::TraderBot& mine = bot();
    while (mine.backtests.size() < 30)
        mine.backtests.push_back(server.clock().nowMilliseconds());
    refused = strategyRefused([&] { backtest(kDaily); });
    EXPECT_EQ(refused.code, StrategyRefusal::tooMany);
    EXPECT_EQ(refused.limit, 30);
}

TEST_F(FloorBacktest, TheReplyComesLaterAndAHeldBacktestMakesTheNextOneBusy) {
    const AuthSuccess session = signIn();
    holdBacktests(true);
    QNetworkReply* first = post(session.token, "k1", kDaily);
    QNetworkReply* again = post(session.token, "k1", kDaily);  // the same key meanwhile
    test::processEventsUntil([&] { return server.rpc().runs("strategy", "backtest") == 1; });
    // The market steps meanwhile, and another backtest of the trader is busy.
    const std::int64_t before = server.clock().nowMilliseconds();
    step(4);
    EXPECT_EQ(server.clock().nowMilliseconds(), before + 1000);
    const StrategyRefusedException busy =
        strategyRefused([&] { runTask(client.strategy.backtest(kDaily, {})); });
    EXPECT_EQ(busy.code, StrategyRefusal::busy);
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(first->isFinished());
    holdBacktests(false);
    ASSERT_TRUE(test::processEventsUntil([&] { return first->isFinished() && again->isFinished(); },
                                         std::chrono::seconds(20)));
    EXPECT_EQ(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QByteArray body = first->readAll();
    EXPECT_EQ(again->readAll(), body);
    EXPECT_EQ(BacktestReportWire::fromBuffer(body).heldBack.trades, 1);
    EXPECT_EQ(server.rpc().runs("strategy", "backtest"), 2);  // the first and the busy one
    first->deleteLater();
    again->deleteLater();
}

// A backtest whose caller has gone when it ends (the client gave up waiting) reached nobody: it
// does not count toward the trader's 30 an hour, and its reply is not kept for its key. One that
// answered counts.
TEST_F(FloorBacktest, OnlyABacktestThatAnsweredCountsTowardTheHour) {
    const AuthSuccess session = signIn();
    holdBacktests(true);
    QNetworkReply* gone = post(session.token, "g1", kDaily);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return server.rpc().runs("strategy", "backtest") == 1; }));
    EXPECT_EQ(bot().backtests.size(), 1u);  // counted while it runs
    gone->abort();
    gone->deleteLater();
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    holdBacktests(false);
    ASSERT_TRUE(test::processEventsUntil([&] { return !server.rpc().backtests().busy(me()); },
                                         std::chrono::seconds(20)));
    EXPECT_TRUE(bot().backtests.empty());
    // The same key again runs anew, and this one answers and counts.
    QNetworkReply* again = post(session.token, "g1", kDaily);
    ASSERT_TRUE(
        test::processEventsUntil([&] { return again->isFinished(); }, std::chrono::seconds(20)));
    EXPECT_EQ(again->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(server.rpc().runs("strategy", "backtest"), 2);
    EXPECT_EQ(bot().backtests.size(), 1u);
    again->deleteLater();
}

TEST_F(FloorBacktest, TheTemplatesDailySampleIsTheirPlainBacktestOnceItHasRun) {
    signIn();
    for (const StrategyTemplateWire& t : runTask(client.strategy.templates())) {
        EXPECT_FALSE(t.backtest) << t.id.toStdString();  // none until it has run
    }
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return server.state().strategy.templateBacktest("dailyTrend").has_value(); },
        std::chrono::seconds(60)));
    const std::vector<StrategyTemplateWire> templates = runTask(client.strategy.templates());
    ASSERT_GE(templates.size(), 3u);
    for (const StrategyTemplateWire& t : templates) {
        ASSERT_TRUE(t.backtest) << t.id.toStdString();
        // The clock stands still: the sample is what a backtest of its text gives now.
        EXPECT_EQ(*t.backtest, backtest(t.text)) << t.id.toStdString();
    }
    // Once a day: a later look the same day runs nothing again.
    EXPECT_EQ(server.state().strategy.templateSamplesDay, floor::utcDayStart(kTenMs));
    const std::optional<BacktestReportWire> before =
        server.state().strategy.templateBacktest("momentum");
    runTask(client.strategy.templates());
    EXPECT_EQ(server.state().strategy.templateBacktest("momentum"), before);
}

// RST climbs from 500 to 2,000 ten days before the start and falls to 1,500 five days later.
std::map<QString, std::vector<double>> climbAndFall() {
    std::vector<double> rst(kHours, 500);
    for (int h = kHours - 10 * 24; h < kHours; ++h)
        rst[h] = h < kHours - 5 * 24 ? 2000 : 1500;
    return {{"RST", rst}};
}

class FloorBacktestTrail : public test::BotFloorTest {
  protected:
    FloorBacktestTrail() : BotFloorTest(climbAndFall()) {}
};

TEST_F(FloorBacktestTrail, TheTrailMovesTheStopUpAndTheFallClosesThePosition) {
    signIn();
    const QString base = QStringLiteral(
        "strategy \"Trail\"\nuniverse RST\ncap 1000000\nscore close\npick top 1\n"
        "rebalance daily at 00:00 UTC\nstop 100\n");
    const BacktestReportWire fixed =
        runTask(client.strategy.backtest(base, {}), std::chrono::seconds(30));
    const BacktestReportWire trailed =
        runTask(client.strategy.backtest(base + "trail after 150 ticks by 100 ticks\n", {}),
                std::chrono::seconds(30));
    // The position keeps its size through the climb: at every price the cap's share buys more
    // than RST's position limit of 200. Without the trail the stop stays at 400 and the position
    // is held to the end; with it the stop follows 2,000 up to 1,999 and the fall to 1,500
    // closes the position at that open.
    EXPECT_EQ(fixed.heldBack.trades, 0);
    EXPECT_EQ(trailed.heldBack.trades, 1);
    // 200 bought at 500, sold at 1,500, fees 0.2 a contract and side; the next midnight buys
    // RST again, to its limit: 200 at 1,500, a fee of 40.
    EXPECT_NEAR(trailed.equity.back().equity, 1'000'000 + 200 * 1000 - 80 - 40, 1e-6);
    EXPECT_DOUBLE_EQ(fixed.equity.back().equity, 1'000'000 + 200 * 1000 - 40);
}

// LNX at 1,000, then 900 from twenty days before the end, inside the earlier history.
std::map<QString, std::vector<double>> fallThenFlat() {
    std::vector<double> lnx(kHours, 1000);
    for (int h = kHours - 20 * 24; h < kHours; ++h)
        lnx[h] = 900;
    return {{"LNX", lnx}};
}

class FloorBacktestKill : public test::BotFloorTest {
  protected:
    FloorBacktestKill() : BotFloorTest(fallThenFlat()) {}
};

// Each period's figures are its own. The bot buys 10 LNX at 1,000 at the first midnight (fees
// 2); the fall to 900 trips the kill switch, which sells them at 900 (fees 2): the earlier
// history's drawdown runs from its start of 10,000 down to 8,996. The held-back days that follow
// stay flat, with no drawdown of their own.
TEST_F(FloorBacktestKill, AFlatHeldBackStretchAfterAKillHasNoDrawdownOfItsOwn) {
    signIn();
    const BacktestReportWire r =
        runTask(client.strategy.backtest(QStringLiteral("strategy \"Kill\"\nuniverse LNX\n"
                                                        "cap 10000\nscore close\npick top 1\n"
                                                        "rebalance daily at 00:00 UTC\n"
                                                        "kill at drawdown 5%\n"),
                                         {}),
                std::chrono::seconds(30));
    ASSERT_TRUE(r.killedAtMs);
    EXPECT_LT(*r.killedAtMs, r.splitMs);
    EXPECT_EQ(r.earlier.trades, 1);
    EXPECT_NEAR(r.earlier.returnPercent, (8996.0 / 10000 - 1) * 100, 1e-9);
    EXPECT_NEAR(r.earlier.maxDrawdownPercent, (1 - 8996.0 / 10000) * 100, 1e-9);
    EXPECT_EQ(r.heldBack.trades, 0);
    EXPECT_EQ(r.heldBack.returnPercent, 0.0);
    EXPECT_EQ(r.heldBack.maxDrawdownPercent, 0.0);
}

// LNX at 1,000, at 1,100 from twenty days before the end, 1,050 from sixteen (the split, fourteen
// days before the end, falls in it) and 985 from twelve, inside the held-back days.
std::map<QString, std::vector<double>> fallAcrossTheSplit() {
    std::vector<double> lnx(kHours, 1000);
    for (int h = kHours - 20 * 24; h < kHours; ++h)
        lnx[h] = h < kHours - 16 * 24 ? 1100 : h < kHours - 12 * 24 ? 1050 : 985;
    return {{"LNX", lnx}};
}

class FloorBacktestKillAcrossTheSplit : public test::BotFloorTest {
  protected:
    FloorBacktestKillAcrossTheSplit() : BotFloorTest(fallAcrossTheSplit()) {}
};

// The bot buys 10 LNX at 1,000 (fees 2): 9,998, then 10,998 at 1,100, its highest; 10,498 at the
// split (the earlier history's drawdown 500 / 10,998); the fall to 985 is 10.5% from the highest,
// and the kill switch at 10% sells at 985 (fees 2): 9,846. The held-back days' own fall from
// their first equity is 6.2%, but the test's deepest fall came in them: theirs is that one, so
// the card's figure, the larger of the two, is the drawdown the kill switch measured.
TEST_F(FloorBacktestKillAcrossTheSplit, TheCardsDrawdownIsTheOneTheKillSwitchMeasured) {
    signIn();
    const BacktestReportWire r =
        runTask(client.strategy.backtest(QStringLiteral("strategy \"Kill\"\nuniverse LNX\n"
                                                        "cap 10000\nscore close\npick top 1\n"
                                                        "rebalance daily at 00:00 UTC\n"
                                                        "resize when off by 50%\n"
                                                        "kill at drawdown 10%\n"),
                                         {}),
                std::chrono::seconds(30));
    ASSERT_TRUE(r.killedAtMs);
    EXPECT_GT(*r.killedAtMs, r.splitMs);
    EXPECT_NEAR(r.earlier.maxDrawdownPercent, 500.0 / 10998 * 100, 1e-9);
    EXPECT_NEAR(r.heldBack.maxDrawdownPercent, (1 - 9846.0 / 10998) * 100, 1e-9);
    EXPECT_NEAR(r.heldBack.returnPercent, (9846.0 / 10498 - 1) * 100, 1e-9);
    EXPECT_GE(std::max(r.earlier.maxDrawdownPercent, r.heldBack.maxDrawdownPercent), 10.0);
}

}  // namespace

}  // namespace strategy_backtest_test
