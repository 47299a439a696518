// A symbol desk against the local floor server: it goes live on a listed contract, loads the
// history and places an order that comes back through the account frames.

#include <gtest/gtest.h>

#include "desk_floor_fixture.h"

namespace pm::test {
namespace {

TEST_F(DeskOnTheFloor, GoesLiveLoadsHistoryAndPlacesAMarketBuy) {
    ASSERT_TRUE(desk->contract());
    EXPECT_EQ(desk->contract()->symbol, "CLD");
    ASSERT_TRUE(stepUntil([&] {
        return desk->status() == market::FeedStatus::live && desk->book.value() &&
               desk->dayStats() && !desk->prints.value()->empty();
    }));
    EXPECT_GT(desk->last(), 0.0);
    ASSERT_TRUE(desk->bid() && desk->ask());
    EXPECT_LE(*desk->bid(), *desk->ask());
    EXPECT_GE(desk->series()->length(), 2200);
    EXPECT_FALSE(desk->loadError());

    const std::int64_t versionBefore = feed->tradesVersion.value();
    runTask(desk->submitTicket(broker::OrderSide::buy, 20, 40, broker::OrderType::market, 2, {}));
    ASSERT_TRUE(stepUntil([&] {
        const auto position = feed->positionFor("CLD");
        return position && position->qty == 2.0;
    }));
    EXPECT_GE(feed->tradesVersion.value(), versionBefore);

    const std::vector<double> path = runTask(desk->dayPath());
    EXPECT_LE(path.size(), 288u);
    for (const double close : path) {
        EXPECT_GT(close, 0.0);
    }
}

}  // namespace
}  // namespace pm::test
