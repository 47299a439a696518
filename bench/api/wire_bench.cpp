// Decoding and encoding a journal of 5,000 trades: our generated records against libprotobuf's
// generated C++ on the same bytes. "allocs/record" counts heap allocations per decoded trade:
// its two texts allocate, its seven scalar fields nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

#include "api_bench_generated/records.h"

#ifdef PM_BENCH_WITH_PROTOBUF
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
#endif

}  // namespace
