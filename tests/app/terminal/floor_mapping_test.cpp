/*
 * Turns wire structs from the api layer into the terminal's own account, contract, trade, book,
 * bar and trail values and compares the results, then does the same for the arithmetic on prices,
 * order sizes and time buckets. Most of the functions are stateless, so the tests share nothing
 * and many are tables of inputs and expected outputs. Sparkline is the exception: it is built from
 * the wire once and then changed by each mark that lands in the newest bucket or after it. Doubles
 * are compared for exact equality.
 */
#include "app/terminal/floor_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pm::app::terminal {
namespace {

using broker::OrderSide;
using broker::OrderType;
using market::BookLevel;
using market::IntervalUnit;
using market::Timeframe;

TEST(FloorMapping, AccountStateDropsFlatPositionsAndReadsOrders) {
    api::AccountStateWire wire;
    wire.cash = 900;
    wire.equity = 1000;
    wire.marginUsed = 250;
    wire.dayRealized = -4;
    wire.dayFees = 1.5;
    // A net quantity of 0 gets no entry in the result, so GLD moves up to index 0 there.
    wire.positions.push_back({.symbol = "CLD", .netQty = 0});
    wire.positions.push_back({.symbol = "GLD", .netQty = -2, .avgPrice = 70, .takeProfit = 60});
    wire.orders.push_back({.id = "1", .symbol = "CLD", .side = "SELL", .kind = "limit", .qty = 1});
    // The kind "trailing" has no order type of its own: it becomes a market order, yet its price
    // of 5 is still carried over.
    wire.orders.push_back(
        {.id = "2", .symbol = "CLD", .side = "sell", .kind = "trailing", .qty = 2, .price = 5});
    // The role "tp" is what makes this order a bracket; the first order has no role and is not
    // one.
    wire.orders.push_back(
        {.id = "3", .symbol = "GLD", .side = "buy", .kind = "stop", .price = 71, .role = "tp"});

    const auto state = accountStateOf(wire);
    // An assertion that ends the test here keeps the lines below from indexing an empty list.
    ASSERT_EQ(state.positions.size(), 1u);
    EXPECT_EQ(state.positions[0].symbol, "GLD");
    EXPECT_EQ(state.positions[0].qty, -2);
    EXPECT_EQ(state.positions[0].takeProfit, 60);
    EXPECT_FALSE(state.positions[0].stopLoss);
    // Free margin is worked out from equity, not cash: 1000 - 250 = 750, where cash would give
    // 650.
    EXPECT_EQ(state.freeMargin, 750);
    EXPECT_EQ(state.cash, 900);
    EXPECT_EQ(state.dayRealized, -4);
    EXPECT_EQ(state.dayFees, 1.5);

    ASSERT_EQ(state.orders.size(), 3u);
    EXPECT_EQ(state.orders[0].side, OrderSide::buy);  // "SELL" is not "sell"
    EXPECT_EQ(state.orders[0].type, OrderType::limit);
    EXPECT_EQ(state.orders[0].price, 0);  // missing price
    EXPECT_FALSE(state.orders[0].bracket);
    EXPECT_EQ(state.orders[1].side, OrderSide::sell);
    EXPECT_EQ(state.orders[1].type, OrderType::market);
    EXPECT_EQ(state.orders[1].price, 5);
    EXPECT_EQ(state.orders[2].type, OrderType::stop);
    EXPECT_TRUE(state.orders[2].bracket);
}

TEST(FloorMapping, ContractTradeBookAndBar) {
    const auto info = symbolInfoOf({.symbol = "CLD",
                                    .name = "Cloud",
                                    .category = "tech",
                                    .tickSize = 0.05,
                                    .feePerSide = 0.2,
                                    .initialMargin = 300,
                                    .positionLimit = 10});
    // Decimals follow from the tick size: 0.05 needs two. The input names neither a currency nor a
    // multiplier, so the next two values do not depend on what it sets.
    EXPECT_EQ(info.decimals, 2);
    EXPECT_EQ(info.currency, "ZLD");
    EXPECT_EQ(info.multiplier, 1.0);
    EXPECT_EQ(info.positionLimit, 10);
    EXPECT_EQ(info.category, "tech");

    const auto trade = tradeRecordOf({.symbol = "CLD",
                                      .side = "short",
                                      .qty = 2,
                                      .pnl = 3,
                                      .closedAtMs = 99,
                                      .liquidation = true});
    EXPECT_FALSE(trade.long_);
    EXPECT_TRUE(trade.liquidation);
    EXPECT_FALSE(trade.tag);
    EXPECT_EQ(trade.closedAtMs, 99);

    // Prices and sizes arrive as parallel lists, are paired by index and are cut to the shorter
    // one. Three bid prices with two sizes give two levels, so 9 is dropped; one ask price with
    // two sizes gives one level, so the size 5 is dropped.
    const auto book = orderBookOf(
        {.bidPrices = {10, 9.5, 9}, .bidSizes = {1, 2}, .askPrices = {11}, .askSizes = {4, 5}});
    EXPECT_EQ(book.bids, (std::vector<BookLevel>{{10, 1}, {9.5, 2}}));
    EXPECT_EQ(book.asks, (std::vector<BookLevel>{{11, 4}}));

    const auto bar =
        barOf({.timeMs = 60000, .open = 1, .high = 3, .low = 0.5, .close = 2, .volume = 7});
    EXPECT_EQ(bar, (market::Bar{60000, 1, 3, 0.5, 2, 7.0}));
}

TEST(FloorMapping, TrailStatus) {
    // The plan that unreadable text falls back to. Each row below must give this same plan,
    // whether its text is no JSON at all, an array instead of an object, or an object cut short.
    const auto standard = broker::TrailStatus::planFromServer(QStringLiteral("not json"));
    struct Case {
        QString plan;
        QString phase;
        broker::TrailPhase expected;
    };
    // The phase is read apart from the plan, so a bad plan does not disturb it. "done" is not a
    // known phase and falls back to armed.
    for (const Case& c : {Case{"not json", "trailing", broker::TrailPhase::trailing},
                          Case{"[1,2]", "done", broker::TrailPhase::armed},
                          Case{"{\"x\":", "paused", broker::TrailPhase::paused}}) {
        const auto status = trailStatusOf({.plan = c.plan, .phase = c.phase, .best = 5});
        EXPECT_EQ(status.phase, c.expected) << c.phase.toStdString();
        EXPECT_EQ(status.plan, standard);
        EXPECT_EQ(status.best, 5);
        EXPECT_FALSE(status.atr);
        EXPECT_FALSE(status.rejection);
    }
    // A refusal on the wire becomes a rejection that carries its code and the trade's direction.
    // No symbol is given, so that part stays empty.
    const auto refused = trailStatusOf({.plan = "{}",
                                        .phase = "armed",
                                        .refusal = api::OrderRejection::stopCrossed,
                                        .long_ = false});
    ASSERT_TRUE(refused.rejection);
    EXPECT_EQ(refused.rejection->code, api::OrderRejection::stopCrossed);
    EXPECT_EQ(refused.rejection->long_, false);
    EXPECT_FALSE(refused.rejection->symbol);
}

TEST(FloorMapping, PricePrecision) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The result is the number of decimals needed to write the tick exactly: 0.25 needs 2, 0.125
    // needs 3 and 5 needs none. It stops at 8, so 1e-9, which would need 9, gives 8. NaN also
    // gives 8, while 0 gives 0.
    const std::pair<double, int> cases[] = {{0.01, 2}, {0.25, 2}, {0.5, 1}, {0.125, 3}, {1, 0},
                                            {0, 0},    {1e-9, 8}, {nan, 8}, {0.05, 2},  {5, 0}};
    for (const auto& [tick, decimals] : cases) {
        EXPECT_EQ(pricePrecisionOf(tick), decimals) << tick;
    }
}

TEST(FloorMapping, GroupLevels) {
    const std::vector<BookLevel> bids{{100.75, 1}, {100.25, 2}, {100.0, 4}, {99.5, 8}};
    // Four ticks of 0.25 make groups 1.0 wide, and bids round down to the group's edge. 100.75,
    // 100.25 and 100.0 all land on 100 with 1 + 2 + 4 = 7, and 99.5 lands on 99 with 8.
    EXPECT_EQ(groupLevels(bids, 4, false, 0.25), (std::vector<BookLevel>{{100.0, 7}, {99.0, 8}}));
    const std::vector<BookLevel> asks{{101.0, 1}, {100.25, 2}, {102.5, 3}};
    // Asks round up, so a group never shows a better price than its levels offer. 101.0 stays and
    // 100.25 rises to join it with 1 + 2 = 3; 102.5 rises to 103.
    EXPECT_EQ(groupLevels(asks, 4, true, 0.25), (std::vector<BookLevel>{{101.0, 3}, {103.0, 3}}));
    // No grouping for n ≤ 1 or a step that is no positive finite number.
    EXPECT_EQ(groupLevels(asks, 1, true, 0.25), asks);
    EXPECT_EQ(groupLevels(asks, 4, true, 0.0), asks);
    EXPECT_EQ(groupLevels(asks, 4, true, -1.0), asks);
    // NaN needs a case of its own because every ordered comparison with it is false, so a test for
    // step <= 0 alone would let it through.
    EXPECT_EQ(groupLevels(asks, 4, true, std::numeric_limits<double>::quiet_NaN()), asks);
}

TEST(FloorMapping, MaxOrderQty) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        MaxOrderInput input;
        // Empty means that no maximum can be worked out, which differs from 0, where nothing more
        // may be ordered.
        std::optional<std::int64_t> expected;
    };
    // The quantity that closes an opposite position needs no margin and is added to what free
    // margin buys: 1000 / 300 gives 3 whole units, plus 2 to close the short, so 5. A position
    // limit caps this: from -2 up to 4 leaves room for 6, so 5 stands, while a position of 1 at
    // limit 1 leaves 0. A unit margin that is missing, zero, NaN or infinite gives no answer, as
    // does missing free margin; negative or NaN free margin gives 0.
    const Case cases[] = {
        {{.freeMargin = 1000, .buying = true, .marginPerUnit = 300, .positionQty = -2}, 5},
        {{.freeMargin = 1000,
          .buying = true,
          .positionLimit = 4,
          .marginPerUnit = 300,
          .positionQty = -2},
         5},
        {{.freeMargin = 1000,
          .buying = true,
          .positionLimit = 1,
          .marginPerUnit = 300,
          .positionQty = 1},
         0},
        // A sell against a long closes it first.
        {{.freeMargin = 0, .buying = false, .marginPerUnit = 300, .positionQty = 3}, 3},
        // Already past the limit: never negative.
        {{.freeMargin = 1000,
          .buying = true,
          .positionLimit = 2,
          .marginPerUnit = 300,
          .positionQty = 5},
         0},
        {{.freeMargin = -50, .buying = true, .marginPerUnit = 10}, 0},
        {{.freeMargin = 1000, .buying = true, .marginPerUnit = 0}, std::nullopt},
        {{.freeMargin = 1000, .buying = true, .marginPerUnit = nan}, std::nullopt},
        {{.freeMargin = 1000, .buying = true, .marginPerUnit = inf}, std::nullopt},
        {{.freeMargin = std::nullopt, .buying = true, .marginPerUnit = 1}, std::nullopt},
        {{.freeMargin = 1000, .buying = true}, std::nullopt},
        // A huge quotient saturates.
        {{.freeMargin = 1e300, .buying = true, .marginPerUnit = 1e-300},
         std::numeric_limits<std::int64_t>::max()},
        {{.freeMargin = nan, .buying = true, .marginPerUnit = 1}, 0},
    };
    // The rows have no names, so a failure is reported by its index, counted from 0.
    int row = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(maxOrderQty(c.input), c.expected) << "row " << row;
        ++row;
    }
}

TEST(FloorMapping, TapeMinutesAndBuckets) {
    struct Case {
        Timeframe timeframe;
        std::optional<int> minutes;
    };
    // Only minute frames and the single day have a length in tape minutes. Units are not converted
    // otherwise: 120 seconds gives nothing although it equals two minutes, and two days give
    // nothing either.
    const Case cases[] = {
        {{IntervalUnit::minute, 1}, 1},
        {{IntervalUnit::minute, 240}, 240},
        {{IntervalUnit::day, 1}, 1440},
        {{IntervalUnit::minute, 1440}, 1440},
        {{IntervalUnit::day, 2}, std::nullopt},
        {{IntervalUnit::week, 1}, std::nullopt},
        {{IntervalUnit::month, 1}, std::nullopt},
        {{IntervalUnit::second, 30}, std::nullopt},
        {{IntervalUnit::second, 120}, std::nullopt},
        {{IntervalUnit::tick, 10}, std::nullopt},
        {{IntervalUnit::range, 100}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tapeMinutesOf(c.timeframe), c.minutes) << c.timeframe.label().toStdString();
    }
    const std::int64_t day = 86'400'000;
    // 13:07:00.005 on day 20,000 since the epoch, in milliseconds. The day bucket starts at
    // midnight and the 240-minute one at 12:00, the last multiple of four hours. A tick frame has
    // no fixed length, so its time comes back unchanged.
    const std::int64_t t = 20'000 * day + 13 * 3'600'000 + 7 * 60'000 + 5;
    EXPECT_EQ(bucketStart(t, {IntervalUnit::day, 1}), 20'000 * day);
    EXPECT_EQ(bucketStart(t, {IntervalUnit::minute, 240}), 20'000 * day + 12 * 3'600'000);
    EXPECT_EQ(bucketStart(t, {IntervalUnit::tick, 10}), t);
}

TEST(FloorMapping, Sparkline) {
    auto line = Sparkline::fromWire(
        {.symbol = "CLD", .intervalMinutes = 15, .times = {0, 900'000}, .closes = {1, 2}});
    EXPECT_EQ(line.bucketMs(), 900'000);
    // 900,005 falls in the bucket that starts at 900,000, so the last close is replaced and no
    // point is added.
    line.mark(900'000 + 5, 3);  // same bucket
    EXPECT_EQ(line.closes(), (std::vector<double>{1, 3}));
    // One millisecond before the newest bucket belongs to the bucket at 0. That one exists, but
    // only the newest may change, so the mark is ignored.
    line.mark(899'999, 9);  // older
    EXPECT_EQ(line.closes(), (std::vector<double>{1, 3}));
    line.mark(1'800'000, 4);  // newer
    EXPECT_EQ(line.times(), (std::vector<std::int64_t>{0, 900'000, 1'800'000}));

    // Fills the line to its limit of 96 one-minute buckets, starting at 0 through 95 * 60,000. One
    // more must push out the bucket at 0 and leave 60,000 in front.
    api::SparklineWire full{.symbol = "CLD", .intervalMinutes = 1};
    for (int i = 0; i < 96; ++i) {
        full.times.push_back(i * 60'000);
        full.closes.push_back(i);
    }
    auto trimmed = Sparkline::fromWire(full);
    trimmed.mark(96 * 60'000, 96);  // the 97th bucket drops the oldest
    ASSERT_EQ(trimmed.times().size(), 96u);
    EXPECT_EQ(trimmed.times().front(), 60'000);
    EXPECT_EQ(trimmed.closes().back(), 96);

    // No bucket length: the wire points stay as sent.
    for (const std::int64_t minutes : {std::int64_t{0}, std::int64_t{-5}}) {
        auto flat = Sparkline::fromWire(
            {.symbol = "CLD", .intervalMinutes = minutes, .times = {7}, .closes = {1}});
        // Far later than the only point, yet without a bucket length the mark can neither replace
        // nor append.
        flat.mark(1'000'000, 2);
        EXPECT_EQ(flat.times(), (std::vector<std::int64_t>{7}));
        EXPECT_EQ(flat.closes(), (std::vector<double>{1}));
    }
}

}  // namespace
}  // namespace pm::app::terminal
