/*
 * Builds the sample account and market data the benchmarks replay, each as wire records and as
 * encoded server frames. Small builders derive every position, order and quote from its index, and
 * accountFrames() and marketFrames() assemble these into a first state and a changed one. Both
 * forms come from the same values, so decoding the bytes and feeding the records measure the same
 * content. Nothing is cached: each call builds the whole set again, so keep the result outside a
 * timed loop.
 */
#include "floor_frames.h"

#include <cmath>
#include <random>

#include "broker/trail_plan.h"

namespace pm::bench {

namespace {

constexpr std::int64_t kMinute = 60'000;

// Pads the index to three digits, so 7 gives "S007" and text order matches index order below 1000.
// Positions, orders and quotes all name contracts through this, which is what makes them refer to
// one another.
QString symbolAt(int i) {
    return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Rounds instead of truncating, because the division can land just below a whole number and a cast
// would then lose a tick.
std::int64_t ticks(double price) {
    return std::llround(price / kTick);
}

// The sign of qty sets the side, negative being short. The last price sits 0.5 above the average,
// so the profit is qty * 0.5: a quantity of -2 shows -1.
api::PositionWire positionAt(int i, double qty) {
    api::PositionWire p;
    p.symbol = symbolAt(i);
    p.netQty = qty;
    p.avgPrice = 50.0 + i * 0.37;
    p.lastPrice = p.avgPrice + 0.5;
    p.unrealizedPnl = qty * 0.5;
    if (i % 3 == 0) {
        p.takeProfit = p.avgPrice + 5;
        p.stopLoss = p.avgPrice - 5;
    }
    // With 50 positions this gives trails and exit legs to the first 20 only; position 60, added
    // later, gets neither.
    if (i < 20) {
        api::TrailStatusWire trail;
        trail.plan = QString::fromStdString(broker::TrailPlan::usableStandard().toJson().dump());
        trail.phase = i % 2 ? QStringLiteral("trailing") : QStringLiteral("armed");
        trail.stop = p.avgPrice - 3;
        trail.best = p.avgPrice + 1;
        trail.atr = 0.8;
        p.trail = trail;
        p.legs = std::vector<api::BracketLegWire>{{.orderId = QStringLiteral("tp-%1").arg(i),
                                                   .role = "tp",
                                                   .price = p.avgPrice + 5,
                                                   .qty = std::abs(qty)},
                                                  {.orderId = QStringLiteral("sl-%1").arg(i),
                                                   .role = "sl",
                                                   .price = p.avgPrice - 5,
                                                   .qty = std::abs(qty)}};
    }
    if (i % 5 == 0) {
        p.tag = QStringLiteral("strategy:momentum");
    }
    return p;
}

api::WorkingOrderWire orderAt(int id) {
    api::WorkingOrderWire o;
    // The id keeps the full number while the symbol wraps at 200, so order 201 is "o-201" on S001.
    o.id = QStringLiteral("o-%1").arg(id);
    o.symbol = symbolAt(id % 200);
    o.side = id % 2 ? QStringLiteral("sell") : QStringLiteral("buy");
    o.kind = id % 3 ? QStringLiteral("limit") : QStringLiteral("stop");
    o.qty = 1 + id % 4;
    o.price = 40.0 + id * 0.11;
    // Every tenth order is an exit: 0 and 20 become "tp", 10 and 30 become "sl". The rest leave
    // the role unset.
    if (id % 10 == 0) {
        o.role = id % 20 ? QStringLiteral("sl") : QStringLiteral("tp");
    }
    return o;
}

QByteArray accountBytes(const api::AccountStateWire& account) {
    api::PbServerFrame frame;
    frame.channel = QStringLiteral("account");
    frame.seq = 7;
    frame.accountSnapshot = api::PbAccountSnapshot{.account = account};
    return frame.writeToBuffer();
}

// Time and quotes don't depend on the account, so two frames built here differ only in their
// account state.
api::AccountFrameWire accountFrame(api::AccountStateWire account) {
    api::AccountFrameWire frame;
    frame.kind = QStringLiteral("snapshot");
    frame.timeMs = kDayStartMs + 600 * kMinute;
    for (int i = 0; i < 200; ++i) {
        frame.quotes.push_back({.symbol = symbolAt(i),
                                .last = 50.0 + i * 0.37,
                                .bid = 49.99 + i * 0.37,
                                .ask = 50.01 + i * 0.37,
                                .dayOpen = 49.0 + i * 0.37});
    }
    frame.account = std::move(account);
    return frame;
}

api::PbBar pbBar(const api::MinuteBarWire& bar) {
    return {.timeMs = bar.timeMs,
            .open = ticks(bar.open),
            .high = ticks(bar.high),
            .low = ticks(bar.low),
            .close = ticks(bar.close),
            .volume = bar.volume};
}

}  // namespace

AccountFrames accountFrames() {
    api::AccountStateWire previous;
    previous.cash = 100'000;
    previous.equity = 104'000;
    previous.marginUsed = 30'000;
    previous.dayRealized = 250;
    previous.dayFees = 12;
    previous.tradesVersion = 41;
    for (int i = 0; i < 50; ++i) {
        previous.positions.push_back(positionAt(i, i % 2 ? -(1 + i % 5) : 1 + i % 5));
    }
    for (int id = 0; id < 200; ++id) {
        previous.orders.push_back(orderAt(id));
    }

    // Starts as a full copy, so whatever isn't changed below is identical in both frames.
    api::AccountStateWire next = previous;
    next.dayRealized += 35;
    next.tradesVersion += 2;
    next.positions[3].netQty += 2;                                        // added to
    next.positions[8].netQty = -next.positions[8].netQty;                 // turned
    // The closed position stays in the list with a zero quantity, so this frame carries 51
    // positions.
    next.positions[13].netQty = 0;                                        // closed
    next.positions.push_back(positionAt(60, 3));                          // opened
    // Orders were pushed in id order, so this half-open range removes ids 5, 6 and 7. The three
    // placed below bring the count back to 200.
    next.orders.erase(next.orders.begin() + 5, next.orders.begin() + 8);  // cancelled
    for (int id = 200; id < 203; ++id) {
        next.orders.push_back(orderAt(id));  // placed
    }
    next.liquidation = api::LiquidationWire{.atMs = kDayStartMs + 600 * kMinute,
                                            .symbols = {symbolAt(13)},
                                            .equity = 14'000,
                                            .marginUsed = 30'000};

    AccountFrames frames;
    // Encode first: the accounts are moved into the record frames below and can't be read after
    // that.
    frames.previousBytes = accountBytes(previous);
    frames.nextBytes = accountBytes(next);
    frames.previous = accountFrame(std::move(previous));
    frames.next = accountFrame(std::move(next));
    return frames;
}

MarketFrames marketFrames() {
    // The fixed seed repeats the same price path on every run with the same standard library.
    std::mt19937_64 random(7);
    std::normal_distribution<double> step(0.0, 0.05);
    MarketFrames frames;
    auto& snapshot = frames.snapshot;
    snapshot.symbol = QStringLiteral("CLD");
    snapshot.kind = QStringLiteral("snapshot");
    double price = 100.0;
    for (int m = 0; m < 1440; ++m) {
        const double open = price;
        // Snapping each step to the tick grid keeps the record prices and the encoded whole ticks
        // in agreement. Each bar opens at the previous close.
        price = std::round((price + step(random)) / kTick) * kTick;
        snapshot.bars.push_back({.symbol = "CLD",
                                 .timeMs = kDayStartMs + m * kMinute,
                                 .open = open,
                                 .high = std::max(open, price) + kTick,
                                 .low = std::min(open, price) - kTick,
                                 .close = price,
                                 .volume = 10 + m % 50});
    }
    snapshot.last = price;
    snapshot.bid = price - kTick;
    snapshot.ask = price + kTick;
    snapshot.timeMs = kDayStartMs + 1440 * kMinute;
    api::BookWire book;
    for (int i = 0; i < 50; ++i) {
        // Levels run from the best price outwards, so level 0 equals the snapshot's bid and ask.
        book.bidPrices.push_back(price - (i + 1) * kTick);
        book.bidSizes.push_back(5 + i);
        book.askPrices.push_back(price + (i + 1) * kTick);
        book.askSizes.push_back(6 + i);
    }
    snapshot.book = book;
    std::vector<api::PrintWire> prints;
    for (int i = 0; i < 100; ++i) {
        // Oldest first, 500 ms apart: from 50 s before the snapshot time to 0.5 s before it, all
        // inside the last minute bar.
        prints.push_back({.timeMs = snapshot.timeMs - (100 - i) * 500,
                          .price = price,
                          .qty = 1 + i % 7,
                          .buy = i % 2 == 0});
    }
    snapshot.prints = prints;

    // The update: the last minute of the book's last 240-minute bucket again, then the first
    // minute of the next one.
    auto& update = frames.update;
    update.symbol = snapshot.symbol;
    update.kind = QStringLiteral("update");
    update.bars = {snapshot.bars.back(), snapshot.bars.back()};
    // The bar's high is at least one tick above its close, so the raised close stays within its
    // range.
    update.bars[0].close += kTick;
    // The last bar starts at minute 1439; this one starts at 1440, which is 6 * 240 and so opens a
    // new bucket.
    update.bars[1].timeMs += kMinute;

    api::PbSymbolSnapshot pbSnapshot{
        .last = ticks(snapshot.last), .bid = ticks(snapshot.bid), .ask = ticks(snapshot.ask)};
    for (const auto& bar : snapshot.bars) {
        pbSnapshot.bars.push_back(pbBar(bar));
    }
    for (const auto& print : prints) {
        pbSnapshot.prints.push_back({.timeMs = print.timeMs,
                                     .price = ticks(print.price),
                                     .qty = print.qty,
                                     .buy = print.buy});
    }
    for (int i = 0; i < 50; ++i) {
        pbSnapshot.bids.push_back({.price = ticks(book.bidPrices[i]), .size = book.bidSizes[i]});
        pbSnapshot.asks.push_back({.price = ticks(book.askPrices[i]), .size = book.askSizes[i]});
    }
    api::PbServerFrame snapshotFrame{
        .channel = "symbol:CLD", .seq = 1, .symbolSnapshot = pbSnapshot};
    frames.snapshotBytes = snapshotFrame.writeToBuffer();

    api::PbSymbolDelta delta{
        .last = ticks(snapshot.last), .bid = ticks(snapshot.bid), .ask = ticks(snapshot.ask)};
    for (const auto& bar : update.bars) {
        delta.bars.push_back(pbBar(bar));
    }
    // Same channel and the next sequence number, so this delta follows the snapshot frame.
    api::PbServerFrame updateFrame{.channel = "symbol:CLD", .seq = 2, .symbolDelta = delta};
    frames.updateBytes = updateFrame.writeToBuffer();
    return frames;
}

}  // namespace pm::bench
