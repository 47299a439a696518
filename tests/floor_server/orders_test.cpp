// Orders on the floor through the project's client: a market order fills at the touch and moves
// the account by exact amounts, resting limits and stops fill when the stepped floor reaches
// them, every refusal an input can cause carries its code, and a retried order is placed once.
#include "api/client_exceptions.h"
#include "api/rpc_transport.h"
#include "floor_fixture.h"

using namespace pm;
using namespace pm::api;
using pm::test::runTask;

namespace {

constexpr double kStartCash = 100000.0;

class FloorOrders : public test::FloorTest {
  protected:
    void SetUp() override {
        trader = signIn().authUserId;
        feed = client.exchange.account().listen([this](const AccountFrameWire& frame) {
            if (frame.account) {
                latest = *frame.account;
                ++frames;
            }
        });
        ASSERT_TRUE(test::processEventsUntil([&] { return frames > 0; }));
    }

    // The account as the client's feed shows it after a market step, once the frames have caught
    // up with the floor: the feed passes frames on at its own cadence in real time, so on a busy
    // machine the first one after the step can still be an earlier step's.
    AccountStateWire accountAfterStep() {
        step(1);
        const QString now = server.state().accounts.state(trader).toString();
        EXPECT_TRUE(test::processEventsUntil([&] {
            return frames > 0 && latest.toString() == now;
        })) << "the client's account never showed the floor's";
        return latest;
    }

    PbQuote quote(const QString& symbol) const { return server.state().market.quote(symbol); }

    QString place(const QString& symbol, const QString& side, const QString& kind, int qty,
                  std::optional<double> price = std::nullopt) {
        return runTask(client.exchange.place(ExchangePlaceRequest{
            .symbol = symbol, .side = side, .kind = kind, .qty = qty, .price = price}));
    }

    // Steps the floor until `reached` holds of the touch (at most a simulated half hour).
    bool stepUntil(const std::function<bool(const PbQuote&)>& reached, const QString& symbol) {
        for (int i = 0; i < 7200; ++i) {
            server.steppedClock()->advance(std::chrono::milliseconds(floor::FloorMarket::kStepMs));
            if (reached(quote(symbol))) {
                test::drainEvents();
                return true;
            }
        }
        return false;
    }

    QUuid trader;
    core::StreamSubscription feed;
    AccountStateWire latest;
    int frames = 0;
};

TEST_F(FloorOrders, AMarketBuyFillsAtTheAskAndMovesCashPositionAndEquityExactly) {
    const std::int64_t ask = quote("GLD").ask;
    EXPECT_FALSE(place("GLD", "buy", "market", 1).isEmpty());
    const AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.positions.size(), 1u);
    const PositionWire& position = account.positions.front();
    EXPECT_EQ(position.symbol, QStringLiteral("GLD"));
    EXPECT_DOUBLE_EQ(position.netQty, 1.0);
    EXPECT_DOUBLE_EQ(position.avgPrice, static_cast<double>(ask) * 0.1);
    const double last = static_cast<double>(server.state().market.lastTicks("GLD")) * 0.1;
    EXPECT_DOUBLE_EQ(position.lastPrice, last);
    EXPECT_NEAR(position.unrealizedPnl, last - static_cast<double>(ask) * 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(account.cash, kStartCash - 0.6) << "one side's fee";
    EXPECT_DOUBLE_EQ(account.dayFees, 0.6);
    EXPECT_DOUBLE_EQ(account.marginUsed, 1500.0);
    EXPECT_NEAR(account.equity, account.cash + position.unrealizedPnl, 1e-9);
    EXPECT_TRUE(account.orders.empty());

    // Flattening sells at the bid: the round trip's P&L is realised and the position is gone.
    const std::int64_t bid = quote("GLD").bid;
    runTask(client.exchange.flatten("GLD"));
    const AccountStateWire flat = accountAfterStep();
    EXPECT_TRUE(flat.positions.empty());
    const double realised = static_cast<double>(bid - ask) * 0.1;
    EXPECT_NEAR(flat.dayRealized, realised, 1e-9);
    EXPECT_NEAR(flat.cash, kStartCash + realised - 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(flat.equity, flat.cash);
    EXPECT_DOUBLE_EQ(flat.marginUsed, 0.0);
    EXPECT_EQ(flat.tradesVersion, 1);
}

TEST_F(FloorOrders, ALimitRestsThenFillsAtItsPriceWhenTheTouchCrossesIt) {
    const std::int64_t limit = quote("CLD").bid;
    const QString id = place("CLD", "buy", "limit", 2, static_cast<double>(limit) * 0.01);
    AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.orders.size(), 1u);
    EXPECT_EQ(account.orders.front().id, id);
    EXPECT_EQ(account.orders.front().kind, QStringLiteral("limit"));
    EXPECT_DOUBLE_EQ(*account.orders.front().price, static_cast<double>(limit) * 0.01);
    EXPECT_TRUE(account.positions.empty());

    ASSERT_TRUE(stepUntil([&](const PbQuote& q) { return q.ask <= limit; }, "CLD"));
    account = accountAfterStep();
    EXPECT_TRUE(account.orders.empty());
    ASSERT_EQ(account.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(account.positions.front().netQty, 2.0);
    EXPECT_DOUBLE_EQ(account.positions.front().avgPrice, static_cast<double>(limit) * 0.01);
}

TEST_F(FloorOrders, AStopTriggersWhenTheTouchReachesItAndFillsAsMarket) {
    const std::int64_t stop = quote("CLD").ask + 3;
    const QString id = place("CLD", "buy", "stop", 1, static_cast<double>(stop) * 0.01);
    EXPECT_EQ(accountAfterStep().orders.size(), 1u);
    ASSERT_TRUE(stepUntil([&](const PbQuote& q) { return q.ask >= stop; }, "CLD"));
    const AccountStateWire account = accountAfterStep();
    EXPECT_TRUE(account.orders.empty());
    ASSERT_EQ(account.positions.size(), 1u);
    EXPECT_GE(account.positions.front().avgPrice, static_cast<double>(stop) * 0.01 - 1e-9);
    // The stop is gone: cancelling it now names an unknown order.
    try {
        runTask(client.exchange.cancel(id));
        FAIL() << "cancelled a filled stop";
    } catch (const OrderRejectedException& e) {
        EXPECT_EQ(e.code, OrderRejection::unknownOrder);
    }
}

TEST_F(FloorOrders, ACancelledOrderLeavesTheBookAndAModifiedOneMoves) {
    const std::int64_t bid = quote("CLD").bid;
    const QString first = place("CLD", "buy", "limit", 1, static_cast<double>(bid - 50) * 0.01);
    const QString second = place("CLD", "sell", "limit", 1, static_cast<double>(bid + 80) * 0.01);
    runTask(client.exchange.cancel(first));
    runTask(client.exchange.modify(second, static_cast<double>(bid + 90) * 0.01));
    const AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.orders.size(), 1u);
    EXPECT_EQ(account.orders.front().id, second);
    EXPECT_DOUBLE_EQ(*account.orders.front().price, static_cast<double>(bid + 90) * 0.01);
}

TEST_F(FloorOrders, ARestingOrdersBracketsAreMeasuredFromItsOwnPrice) {
    const PbQuote at = quote("CLD");
    const auto price = [](std::int64_t ticks) { return static_cast<double>(ticks) * 0.01; };
    // A sell limit far above the market: its take-profit sits below its price, above the ask.
    const std::int64_t sellAt = at.ask + 500;
    const QString id =
        runTask(client.exchange.place(ExchangePlaceRequest{.symbol = "CLD",
                                                           .side = "sell",
                                                           .kind = "limit",
                                                           .qty = 1,
                                                           .price = price(sellAt),
                                                           .takeProfit = price(sellAt - 30),
                                                           .stopLoss = price(sellAt + 15)}));
    EXPECT_FALSE(id.isEmpty());
    // A buy limit under the market whose take-profit is under its own price is refused.
    try {
        runTask(client.exchange.place(ExchangePlaceRequest{.symbol = "CLD",
                                                           .side = "buy",
                                                           .kind = "limit",
                                                           .qty = 1,
                                                           .price = price(at.bid - 500),
                                                           .takeProfit = price(at.bid - 510)}));
        FAIL() << "accepted a take-profit under the entry";
    } catch (const OrderRejectedException& e) {
        EXPECT_EQ(e.code, OrderRejection::takeProfitSide);
    }
    EXPECT_EQ(accountAfterStep().orders.size(), 1u);
}

TEST_F(FloorOrders, BracketsCloseThePositionAtTheTakeProfitAndCancelTheOtherLeg) {
    const PbQuote at = quote("CLD");
    const std::int64_t tp = at.ask + 3;
    const std::int64_t sl = at.bid - 300;
    runTask(
        client.exchange.place(ExchangePlaceRequest{.symbol = "CLD",
                                                   .side = "buy",
                                                   .kind = "market",
                                                   .qty = 2,
                                                   .takeProfit = static_cast<double>(tp) * 0.01,
                                                   .stopLoss = static_cast<double>(sl) * 0.01}));
    AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.positions.size(), 1u);
    const PositionWire& position = account.positions.front();
    EXPECT_DOUBLE_EQ(position.takeProfit.value_or(0), static_cast<double>(tp) * 0.01);
    EXPECT_DOUBLE_EQ(position.stopLoss.value_or(0), static_cast<double>(sl) * 0.01);
    ASSERT_TRUE(position.legs.has_value());
    ASSERT_EQ(position.legs->size(), 2u);
    ASSERT_EQ(account.orders.size(), 2u) << "the legs are working orders of their own";
    for (const WorkingOrderWire& order : account.orders) {
        EXPECT_EQ(order.side, QStringLiteral("sell"));
        EXPECT_DOUBLE_EQ(order.qty, 2.0);
        ASSERT_TRUE(order.role.has_value());
        EXPECT_EQ(order.kind,
                  *order.role == u"tp" ? QStringLiteral("limit") : QStringLiteral("stop"));
    }

    // A take-profit below the bid of a long is on the wrong side.
    try {
        runTask(client.exchange.setBrackets(ExchangeSetBracketsRequest{
            .symbol = "CLD", .takeProfit = static_cast<double>(quote("CLD").bid - 10) * 0.01}));
        FAIL() << "accepted a take-profit under the bid";
    } catch (const OrderRejectedException& e) {
        EXPECT_EQ(e.code, OrderRejection::takeProfitSide);
    }

    ASSERT_TRUE(stepUntil([&](const PbQuote& q) { return q.bid >= tp; }, "CLD"));
    account = accountAfterStep();
    EXPECT_TRUE(account.positions.empty());
    EXPECT_TRUE(account.orders.empty()) << "the stop-loss leg went with the position";
    const double realised = static_cast<double>(2 * (tp - at.ask)) * 0.01;
    EXPECT_NEAR(account.dayRealized, realised, 1e-9);
    EXPECT_NEAR(account.cash, kStartCash + realised - 4 * 0.5, 1e-9);
}

TEST_F(FloorOrders, ATrailPlanMovesTheStopAsTheTrailRulesSay) {
    place("CLD", "buy", "market", 1);
    const QString plan = QStringLiteral(
        R"({"startAfterTicks":2,"trailByTicks":3,"stepTicks":1,"distance":"ticks","update":"tick"})");
    try {
        runTask(client.exchange.setTrail(ExchangeSetTrailRequest{.symbol = "CLD", .plan = "[1]"}));
        FAIL() << "armed a trail that is no plan";
    } catch (const OrderRejectedException& e) {
        EXPECT_EQ(e.code, OrderRejection::invalidTrail);
    }
    runTask(client.exchange.setTrail(ExchangeSetTrailRequest{.symbol = "CLD", .plan = plan}));
    AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.positions.size(), 1u);
    ASSERT_TRUE(account.positions.front().trail.has_value());
    EXPECT_EQ(account.positions.front().trail->plan, plan);
    const double entry = account.positions.front().avgPrice;
    const std::int64_t entryTicks = std::llround(entry / 0.01);

    ASSERT_TRUE(stepUntil([&](const PbQuote& q) { return q.bid >= entryTicks + 2; }, "CLD"));
    account = accountAfterStep();
    ASSERT_EQ(account.positions.size(), 1u);
    const PositionWire& position = account.positions.front();
    ASSERT_TRUE(position.trail.has_value());
    EXPECT_EQ(position.trail->phase, QStringLiteral("trailing"));
    ASSERT_TRUE(position.trail->best.has_value());
    ASSERT_TRUE(position.stopLoss.has_value());
    // Armed two ticks in profit, the stop sits three ticks behind the best exit price, and it
    // only ever moves up.
    const std::int64_t best = std::llround(*position.trail->best / 0.01);
    EXPECT_GE(best, entryTicks + 2);
    EXPECT_LE(std::llround(*position.stopLoss / 0.01), best - 3);
    EXPECT_GE(std::llround(*position.stopLoss / 0.01), best - 3 - 1);
    EXPECT_DOUBLE_EQ(position.trail->stop.value_or(0), *position.stopLoss);

    runTask(client.exchange.setTrail(ExchangeSetTrailRequest{.symbol = "CLD"}));
    EXPECT_FALSE(accountAfterStep().positions.front().trail.has_value());
}

struct RefusalCase {
    const char* name;
    QString symbol, side, kind;
    int qty;
    std::optional<double> price;
    OrderRejection code;
};

TEST_F(FloorOrders, EveryRefusalAnInputCanCauseCarriesItsCode) {
    const double clAsk = static_cast<double>(quote("CLD").ask) * 0.01;
    const std::vector<RefusalCase> cases = {
        {"unknown contract", "NOPE", "buy", "market", 1, {}, OrderRejection::unknownSymbol},
        {"no such kind", "CLD", "buy", "iceberg", 1, {}, OrderRejection::badKind},
        {"no such side", "CLD", "hold", "market", 1, {}, OrderRejection::badKind},
        {"no quantity", "CLD", "buy", "market", 0, {}, OrderRejection::fractionalQty},
        {"limit without price", "CLD", "buy", "limit", 1, {}, OrderRejection::needsPrice},
        {"negative price", "CLD", "buy", "limit", 1, -1.0, OrderRejection::needsPrice},
        {"stop already crossed", "CLD", "buy", "stop", 1, clAsk - 0.05,
         OrderRejection::stopCrossed},
        {"over the position limit", "CLD", "buy", "market", 201, {}, OrderRejection::positionLimit},
        {"over the margin", "GLD", "buy", "market", 70, {}, OrderRejection::insufficientMargin},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            place(c.symbol, c.side, c.kind, c.qty, c.price);
            ADD_FAILURE() << "placed";
        } catch (const OrderRejectedException& e) {
            EXPECT_EQ(e.code, c.code);
            if (c.code == OrderRejection::insufficientMargin) {
                EXPECT_DOUBLE_EQ(e.required.value_or(0), 70 * 1500.0);
                EXPECT_DOUBLE_EQ(e.equity.value_or(0), kStartCash);
            }
            if (c.code == OrderRejection::positionLimit) {
                EXPECT_DOUBLE_EQ(e.limit.value_or(0), 200.0);
            }
        }
    }
    for (const auto& call : {+[](EndpointExchange& x) { return x.flatten("CLD"); },
                             +[](EndpointExchange& x) { return x.reverse("CLD"); }}) {
        try {
            runTask(call(client.exchange));
            ADD_FAILURE() << "acted without a position";
        } catch (const OrderRejectedException& e) {
            EXPECT_EQ(e.code, OrderRejection::noPosition);
        }
    }
    EXPECT_TRUE(accountAfterStep().positions.empty()) << "nothing refused left a trace";
}

TEST_F(FloorOrders, AReverseTurnsThePositionInOneCall) {
    place("CLD", "buy", "market", 3);
    runTask(client.exchange.reverse("CLD"));
    const AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(account.positions.front().netQty, -3.0);
    EXPECT_EQ(account.tradesVersion, 1);
}

TEST_F(FloorOrders, ARetriedOrderWithTheSameKeyIsPlacedOnce) {
    RpcTransport transport(RpcTransport::Options{
        .baseUrl = server.url(),
        .session = [this]() -> AuthSession* { return &manager; },
        .makeIdempotencyKey = [] { return QStringLiteral("order-1"); },
    });
    const QByteArray order =
        ExchangePlaceRequest{.symbol = "CLD", .side = "buy", .kind = "market", .qty = 1}
            .writeToBuffer();
    const QByteArray first = runTask(transport.call("exchange", "place", order, true, true));
    const QByteArray again = runTask(transport.call("exchange", "place", order, true, true));
    EXPECT_EQ(first, again);
    EXPECT_EQ(server.rpc().runs("exchange", "place"), 1);
    const AccountStateWire account = accountAfterStep();
    ASSERT_EQ(account.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(account.positions.front().netQty, 1.0);
}

}  // namespace
