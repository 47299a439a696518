/*
 * Builds the records that the wire benchmark encodes once and then decodes and encodes repeatedly.
 * The market snapshot and the trades reply are computed from the loop index alone, with no
 * randomness, so their contents are the same on every run. The symbol and account frames start
 * from bytes the terminal benchmarks already hold and are decoded here; the symbol frame is then
 * extended, while the account frame is returned as decoded.
 */
#include "wire_bench_frames.h"

#include "terminal/floor_frames.h"

namespace pm::bench {

namespace {

constexpr std::int64_t kMinute = 60'000;

// Pads the number to three digits, so 7 gives S007 and every index below 1000 gives a name of the
// same length.
QString symbolAt(int i) {
    return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
}

}  // namespace

api::PbServerFrame marketSnapshotFrame() {
    api::PbMarketSnapshot snapshot{.epoch = 12};
    for (int i = 0; i < 400; ++i) {
        const std::int64_t last = 5'000 + i * 37;
        // The day's open lies between 40 below and 39 above the last price, so quotes show both
        // gains and losses: i = 0 gives 5000 against 4960, i = 79 gives 7923 against 7962.
        snapshot.quotes.push_back({.symbol = symbolAt(i),
                                   .last = last,
                                   .bid = last - 1,
                                   .ask = last + 1,
                                   .dayOpen = last - 40 + i % 80});
    }
    return {.channel = QStringLiteral("market"), .seq = 812, .marketSnapshot = snapshot};
}

api::PbServerFrame symbolSnapshotFrame() {
    // The terminal benchmarks' day of minutes and book, with a second hundred prints.
    api::PbServerFrame frame = api::PbServerFrame::fromBuffer(marketFrames().snapshotBytes);
    frame.channel = QStringLiteral("symbol/CLD");
    // Needs the decoded frame to hold a symbol snapshot with at least one print and one bar; the
    // dereference here and the back() calls below are undefined otherwise.
    auto& snapshot = *frame.symbolSnapshot;
    // Taken by value because push_back below may reallocate the vector, which would leave a
    // reference to its last element dangling.
    const api::PbPrint newest = snapshot.prints.back();
    for (int i = 0; i < 100; ++i) {
        // Continues the tape at four prints a second, with prices cycling one below, equal to and
        // one above the newest print.
        snapshot.prints.push_back({.timeMs = newest.timeMs + (i + 1) * 250,
                                   .price = newest.price + i % 3 - 1,
                                   .qty = 1 + i % 9,
                                   .buy = i % 3 != 0});
    }
    const api::PbBar last = snapshot.bars.back();
    // The bar in progress starts one minute after the last full bar and opens at its close, so the
    // series continues without a gap.
    snapshot.bar = api::PbBar{.timeMs = last.timeMs + kMinute,
                              .open = last.close,
                              .high = last.close + 2,
                              .low = last.close - 1,
                              .close = last.close + 1,
                              .volume = 17};
    snapshot.stats =
        api::PbDayStats{.high = last.close + 250, .low = last.close - 310, .volume = 48'211};
    return frame;
}

api::PbServerFrame accountSnapshotFrame() {
    return api::PbServerFrame::fromBuffer(accountFrames().previousBytes);
}

api::ExchangeTradesResponse tradesReply() {
    api::ExchangeTradesResponse reply;
    reply.value.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        api::TradeWire trade;
        trade.id = 90'000 + i;
        trade.symbol = symbolAt(i % 200);
        trade.side = i % 3 ? QStringLiteral("long") : QStringLiteral("short");
        trade.qty = 1 + i % 6;
        trade.entryPrice = 40.0 + (i % 500) * 0.13;
        trade.exitPrice = trade.entryPrice + (i % 7 - 3) * 0.05;
        trade.pnl = (trade.exitPrice - trade.entryPrice) * trade.qty;
        trade.fees = 0.02 * trade.qty;
        // Openings are three minutes apart and end just before kDayStartMs: trade 0 opens 15,000
        // minutes before it, trade 4999 three minutes before. Holding times cycle from 1 to 40
        // minutes, so neighbouring trades overlap and the last ones close after kDayStartMs.
        trade.openedAtMs = kDayStartMs - (5000 - i) * 3 * kMinute;
        trade.closedAtMs = trade.openedAtMs + (1 + i % 40) * kMinute;
        trade.liquidation = i % 97 == 0;
        // Three trades in four leave the tag unset, so the reply mixes records with and without
        // it; the rest cycle through v1 to v5.
        if (i % 4 == 0) {
            trade.tag = QStringLiteral("strategy:v%1").arg(1 + i % 5);
        }
        trade.orderId = QStringLiteral("o-%1").arg(400'000 + i);
        // The two fills share the trade's prices and times, and only every tenth trade pays for
        // the nested list.
        if (i % 10 == 0) {
            std::vector<api::TradeFillWire> fills;
            for (int f = 0; f < 2; ++f) {
                fills.push_back({.qty = trade.qty / 2,
                                 .entryPrice = trade.entryPrice,
                                 .exitPrice = trade.exitPrice,
                                 .pnl = trade.pnl / 2,
                                 .fees = trade.fees / 2,
                                 .openedAtMs = trade.openedAtMs,
                                 .closedAtMs = trade.closedAtMs});
            }
            trade.fills = std::move(fills);
        }
        reply.value.push_back(std::move(trade));
    }
    return reply;
}

}  // namespace pm::bench
