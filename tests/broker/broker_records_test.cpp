/*
 * Checks the broker's plain records and how server text is turned into them. Looking up a position
 * ignores flat entries, and text that is not recognised becomes a default value instead of an
 * error. The trail status joins a plan, a phase and an optional refusal, so the last tests also
 * cover which optional parts start out empty.
 */
#include <gtest/gtest.h>

#include "broker/broker_records.h"

using namespace pm::broker;

TEST(BrokerRecords, PositionFor) {
    AccountState account;
    EXPECT_FALSE(account.positionFor(u"CLD"));
    // CLD appears twice, flat first, so a lookup that stopped at the first matching symbol would
    // return the wrong entry.
    account.positions = {Position{.symbol = "CLD", .qty = 0}, Position{.symbol = "ZRX", .qty = 3},
                         Position{.symbol = "CLD", .qty = -2, .avgPrice = 10}};
    const auto cld = account.positionFor(u"CLD");
    ASSERT_TRUE(cld);
    EXPECT_EQ(cld->qty, -2);  // the flat entry is skipped
    EXPECT_FALSE(account.positionFor(u"AAA"));
    account.positions.pop_back();
    // Only the flat CLD entry is left now, and it counts as no position at all.
    EXPECT_FALSE(account.positionFor(u"CLD"));
}

// Matching is exact and case-sensitive. Unknown text becomes buy, market or armed, so "SELL" reads
// as a buy and "stopLimit" as a market order.
TEST(BrokerRecords, ServerTexts) {
    EXPECT_EQ(orderSideFromServer(u"sell"), OrderSide::sell);
    EXPECT_EQ(orderSideFromServer(u"buy"), OrderSide::buy);
    EXPECT_EQ(orderSideFromServer(u"SELL"), OrderSide::buy);
    EXPECT_EQ(orderTypeFromServer(u"limit"), OrderType::limit);
    EXPECT_EQ(orderTypeFromServer(u"stop"), OrderType::stop);
    EXPECT_EQ(orderTypeFromServer(u"stopLimit"), OrderType::market);
    EXPECT_EQ(trailPhaseFromServer(u"trailing"), TrailPhase::trailing);
    EXPECT_EQ(trailPhaseFromServer(u"paused"), TrailPhase::paused);
    EXPECT_EQ(trailPhaseFromServer(u"sleeping"), TrailPhase::armed);
    EXPECT_EQ(orderTypeName(OrderType::stop), QStringLiteral("stop"));
    EXPECT_EQ(trailPhaseName(TrailPhase::paused), QStringLiteral("paused"));
}

TEST(BrokerRecords, TrailStatusPlanAndRejection) {
    EXPECT_EQ(TrailStatus::planFromServer(QStringLiteral("{oops")), TrailPlan::usableStandard());
    // 42 is valid JSON but not an object, so it ends in the same fallback as broken text.
    EXPECT_EQ(TrailStatus::planFromServer(QStringLiteral("42")), TrailPlan::usableStandard());
    EXPECT_EQ(TrailStatus::planFromServer(QStringLiteral(R"({"trailByTicks":12})")).trailByTicks,
              12);

    pm::api::OrderRejectedException refusal;
    refusal.code = pm::api::OrderRejection::stopCrossed;
    refusal.long_ = true;
    // The refusal is kept as a value inside the status and is not thrown. The ATR is left out here
    // and therefore stays empty.
    const TrailStatus status{.plan = TrailPlan::usableStandard(),
                             .phase = TrailPhase::trailing,
                             .best = 101.5,
                             .rejection = refusal};
    ASSERT_TRUE(status.rejection);
    EXPECT_EQ(status.rejection->code, pm::api::OrderRejection::stopCrossed);
    EXPECT_FALSE(status.atr);

    EXPECT_EQ(trailProblemFromWire(pm::api::TrailProblemWire::barsPastKept),
              TrailProblem::barsPastKept);
    EXPECT_EQ(trailProblemFromWire(pm::api::TrailProblemWire::stepBelowTick),
              TrailProblem::stepBelowTick);
}

TEST(BrokerRecords, TradesAndErrors) {
    const TradeRecord bot{.symbol = "CLD", .tag = QStringLiteral("strategy:abc")};
    EXPECT_TRUE(bot.isStrategyTrade());
    // A record without a tag does not count as a strategy's trade.
    EXPECT_FALSE(TradeRecord{}.isStrategyTrade());
    const WorkingOrder market{.id = "1", .symbol = "CLD"};
    // An order built without a price holds 0.0, not an empty value, so a zero here does not mean a
    // level.
    EXPECT_EQ(market.price, 0.0);
    EXPECT_FALSE(market.bracket);
    try {
        throw BrokerException(QStringLiteral("Auto trail refused: invalid trail plan"));
    } catch (const BrokerException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Auto trail refused: invalid trail plan"));
    }
}
