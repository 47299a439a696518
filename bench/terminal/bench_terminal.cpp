// The terminal's floor model over busy frames. Run with
//   bench_terminal --benchmark_counters_tabular=true
// Targets: BM_AccountMappingAndAlerts within 2x of BM_AccountFrameDecode; BM_MinuteBookUpdate
// within 2x of BM_MinuteUpdateDecode.

#include <benchmark/benchmark.h>

#include <chrono>

#include "app/terminal/account_alerts.h"
#include "app/terminal/chart_tape.h"
#include "app/terminal/floor_mapping.h"
#include "floor_frames.h"

using namespace pm;
using namespace pm::app::terminal;

namespace {

const bench::AccountFrames& accountFrames() {
    static const bench::AccountFrames frames = bench::accountFrames();
    return frames;
}

const bench::MarketFrames& marketFrames() {
    static const bench::MarketFrames frames = bench::marketFrames();
    return frames;
}

void BM_AccountFrameDecode(benchmark::State& state) {
    const QByteArray& bytes = accountFrames().nextBytes;
    for (auto _ : state) {
        auto frame = api::PbServerFrame::fromBuffer(bytes);
        benchmark::DoNotOptimize(frame);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_AccountFrameDecode);

void BM_AccountMappingAndAlerts(benchmark::State& state) {
    const auto& frames = accountFrames();
    const broker::AccountState previous = accountStateOf(*frames.previous.account);
    const auto& liquidationWire = *frames.next.account->liquidation;
    const std::optional<LiquidationInfo> liquidation =
        LiquidationInfo{.equity = liquidationWire.equity,
                        .margin = liquidationWire.marginUsed,
                        .symbols = liquidationWire.symbols};
    const QSet<QString> bots{QStringLiteral("S000"), QStringLiteral("S005")};
    const QuoteLookup quoteOf = [](const QString&) { return QuoteInfo{.last = 60.0}; };
    for (auto _ : state) {
        const broker::AccountState next = accountStateOf(*frames.next.account);
        auto alerts = accountAlerts({.previous = previous,
                                     .next = next,
                                     .botSymbols = bots,
                                     .liquidation = liquidation,
                                     .quoteOf = quoteOf,
                                     .roundTrip = true});
        benchmark::DoNotOptimize(alerts);
    }
}
BENCHMARK(BM_AccountMappingAndAlerts);

void BM_MinuteUpdateDecode(benchmark::State& state) {
    const QByteArray& bytes = marketFrames().updateBytes;
    for (auto _ : state) {
        auto frame = api::PbServerFrame::fromBuffer(bytes);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_MinuteUpdateDecode);

// Each round applies the update to a fresh copy of the full-day book; only the apply is timed.
void BM_MinuteBookUpdate(benchmark::State& state) {
    const auto& frames = marketFrames();
    const market::Timeframe fourHours{market::IntervalUnit::minute, 240};
    MinuteBook full;
    full.apply(frames.snapshot, fourHours);
    MinuteBook book;
    for (auto _ : state) {
        // Copy-assignment keeps the storage of the earlier rounds, so the timed append meets
        // the spare capacity a live book has, not a full reallocation.
        book = full;
        const auto start = std::chrono::steady_clock::now();
        auto touched = book.apply(frames.update, fourHours);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(touched);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_MinuteBookUpdate)->UseManualTime();

}  // namespace
