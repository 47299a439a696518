// Prices and sizes past the floor's bounds are refused where they enter, each with the refusal
// that entry gives: the control endpoint's price, an order's size and prices, a modified price.
// At the bounds the market prints, quotes and trades on (the sanitized build stops at a sum past
// 64 bits) and what it saves reads back.
#include <QNetworkAccessManager>

#include <limits>

#include "api/client_exceptions.h"
#include "floor_fixture.h"
#include "floor_server/floor_bounds.h"

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace {

class FloorBounds : public test::FloorTest {
  protected:
    void SetUp() override { trader = signIn().authUserId; }

    test::FetchReply controlPrice(const QString& symbol, const QString& price) {
        return test::fetch(
            control,
            server.url().resolved(
                QUrl(QStringLiteral("control/price?symbol=%1&price=%2").arg(symbol, price))),
            {}, true);
    }

    QString place(std::int64_t qty, const QString& side, const QString& kind = "market",
                  std::optional<double> price = {}, std::optional<double> takeProfit = {},
                  std::optional<double> stopLoss = {}) {
        return runTask(client.exchange.place(ExchangePlaceRequest{.symbol = "CLD",
                                                                  .side = side,
                                                                  .kind = kind,
                                                                  .qty = qty,
                                                                  .price = price,
                                                                  .takeProfit = takeProfit,
                                                                  .stopLoss = stopLoss}));
    }

    QNetworkAccessManager control;
    QUuid trader;
};

TEST_F(FloorBounds, TheControlEndpointPricesAContractWithinTheBoundAndTheMarketGoesOnThere) {
    // Bitcoin's tick is 1: its highest price is the highest count of ticks.
    for (const char* past : {"6e17", "1000000001", "1e300", "0.4"}) {
        SCOPED_TRACE(past);
        const test::FetchReply refused = controlPrice("BTC", QString::fromLatin1(past));
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body, "price takes a price of BTC from one tick to 1000000000.\n");
    }
    EXPECT_EQ(server.state().market.lastTicks("BTC"), 42500) << "no refused price printed";
    // A print's size is a whole number of contracts, from one to what a step prints at most.
    for (const char* qty : {"0", "25001", "-3", "1.5", "x", ""}) {
        SCOPED_TRACE(qty);
        const test::FetchReply refused =
            controlPrice("BTC", QStringLiteral("43000&qty=") + QString::fromLatin1(qty));
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body, "price takes qty=<1 to 25000 contracts>.\n");
    }
    EXPECT_EQ(server.state().market.lastTicks("BTC"), 42500) << "no refused size printed";
    const std::int64_t volume = server.state().market.snapshot("BTC").stats->volume;
    ASSERT_EQ(controlPrice("BTC", "42600&qty=25000").status, 200);
    EXPECT_EQ(server.state().market.snapshot("BTC").stats->volume, volume + 25'000);
    ASSERT_EQ(controlPrice("BTC", "42500").status, 200);
    EXPECT_EQ(server.state().market.snapshot("BTC").stats->volume, volume + 25'001);
    ASSERT_EQ(controlPrice("BTC", "1000000000").status, 200);
    EXPECT_EQ(server.state().market.lastTicks("BTC"), floor::kMaxPriceTicks);
    // Traders trade there (a move of a contract there soon takes more than the account holds,
    // and the floor closes it out), and the market prints, quotes and walks a minute and more.
    place(1, "buy");
    runTask(client.exchange.place(
        ExchangePlaceRequest{.symbol = "BTC", .side = "buy", .kind = "market", .qty = 1}));
    runTask(client.exchange.reverse("BTC"));
    step(300);
    const floor::FloorMarket& market = server.state().market;
    EXPECT_LE(market.quote("BTC").ask, floor::kMaxPriceTicks);
    EXPECT_GT(market.lastTicks("BTC"), floor::kMaxPriceTicks / 2);
    const std::optional<PbDayStats> day = market.snapshot("BTC").stats;
    ASSERT_TRUE(day.has_value());
    EXPECT_GT(day->volume, 0);
    EXPECT_LE(day->high, floor::kMaxPriceTicks);
    // What it saves at the bound reads back.
    EXPECT_NO_THROW(server.state().market.restore(market.save()));
    EXPECT_NO_THROW(server.state().accounts.restore(server.state().accounts.save()));
}

TEST_F(FloorBounds, AnOrderPastTheBoundsIsRefusedWithItsCode) {
    place(1, "buy");  // a position to add to and to turn
    const double bid = static_cast<double>(server.state().market.quote("CLD").bid) * 0.01;
    const QString resting = place(1, "buy", "limit", bid - 1);
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* name;
        std::function<void()> order;
        OrderRejection code;
    } cases[] = {
        {"more contracts than any position holds", [&] { place(most, "buy"); },
         OrderRejection::positionLimit},
        {"as many the other way", [&] { place(most, "sell"); }, OrderRejection::positionLimit},
        {"a limit past the highest price", [&] { place(1, "buy", "limit", 1e8); },
         OrderRejection::needsPrice},
        {"a stop past the highest price", [&] { place(1, "buy", "stop", 1e300); },
         OrderRejection::needsPrice},
        {"a take-profit past the highest price", [&] { place(1, "buy", "market", {}, 1e12); },
         OrderRejection::takeProfitSide},
        {"a short's stop-loss past the highest price",
         [&] { place(2, "sell", "market", {}, {}, 1e300); }, OrderRejection::stopLossSide},
        {"a limit moved past the highest price",
         [&] { runTask(client.exchange.modify(resting, 1e300)); }, OrderRejection::needsPrice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.order();
            ADD_FAILURE() << "placed";
        } catch (const OrderRejectedException& e) {
            EXPECT_EQ(e.code, c.code);
            if (c.code == OrderRejection::positionLimit) {
                EXPECT_DOUBLE_EQ(e.limit.value_or(0), 200.0);
            }
        }
    }
    const AccountStateWire account = server.state().accounts.state(trader);
    ASSERT_EQ(account.positions.size(), 1U) << "nothing refused left a trace";
    EXPECT_DOUBLE_EQ(account.positions.front().netQty, 1);
}

}  // namespace
