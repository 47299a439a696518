// One engine for the floor and for backtests, checked: for random strategies made from the
// templates (with stops, targets, trails, waits, adds, shorts and thin volume) over random minute
// histories, a backtest equals, minute by minute, the engine stepped as the live bot steps it (a
// new engine each minute over the bars completed by then, everything else kept in the bot) with
// the backtest's account for its fills; and the backtest's reply carries what that stepping gave.
#include <gtest/gtest.h>

#include <random>

#include "floor_server/floor_shared.h"
#include "floor_server/floor_strategy_status.h"
#include "floor_server/strategy_backtest_broker.h"
#include "floor_server/strategy_templates.h"
#include "synthetic_backtest.h"

using namespace pm;
using namespace pm::floor;

namespace strategy_one_engine_test {

namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kEndMs = 1767607200000;  // 2026-01-05 10:00 UTC

// A template with a few of the rules a bot may add, drawn at random.
QString randomStrategy(std::mt19937_64& random, const std::vector<StrategyTemplate>& templates) {
    const auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    const auto pickOf = [&](std::initializer_list<const char*> options) {
        std::vector<const char*> all(options);
        return QString::fromLatin1(all[random() % all.size()]);
    };
    QStringList lines = templates[random() % templates.size()].text.split(u'\n');
    bool stop = false, weight = false, kill = false, exitAfter = false, keep = false;
    for (QString& line : lines) {
        if (line.startsWith(u"universe")) {
            line = QStringLiteral("universe all");  // the made-up contracts
        } else if (line.startsWith(u"rebalance") && chance(0.6)) {
            line = pickOf({"rebalance hourly", "rebalance every 2h", "rebalance every 4h"});
        } else if (line.startsWith(u"pick") && chance(0.3)) {
            line = pickOf({"pick top 2, short bottom 1", "pick top 1, short bottom 2"});
        } else if (line.startsWith(u"skip if close < ta.sma(close, 20) on 1d")) {
            line = QStringLiteral("skip if close < ta.sma(close, 3) on 1d");  // a shorter warm-up
        } else if (line.startsWith(u"score ta.roc(close, 5) on 1d")) {
            line = QStringLiteral("score ta.roc(close, 2) on 1d");
        } else if (line.startsWith(u"exit after 10 days")) {
            line = QStringLiteral("exit after 10 hours");
        }
        stop = stop || line.startsWith(u"stop");
        weight = weight || line.startsWith(u"weight");
        kill = kill || line.startsWith(u"kill");
        exitAfter = exitAfter || line.startsWith(u"exit after");
        keep = keep || line.startsWith(u"keep");
    }
    if (!stop && chance(0.7)) {
        lines << pickOf({"stop 2 * ta.atr(14) on 1h", "stop 1.5", "stop 0.8"});
        stop = true;
    }
    bool target = false;
    if (chance(0.6)) {
        lines << pickOf({"target 1.2, sell 50%", "target 0.6, sell 30%"});
        target = true;
        if (chance(0.5)) {
            lines << pickOf({"target 2", "target 0.3"});
        }
    }
    if (stop && target && chance(0.4)) {
        lines << QStringLiteral("move stop to entry after first target");
    }
    if (stop && chance(0.5)) {
        lines << pickOf({"trail after 40 ticks by 20 ticks", "trail after 2 atr by 1 atr",
                         "trail after 1.5 atr by 0.5 atr on 15m, breakeven",
                         "trail after 12 ticks by 4 ticks, breakeven"});
    }
    if (chance(0.3)) {
        lines << QStringLiteral("enter only if close > ta.sma(close, 5) on 15m");
    }
    if (chance(0.3)) {
        lines << QStringLiteral(
            "add if close > position.entry_price on 5m, up to 2 times, 50% each");
    }
    if (!exitAfter && chance(0.25)) {
        lines << pickOf({"exit after 3 hours", "exit after 5 bars on 15m"});
    }
    if (!keep && chance(0.25)) {
        lines << QStringLiteral("keep while rank <= 6");
    }
    if (chance(0.25)) {
        lines << QStringLiteral("after exit wait 1 rebalance");
    }
    if (chance(0.3)) {
        lines << pickOf({"cap 20000", "cap 3000"});
    }
    if (stop && !weight && chance(0.2)) {
        lines << QStringLiteral("size risk 1% per position");
    }
    if (!kill && chance(0.2)) {
        lines << QStringLiteral("kill at drawdown 3%");
    }
    return lines.join(u'\n');
}

void expectSameBot(const TraderBot& a, const TraderBot& b, std::int64_t t) {
    ASSERT_EQ(a.eventsAdded, b.eventsAdded) << "at " << t;
    if (!a.events.empty()) {
        EXPECT_EQ(a.events.back(), b.events.back()) << "at " << t;
    }
    ASSERT_EQ(a.holdings.size(), b.holdings.size()) << "at " << t;
    for (const auto& [symbol, h] : a.holdings) {
        const auto other = b.holdings.find(symbol);
        ASSERT_NE(other, b.holdings.end()) << symbol.toStdString() << " at " << t;
        const TraderBot::Holding& o = other->second;
        EXPECT_EQ(h.qty, o.qty) << symbol.toStdString() << " at " << t;
        EXPECT_EQ(h.entryPrice, o.entryPrice) << symbol.toStdString() << " at " << t;
        EXPECT_EQ(h.stop, o.stop) << symbol.toStdString() << " at " << t;
        EXPECT_EQ(h.targets, o.targets) << symbol.toStdString() << " at " << t;
        EXPECT_EQ(h.adds, o.adds) << symbol.toStdString() << " at " << t;
    }
    ASSERT_EQ(a.picks.size(), b.picks.size()) << "at " << t;
    for (std::size_t i = 0; i < a.picks.size(); ++i) {
        EXPECT_EQ(a.picks[i].symbol, b.picks[i].symbol) << "at " << t;
        EXPECT_EQ(a.picks[i].state, b.picks[i].state) << "at " << t;
        EXPECT_EQ(a.picks[i].units, b.picks[i].units) << "at " << t;
        EXPECT_EQ(a.picks[i].reason, b.picks[i].reason) << "at " << t;
    }
    EXPECT_EQ(a.state, b.state) << "at " << t;
}

TEST(OneEngine, ABacktestIsTheLiveEngineSteppedOverTheSameBarsMinuteByMinute) {
    const std::vector<StrategyTemplate> templates =
        readStrategyTemplates(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR));
    ASSERT_GE(templates.size(), 3u);
    std::mt19937_64 random(20260105);
    int traded = 0, filling = 0;
    for (int round = 0; round < 16; ++round) {
        const QString text = randomStrategy(random, templates);
        SCOPED_TRACE(text.toStdString());
        const int contracts = 3 + static_cast<int>(random() % 2);
        const auto compiled = test::compileSynthetic(text, contracts);
        ASSERT_TRUE(compiled) << [&] {
            std::string errors;
            for (const auto& e :
                 strategy_language::checkStrategy(text, test::SyntheticCatalog()).errors)
                errors += e.message.toStdString() + "\n";
            return errors;
        }();
        test::SyntheticMarket market;
        market.contracts = contracts;
        market.seed = random();
        market.maxVolume = round % 2 == 0 ? 25 : 400;  // thin: an order fills over minutes
        const BacktestSnapshot s = test::syntheticSnapshot(compiled, market, kEndMs, 1, 10 * kHour);

        // The backtest, and the same engine stepped as the floor steps the live bot.
        BacktestRun run(s);
        BacktestBroker live(s);
        TraderBot bot = run.bot();
        std::map<std::int64_t, double> liveEquity;
        for (std::int64_t t = s.fromMs; t < s.toMs; t += kMinuteMs) {
            run.minute(t);
            live.setNow(t);
            const StrategyBars bars = snapshotBars(s, t);
            StrategyEngine engine(*s.strategy, live, bars);
            if (bot.state == u"running") {
                engine.minute(bot, t, s.strategy->strategy.schedule.isDue(t), false);
                engine.describePicks(bot, t);
            }
            live.processBar(t);
            ASSERT_NO_FATAL_FAILURE(expectSameBot(run.bot(), bot, t));
            run.broker().setNow(t + kMinuteMs);
            live.setNow(t + kMinuteMs);
            ASSERT_EQ(run.broker().equity(), live.equity()) << "at " << t;
            liveEquity[t + kMinuteMs] = live.equity();
            for (const auto& [symbol, h] : bot.holdings) {
                filling += h.filling ? 1 : 0;
            }
        }
        traded += live.flows().empty() ? 0 : 1;

        // The reply: its hourly points and periods are those of the stepped engine.
        const BacktestOutcome outcome =
            runBacktest(s, std::chrono::steady_clock::now() + std::chrono::minutes(1));
        ASSERT_TRUE(outcome.report);
        const api::BacktestReportWire& r = *outcome.report;
        ASSERT_EQ(r.equity.size(), 24u);
        for (const api::EquityPointWire& point : r.equity) {
            EXPECT_EQ(point.timeMs % kHour, 0);
            EXPECT_EQ(point.equity, roundMoney(liveEquity.at(point.timeMs)));
        }
        EXPECT_EQ(r.earlier.trades, live.earlier().trades);
        EXPECT_EQ(r.earlier.fees, roundMoney(live.earlier().fees));
        EXPECT_EQ(r.heldBack.trades, live.heldBack().trades);
        EXPECT_EQ(r.heldBack.fees, roundMoney(live.heldBack().fees));
        EXPECT_EQ(r.killedAtMs, run.killedAtMs());
    }
    // The draws traded, and some entries filled over several minutes.
    EXPECT_GE(traded, 12);
    EXPECT_GT(filling, 0);
}

}  // namespace

}  // namespace strategy_one_engine_test
