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

// The contract the trader holds is delisted: the desk's stream ends and the desk moves on to a
// listed contract, the position settles at the last price as a trade marked delisted, and its
// working order and bracket legs go with the contract.
TEST_F(DeskOnTheFloor, ADelistedContractSettlesTheHoldingAndTheDeskMovesOn) {
    ASSERT_TRUE(stepUntil([&] { return desk->status() == market::FeedStatus::live; }));
    runTask(desk->submitTicket(broker::OrderSide::buy, 20, 40, broker::OrderType::market, 2, {}));
    runTask(client.exchange.place(api::ExchangePlaceRequest{
        .symbol = "CLD", .side = "buy", .kind = "limit", .qty = 1, .price = desk->last() / 2}));
    const auto ordersIn = [&](const QString& symbol) {
        return std::ranges::count_if(
            feed->account.value()->orders,
            [&](const broker::WorkingOrder& o) { return o.symbol == symbol; });
    };
    ASSERT_TRUE(stepUntil([&] { return feed->positionFor("CLD") && ordersIn("CLD") == 3; }))
        << "the position, its two legs and the limit order";
    const std::int64_t settlement = server.state().market.lastTicks("CLD");

    const QUrl delist = server.url().resolved(QUrl("control/delist?symbol=CLD"));
    ASSERT_EQ(fetch(http, delist, {}, true).status, 200);
    ASSERT_TRUE(stepUntil([&] {
        return !feed->positionFor("CLD") && ordersIn("CLD") == 0 && desk->contract() &&
               desk->contract()->symbol != u"CLD" && desk->status() == market::FeedStatus::live;
    }));
    EXPECT_EQ(catalog[QStringLiteral("CLD")], nullptr) << "gone from the catalog";
    const std::vector<api::TradeWire> trades =
        runTask(client.exchange.trades(api::ExchangeTradesRequest{.limit = 1}));
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_EQ(trades[0].symbol, "CLD");
    EXPECT_TRUE(trades[0].delisted);
    EXPECT_FALSE(trades[0].liquidation);
    EXPECT_EQ(trades[0].qty, 2.0);
    EXPECT_NEAR(trades[0].exitPrice, static_cast<double>(settlement) * 0.01, 1e-9);
}

}  // namespace
}  // namespace pm::test
