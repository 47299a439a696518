// Decoding the live stream's biggest frames (a symbol snapshot of a full day of minute bars,
// the market snapshot of every contract, a busy account) and writing an account state's JSON,
// which the account feed does for every account frame.
#include <benchmark/benchmark.h>

#include "api/generated/records.h"
#include "core/json.h"

namespace {

using namespace pm::api;

// Prices are whole numbers that climb with the index, so consecutive bars differ and each keeps
// low <= open and close <= high: bar 0 is 10000/10010/9990/10005, bar 1439 is
// 11439/11449/11429/11444.
QByteArray symbolSnapshotFrame() {
    PbSymbolSnapshot snapshot{.last = 10000, .bid = 9999, .ask = 10001};
    for (int i = 0; i < 1440; ++i) {
        // The product i * 60000 is computed as int before it joins the 64-bit start time. It peaks
        // at 1439 * 60000 = 86,340,000, well inside int; a much longer series (past about 35,000
        // bars) would overflow.
        snapshot.bars.push_back(PbBar{.timeMs = 1700000000000 + i * 60000,
                                      .open = 10000 + i,
                                      .high = 10010 + i,
                                      .low = 9990 + i,
                                      .close = 10005 + i,
                                      .volume = 100 + i});
    }
    for (int i = 0; i < 100; ++i) {
        snapshot.prints.push_back(PbPrint{
            .timeMs = 1700000000000 + i, .price = 10000 + i, .qty = 1 + i, .buy = i % 2 == 0});
    }
    // Both sides run from the best price outwards: bids 9999 down to 9950, asks 10001 up to 10050.
    // The first level of each matches the bid and ask set at the top.
    for (int i = 0; i < 50; ++i) {
        snapshot.bids.push_back(PbLevel{.price = 9999 - i, .size = 10 + i});
        snapshot.asks.push_back(PbLevel{.price = 10001 + i, .size = 10 + i});
    }
    PbServerFrame frame{.channel = QStringLiteral("symbol/CLD"), .seq = 1};
    // Moving hands the filled vectors to the frame instead of copying them, so snapshot must not
    // be read after this line.
    frame.symbolSnapshot = std::move(snapshot);
    return frame.writeToBuffer();
}

QByteArray marketSnapshotFrame() {
    PbMarketSnapshot snapshot{.epoch = 3};
    for (int i = 0; i < 300; ++i) {
        // The number is not padded, so names vary from four characters (SYM0) to six (SYM299), and
        // the encoded quotes vary in length with them.
        snapshot.quotes.push_back(PbQuote{.symbol = QStringLiteral("SYM%1").arg(i),
                                          .last = 1000 + i,
                                          .bid = 999 + i,
                                          .ask = 1001 + i,
                                          .dayOpen = 990 + i});
    }
    PbServerFrame frame{.channel = QStringLiteral("market"), .seq = 1};
    frame.marketSnapshot = std::move(snapshot);
    return frame.writeToBuffer();
}

// Shared by the account decode and the JSON benchmark, so both work on the same content. Every
// position carries a trail and one exit leg, which makes each entry a nested record rather than a
// flat row.
AccountStateWire busyAccount() {
    AccountStateWire account{.cash = 100000.5, .equity = 123456.25, .marginUsed = 5000};
    for (int i = 0; i < 20; ++i) {
        PositionWire position{.symbol = QStringLiteral("SYM%1").arg(i),
                              .netQty = 5.0 - i,
                              .avgPrice = 100.25 + i,
                              .lastPrice = 101.5 + i,
                              .unrealizedPnl = 12.5 * i,
                              .takeProfit = 110.0 + i,
                              .stopLoss = 90.0 + i};
        // The plan is JSON text held in a string field; the raw literal keeps its quotes unescaped
        // here.
        position.trail = TrailStatusWire{.plan = QStringLiteral(R"({"kind":"atr","multiple":2.0})"),
                                         .phase = QStringLiteral("trailing"),
                                         .stop = 95.5 + i,
                                         .best = 102.0 + i};
        // The single leg repeats the position's take-profit price, 110 + i.
        position.legs =
            std::vector<BracketLegWire>{BracketLegWire{.orderId = QStringLiteral("o%1").arg(i),
                                                       .role = QStringLiteral("tp"),
                                                       .price = 110.0 + i,
                                                       .qty = 5}};
        account.positions.push_back(std::move(position));
        account.orders.push_back(WorkingOrderWire{.id = QStringLiteral("w%1").arg(i),
                                                  .symbol = QStringLiteral("SYM%1").arg(i),
                                                  .side = QStringLiteral("sell"),
                                                  .kind = QStringLiteral("limit"),
                                                  .qty = 2,
                                                  .price = 105.0 + i});
    }
    return account;
}

void BM_DecodeSymbolSnapshot(benchmark::State& state) {
    // Encoding happens once, before the loop, so the timing covers only decoding.
    const QByteArray bytes = symbolSnapshotFrame();
    for (auto _ : state) {
        // The decoded frame is a temporary that dies at the end of this statement, so freeing its
        // bars and levels is timed too. DoNotOptimize keeps the compiler from dropping the unused
        // result.
        benchmark::DoNotOptimize(PbServerFrame::fromBuffer(bytes));
    }
    // The iteration count is final only after the loop; times the frame's size it gives the
    // throughput in bytes per second.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeSymbolSnapshot);

void BM_DecodeMarketSnapshot(benchmark::State& state) {
    const QByteArray bytes = marketSnapshotFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PbServerFrame::fromBuffer(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeMarketSnapshot);

void BM_DecodeAccountSnapshot(benchmark::State& state) {
    PbServerFrame frame{.channel = QStringLiteral("account")};
    frame.accountSnapshot = PbAccountSnapshot{.account = busyAccount()};
    const QByteArray bytes = frame.writeToBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PbServerFrame::fromBuffer(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeAccountSnapshot);

void BM_AccountJsonText(benchmark::State& state) {
    const AccountStateWire account = busyAccount();
    for (auto _ : state) {
        // Times both steps together: building the JSON value from the record, then writing it out
        // as text. The account itself is built once, outside the loop.
        benchmark::DoNotOptimize(pm::core::writeJson(account.toJson()));
    }
}
BENCHMARK(BM_AccountJsonText);

}  // namespace
