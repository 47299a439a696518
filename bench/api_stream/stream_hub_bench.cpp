// Decoding a live-stream frame next to decoding it and running it through the session and the
// hub up to the emitted frame, on the same bytes in one run. The hub should add at most about
// 2x on top of the decode, and allocate only the records it hands out ("allocs" per frame).
// The BM_Versus benchmarks take turns (bench/support/take_turns.h): "x_decode" is the time of
// decode plus hub as a ratio of the bare decode's, measured side by side.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "api/generated/records.h"
#include "api/stream/legacy_stream_hub.h"
#include "api/stream/stream_session.h"
#include "core/clock.h"
#include "core/event_loop.h"
#include "core/random.h"
#include "memory_stream_connection.h"
#include "stream_wire.h"
#include "support/take_turns.h"

namespace {

std::atomic<long> allocations{0};

// Without this, a bare decode that frees its large vectors every round hands the top of the heap
// back to the system and faults it in again on the next, which measures paging, not decoding.
const bool heapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    return true;
}();

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace pm::api;
using namespace std::chrono_literals;
using pm::test::MemoryStreamConnection;
namespace wire = pm::test::wire;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_api_stream";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

std::vector<wire::Quote> quotes(int count) {
    std::vector<wire::Quote> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({QStringLiteral("S%1").arg(i), 1000 + i, 999 + i, 1001 + i, 990 + i});
    }
    return out;
}

constexpr std::int64_t kDay = 86'400'000LL * 20000;

wire::SymbolState bigSnapshot() {
    wire::SymbolState s;
    s.last = 10'000;
    s.bid = 9'999;
    s.ask = 10'001;
    for (int i = 0; i < 1440; ++i) {
        s.bars.push_back({kDay + i * 60'000LL, 10'000 + i % 7, 10'010, 9'990, 10'001, 5 + i % 3});
    }
    s.bar = wire::Bar{kDay + 1440 * 60'000LL, 10'000, 10'002, 9'999, 10'001, 1};
    for (int i = 0; i < 200; ++i) {
        s.prints.push_back({kDay + i * 1000LL, 10'000 + i % 5, 1 + i % 4, i % 2 == 0});
    }
    for (int i = 0; i < 50; ++i) {
        s.bids.push_back({9'999 - i, 10 + i});
        s.asks.push_back({10'001 + i, 10 + i});
    }
    s.stats = wire::Stats{10'050, 9'950, 12'345};
    return s;
}

wire::SymbolState smallDelta(int step) {
    wire::SymbolState d;
    d.last = 10'000 + step % 3;
    d.bid = d.last - 1;
    d.ask = d.last + 1;
    d.bar = wire::Bar{kDay + 1440 * 60'000LL, 10'000, 10'002, 9'999, d.last, 1 + step};
    d.prints = {{kDay + 200'000LL + step * 10, d.last, 1, true},
                {kDay + 200'000LL + step * 10 + 5, d.last, 2, false}};
    d.bids = {{9'999, 10 + step % 5}, {9'990, 0}, {9'990, 3}};
    d.asks = {{10'001, 7}};
    return d;
}

// A session and hub wired to one in-memory socket, welcomed, with one floor stream live.
struct Rig {
    pm::core::FakeClock clock{kDay + 1440 * 60'000LL};
    std::unique_ptr<pm::core::RandomSource> random = pm::core::RandomSource::seeded(1);
    MemoryStreamConnection* connection = nullptr;
    std::unique_ptr<StreamSession> session;
    std::unique_ptr<LegacyStreamHub> hub;
    pm::core::StreamSubscription floor;
    pm::core::StreamSubscription account;
    long framesOut = 0;
    std::int64_t seq = 1;

    explicit Rig(bool withAccount) {
        app();
        StreamSessionOptions options;
        options.url = QUrl(QStringLiteral("ws://127.0.0.1/v2/stream"));
        options.tokenProvider = []() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(QStringLiteral("t"));
        };
        options.refresher = []() -> QCoro::Task<bool> { co_return true; };
        options.connector = [this](QUrl) -> QCoro::Task<std::unique_ptr<StreamConnection>> {
            auto c = std::make_unique<MemoryStreamConnection>();
            connection = c.get();
            co_return std::unique_ptr<StreamConnection>(std::move(c));
        };
        options.clock = &clock;
        options.random = random.get();
        session = std::make_unique<StreamSession>(std::move(options));
        LegacyStreamHubOptions hubOptions;
        hubOptions.session = session.get();
        hubOptions.clock = &clock;
        hubOptions.catalogLoader = []() -> QCoro::Task<CatalogWire> {
            CatalogWire catalog;
            catalog.epoch = 1;
            ContractWire c;
            c.symbol = QStringLiteral("CLD");
            c.tickSize = 0.01;
            catalog.contracts.push_back(c);
            for (int i = 0; i < 300; ++i) {
                ContractWire q;
                q.symbol = QStringLiteral("S%1").arg(i);
                q.tickSize = 0.25;
                catalog.contracts.push_back(q);
            }
            co_return CatalogWire(catalog);
        };
        hub = std::make_unique<LegacyStreamHub>(std::move(hubOptions));
        floor = hub->exchangeFloor(QStringLiteral("CLD")).listen([this](const MarketFrameWire&) {
            ++framesOut;
        });
        if (withAccount) {
            account =
                hub->exchangeAccount().listen([this](const AccountFrameWire&) { ++framesOut; });
        }
        clock.settle();
        connection->deliver(wire::welcome(1));
        connection->deliver(wire::marketSnapshot(1, 1, quotes(300)));
        connection->deliver(wire::symbolSnapshot(QStringLiteral("CLD"), 1, bigSnapshot()));
        if (withAccount) {
            connection->deliver(wire::accountSnapshot(1, std::nullopt));
        }
        clock.settle();
    }
};

void reportAllocations(benchmark::State& state, long before) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_DecodeSymbolSnapshot(benchmark::State& state) {
    app();
    const QByteArray bytes = wire::symbolSnapshot(QStringLiteral("CLD"), 1, bigSnapshot());
    const long before = allocations;
    for (auto _ : state) {
        const PbServerFrame frame = PbServerFrame::fromBuffer(bytes);
        benchmark::DoNotOptimize(frame.seq);
    }
    reportAllocations(state, before);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeSymbolSnapshot);

// Decode, merge into the symbol book, then build and emit the floor update at the next tick.
void BM_HubSymbolSnapshot(benchmark::State& state) {
    Rig rig(false);
    const QByteArray bytes = wire::symbolSnapshot(QStringLiteral("CLD"), 1, bigSnapshot());
    const long before = allocations;
    for (auto _ : state) {
        rig.connection->deliver(bytes);
        rig.clock.advance(250ms);
    }
    reportAllocations(state, before);
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(rig.framesOut), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_HubSymbolSnapshot);

void BM_DecodeMarketSnapshot(benchmark::State& state) {
    const QByteArray bytes = wire::marketSnapshot(1, 1, quotes(300));
    const long before = allocations;
    for (auto _ : state) {
        const PbServerFrame frame = PbServerFrame::fromBuffer(bytes);
        benchmark::DoNotOptimize(frame.seq);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_DecodeMarketSnapshot);

// The market snapshot feeds the account stream's quotes: decode, merge, build the update.
void BM_HubMarketSnapshot(benchmark::State& state) {
    Rig rig(true);
    const QByteArray bytes = wire::marketSnapshot(1, 1, quotes(300));
    const long before = allocations;
    for (auto _ : state) {
        rig.connection->deliver(bytes);
        rig.clock.advance(250ms);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_HubMarketSnapshot);

void BM_DecodeSymbolDelta(benchmark::State& state) {
    const QByteArray bytes = wire::symbolDelta(QStringLiteral("CLD"), 2, smallDelta(1));
    const long before = allocations;
    for (auto _ : state) {
        const PbServerFrame frame = PbServerFrame::fromBuffer(bytes);
        benchmark::DoNotOptimize(frame.seq);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_DecodeSymbolDelta);

// Deltas merge into the book; the update (bars since the last one, new prints, the top of the
// book) is built once per tick.
template <bool kTick>
void hubSymbolDelta(benchmark::State& state) {
    Rig rig(false);
    // Deltas numbered 2..1025 after a snapshot numbered 1; the run starts the sequence again
    // with a fresh snapshot (outside the timing) when it has used them all.
    const QByteArray snapshot = wire::symbolSnapshot(QStringLiteral("CLD"), 1, bigSnapshot());
    std::vector<QByteArray> deltas;
    for (int i = 0; i < 1024; ++i) {
        deltas.push_back(wire::symbolDelta(QStringLiteral("CLD"), i + 2, smallDelta(i)));
    }
    long counted = 0;
    std::size_t next = deltas.size();
    for (auto _ : state) {
        if (next == deltas.size()) {
            state.PauseTiming();
            rig.connection->deliver(snapshot);
            rig.clock.advance(250ms);
            next = 0;
            state.ResumeTiming();
        }
        const long before = allocations;
        rig.connection->deliver(deltas[next++]);
        if constexpr (kTick) {
            rig.clock.advance(250ms);
        }
        counted += allocations - before;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}
// One delta per tick: every delta also builds and emits an update (the worst case).
void BM_HubSymbolDelta(benchmark::State& state) {
    hubSymbolDelta<true>(state);
}
// Deltas between ticks: the merge into the book only (coalesced updates).
void BM_HubSymbolDeltaMergeOnly(benchmark::State& state) {
    hubSymbolDelta<false>(state);
}
BENCHMARK(BM_HubSymbolDelta);
BENCHMARK(BM_HubSymbolDeltaMergeOnly);

// ---- Decode plus hub against the bare decode, taking turns ------------------------------

constexpr int kRounds = 61;

void versusHub(benchmark::State& state, Rig& rig, const QByteArray& bytes) {
    const std::vector<pm::bench::Contestant> contestants{
        {"hub",
         [&] {
             rig.connection->deliver(bytes);
             rig.clock.advance(250ms);
         }},
        {"decode", [&] { benchmark::DoNotOptimize(PbServerFrame::fromBuffer(bytes)); }},
    };
    pm::bench::reportTurns(state, contestants, kRounds);
}

void BM_VersusHubSymbolSnapshot(benchmark::State& state) {
    Rig rig(false);
    versusHub(state, rig, wire::symbolSnapshot(QStringLiteral("CLD"), 1, bigSnapshot()));
}
BENCHMARK(BM_VersusHubSymbolSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VersusHubMarketSnapshot(benchmark::State& state) {
    Rig rig(true);
    versusHub(state, rig, wire::marketSnapshot(1, 1, quotes(300)));
}
BENCHMARK(BM_VersusHubMarketSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);

// Deltas in sequence, enough that a run rarely starts over with a snapshot; the bare decode
// walks the same bytes so that both read them from the same level of the cache.
template <bool kTick>
void versusHubDelta(benchmark::State& state) {
    Rig rig(false);
    const QByteArray snapshot = wire::symbolSnapshot(QStringLiteral("CLD"), 1, bigSnapshot());
    rig.connection->deliver(snapshot);
    rig.clock.advance(250ms);
    std::vector<QByteArray> deltas;
    constexpr int kDeltas = 1 << 16;
    deltas.reserve(kDeltas);
    for (int i = 0; i < kDeltas; ++i) {
        deltas.push_back(wire::symbolDelta(QStringLiteral("CLD"), i + 2, smallDelta(i % 1024)));
    }
    std::size_t nextHub = 0;
    std::size_t nextDecode = 0;
    const std::vector<pm::bench::Contestant> contestants{
        {"hub",
         [&] {
             if (nextHub == deltas.size()) {
                 rig.connection->deliver(snapshot);
                 nextHub = 0;
             }
             rig.connection->deliver(deltas[nextHub++]);
             if constexpr (kTick) {
                 rig.clock.advance(250ms);
             }
         }},
        {"decode",
         [&] {
             nextDecode = nextDecode == deltas.size() ? 0 : nextDecode;
             benchmark::DoNotOptimize(PbServerFrame::fromBuffer(deltas[nextDecode++]));
         }},
    };
    pm::bench::reportTurns(state, contestants, kRounds);
}
// Every delta followed by a tick: each one also builds and emits an update (the worst case).
void BM_VersusHubSymbolDelta(benchmark::State& state) {
    versusHubDelta<true>(state);
}
// Deltas between ticks: the merge into the book only.
void BM_VersusHubSymbolDeltaMergeOnly(benchmark::State& state) {
    versusHubDelta<false>(state);
}
BENCHMARK(BM_VersusHubSymbolDelta)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusHubSymbolDeltaMergeOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
