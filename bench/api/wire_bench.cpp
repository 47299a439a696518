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
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/generated/records.h"
#include "api_bench_generated/records.h"
#include "support/take_turns.h"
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

// ---- The floor's frames, ours alone (for profiling; "allocs" per frame) -------------------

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

template <class Record>
void decodeOurs(benchmark::State& state, const QByteArray& bytes) {
    long allocs = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        benchmark::DoNotOptimize(Record::fromBuffer(bytes));
        allocs += allocations.load() - before;
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["allocs"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

template <class Record>
void encodeOurs(benchmark::State& state, const QByteArray& bytes) {
    const Record record = Record::fromBuffer(bytes);
    long allocs = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        benchmark::DoNotOptimize(record.writeToBuffer());
        allocs += allocations.load() - before;
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["allocs"] =
        static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

void BM_DecodeOursMarketSnapshot(benchmark::State& state) {
    decodeOurs<pm::api::PbServerFrame>(state, marketBytes());
}
void BM_DecodeOursSymbolSnapshot(benchmark::State& state) {
    decodeOurs<pm::api::PbServerFrame>(state, symbolBytes());
}
void BM_DecodeOursAccountSnapshot(benchmark::State& state) {
    decodeOurs<pm::api::PbServerFrame>(state, accountBytes());
}
void BM_DecodeOursTradesReply(benchmark::State& state) {
    decodeOurs<pm::api::ExchangeTradesResponse>(state, tradesBytes());
}
void BM_EncodeOursMarketSnapshot(benchmark::State& state) {
    encodeOurs<pm::api::PbServerFrame>(state, marketBytes());
}
void BM_EncodeOursSymbolSnapshot(benchmark::State& state) {
    encodeOurs<pm::api::PbServerFrame>(state, symbolBytes());
}
void BM_EncodeOursAccountSnapshot(benchmark::State& state) {
    encodeOurs<pm::api::PbServerFrame>(state, accountBytes());
}
void BM_EncodeOursTradesReply(benchmark::State& state) {
    encodeOurs<pm::api::ExchangeTradesResponse>(state, tradesBytes());
}
BENCHMARK(BM_DecodeOursMarketSnapshot);
BENCHMARK(BM_DecodeOursSymbolSnapshot);
BENCHMARK(BM_DecodeOursAccountSnapshot);
BENCHMARK(BM_DecodeOursTradesReply);
BENCHMARK(BM_EncodeOursMarketSnapshot);
BENCHMARK(BM_EncodeOursSymbolSnapshot);
BENCHMARK(BM_EncodeOursAccountSnapshot);
BENCHMARK(BM_EncodeOursTradesReply);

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

using pm::bench::Contestant;
using pm::bench::reportTurns;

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
