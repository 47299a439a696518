// The floor server's account channel under load: 200 traders with 50 positions and 200 working
// orders each, every account frame built and encoded at each tick. Run with
//   bench_floor_accounts --benchmark_counters_tabular=true
// Target: all 200 frames within one 250 ms tick on one core with room to spare; the counter
// tick_share is the share of the tick they take (below 0.25 is the aim).

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "floor_server/catalog_store.h"
#include "floor_server/floor_accounts.h"
#include "floor_server/floor_market.h"

using namespace pm;
using namespace pm::floor;

namespace {

constexpr int kTraders = 200;
constexpr int kContracts = 50;
constexpr int kOrdersPerContract = 4;  // 200 working orders a trader
constexpr std::int64_t kStartMs = 1767607230000;
constexpr double kTickSeconds = FloorMarket::kStepMs / 1000.0;

// Fifty contracts with a margin small enough that a trader can hold all of them.
QString writeCatalog(const QTemporaryDir& dir) {
    QJsonArray contracts;
    for (int i = 0; i < kContracts; ++i) {
        const QString symbol = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        contracts.append(QJsonObject{
            {"symbol", symbol},
            {"name", symbol},
            {"category", "energy"},
            {"tickSize", 0.01},
            {"feePerSide", 0.5},
            {"initialMargin", 10},
            {"positionLimit", 0},
            {"source", "house"},
            {"sim",
             QJsonObject{
                 {"startPrice", 50.0 + i}, {"dailyVolatility", 0.02}, {"tradesPerSecond", 2}}},
        });
    }
    const QJsonObject data{
        {"categories", QJsonArray{QJsonObject{{"code", "energy"}, {"name", "Energy"}}}},
        {"contracts", contracts},
        {"rivalries", QJsonArray{}}};
    const QString path = dir.filePath("contracts.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(data).toJson());
    return path;
}

struct BusyFloor {
    QTemporaryDir dir;
    CatalogStore catalog = CatalogStore::load(writeCatalog(dir));
    FloorMarket market{catalog, FloorMarket::Options{.seed = 7, .historyDays = 0}, kStartMs};
    FloorAccounts accounts{catalog, market};
    std::vector<QUuid> traders;

    BusyFloor() {
        market.step(kStartMs + FloorMarket::kStepMs);
        for (int t = 0; t < kTraders; ++t) {
            const QUuid id = QUuid::createUuidV5(QUuid(), QString::number(t));
            traders.push_back(id);
            for (const ContractTerms& terms : catalog.contracts()) {
                const QString& symbol = terms.wire.symbol;
                const bool buy = (t + symbol.back().unicode()) % 2 == 0;
                const QString side = buy ? QStringLiteral("buy") : QStringLiteral("sell");
                accounts.place(id,
                               {.symbol = symbol, .side = side, .kind = "market", .qty = 1 + t % 3},
                               kStartMs);
                const api::PbQuote touch = market.quote(symbol);
                for (int o = 0; o < kOrdersPerContract; ++o) {
                    // Resting far from the touch, so that they stay working.
                    const double price = static_cast<double>(touch.bid - 500 - 10 * o) * 0.01;
                    accounts.place(id,
                                   {.symbol = symbol,
                                    .side = "buy",
                                    .kind = "limit",
                                    .qty = 1,
                                    .price = price},
                                   kStartMs);
                }
            }
        }
    }
};

BusyFloor& floor() {
    static BusyFloor busy;
    return busy;
}

// One tick's account frames: the whole account of every trader, framed and encoded as the
// stream server sends it.
void BM_AccountFramesOfOneTick(benchmark::State& state) {
    BusyFloor& busy = floor();
    {
        const api::AccountStateWire sample = busy.accounts.state(busy.traders.front());
        if (sample.positions.size() != kContracts ||
            sample.orders.size() != kContracts * kOrdersPerContract) {
            state.SkipWithError("the busy floor is not as large as it should be");
            return;
        }
    }
    std::int64_t bytes = 0;
    std::int64_t seq = 0;
    for (auto _ : state) {
        for (const QUuid& trader : busy.traders) {
            api::PbServerFrame frame;
            frame.channel = QStringLiteral("account");
            frame.seq = ++seq;
            frame.accountSnapshot = api::PbAccountSnapshot{.account = busy.accounts.state(trader)};
            const QByteArray encoded = frame.writeToBuffer();
            bytes += encoded.size();
            benchmark::DoNotOptimize(encoded.data());
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["frames"] = benchmark::Counter(static_cast<double>(kTraders));
    state.counters["per_frame_us"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTraders * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Elapsed time over the ticks' time: the share of each tick the frames take.
    state.counters["tick_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTickSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AccountFramesOfOneTick)->Unit(benchmark::kMillisecond);

// Only the build of the account records, without the encoding.
void BM_AccountStateBuild(benchmark::State& state) {
    BusyFloor& busy = floor();
    for (auto _ : state) {
        for (const QUuid& trader : busy.traders) {
            auto account = busy.accounts.state(trader);
            benchmark::DoNotOptimize(account);
        }
    }
    state.counters["tick_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTickSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AccountStateBuild)->Unit(benchmark::kMillisecond);

}  // namespace
