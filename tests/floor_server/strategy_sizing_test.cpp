// A pick's size: what the sizing formula gives, within the contract's position limit and, with
// the bot's other picks and everything else in use, within the margin the order check allows;
// the same in a backtest as on the floor for the same bars; a pick that cannot take one contract
// skipped with its reason; and every starter of the floor and of the assistant trades at its
// first rebalance on a fresh account of 100,000 ZLD.
#include "strategy_bot_fixture.h"

#include <QDir>
#include <QFile>

#include "floor_server/strategy_backtest.h"
#include "floor_server/strategy_backtest_broker.h"
#include "floor_server/strategy_live.h"
#include "floor_server/strategy_templates.h"

// After the fixture, which brings the client's stream session.
#include "floor_other_trader.h"

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::runTask;

namespace strategy_sizing_test {

namespace {

TEST(FitSizes, EachPickGetsTheFormulaWithinItsLimitAndAllScaledIntoTheRoom) {
    using floor::SizeAsk;
    const struct {
        const char* name;
        std::vector<SizeAsk> asks;
        double room;
        std::vector<std::int64_t> sizes;
    } cases[] = {
        {"room for all", {{10, 200, 300}, {20, 200, 300}}, 100'000, {10, 20}},
        {"the limit holds a pick", {{277, 200, 1}}, 1e9, {200}},
        // LNX at 180 and RCT at 210 on half of 100,000 each: 277 and 238; the room of 99,500
        // takes 300.2 a contract, so both scale by 99,500 / (300.2 x 515) = 0.6436.
        {"the margin scales them alike",
         {{277, 200, 300.2}, {238, 200, 300.2}},
         99'500,
         {178, 153}},
        // The first meets its limit of 10 at a factor of 0.01; the rest of the room goes to the
        // second: 10 + 1,000k = 510.
        {"a pick at its limit leaves the rest", {{1000, 10, 1}, {1000, 1000, 1}}, 510, {10, 500}},
        {"no room", {{5, 200, 300}, {7, 200, 300}}, 0, {0, 0}},
        {"less than none", {{5, 200, 300}}, -40, {0}},
        {"nothing to pay", {{50, 40, 0}}, 0, {40}},
        {"less than a contract", {{0.5, 200, 1}}, 1000, {0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floor::fitSizes(c.asks, c.room), c.sizes) << c.name;
    }
}

// Closes of the 08:00 and 09:00 bars: LNX and RCT rise the most.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {175, 180}},
    {"RCT", {205, 210}},
    {"RST", {100, 101}},
    {"VSC", {100, 99}},
};

const QString kTwo = QStringLiteral(
    "strategy \"Two\"\nuniverse LNX, RCT, RST, VSC\nscore close - close[1]\npick top 2\n"
    "rebalance hourly\n");

class FloorSizing : public test::BotFloorTest {
  protected:
    FloorSizing() : BotFloorTest(kCloses) {}

    double marginUsed() {
        double margin = 0;
        for (const PositionWire& p : server.state().accounts.state(me()).positions) {
            margin +=
                std::abs(p.netQty) * server.state().catalog.find(p.symbol)->wire.initialMargin;
        }
        return margin;
    }
    std::vector<std::pair<QString, double>> pickUnits(const floor::TraderBot& b) {
        std::vector<std::pair<QString, double>> out;
        for (const floor::TraderBot::Pick& p : b.picks) {
            out.emplace_back(p.symbol, p.units.value_or(0));
        }
        return out;
    }
};

// Half of 100,000 each at 180 and 210 would be 277 LNX and 238 RCT, past the limit of 200 and,
// at a margin of 300 a contract, past the account's equity. Both scale alike into the margin the
// order check allows (less the half percent kept free): 178 and 153, both filled, none refused.
// A backtest over the same bars, from the same minute, sizes them the same.
TEST_F(FloorSizing, PicksFitTheLimitAndTheMarginAndABacktestSizesThemTheSame) {
    signIn();
    startWith(kTwo);
    advanceTo(kTenMs + 1000);
    ASSERT_TRUE(position("LNX"));
    ASSERT_TRUE(position("RCT"));
    EXPECT_EQ(position("LNX")->netQty, 178.0);
    EXPECT_EQ(position("RCT")->netQty, 153.0);
    EXPECT_LE(marginUsed(), server.state().accounts.equityOf(me()));
    EXPECT_TRUE(events("refusal").empty());
    const std::vector<core::Json> rebalances = events("rebalance");
    ASSERT_EQ(rebalances.size(), 1u);
    EXPECT_EQ(rebalances[0]["outcome"]["buys"], (core::Json{"LNX", "RCT"}));
    EXPECT_TRUE(rebalances[0]["outcome"]["skipped"].empty());
    const auto live = pickUnits(bot());
    EXPECT_EQ(live, (std::vector<std::pair<QString, double>>{{"LNX", 178}, {"RCT", 153}}));

    advanceTo(kTenMs + 3 * 60'000);
    const auto compiled = floor::compileStrategy(server.state(), 1, kTwo);
    ASSERT_TRUE(compiled);
    floor::BacktestSnapshot s = floor::backtestSnapshot(
        server.state(), compiled, server.clock().nowMilliseconds(), 0, kTenMs);
    floor::makeUpHistory(s);
    floor::BacktestRun run(s);
    run.minute(kTenMs);
    EXPECT_EQ(pickUnits(run.bot()), live);
    EXPECT_EQ(run.broker().working("LNX"), 178);  // fills at the next minute's open
}

// Contracts too dear for the cap: half of 20,000 buys no BTC at 42,500 and no NDQ at 16,800;
// both are skipped with the reason, nothing is ordered, nothing is refused.
class FloorTooDear : public test::BotFloorTest {
  protected:
    FloorTooDear() : BotFloorTest({{"BTC", {42'000, 42'500}}, {"NDQ", {16'700, 16'800}}}) {}
};

TEST_F(FloorTooDear, PicksThatCannotTakeOneContractAreSkippedNoRoom) {
    signIn();
    startWith(
        QStringLiteral("strategy \"Dear\"\nuniverse BTC, NDQ\ncap 20000\n"
                       "score close - close[1]\npick top 2\nrebalance hourly\n"));
    advanceTo(kTenMs + 1000);
    EXPECT_FALSE(position("BTC"));
    EXPECT_FALSE(position("NDQ"));
    EXPECT_TRUE(events("refusal").empty());
    const std::vector<core::Json> rebalances = events("rebalance");
    ASSERT_EQ(rebalances.size(), 1u);
    const core::Json& outcome = rebalances[0]["outcome"];
    EXPECT_TRUE(outcome["buys"].empty());
    const core::Json noRoom{{"kind", "noRoom"}};
    EXPECT_EQ(outcome["skipped"], (core::Json{{{"symbol", "BTC"}, {"reason", noRoom}},
                                              {{"symbol", "NDQ"}, {"reason", noRoom}}}));
    const StrategyStatusWire status = runTask(client.strategy.status());
    ASSERT_TRUE(status.picks);
    ASSERT_EQ(status.picks->size(), 2u);
    for (const StrategyPickWire& pick : *status.picks) {
        EXPECT_EQ(pick.state, QStringLiteral("skipped")) << pick.symbol.toStdString();
        ASSERT_TRUE(pick.reason);
        EXPECT_EQ(pick.reason->kind, QStringLiteral("noRoom"));
    }
}

// The starters: the floor's templates, and the assistant's (the model server's), "Slow momentum"
// also as the assistant adapted it for two picks.
std::vector<std::pair<QString, QString>> starters() {
    std::vector<std::pair<QString, QString>> out;
    for (const floor::StrategyTemplate& t :
         floor::readStrategyTemplates(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR))) {
        out.emplace_back(t.name, t.text);
    }
    const QDir dir(QStringLiteral(PLOVERMINT_MODEL_TEMPLATES_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.strategy")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        out.emplace_back(name, text);
        if (name.contains(u"slow-momentum")) {
            QString two = text;
            two.replace(QStringLiteral("pick top 3"), QStringLiteral("pick top 2"));
            out.emplace_back(name + QStringLiteral(", top 2"), two);
        }
    }
    return out;
}

// 2026-01-04 23:59:30 UTC: half a minute before the daily rebalances, 30 days of made history.
constexpr std::int64_t kBeforeMidnightMs = 1767571170000;

class FloorStarters : public test::FloorTest {
  protected:
    FloorStarters()
        : FloorTest([] {
              floor::FloorOptions options = test::floorOptions();
              options.startTimeMs = kBeforeMidnightMs;
              options.historyDays = 30;
              options.accessTokenLifetimeSeconds = 24 * 3600;
              return options;
          }()) {}
};

// Each on its own fresh account: saved, started and rebalanced by hand at once, it holds
// positions tagged as the bot's, each within its contract's limit, their margin within the
// account's equity, and no order of it was refused. "Slow momentum" also at its first scheduled
// rebalance, 00:00 UTC.
TEST_F(FloorStarters, EveryStarterTradesAtItsFirstRebalanceOnAFreshAccount) {
    const auto list = starters();
    ASSERT_GE(list.size(), 7u);
    int n = 0;
    for (const auto& [name, text] : list) {
        SCOPED_TRACE(name.toStdString());
        test::OtherTrader trader(server, QStringLiteral("starter%1").arg(n++));
        const bool scheduled = name.contains(u"slow-momentum") && name.contains(u"top 2");
        runTask(trader.client.strategy.save(
            StrategySaveRequest{.text = text, .note = std::nullopt, .applyNow = false}));
        runTask(trader.client.strategy.start());
        if (scheduled) {
            step(31 * 1000 / static_cast<int>(floor::FloorMarket::kStepMs));
        } else {
            runTask(trader.client.strategy.rebalanceNow());
        }
        const floor::TraderBot& bot = server.state().strategy.bot(trader.id);
        ASSERT_TRUE(bot.lastRebalanceMs) << "no rebalance";
        if (scheduled) {
            EXPECT_EQ(*bot.lastRebalanceMs % (24 * kHourMs), 0);
        }
        const AccountStateWire account = server.state().accounts.state(trader.id);
        double margin = 0;
        int held = 0;
        for (const PositionWire& p : account.positions) {
            const ContractWire& contract = server.state().catalog.find(p.symbol)->wire;
            EXPECT_EQ(p.tag, QStringLiteral("strategy:v1")) << p.symbol.toStdString();
            EXPECT_GE(std::abs(p.netQty), 1.0);
            EXPECT_LE(std::abs(p.netQty), contract.positionLimit) << p.symbol.toStdString();
            margin += std::abs(p.netQty) * contract.initialMargin;
            ++held;
        }
        EXPECT_GE(held, 1) << "nothing filled";
        EXPECT_LE(margin, server.state().accounts.equityOf(trader.id));
        for (const StrategyEventWire& e : bot.events) {
            EXPECT_NE(e.kind.toStdString(), "refusal") << e.detail.toStdString();
        }
        runTask(trader.client.strategy.stop(StrategyStopRequest{.closePositions = true}));
    }
}

}  // namespace

}  // namespace strategy_sizing_test
