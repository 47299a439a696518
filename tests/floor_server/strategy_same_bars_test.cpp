// A rebalance and the checks after it judge a pick's lines on the same bars. A rebalance by hand
// inside an hour reads each line's bar in progress, made of its minutes so far, which is the
// bar the exit reads once it has closed: what the rebalance buys, its own exit rules keep at the
// next check unless the price moved. A backtest over the same bars weighs the same picks.
#include "strategy_bot_fixture.h"
#include "strategy_starters.h"

#include <cmath>

#include "floor_server/floor_shared.h"
#include "floor_server/strategy_backtest.h"
#include "floor_server/strategy_backtest_broker.h"
#include "floor_server/strategy_live.h"

// After the fixture, which brings the client's stream session.
#include "floor_other_trader.h"

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::runTask;

namespace strategy_same_bars_test {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kLastHourMs = kTenMs - kHourMs;    // 09:00, the closing hour
constexpr std::int64_t kHistoryEndMs = kTenMs - kMinute;  // the history's last bar is 09:58
constexpr std::int64_t kRebalanceMs = kTenMs - 40'000;    // 09:59:20, by hand
constexpr int kDays = 4;

// The universe of the hourly starters ("agri, indices, ETH, GLD"), four days of hourly closes
// to 08:00: each drifts by `drift` over the days with a small wiggle; in the closing hour DAX,
// the strongest riser, falls 3% below its 1h SMA within five minutes, and ETH, falling all along
// (its RSI low), jumps 8% (its RSI past 70). Each minute closes at its hour's close and ranges
// 0.2% about it.
struct Contract {
    QString symbol;
    double start, drift, tick;
    double closingMove = 0;  // the closing hour's move from the 08:00 close
};
const Contract kContracts[] = {
    {"WHT", 612, -0.010, 0.25},         {"CRN", 468, 0.004, 0.25},
    {"COF", 187, 0.015, 0.05},          {"SPX", 4780, 0.020, 0.25},
    {"NDQ", 16'800, 0.010, 0.25},       {"GLD", 2050, 0.005, 0.1},
    {"DAX", 16'700, 0.080, 0.5, -0.03}, {"ETH", 2250, -0.060, 0.05, 0.08},
};

double onTick(double price, double tick) {
    return std::round(price / tick) * tick;
}

double hourClose(const Contract& c, std::int64_t hourMs) {
    const double h =
        static_cast<double>((hourMs - (kHistoryEndMs - kDays * 24 * kHourMs)) / kHourMs);
    const double drift = c.drift * h / (kDays * 24);
    return onTick(c.start * (1 + drift + 0.0005 * std::sin(h * 1.7)), c.tick);
}

test::MinuteHistory history() {
    test::MinuteHistory out;
    for (const Contract& c : kContracts) {
        out[c.symbol] = [c](std::int64_t t) {
            const std::int64_t hour = floor::floorTo(t, kHourMs);
            double close = hourClose(c, hour);
            if (hour == kLastHourMs) {
                const double before = hourClose(c, kLastHourMs - kHourMs);
                const double minute =
                    std::min<double>(5, static_cast<double>((t - hour) / kMinute));
                close = onTick(before * (1 + c.closingMove * minute / 5), c.tick);
            }
            const double range = onTick(close * 0.002, c.tick);
            return test::MinuteRow{close, close + range, close - range, close, 10};
        };
    }
    return out;
}

class SameBars : public test::BotFloorTest {
  protected:
    SameBars() : BotFloorTest(history(), kDays, kRebalanceMs - 10'000, kHistoryEndMs) {}

    struct Starter {
        QString name, text;
        std::unique_ptr<test::OtherTrader> trader;
    };
    const floor::TraderBot& botOf(const Starter& s) {
        return server.state().strategy.bot(s.trader->id);
    }
    // The contracts the bot holds.
    std::map<QString, double> holds(const Starter& s) {
        std::map<QString, double> out;
        for (const PositionWire& p : server.state().accounts.state(s.trader->id).positions) {
            if (p.netQty != 0)
                out[p.symbol] = p.netQty;
        }
        return out;
    }
    // The details of the bot's rebalances at a time.
    static std::vector<core::Json> rebalancesAt(const floor::TraderBot& bot, std::int64_t atMs) {
        std::vector<core::Json> out;
        for (const StrategyEventWire& e : bot.events) {
            if (e.kind == u"rebalance" && e.atMs == atMs)
                out.push_back(core::parseJson(e.detail));
        }
        return out;
    }
    // The reason the rebalance gave for leaving a contract out; none when it did not.
    static std::optional<core::Json> skipped(const floor::TraderBot& bot, const QString& symbol) {
        for (const floor::TraderBot::Pick& p : bot.picks) {
            if (p.symbol == symbol && p.state == u"skipped")
                return p.reason.value_or(core::Json::object());
        }
        return std::nullopt;
    }
};

// Every starter, each on a fresh account, rebalanced by hand at 09:59:20. The hourly ones read
// the closing hour as it stands: Hourly momentum leaves DAX out by its skip (below its SMA
// since 09:05), RSI rebound ETH (its RSI past 70); both buy what their rules let in. At 10:00 the
// closing hour's bar closes as the rebalance read it (a still market: no price moved), and
// neither then nor at the check after does any exit rule sell what was bought. A backtest of
// the same minute over the same bars weighs the same picks with the same sizes.
TEST_F(SameBars, WhatAHandRebalanceInAnHoursLastMinuteBuysItsExitRulesKeep) {
    std::vector<Starter> list;
    for (auto& [name, text] : test::starters()) {
        list.push_back(Starter{name, text,
                               std::make_unique<test::OtherTrader>(
                                   server, QStringLiteral("starter%1").arg(list.size()))});
        runTask(list.back().trader->client.strategy.save(
            StrategySaveRequest{.text = text, .note = std::nullopt, .applyNow = false}));
        runTask(list.back().trader->client.strategy.start());
    }
    ASSERT_GE(list.size(), 7u);
    advanceTo(kRebalanceMs);
    std::vector<std::map<QString, double>> bought;
    for (Starter& s : list) {
        runTask(s.trader->client.strategy.rebalanceNow());
        bought.push_back(holds(s));
    }
    const auto byName = [&](const char* name) -> Starter& {
        return *std::find_if(list.begin(), list.end(),
                             [&](const Starter& s) { return s.name == QString::fromUtf8(name); });
    };
    {
        const floor::TraderBot& momentum = botOf(byName("Hourly momentum"));
        const std::optional<core::Json> dax = skipped(momentum, "DAX");
        ASSERT_TRUE(dax) << "DAX was bought";
        EXPECT_EQ(dax->value("kind", ""), "skipIf");
        EXPECT_EQ(dax->value("holds", false), true);
        EXPECT_FALSE(holds(byName("Hourly momentum")).empty());
        const floor::TraderBot& rsi = botOf(byName("RSI rebound"));
        const std::optional<core::Json> eth = skipped(rsi, "ETH");
        ASSERT_TRUE(eth) << "ETH was bought";
        EXPECT_EQ(eth->value("kind", ""), "skipIf");
        EXPECT_FALSE(holds(byName("RSI rebound")).empty());
    }

    for (const std::int64_t check : {kTenMs, kTenMs + kMinute}) {
        advanceTo(check + 1000);
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(list[i].name.toStdString());
            const floor::TraderBot& bot = botOf(list[i]);
            EXPECT_EQ(*bot.lastCheckMs, check);
            for (const StrategyEventWire& e : bot.events) {
                EXPECT_FALSE(e.atMs > kRebalanceMs && (e.kind == u"exit" || e.kind == u"stop"))
                    << e.kind.toStdString() << " " << e.detail.toStdString();
            }
            const std::map<QString, double> now = holds(list[i]);
            for (const auto& [symbol, qty] : bought[i]) {
                EXPECT_TRUE(now.contains(symbol)) << symbol.toStdString() << " was sold";
            }
        }
    }

    // The backtest's engine at the same minute over the same bars, for the starters whose
    // lookback the history covers (the others' backtest would make up what it lacks); its
    // orders fill a minute later, so its picks wait for them.
    int compared = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].name.toStdString());
        const auto compiled = floor::compileStrategy(server.state(), 1, list[i].text);
        ASSERT_TRUE(compiled);
        const std::int64_t minute = floor::floorTo(kRebalanceMs, kMinute);
        floor::BacktestSnapshot s = floor::backtestSnapshot(
            server.state(), compiled, server.clock().nowMilliseconds(), 0, minute);
        if (s.simulated) {
            continue;
        }
        ++compared;
        floor::StrategyBars bars = floor::snapshotBars(s);
        floor::BacktestBroker broker(s);
        floor::StrategyEngine engine(*compiled, broker, bars);
        floor::TraderBot replayed;
        replayed.state = QStringLiteral("running");
        bars.setCursor(minute);
        broker.setNow(minute);
        engine.minute(replayed, minute, true, true);
        const std::vector<core::Json> live = rebalancesAt(botOf(list[i]), kRebalanceMs);
        ASSERT_EQ(live.size(), 1u);
        std::vector<core::Json> again = rebalancesAt(replayed, minute);
        ASSERT_EQ(again.size(), 1u);
        again[0]["outcome"]["waiting"] = live[0]["outcome"]["waiting"];
        EXPECT_EQ(again[0]["outcome"], live[0]["outcome"]);
        for (const floor::TraderBot::Pick& pick : replayed.picks) {
            if (pick.units) {
                EXPECT_EQ(*pick.units, bought[i][pick.symbol]) << pick.symbol.toStdString();
            }
        }
    }
    EXPECT_GE(compared, 2) << "the hourly starters";
}

}  // namespace

}  // namespace strategy_same_bars_test
