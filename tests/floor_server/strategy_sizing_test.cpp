// A pick's size: what the sizing formula gives, within the contract's position limit and its
// weight's share of the margin the order check allows beside everything else in use; the same in
// a backtest as on the floor for the same bars; a pick that cannot take one contract
// skipped with its reason; and every starter of the floor and of the assistant gives each pick a
// position at its first rebalance on a fresh account of 100,000 ZLD, none that its own exit rules
// sell at the next check.
#include "strategy_bot_fixture.h"
#include "strategy_starters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "floor_server/strategy_backtest.h"
#include "floor_server/strategy_backtest_broker.h"
#include "floor_server/strategy_live.h"

// After the fixture, which brings the client's stream session.
#include "floor_other_trader.h"

using namespace pm;
using namespace pm::api;
using pm::test::kTenMs;
using pm::test::runTask;

namespace strategy_sizing_test {

namespace {

TEST(FitSizes, ThePicksShareTheRoomByTheirWeightsWithinTheirFormulasAndLimits) {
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
        // shared equally pays for 49,750 / 300.2 = 165 of each.
        {"equal weights share the room equally",
         {{277, 200, 300.2}, {238, 200, 300.2}},
         99'500,
         {165, 165}},
        // Flat margins of 700 and 5,000, their formulas far past the room: 49,750 each buys 71
        // and 9; by weights of 3 and 1, 74,625 and 24,875 buy 106 and 4.
        {"flat margins, equal weights", {{1e4, 1e4, 700.4}, {1e4, 1e4, 5000.4}}, 99'500, {71, 9}},
        {"flat margins by weight", {{1e4, 1e4, 700.4, 3}, {1e4, 1e4, 5000.4, 1}}, 99'500, {106, 4}},
        // DAX at 16,700 has a formula of 2 (5,601.6 of its 49,750); HTO at 2.61 takes the rest,
        // 93,898.4: 134, within its limit of 150.
        {"a pick at its formula leaves the rest",
         {{19'157, 150, 700.4}, {2, 50, 2800.8}},
         99'500,
         {134, 2}},
        // The first meets its limit of 10 within its 255; the second takes the other 500.
        {"a pick at its limit leaves the rest", {{1000, 10, 1}, {1000, 1000, 1}}, 510, {10, 500}},
        // One contract of the third takes 120,000: it gets none and the others share it all.
        {"a pick beyond the account",
         {{1e4, 1e4, 700.4}, {1e4, 1e4, 5000.4}, {16, 100, 120'000}},
         99'500,
         {71, 9, 0}},
        // A weight of 0.02 is a share of 985, no contract at 4,000: it goes to the others.
        {"a share that pays for no contract",
         {{1e4, 1e4, 700.4}, {1e4, 1e4, 700.4}, {10, 20, 4000, 0.02}},
         99'500,
         {71, 71, 0}},
        // 2,500 each pays for neither; without the dearer, 5,000 pays for one of the other.
        {"the furthest from a contract goes first", {{10, 10, 4000}, {10, 10, 3000}}, 5000, {0, 1}},
        {"no room", {{5, 200, 300}, {7, 200, 300}}, 0, {0, 0}},
        {"less than none", {{5, 200, 300}}, -40, {0}},
        {"nothing to pay", {{50, 40, 0}}, 0, {40}},
        {"less than a contract", {{0.5, 200, 1}}, 1000, {0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floor::fitSizes(c.asks, c.room), c.sizes) << c.name;
    }
}

// Closes of the 08:00 and 09:00 bars.
const std::map<QString, std::vector<double>> kCloses{
    {"LNX", {175, 180}},  {"RCT", {205, 210}},       {"HTO", {2.6, 2.61}},
    {"CPR", {3.9, 3.92}}, {"DAX", {16'600, 16'700}}, {"GLD", {2040, 2050}},
};

// The floor's contracts, CPR's margin made 5,000 (a contract whose flat margin is dear for its
// price, beside HTO's 700) and GLD's 120,000 (one contract beyond a fresh account).
QString dataWithDearMargins(const QTemporaryDir& dir) {
    QFile real(QStringLiteral(PLOVERMINT_FLOOR_DATA_DIR "/contracts.json"));
    EXPECT_TRUE(real.open(QIODevice::ReadOnly));
    QJsonObject data = QJsonDocument::fromJson(real.readAll()).object();
    QJsonArray contracts = data["contracts"].toArray();
    for (qsizetype i = 0; i < contracts.size(); ++i) {
        QJsonObject contract = contracts[i].toObject();
        const QString symbol = contract["symbol"].toString();
        if (symbol == u"CPR" || symbol == u"GLD") {
            contract["initialMargin"] = symbol == u"CPR" ? 5000 : 120'000;
            contracts[i] = contract;
        }
    }
    data["contracts"] = contracts;
    QFile file(dir.filePath("contracts.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(data).toJson());
    return dir.path();
}

class FloorSizing : public test::BotFloorTest {
  protected:
    static QTemporaryDir& dataDir() {
        static QTemporaryDir dir;
        return dir;
    }
    FloorSizing()
        : BotFloorTest(kCloses, [](floor::FloorOptions& options) {
              options.dataDir = dataWithDearMargins(dataDir());
          }) {}

    using Units = std::map<QString, double>;
    static Units pickUnits(const floor::TraderBot& b) {
        Units out;
        for (const floor::TraderBot::Pick& p : b.picks) {
            out.emplace(p.symbol, p.units.value_or(0));
        }
        return out;
    }
};

// Each on a fresh account of 100,000 at the 10:00 rebalance: the room the margin leaves (99,500,
// the half percent kept free) shared by the picks' weights, each contract taking its margin and
// its fee. Every order fills, none is refused, the margin stays within the equity, and a
// backtest over the same bars from the same minute sizes the picks the same.
TEST_F(FloorSizing, PicksShareTheMarginByTheirWeightsAndABacktestSizesThemTheSame) {
    const struct {
        const char* name;
        const char* lines;  // the universe, pick and weight lines
        FloorSizing::Units units;
        std::vector<QString> noRoom;
    } cases[] = {
        // 277 LNX and 238 RCT by the formula, held to 200 by the limit; 49,750 of margin each
        // at 300.2 a contract: 165.
        {"equal shares", "universe LNX, RCT\npick top 2\n", {{"LNX", 165}, {"RCT", 165}}, {}},
        // Flat margins of 700 and 5,000: 49,750 each buys 71 HTO and 9 CPR, where shares of
        // the value would have given CPR none.
        {"flat margins", "universe HTO, CPR\npick top 2\n", {{"CPR", 9}, {"HTO", 71}}, {}},
        // Weights of 3 (HTO below 3) and 1: 74,625 and 24,875 of the margin.
        {"by weight",
         "universe HTO, CPR\npick top 2\nweight close < 3 ? 3 : 1\n",
         {{"CPR", 4}, {"HTO", 106}},
         {}},
        // DAX at 16,700 is at its formula with 2 (5,601.6); HTO takes the rest of the room.
        {"the HTO and DAX case", "universe HTO, DAX\npick top 2\n", {{"DAX", 2}, {"HTO", 134}}, {}},
        // One GLD takes 120,000: skipped, and the others share the room as if it were not there.
        {"a pick beyond the account",
         "universe HTO, CPR, GLD\npick top 3\n",
         {{"CPR", 9}, {"GLD", 0}, {"HTO", 71}},
         {"GLD"}},
    };
    const auto textOf = [](const char* lines) {
        return QStringLiteral("strategy \"Sized\"\n") + QString::fromUtf8(lines) +
               QStringLiteral("score close\nrebalance hourly\n");
    };
    std::vector<std::unique_ptr<test::OtherTrader>> traders;
    for (const auto& c : cases) {
        traders.push_back(std::make_unique<test::OtherTrader>(server, QString::fromUtf8(c.name)));
        runTask(traders.back()->client.strategy.save(
            StrategySaveRequest{.text = textOf(c.lines), .note = std::nullopt, .applyNow = false}));
        runTask(traders.back()->client.strategy.start());
    }
    advanceTo(kTenMs + 1000);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const QUuid id = traders[i]->id;
        const floor::TraderBot& live = server.state().strategy.bot(id);
        EXPECT_EQ(pickUnits(live), c.units);
        double margin = 0;
        for (const PositionWire& p : server.state().accounts.state(id).positions) {
            EXPECT_EQ(p.netQty, c.units.at(p.symbol)) << p.symbol.toStdString();
            margin +=
                std::abs(p.netQty) * server.state().catalog.find(p.symbol)->wire.initialMargin;
        }
        EXPECT_LE(margin, server.state().accounts.equityOf(id));
        core::Json skipped = core::Json::array();
        for (const QString& symbol : c.noRoom) {
            skipped.push_back({{"symbol", symbol.toStdString()}, {"reason", {{"kind", "noRoom"}}}});
        }
        std::vector<core::Json> rebalances;
        for (const StrategyEventWire& e : live.events) {
            EXPECT_NE(e.kind, QStringLiteral("refusal")) << e.detail.toStdString();
            if (e.kind == u"rebalance") {
                rebalances.push_back(core::parseJson(e.detail));
            }
        }
        ASSERT_EQ(rebalances.size(), 1u);
        EXPECT_EQ(rebalances[0]["outcome"]["skipped"], skipped);
    }

    advanceTo(kTenMs + 3 * 60'000);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto compiled = floor::compileStrategy(server.state(), 1, textOf(cases[i].lines));
        ASSERT_TRUE(compiled);
        floor::BacktestSnapshot s = floor::backtestSnapshot(
            server.state(), compiled, server.clock().nowMilliseconds(), 0, kTenMs);
        floor::makeUpHistory(s);
        floor::BacktestRun run(s);
        run.minute(kTenMs);
        EXPECT_EQ(pickUnits(run.bot()), cases[i].units);
        for (const auto& [symbol, units] : cases[i].units) {
            EXPECT_EQ(run.broker().working(symbol), units);  // fills at the next minute's open
        }
    }
}

// Hourly closes of the 08:00 and 09:00 bars: LNX +4, VSC +3, PYC +2, RST +1, RCT -1.
const std::map<QString, std::vector<double>> kKeepCloses{
    {"LNX", {100, 104}}, {"VSC", {100, 103}}, {"PYC", {100, 102}},
    {"RST", {100, 101}}, {"RCT", {100, 99}},
};

class FloorKeep : public test::BotFloorTest {
  protected:
    FloorKeep() : BotFloorTest(kKeepCloses) {}
};

// Three picks of the cap's 20,000 at 10:00, a third each: 64 LNX at 104, 64 VSC at 103, 65 PYC
// at 102. At a rebalance by hand at 10:02 RST leads (106), LNX (107) and VSC (105) follow and PYC
// (103) ranks fourth, kept by its keep line: four holdings, each with a quarter of the cap,
// 5,000: RST enters with 47, and the held ones are brought down to their share, 46 LNX, 47 VSC
// and 48 PYC, where keeping their sizes would have held 27,000 of a 20,000 cap. With a resize
// line, a held one is resized only when it is further off its target than the line's share of
// that target: none of them is 40% off its target (LNX's 64 against 46 is 39%), so they keep
// theirs; all of them are 30% off it, though none is 30% off what it holds (LNX's 18 is 28% of
// its 64), so they are brought to their shares.
TEST_F(FloorKeep, EveryHoldingThatStaysIsBroughtToItsShareAsTheNewPicksAre) {
    const struct {
        const char* name;
        const char* resize;
        std::map<QString, double> at11;
    } cases[] = {
        {"brought to their shares", "", {{"LNX", 46}, {"PYC", 48}, {"RST", 47}, {"VSC", 47}}},
        {"within the resize line's tolerance",
         "resize when off by 40%\n",
         {{"LNX", 64}, {"PYC", 65}, {"RST", 47}, {"VSC", 64}}},
        {"past the resize line's share of the target",
         "resize when off by 30%\n",
         {{"LNX", 46}, {"PYC", 48}, {"RST", 47}, {"VSC", 47}}},
    };
    std::vector<std::unique_ptr<test::OtherTrader>> traders;
    for (const auto& c : cases) {
        traders.push_back(std::make_unique<test::OtherTrader>(server, QString::fromUtf8(c.name)));
        runTask(traders.back()->client.strategy.save(StrategySaveRequest{
            .text = QStringLiteral("strategy \"Kept\"\nuniverse LNX, VSC, PYC, RST, RCT\n"
                                   "cap 20000\nscore close - close[1]\npick top 3\n"
                                   "keep while rank <= 5\nrebalance hourly\n") +
                    QString::fromUtf8(c.resize),
            .note = std::nullopt,
            .applyNow = false}));
        runTask(traders.back()->client.strategy.start());
    }
    const auto heldBy = [&](const test::OtherTrader& trader) {
        std::map<QString, double> out;
        for (const PositionWire& p : server.state().accounts.state(trader.id).positions) {
            if (p.netQty != 0)
                out[p.symbol] = p.netQty;
        }
        return out;
    };
    advanceTo(kTenMs + 1000);
    for (const auto& trader : traders) {
        EXPECT_EQ(heldBy(*trader),
                  (std::map<QString, double>{{"LNX", 64}, {"PYC", 65}, {"VSC", 64}}));
    }
    advanceTo(kTenMs + 30'000);
    print("RST", 106);
    print("LNX", 107);
    print("VSC", 105);
    print("PYC", 103);
    advanceTo(kTenMs + 2 * 60'000 + 1000);
    for (const auto& trader : traders) {
        runTask(trader->client.strategy.rebalanceNow());
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(heldBy(*traders[i]), cases[i].at11);
        const floor::TraderBot& bot = server.state().strategy.bot(traders[i]->id);
        for (const floor::TraderBot::Pick& pick : bot.picks) {
            EXPECT_EQ(pick.state, QStringLiteral("held")) << pick.symbol.toStdString();
            EXPECT_EQ(pick.units, cases[i].at11.at(pick.symbol)) << pick.symbol.toStdString();
        }
        EXPECT_EQ(bot.picks.size(), 4u);
        for (const StrategyEventWire& e : bot.events) {
            EXPECT_NE(e.kind, QStringLiteral("refusal")) << e.detail.toStdString();
        }
    }
}

// A contract too dear for its share: half of 20,000 buys no BTC at 42,500. It is skipped with its
// share and the price of one contract, nothing is refused, and its share goes to NDQ, whose
// 20,000 then buys one at 16,800 (where half would have bought none).
class FloorTooDear : public test::BotFloorTest {
  protected:
    FloorTooDear() : BotFloorTest({{"BTC", {42'000, 42'500}}, {"NDQ", {16'700, 16'800}}}) {}
};

TEST_F(FloorTooDear, APickWhoseShareBuysNoContractIsSkippedAndItsShareGoesToTheOthers) {
    signIn();
    startWith(
        QStringLiteral("strategy \"Dear\"\nuniverse BTC, NDQ\ncap 20000\n"
                       "score close - close[1]\npick top 2\nrebalance hourly\n"));
    advanceTo(kTenMs + 1000);
    EXPECT_FALSE(position("BTC"));
    ASSERT_TRUE(position("NDQ"));
    EXPECT_EQ(position("NDQ")->netQty, 1);
    EXPECT_TRUE(events("refusal").empty());
    const std::vector<core::Json> rebalances = events("rebalance");
    ASSERT_EQ(rebalances.size(), 1u);
    const core::Json& outcome = rebalances[0]["outcome"];
    EXPECT_EQ(outcome["buys"], core::Json{"NDQ"});
    const core::Json belowContract{{"kind", "belowContract"}, {"left", 10'000}, {"right", 42'500}};
    EXPECT_EQ(outcome["skipped"], (core::Json{{{"symbol", "BTC"}, {"reason", belowContract}}}));
    EXPECT_FALSE(outcome.contains("offShare")) << outcome["offShare"];
    const StrategyStatusWire status = runTask(client.strategy.status());
    ASSERT_TRUE(status.picks);
    ASSERT_EQ(status.picks->size(), 2u);
    for (const StrategyPickWire& pick : *status.picks) {
        SCOPED_TRACE(pick.symbol.toStdString());
        if (pick.symbol == u"NDQ") {
            EXPECT_EQ(pick.state, QStringLiteral("held"));
            continue;
        }
        EXPECT_EQ(pick.state, QStringLiteral("skipped"));
        ASSERT_TRUE(pick.reason);
        EXPECT_EQ(pick.reason->kind, QStringLiteral("belowContract"));
        EXPECT_EQ(pick.reason->left, 10'000);
        EXPECT_EQ(pick.reason->right, 42'500);
    }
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

// Every starter on its own fresh account, all started half a minute before midnight; each one's
// first scheduled rebalance falls within the Monday's first six minutes. There every pick gets
// a position, tagged as the bot's, within its contract's limit and the margin within the equity,
// and no order is refused; what it bought is nothing its own exit rules sell, as the rebalance's
// minute sees them; and at the next check none of it goes by an exit rule (no bar of the rules'
// timeframes closed in between, so no price can have moved across one).
TEST_F(FloorStarters, EachPickGetsAPositionThatItsOwnExitRulesKeepPastTheNextCheck) {
    const auto list = test::starters();
    ASSERT_GE(list.size(), 7u);
    std::vector<std::unique_ptr<test::OtherTrader>> traders;
    for (std::size_t i = 0; i < list.size(); ++i) {
        traders.push_back(
            std::make_unique<test::OtherTrader>(server, QStringLiteral("starter%1").arg(i)));
        runTask(traders[i]->client.strategy.save(
            StrategySaveRequest{.text = list[i].second, .note = std::nullopt, .applyNow = false}));
        runTask(traders[i]->client.strategy.start());
    }
    std::vector<std::optional<std::int64_t>> rebalancedAt(list.size());
    std::vector<bool> checkedAfter(list.size(), false);
    const auto atRebalance = [&](std::size_t i, const floor::TraderBot& bot) {
        std::optional<core::Json> outcome;
        for (const StrategyEventWire& e : bot.events) {
            EXPECT_NE(e.kind, QStringLiteral("refusal")) << e.detail.toStdString();
            if (e.kind == u"rebalance") {
                outcome = core::parseJson(e.detail)["outcome"];
            }
        }
        ASSERT_TRUE(outcome);
        std::map<QString, double> held;
        double margin = 0;
        for (const PositionWire& p : server.state().accounts.state(traders[i]->id).positions) {
            const ContractWire& contract = server.state().catalog.find(p.symbol)->wire;
            EXPECT_EQ(p.tag, QStringLiteral("strategy:v1")) << p.symbol.toStdString();
            EXPECT_LE(std::abs(p.netQty), contract.positionLimit) << p.symbol.toStdString();
            margin += std::abs(p.netQty) * contract.initialMargin;
            held[p.symbol] = p.netQty;
        }
        EXPECT_LE(margin, server.state().accounts.equityOf(traders[i]->id));
        EXPECT_FALSE((*outcome)["picks"].empty()) << "nothing picked";
        for (const auto& picked : (*outcome)["picks"]) {
            const QString symbol = QString::fromStdString(picked.get<std::string>());
            const auto pick = std::find_if(bot.picks.begin(), bot.picks.end(),
                                           [&](const auto& p) { return p.symbol == symbol; });
            ASSERT_NE(pick, bot.picks.end()) << picked;
            EXPECT_EQ(pick->state.toStdString(), "held")
                << picked << " " << (pick->reason ? core::writeJson(*pick->reason) : "");
            EXPECT_GE(pick->units.value_or(0), 1.0) << picked;
            EXPECT_EQ(held[symbol], pick->units.value_or(0)) << picked;
            for (const core::Json& exit : pick->exits) {
                if (exit.value("kind", std::string()) == "exitIf") {
                    EXPECT_FALSE(exit.value("holds", true)) << picked << " " << exit;
                }
            }
        }
    };
    const std::int64_t endMs = kBeforeMidnightMs + 30'000 + 7 * 60'000;
    while (server.clock().nowMilliseconds() < endMs) {
        step();
        const std::int64_t now = server.clock().nowMilliseconds();
        if (now % 60'000 != 0) {
            continue;
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(list[i].first.toStdString());
            const floor::TraderBot& bot = server.state().strategy.bot(traders[i]->id);
            if (!rebalancedAt[i] && bot.lastRebalanceMs) {
                EXPECT_EQ(*bot.lastRebalanceMs, now) << "a scheduled rebalance";
                rebalancedAt[i] = now;
                atRebalance(i, bot);
            } else if (rebalancedAt[i] && now == *rebalancedAt[i] + 60'000) {
                checkedAfter[i] = true;
                for (const StrategyEventWire& e : bot.events) {
                    const core::Json detail = core::parseJson(e.detail);
                    EXPECT_FALSE(e.kind == u"exit" && detail.value("reason", "") == "exitIf")
                        << e.detail.toStdString();
                }
            }
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(rebalancedAt[i] && checkedAfter[i]) << list[i].first.toStdString();
    }
}

}  // namespace

}  // namespace strategy_sizing_test
