// A rebalance brings every holding that stays to its share as far as the limits allow: the sales
// (exits and trims) go in first, and the margin they free is the buys' to share, so that a kept
// holding over its share is trimmed and one under it, or a new pick, gets its share; where a
// holding cannot be resized (its entry still fills, its position limit, a resize line that keeps
// it) the rebalance's event says which and why. Scheduled or by hand, on the floor or in a
// backtest over the same bars, the same sizes.
#include "strategy_bot_fixture.h"

#include <QTemporaryDir>

#include "floor_server/floor_shared.h"
#include "floor_server/strategy_backtest.h"
#include "floor_server/strategy_backtest_broker.h"
#include "floor_server/strategy_live.h"
#include "strategy_language/qstring_printer.h"  // symbols read as texts in the failures

// After the fixture, which brings the client's stream session.
#include "floor_other_trader.h"

using namespace pm;
using namespace pm::api;
using pm::test::kHourMs;
using pm::test::kTenMs;
using pm::test::runTask;

namespace strategy_rebalance_test {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kElevenMs = kTenMs + kHourMs;

using Sizes = std::map<QString, std::int64_t>;

// The universe "agri, indices, ETH, GLD" at their listing prices, two days of flat minutes; in
// the last five minutes before 10:00 the agricultural contracts rise: COF from 185 to 190, CRN
// from 470 to 480, WHT from 615 to 620.
const std::map<QString, double> kPrices{
    {"COF", 190},    {"CRN", 480},    {"WHT", 620},  {"SPX", 4780},
    {"NDQ", 16'800}, {"DAX", 16'700}, {"ETH", 2250}, {"GLD", 2050},
};
const std::map<QString, double> kBefore{{"COF", 185}, {"CRN", 470}, {"WHT", 615}};

test::MinuteHistory basketHistory() {
    test::MinuteHistory out;
    for (const auto& entry : kPrices) {
        const auto before = kBefore.find(entry.first);
        const double earlier = before != kBefore.end() ? before->second : entry.second;
        out[entry.first] = [earlier, price = entry.second](std::int64_t t) {
            return test::MinuteRow::flat(t < kTenMs - 5 * kMinute ? earlier : price, 1000);
        };
    }
    return out;
}

// At 10:55 DAX (+5%) and SPX (+2.5%) lead, the agricultural contracts stay where they were and
// follow, and the rest fall 1%.
const std::map<QString, double> kAtEleven{
    {"COF", 190},    {"CRN", 480},    {"WHT", 620},    {"SPX", 4900},
    {"NDQ", 16'632}, {"DAX", 17'535}, {"ETH", 2227.5}, {"GLD", 2029.5},
};

const QString kBasket = QStringLiteral(
    "strategy \"Basket\"\nuniverse agri, indices, ETH, GLD\nscore ta.roc(close, 1) on 5m\n"
    "pick top 3\nkeep while rank <= 8\n");

class FloorRebalance : public test::BotFloorTest {
  protected:
    FloorRebalance() : BotFloorTest(basketHistory(), 2) {}

    // Prints every contract of the basket at its price, in a size a backtest over the minute
    // fills its orders from.
    void printAll(const std::map<QString, double>& prices) {
        for (const auto& [symbol, price] : prices) {
            print(symbol, price, 20'000);
        }
    }
    Sizes heldBy(const QUuid& trader) {
        Sizes out;
        for (const PositionWire& p : server.state().accounts.state(trader).positions) {
            if (p.netQty != 0)
                out[p.symbol] = static_cast<std::int64_t>(p.netQty);
        }
        return out;
    }
    // The newest rebalance event's outcome of a trader's bot.
    core::Json lastOutcome(const QUuid& trader) {
        const floor::TraderBot& bot = server.state().strategy.bot(trader);
        for (auto it = bot.events.rbegin(); it != bot.events.rend(); ++it) {
            if (it->kind == u"rebalance")
                return core::parseJson(it->detail)["outcome"];
        }
        ADD_FAILURE() << "no rebalance";
        return {};
    }
};

core::Json symbols(std::initializer_list<const char*> list) {
    core::Json out = core::Json::array();
    for (const char* s : list)
        out.push_back(s);
    return out;
}

// A pick reason of its kind alone; of the margin left for a holding (the percentage of its share
// its position comes to, one contract's margin); of a share that buys less than one contract
// (the share, one contract's price).
core::Json kind(const char* kind) {
    return {{"kind", kind}};
}
core::Json margin(double percent, double perContract) {
    return {{"kind", "margin"}, {"left", percent}, {"right", perContract}};
}
core::Json belowContract(double share, double price) {
    return {{"kind", "belowContract"}, {"left", share}, {"right", price}};
}

core::Json why(std::initializer_list<std::pair<const char*, core::Json>> pairs) {
    core::Json out = core::Json::array();
    for (const auto& [symbol, reason] : pairs)
        out.push_back({{"symbol", symbol}, {"reason", reason}});
    return out;
}

// Each on its own fresh account of 100,000, rebalanced at 10:00 and 11:00. A share is the pick's
// part of the budget (the cap, else the bot's equity) in contract value at the last price.
//
// The basket at 10:00 picks COF, CRN and WHT, a third of 100,000 each: 69 CRN at 480 (31,078 of
// margin at 450.4 a contract with its fee) and 53 WHT at 620 (26,521) are at their shares; COF,
// whose 175 at 190 the limit holds to 150, takes what they leave of the 99,500 the margin allows
// (half a percent kept free): 41,901 at 600.4, 69, worth 13,110, 39.33% of its share, which the
// event says: its margin of 600 a contract is over three times its price. At 11:00 DAX, SPX and
// COF lead, CRN and WHT are kept: five holdings, a fifth of the equity each. CRN (41 at 480) and
// WHT (32 at 620) are over their shares and trimmed, DAX (1 at 17,535) and SPX (4 at 4,900) enter
// at their shares, and COF, under its share (105 at 190), takes the rest of the room: 86, some
// 82% of its share. Sized against what was free before the trims (about 1,000), COF would have
// grown by one contract.
//
// With a resize line of 70% the kept holdings are each less than 70% off their targets (CRN's 69
// against 41, 68%): they keep their sizes and their margin, and DAX and SPX are skipped, the
// margin left for them paying for no contract. With one of 50%, CRN and WHT (53 against 32) are
// further off their targets than that, though less than half of what they hold, and are trimmed
// to them; COF (69 against 86) keeps its size and its margin, and the others share the rest.
//
// On a cap of 85,000 the five shares at 11:00 are 17,000 each, and DAX's buys no contract at
// 17,535: it is skipped with its share and the price of one, and the other four share the cap,
// 21,250 each: CRN is trimmed to 44 and WHT to 34, SPX enters with 4, and COF grows to 87.
//
// A weight line that gives the contracts under 500 none at 11:00 (the hour bar it reads began
// at 10:00) leaves COF and CRN out: they are sold, and the three left share the equity.
//
// COF alone on a cap of 20,000: 105 at 190; a version with a cap of 60,000 saved before 11:00
// takes over there, and COF, whose 315 its limit holds to 150, grows to the limit, which the
// event names.
TEST_F(FloorRebalance, EveryHoldingThatStaysEndsAtItsShareAsFarAsTheLimitsAllow) {
    const struct {
        const char* name;
        QString text;
        bool byHand;
        Sizes at10, at11;
        core::Json offShare10;                      // of the 10:00 rebalance
        core::Json buys, sells, skipped, offShare;  // of the 11:00 rebalance
    } cases[] = {
        {"kept over and under their shares, beside new picks",
         kBasket + "rebalance hourly\n",
         false,
         {{"COF", 69}, {"CRN", 69}, {"WHT", 53}},
         {{"COF", 86}, {"CRN", 41}, {"DAX", 1}, {"SPX", 4}, {"WHT", 32}},
         why({{"COF", margin(39.33, 600)}}),
         symbols({"COF", "DAX", "SPX"}),
         symbols({"CRN", "WHT"}),
         core::Json::array(),
         why({{"COF", margin(81.95, 600)}})},
        {"the same by hand",
         kBasket + "rebalance daily at 00:00 UTC\n",
         true,
         {{"COF", 69}, {"CRN", 69}, {"WHT", 53}},
         {{"COF", 86}, {"CRN", 41}, {"DAX", 1}, {"SPX", 4}, {"WHT", 32}},
         why({{"COF", margin(39.33, 600)}}),
         symbols({"COF", "DAX", "SPX"}),
         symbols({"CRN", "WHT"}),
         core::Json::array(),
         why({{"COF", margin(81.92, 600)}})},
        {"within the resize line",
         kBasket + "rebalance hourly\nresize when off by 70%\n",
         false,
         {{"COF", 69}, {"CRN", 69}, {"WHT", 53}},
         {{"COF", 69}, {"CRN", 69}, {"WHT", 53}},
         why({{"COF", margin(39.33, 600)}}),
         core::Json::array(),
         core::Json::array(),
         why({{"DAX", kind("noRoom")}, {"SPX", kind("noRoom")}}),
         nullptr},
        {"past the resize line's share of the target",
         kBasket + "rebalance hourly\nresize when off by 50%\n",
         false,
         {{"COF", 69}, {"CRN", 69}, {"WHT", 53}},
         {{"COF", 69}, {"CRN", 41}, {"DAX", 1}, {"SPX", 4}, {"WHT", 32}},
         why({{"COF", margin(39.33, 600)}}),
         symbols({"DAX", "SPX"}),
         symbols({"CRN", "WHT"}),
         core::Json::array(),
         nullptr},
        {"a share that buys no contract",
         kBasket + "cap 85000\nrebalance hourly\n",
         false,
         {{"COF", 83}, {"CRN", 59}, {"WHT", 45}},
         {{"COF", 87}, {"CRN", 44}, {"SPX", 4}, {"WHT", 34}},
         why({{"COF", margin(55.66, 600)}}),
         symbols({"COF", "SPX"}),
         symbols({"CRN", "WHT"}),
         why({{"DAX", belowContract(17'000, 17'535)}}),
         why({{"COF", margin(77.79, 600)}})},
        {"left out by the weight",
         kBasket + "rebalance hourly\nweight hour == 10 and close < 500 ? 0 : 1\n",
         false,
         {{"COF", 69}, {"CRN", 69}, {"WHT", 53}},
         {{"DAX", 1}, {"SPX", 6}, {"WHT", 53}},
         why({{"COF", margin(39.33, 600)}}),
         symbols({"DAX", "SPX"}),
         symbols({"COF", "CRN"}),
         why({{"COF", kind("weight")}, {"CRN", kind("weight")}}),
         nullptr},
        {"at the position limit",
         QStringLiteral("strategy \"Coffee\"\nuniverse COF\ncap 20000\nscore close\npick top 1\n"
                        "rebalance hourly\n"),
         false,
         {{"COF", 105}},
         {{"COF", 150}},
         nullptr,
         symbols({"COF"}),
         core::Json::array(),
         core::Json::array(),
         why({{"COF", kind("positionLimit")}})},
    };
    std::vector<std::unique_ptr<test::OtherTrader>> traders;
    for (const auto& c : cases) {
        traders.push_back(std::make_unique<test::OtherTrader>(server, QString::fromUtf8(c.name)));
        runTask(traders.back()->client.strategy.save(
            StrategySaveRequest{.text = c.text, .note = std::nullopt, .applyNow = false}));
        runTask(traders.back()->client.strategy.start());
    }
    const auto byHand = [&] {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].byHand)
                runTask(traders[i]->client.strategy.rebalanceNow());
        }
    };
    advanceTo(kTenMs + 1000);
    printAll(kPrices);  // the 10:00 minute trades where the history ends
    byHand();
    std::vector<Sizes> at10;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        at10.push_back(heldBy(traders[i]->id));
        EXPECT_EQ(at10.back(), cases[i].at10);
        const core::Json outcome = lastOutcome(traders[i]->id);
        EXPECT_EQ(outcome.contains("offShare") ? outcome["offShare"] : nullptr,
                  cases[i].offShare10);
    }
    runTask(traders.back()->client.strategy.save(StrategySaveRequest{
        .text = QString(cases[std::size(cases) - 1].text)
                    .replace(QStringLiteral("cap 20000"), QStringLiteral("cap 60000")),
        .note = std::nullopt,
        .applyNow = false}));
    advanceTo(kTenMs + 55 * kMinute + 1000);
    printAll(kAtEleven);
    advanceTo(kElevenMs + 1000);
    printAll(kAtEleven);
    byHand();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldBy(traders[i]->id), c.at11);
        const core::Json outcome = lastOutcome(traders[i]->id);
        EXPECT_EQ(outcome["buys"], c.buys);
        EXPECT_EQ(outcome["sells"], c.sells);
        EXPECT_EQ(outcome["skipped"], c.skipped);
        EXPECT_EQ(outcome.contains("offShare") ? outcome["offShare"] : nullptr, c.offShare);
        const floor::TraderBot& bot = server.state().strategy.bot(traders[i]->id);
        for (const floor::TraderBot::Pick& pick : bot.picks) {
            if (pick.state == u"held") {
                EXPECT_EQ(pick.units, c.at11.at(pick.symbol)) << pick.symbol.toStdString();
            }
        }
        for (const StrategyEventWire& e : bot.events) {
            EXPECT_NE(e.kind, QStringLiteral("refusal")) << e.detail.toStdString();
        }
    }

    // A backtest of the basket over the floor's bars from 10:00 (the 11:00 minute closed) holds
    // what the live bot held after each rebalance, its orders filling at the open of their minute.
    advanceTo(kElevenMs + kMinute + 1000);
    const auto compiled = floor::compileStrategy(server.state(), 1, cases[0].text);
    ASSERT_TRUE(compiled);
    floor::BacktestSnapshot s = floor::backtestSnapshot(
        server.state(), compiled, server.clock().nowMilliseconds(), 0, kTenMs);
    floor::makeUpHistory(s);
    floor::BacktestRun run(s);
    const auto backtestHeld = [&] {
        Sizes out;
        for (const auto& [symbol, h] : run.bot().holdings) {
            out[symbol] = run.broker().positionOf(symbol);
        }
        return out;
    };
    for (std::int64_t t = kTenMs; t <= kElevenMs; t += kMinute) {
        run.minute(t);
        if (t == kTenMs) {
            EXPECT_EQ(backtestHeld(), at10[0]);
        }
    }
    EXPECT_EQ(backtestHeld(), cases[0].at11);
}

// Three days of minutes to 10:00 of the floor's start. LNX and VSC trade 10,000 contracts a
// minute, RST ten; LNX (103) and RST (102) rise in the hour to 10:00 the day before, VSC in the
// hour after it (100 to 105).
constexpr std::int64_t kDayBeforeMs = kTenMs - 24 * kHourMs;

test::MinuteHistory fillingHistory() {
    const auto hourOf = [](std::int64_t t) { return floor::floorTo(t, kHourMs); };
    return {
        {"LNX",
         [=](std::int64_t t) {
             return test::MinuteRow::flat(hourOf(t) >= kDayBeforeMs - kHourMs ? 103 : 100, 10'000);
         }},
        {"RST",
         [=](std::int64_t t) {
             return test::MinuteRow::flat(hourOf(t) >= kDayBeforeMs - kHourMs ? 102 : 100, 10);
         }},
        {"VSC",
         [=](std::int64_t t) {
             return test::MinuteRow::flat(hourOf(t) >= kDayBeforeMs ? 105 : 100, 10'000);
         }},
    };
}

class FloorRebalanceFilling : public test::BotFloorTest {
  protected:
    FloorRebalanceFilling() : BotFloorTest(fillingHistory(), 3) {}
};

// A backtest over the floor's bars from 10:00 the day before. There LNX and RST are picked, a
// half of 100,000 each: 165 of each at 300.2 a contract, the limit of 200 above both. LNX fills
// at once, RST a contract a minute (a tenth of its volume). At 11:00 VSC leads and LNX follows,
// RST is kept: RST's entry still fills, so it keeps its size and its margin, which the event
// says; LNX and VSC share what is left, 49,950: LNX is trimmed to 83 and VSC enters with 83. The
// margin of 300 a contract, three times their prices, pays for about a quarter of their shares
// (83 at 103 and 105 of a third of the equity), which the event says too, of VSC while its order
// still fills.
TEST_F(FloorRebalanceFilling, AnEntryStillFillingKeepsItsSizeAndTheEventSaysSo) {
    const auto compiled = floor::compileStrategy(
        server.state(), 1,
        QStringLiteral("strategy \"Filling\"\nuniverse LNX, RST, VSC\nscore ta.roc(close, 1)\n"
                       "pick top 2\nkeep while rank <= 3\nrebalance hourly\n"));
    ASSERT_TRUE(compiled);
    floor::BacktestSnapshot s = floor::backtestSnapshot(
        server.state(), compiled, server.clock().nowMilliseconds(), 0, kDayBeforeMs);
    floor::makeUpHistory(s);
    floor::BacktestRun run(s);
    const auto nets = [&] {
        Sizes out;
        for (const auto& [symbol, h] : run.bot().holdings) {
            out[symbol] = run.broker().positionOf(symbol) + run.broker().working(symbol);
        }
        return out;
    };
    for (std::int64_t t = kDayBeforeMs; t < kDayBeforeMs + kHourMs; t += kMinute) {
        run.minute(t);
    }
    EXPECT_EQ(nets(), (Sizes{{"LNX", 165}, {"RST", 165}}));
    EXPECT_EQ(run.broker().positionOf("RST"), 60) << "a contract a minute";
    run.minute(kDayBeforeMs + kHourMs);
    EXPECT_EQ(nets(), (Sizes{{"LNX", 83}, {"RST", 165}, {"VSC", 83}}));
    const floor::TraderBot& bot = run.bot();
    ASSERT_FALSE(bot.events.empty());
    const core::Json outcome = core::parseJson(bot.events.back().detail)["outcome"];
    EXPECT_EQ(outcome["buys"], symbols({"VSC"}));
    EXPECT_EQ(outcome["sells"], symbols({"LNX"}));
    EXPECT_EQ(
        outcome["offShare"],
        why({{"VSC", margin(26.16, 300)}, {"LNX", margin(25.66, 300)}, {"RST", kind("entering")}}));
    for (const StrategyEventWire& e : bot.events) {
        EXPECT_NE(e.kind, QStringLiteral("refusal")) << e.detail.toStdString();
    }
}

}  // namespace

}  // namespace strategy_rebalance_test
