/*
 * Checks how a bot's holdings are merged from two sources: the status, with its locked symbols and
 * picks, and the account, with its positions. Locked symbols that have a position come first, then
 * picks that have none. Each result is flattened to short texts, so a single comparison covers the
 * order, the pick shown and the percent; take profit and stop loss are checked apart from that.
 */
#include "app/strategy/bot_holdings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "broker/broker_records.h"

namespace pm::app::strategy {
namespace bot_holdings_test {

api::StrategyPickWire pick(const char* symbol, const char* state) {
    return api::StrategyPickWire{.symbol = symbol, .state = state};
}

broker::Position position(const char* symbol, double qty, double avgPrice, double pnl,
                          std::optional<double> takeProfit = std::nullopt,
                          std::optional<double> stopLoss = std::nullopt) {
    return {.symbol = symbol,
            .qty = qty,
            .avgPrice = avgPrice,
            .unrealizedPnl = pnl,
            .takeProfit = takeProfit,
            .stopLoss = stopLoss};
}

// The picks may be absent altogether, which differs from an empty list. A bare {} as the second
// argument means absent, and the doubled braces in the cases fill the list.
api::StrategyStatusWire status(std::vector<QString> locked,
                               std::optional<std::vector<api::StrategyPickWire>> picks) {
    api::StrategyStatusWire s;
    s.state = QStringLiteral("running");
    s.locked = std::move(locked);
    s.picks = std::move(picks);
    return s;
}

broker::AccountState account(std::vector<broker::Position> positions) {
    broker::AccountState a;
    a.positions = std::move(positions);
    return a;
}

// Symbol, then "pick:<state>" or "-", then the percent or "-".
std::vector<QString> describe(const std::vector<BotHolding>& holdings) {
    // The percent goes through QString::number, so a whole value such as 20.0 reads "20" and no
    // tolerance is needed in the comparison.
    std::vector<QString> out;
    for (const BotHolding& h : holdings) {
        out.push_back(h.symbol + u' ' +
                      (h.pick ? QStringLiteral("pick:") + h.pick->state : QStringLiteral("-")) +
                      u' ' + (h.pnlPercent ? QString::number(*h.pnlPercent) : QStringLiteral("-")));
    }
    return out;
}

TEST(BotHoldings, MergesLockedPositionsThenPicksWithoutAPosition) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        api::StrategyStatusWire status;
        std::vector<broker::Position> positions;
        std::vector<QString> expected;
    };
    // The percent is the P&L over the entry value, with the quantity taken without its sign: a
    // short of 2 at 10 with a P&L of 4 gives 4 / 20, so 20 and not -20. An entry value of zero or
    // one that is not finite gives no percent; dividing by infinity would otherwise show a false
    // 0. For a repeated symbol the later position counts, 2 / 10 instead of 1 / 10, and the later
    // pick turns "held" into "exiting". A held pick adds nothing to a position and can't stand
    // without one, while waiting and skipped picks get rows of their own.
    const Case cases[] = {
        {"a locked symbol without a position and a position not locked give no row",
         status({"AAA"}, std::nullopt),
         {position("BBB", 1, 10, 1)},
         {}},
        {"percent of the entry value",
         status({"AAA"}, {}),
         {position("AAA", -2, 10, 4)},
         {"AAA - 20"}},
        {"zero average price gives no percent",
         status({"AAA"}, {}),
         {position("AAA", 1, 0, 4)},
         {"AAA - -"}},
        {"a price that is not a number gives no percent",
         status({"AAA"}, {}),
         {position("AAA", 1, nan, 4)},
         {"AAA - -"}},
        {"an infinite entry value gives no percent",
         status({"AAA"}, {}),
         {position("AAA", inf, 1, 4)},
         {"AAA - -"}},
        {"an exiting pick on a held symbol",
         status({"AAA"}, {{pick("AAA", "exiting")}}),
         {position("AAA", 1, 10, 1)},
         {"AAA pick:exiting 10"}},
        {"a held pick on a held symbol is not shown",
         status({"AAA"}, {{pick("AAA", "held")}}),
         {position("AAA", 1, 10, 1)},
         {"AAA - 10"}},
        {"a held pick without a position gives no row, a waiting one does",
         status({}, {{pick("AAA", "held"), pick("BBB", "waiting"), pick("CCC", "skipped")}}),
         {},
         {"BBB pick:waiting -", "CCC pick:skipped -"}},
        {"quantity 0 counts as absent",
         status({"AAA"}, {{pick("AAA", "waiting")}}),
         {position("AAA", 0, 10, 1)},
         {"AAA pick:waiting -"}},
        {"a repeated symbol keeps the later position and pick",
         status({"AAA"}, {{pick("AAA", "held"), pick("AAA", "exiting")}}),
         {position("AAA", 1, 10, 1), position("AAA", 1, 10, 2)},
         {"AAA pick:exiting 20"}},
        {"locked first in the status's order, then the picks",
         status({"BBB", "AAA"}, {{pick("ZZZ", "waiting"), pick("AAA", "held")}}),
         {position("AAA", 1, 10, 1), position("BBB", 1, 10, 1)},
         {"BBB - 10", "AAA - 10", "ZZZ pick:waiting -"}},
    };
    for (const Case& c : cases) {
        // The account is a named local because botHoldings takes its address, which a temporary
        // doesn't have.
        const broker::AccountState a = account(c.positions);
        EXPECT_EQ(describe(botHoldings(&c.status, &a)), c.expected) << c.name;
    }
}

TEST(BotHoldings, CarriesTheBracketsAndCountsMissingValuesAsEmpty) {
    const api::StrategyStatusWire s = status({"AAA"}, {{pick("BBB", "waiting")}});
    const broker::AccountState a = account({position("AAA", 1, 10, 1, 12.5, 8.25)});
    const std::vector<BotHolding> holdings = botHoldings(&s, &a);
    // The size is asserted first because the checks below index both rows.
    ASSERT_EQ(holdings.size(), 2u);
    EXPECT_EQ(holdings[0].takeProfit, 12.5);
    EXPECT_EQ(holdings[0].stopLoss, 8.25);
    // BBB is a pick without a position, so there is no take profit to carry over.
    EXPECT_FALSE(holdings[1].takeProfit);
    // Without an account no position is known, so the locked AAA gives no row, but the waiting
    // pick still does. Without a status there is nothing to merge, even though the account holds
    // AAA.
    EXPECT_EQ(describe(botHoldings(&s, nullptr)), std::vector<QString>{"BBB pick:waiting -"});
    EXPECT_TRUE(botHoldings(nullptr, &a).empty());
}

}  // namespace bot_holdings_test
}  // namespace pm::app::strategy
