// Decoding and encoding our records against libprotobuf's generated C++ on the same bytes: a
// journal of 5,000 trades (a synthetic record), then the four frames a busy floor sends (the
// market snapshot, a symbol snapshot, an account snapshot and the trades reply). "allocs/record"
// counts heap allocations per decoded trade: its two texts allocate, its scalars nothing.
//
// The BM_Versus benchmarks run each contestant in short batches, taking turns in a rotating
// order over many rounds, and report each one's fastest batch per run and our time as a ratio of
// libprotobuf's: with a fresh arena per parse ("x_arena", its fastest mode for a fresh
// message), with one message reused ("x_reused") and with a fresh heap message ("x_heap").
// Taking turns keeps the ratio steady on a machine whose speed drifts.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "api/generated/records.h"
#include "api_bench_generated/records.h"
#include "wire_bench_frames.h"

#ifdef PM_BENCH_WITH_PROTOBUF
#include <google/protobuf/arena.h>

#include "floor_bench.pb.h"
#include "journal_bench.pb.h"
#endif

// Every heap allocation goes through malloc (operator new and Qt's text storage alike); glibc
// lets a program replace it, so the benchmark counts them here.
namespace {
std::atomic<long> allocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}

namespace {

// A bare decode that frees its large vectors every round would otherwise hand the top of the
// heap back to the system and fault it in again on the next: that measures paging.
const bool heapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    return true;
}();

using pm::api::bench::BenchJournal;
using pm::api::bench::BenchSide;
using pm::api::bench::BenchTrade;

constexpr int kTrades = 5000;

BenchJournal makeJournal() {
    BenchJournal journal;
    journal.owner = QStringLiteral("trader-0001");
    static const char* const symbols[] = {"PLOV", "MINT", "ZLD-GOLD", "ACME", "WXYZ.B"};
    for (int i = 0; i < kTrades; ++i) {
        BenchTrade trade;
        trade.id = 1'000'000 + i;
        trade.symbol = QString::fromLatin1(symbols[i % 5]);
        trade.price = 100.0 + i * 0.25;
        trade.qty = 1 + (i % 17);
        trade.side = i % 2 == 0 ? BenchSide::buy : BenchSide::sell;
        trade.atMs = 1'735'787'045'000 + i * 1000LL;
        trade.trader = QStringLiteral("handle_%1").arg(i % 97);
        trade.fee = 0.05 * (i % 7);
        if (i % 3 == 0) {
            trade.pnl = (i % 11) - 5.5;
        }
        journal.total += trade.price * trade.qty;
        journal.trades.push_back(std::move(trade));
    }
    return journal;
}

const QByteArray& journalBytes() {
    static const QByteArray bytes = makeJournal().writeToBuffer();
    return bytes;
}

void BM_DecodeOurs(benchmark::State& state) {
    const QByteArray& bytes = journalBytes();
    long allocs = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        BenchJournal journal = BenchJournal::fromBuffer(bytes);
        allocs += allocations.load() - before;
        benchmark::DoNotOptimize(journal);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["allocs/record"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations() * kTrades);
}
BENCHMARK(BM_DecodeOurs);

void BM_EncodeOurs(benchmark::State& state) {
    const BenchJournal journal = makeJournal();
    for (auto _ : state) {
        QByteArray bytes = journal.writeToBuffer();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * journalBytes().size());
}
BENCHMARK(BM_EncodeOurs);

#ifdef PM_BENCH_WITH_PROTOBUF
void BM_DecodeProtobuf(benchmark::State& state) {
    const QByteArray& bytes = journalBytes();
    long allocs = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        pmbench::BenchJournal journal;
        if (!journal.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()))) {
            state.SkipWithError("libprotobuf could not parse our bytes");
            return;
        }
        allocs += allocations.load() - before;
        benchmark::DoNotOptimize(journal);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["allocs/record"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations() * kTrades);
}
BENCHMARK(BM_DecodeProtobuf);

void BM_EncodeProtobuf(benchmark::State& state) {
    pmbench::BenchJournal journal;
    journal.ParseFromArray(journalBytes().constData(), static_cast<int>(journalBytes().size()));
    for (auto _ : state) {
        std::string bytes = journal.SerializeAsString();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * journalBytes().size());
}
BENCHMARK(BM_EncodeProtobuf);

// Both libraries must agree on the bytes, or the comparison means nothing.
void BM_SameBytes(benchmark::State& state) {
    pmbench::BenchJournal journal;
    journal.ParseFromArray(journalBytes().constData(), static_cast<int>(journalBytes().size()));
    const std::string theirs = journal.SerializeAsString();
    if (QByteArray::fromStdString(theirs) != journalBytes()) {
        state.SkipWithError("libprotobuf writes other bytes than we do");
        return;
    }
    for (auto _ : state) {
    }
}
BENCHMARK(BM_SameBytes);

// ---- The floor's frames against libprotobuf, taking turns -----------------------------------

struct Contestant {
    const char* name;
    std::function<void()> run;
};

// Each contestant's time of one run, in microseconds, from `rounds` rounds in which every
// contestant runs one batch, the order rotating from round to round. A batch lasts about 0.5 ms.
std::vector<double> takeTurns(const std::vector<Contestant>& contestants, int rounds) {
    using Clock = std::chrono::steady_clock;
    auto time = [](const Contestant& c, int runs) {
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i) {
            c.run();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    for (const auto& c : contestants) {
        time(c, 3);  // warm caches and the allocator
    }
    const double once = std::max(time(contestants.front(), 5) / 5, 0.05);
    const int batch = std::max(1, static_cast<int>(500 / once));
    std::vector<std::vector<double>> samples(contestants.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < contestants.size(); ++k) {
            const std::size_t who = (k + static_cast<std::size_t>(round)) % contestants.size();
            samples[who].push_back(time(contestants[who], batch) / batch);
        }
    }
    // The fastest batch of each: on a busy machine a batch can only be slowed down (by another
    // process taking the core), never sped up, so the minimum is the steadiest measure.
    // PM_BENCH_MEDIAN=1 takes the median batch instead, to compare with older runs.
    const bool median = std::getenv("PM_BENCH_MEDIAN") != nullptr;
    std::vector<double> times;
    for (auto& s : samples) {
        std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
        times.push_back(median ? s[s.size() / 2] : *std::min_element(s.begin(), s.end()));
    }
    return times;
}

void reportTurns(benchmark::State& state, const std::vector<Contestant>& contestants, int rounds) {
    std::vector<double> times;
    for (auto _ : state) {
        times = takeTurns(contestants, rounds);
    }
    for (std::size_t k = 0; k < contestants.size(); ++k) {
        state.counters[std::string(contestants[k].name) + "_us"] = times[k];
        if (k > 0) {
            state.counters[std::string("x_") + contestants[k].name] = times[0] / times[k];
        }
    }
}

constexpr int kRounds = 61;

// libprotobuf must read our bytes and write them back unchanged, or the comparison means nothing.
template <class Theirs>
bool sameBytes(benchmark::State& state, const QByteArray& bytes) {
    Theirs message;
    if (!message.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size())) ||
        QByteArray::fromStdString(message.SerializeAsString()) != bytes) {
        state.SkipWithError("libprotobuf does not give back our bytes");
        return false;
    }
    return true;
}

template <class Ours, class Theirs>
void versusDecode(benchmark::State& state, const QByteArray& bytes) {
    if (!sameBytes<Theirs>(state, bytes)) {
        return;
    }
    const char* const data = bytes.constData();
    const int size = static_cast<int>(bytes.size());
    Theirs reused;
    const std::vector<Contestant> contestants{
        {"ours", [&] { benchmark::DoNotOptimize(Ours::fromBuffer(bytes)); }},
        {"arena",
         [&] {
             google::protobuf::Arena arena;
             auto* message = google::protobuf::Arena::CreateMessage<Theirs>(&arena);
             benchmark::DoNotOptimize(message->ParseFromArray(data, size));
         }},
        {"reused", [&] { benchmark::DoNotOptimize(reused.ParseFromArray(data, size)); }},
        {"heap",
         [&] {
             Theirs message;
             benchmark::DoNotOptimize(message.ParseFromArray(data, size));
         }},
    };
    reportTurns(state, contestants, kRounds);
}

template <class Ours, class Theirs>
void versusEncode(benchmark::State& state, const QByteArray& bytes) {
    if (!sameBytes<Theirs>(state, bytes)) {
        return;
    }
    const Ours record = Ours::fromBuffer(bytes);
    google::protobuf::Arena arena;
    auto* onArena = google::protobuf::Arena::CreateMessage<Theirs>(&arena);
    onArena->ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()));
    std::string reusedOut;
    const std::vector<Contestant> contestants{
        {"ours", [&] { benchmark::DoNotOptimize(record.writeToBuffer()); }},
        {"arena", [&] { benchmark::DoNotOptimize(onArena->SerializeAsString()); }},
        {"reused", [&] { benchmark::DoNotOptimize(onArena->SerializeToString(&reusedOut)); }},
        // Our writer after a sizing pass (one buffer of the final size, lengths written up
        // front): the route libprotobuf takes, slower for us than patching lengths in.
        {"sized",
         [&] {
             pm::api::PbSizer sizer;
             const qsizetype total = record.byteSize(sizer);
             pm::api::PbWriter writer(total, std::move(sizer).takeLengths());
             record.writeTo(writer);
             benchmark::DoNotOptimize(std::move(writer).toBytes());
         }},
    };
    reportTurns(state, contestants, kRounds);
}

const QByteArray& marketBytes() {
    static const QByteArray bytes = pm::bench::marketSnapshotFrame().writeToBuffer();
    return bytes;
}
const QByteArray& symbolBytes() {
    static const QByteArray bytes = pm::bench::symbolSnapshotFrame().writeToBuffer();
    return bytes;
}
const QByteArray& accountBytes() {
    static const QByteArray bytes = pm::bench::accountSnapshotFrame().writeToBuffer();
    return bytes;
}
const QByteArray& tradesBytes() {
    static const QByteArray bytes = pm::bench::tradesReply().writeToBuffer();
    return bytes;
}

using pm::api::ExchangeTradesResponse;
using pm::api::PbServerFrame;

void BM_VersusDecodeMarketSnapshot(benchmark::State& state) {
    versusDecode<PbServerFrame, pmbench::PbServerFrame>(state, marketBytes());
}
void BM_VersusDecodeSymbolSnapshot(benchmark::State& state) {
    versusDecode<PbServerFrame, pmbench::PbServerFrame>(state, symbolBytes());
}
void BM_VersusDecodeAccountSnapshot(benchmark::State& state) {
    versusDecode<PbServerFrame, pmbench::PbServerFrame>(state, accountBytes());
}
void BM_VersusDecodeTradesReply(benchmark::State& state) {
    versusDecode<ExchangeTradesResponse, pmbench::ExchangeTradesResponse>(state, tradesBytes());
}
void BM_VersusEncodeMarketSnapshot(benchmark::State& state) {
    versusEncode<PbServerFrame, pmbench::PbServerFrame>(state, marketBytes());
}
void BM_VersusEncodeSymbolSnapshot(benchmark::State& state) {
    versusEncode<PbServerFrame, pmbench::PbServerFrame>(state, symbolBytes());
}
void BM_VersusEncodeAccountSnapshot(benchmark::State& state) {
    versusEncode<PbServerFrame, pmbench::PbServerFrame>(state, accountBytes());
}
void BM_VersusEncodeTradesReply(benchmark::State& state) {
    versusEncode<ExchangeTradesResponse, pmbench::ExchangeTradesResponse>(state, tradesBytes());
}
BENCHMARK(BM_VersusDecodeMarketSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusDecodeSymbolSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusDecodeAccountSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusDecodeTradesReply)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusEncodeMarketSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusEncodeSymbolSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusEncodeAccountSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersusEncodeTradesReply)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
