/*
 * Checks how working orders are matched to a position as its exits. Orders of the same symbol on
 * the closing side are split into stops and limits; the one nearest the position's stop-loss or
 * take-profit price becomes the leg. The quantities are then added up, and orders that take the
 * sum past what is held are listed as excess. Totals and counts include the excess orders.
 */
#include <gtest/gtest.h>

#include "broker/exit_legs.h"

using namespace pm::broker;

namespace {

// The symbol defaults to the one the positions use, so a test names another only to check that
// foreign orders are ignored.
WorkingOrder order(const char* id, OrderSide side, OrderType type, double qty, double price,
                   const char* symbol = "CLD") {
    return WorkingOrder{.id = QString::fromLatin1(id),
                        .symbol = QString::fromLatin1(symbol),
                        .side = side,
                        .type = type,
                        .qty = qty,
                        .price = price};
}

// Reduces orders to their ids so that a failed comparison shows which orders were picked and in
// what order.
QStringList ids(const std::vector<WorkingOrder>& orders) {
    QStringList out;
    for (const auto& o : orders) {
        out << o.id;
    }
    return out;
}

}  // namespace

// Only s94, s96 and s90 count as stops: mkt is a market order, buyStop would add to the long, and
// other belongs to ZRX. Among the limits, l112 comes first in the list, yet l109 is the leg and is
// counted first, so its 2 use up the whole position.
TEST(ExitLegs, LongWithMixedOrders) {
    const Position position{.symbol = "CLD", .qty = 2, .takeProfit = 110.0, .stopLoss = 95.0};
    const std::vector<WorkingOrder> orders = {
        order("s94", OrderSide::sell, OrderType::stop, 1, 94),
        order("l112", OrderSide::sell, OrderType::limit, 1, 112),
        order("s96", OrderSide::sell, OrderType::stop, 1, 96),
        order("mkt", OrderSide::sell, OrderType::market, 5, 0),
        order("buyStop", OrderSide::buy, OrderType::stop, 1, 95),
        order("other", OrderSide::sell, OrderType::stop, 1, 95, "ZRX"),
        order("l109", OrderSide::sell, OrderType::limit, 2, 109),
        order("s90", OrderSide::sell, OrderType::stop, 1, 90),
    };
    const PositionExits exits = exitsOf(position, orders);
    // Guards the dereference below, since a position may have no leg.
    ASSERT_TRUE(exits.stopLeg);
    EXPECT_EQ(exits.stopLeg->id, "s94");  // 94 and 96 are both 1 away: the earlier
    EXPECT_EQ(ids(exits.excessStops), QStringList{"s90"});  // 1 + 1 (s96) + 1 passes 2
    EXPECT_EQ(exits.stopQty, 3);
    EXPECT_EQ(exits.stopCount, 3);
    ASSERT_TRUE(exits.targetLeg);
    EXPECT_EQ(exits.targetLeg->id, "l109");                    // nearest 110
    EXPECT_EQ(ids(exits.excessTargets), QStringList{"l112"});  // 2 held by the leg already
    EXPECT_EQ(exits.targetQty, 3);
    EXPECT_EQ(exits.targetCount, 2);
    EXPECT_EQ(exits.position, position);
}

// A quantity of -1 holds 1 and is closed by buying. The sell limit sits exactly at the take-profit
// price but is ignored, so bl91, 1 away, becomes the target leg.
TEST(ExitLegs, ShortTakesBuyOrders) {
    const Position position{.symbol = "CLD", .qty = -1, .takeProfit = 90.0, .stopLoss = 105.0};
    const std::vector<WorkingOrder> orders = {
        order("sellLimit", OrderSide::sell, OrderType::limit, 1, 90),
        order("b104", OrderSide::buy, OrderType::stop, 1, 104),
        order("bl91", OrderSide::buy, OrderType::limit, 1, 91),
    };
    const PositionExits exits = exitsOf(position, orders);
    EXPECT_EQ(exits.stopLeg->id, "b104");
    EXPECT_EQ(exits.targetLeg->id, "bl91");
    EXPECT_TRUE(exits.excessStops.empty());
    EXPECT_TRUE(exits.excessTargets.empty());
    EXPECT_EQ(exits.targetCount, 1);
}

TEST(ExitLegs, WithoutLevelsAndFlat) {
    const std::vector<WorkingOrder> orders = {
        order("a", OrderSide::sell, OrderType::stop, 1, 94),
        order("b", OrderSide::sell, OrderType::stop, 0.5, 93),
        order("c", OrderSide::sell, OrderType::stop, 0.5, 92),
        order("d", OrderSide::sell, OrderType::stop, 0.25, 91),
    };
    // No stop-loss price: no leg, and excess starts once the candidates pass what is held.
    const PositionExits exits = exitsOf(Position{.symbol = "CLD", .qty = 2}, orders);
    EXPECT_FALSE(exits.stopLeg);
    // In list order the stops add up to 1, 1.5 and 2, which only reaches the 2 held; d makes it
    // 2.25 and is excess.
    EXPECT_EQ(ids(exits.excessStops), QStringList{"d"});
    EXPECT_EQ(exits.stopQty, 2.25);
    EXPECT_EQ(exits.stopCount, 4);

    // A flat position has nothing to close, so even a stop exactly at its stop-loss price is
    // neither a leg nor counted.
    const PositionExits flat =
        exitsOf(Position{.symbol = "CLD", .qty = 0, .stopLoss = 94.0}, orders);
    EXPECT_FALSE(flat.stopLeg);
    EXPECT_FALSE(flat.targetLeg);
    EXPECT_TRUE(flat.excessStops.empty());
    EXPECT_EQ(flat.stopQty, 0);
    EXPECT_EQ(flat.stopCount, 0);
}
