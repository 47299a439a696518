// Bar series, transforms and profiles over long histories. Run with
//   bench_market --benchmark_counters_tabular=true
// Targets: a series holds no more than its six columns (48 bytes per bar plus amortised
// growth); each transform stays within 4x of BM_CopyPass, the plain pass that reads the same
// columns and writes one bar per source bar into a target series.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "market/bar_series.h"
#include "market/chart_transforms/heikin_ashi.h"
#include "market/chart_transforms/price_transforms.h"
#include "market/profiles/session_profiles.h"

using namespace pm::market;

namespace {

// Bar times are in milliseconds, so one minute is 60,000.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kStart = 1'700'000'000'000;

// A seeded random walk of one-minute bars.
BarSeries randomWalk(int bars) {
    BarSeries s;
    // The fixed seed gives the same bars on each run with the same standard library. The draws
    // come in a set order per bar (step, high wick, low wick, volume); changing that order changes
    // the whole walk, and with it what the transforms derive.
    std::mt19937_64 random(42);
    std::normal_distribution<double> step(0.0, 0.05);
    std::uniform_real_distribution<double> wick(0.0, 0.04);
    std::uniform_real_distribution<double> volume(1.0, 100.0);
    double price = 100.0;
    for (int i = 0; i < bars; ++i) {
        const double open = price;
        // The floor of 1.0 keeps prices positive however far the walk falls. As a wick stays below
        // 0.04, lows stay above 0.95 too.
        price = std::max(1.0, price + step(random));
        // Wicks are never negative, so high and low always enclose both open and close. Each bar
        // opens at the previous close, which leaves no gaps between bars.
        const double high = std::max(open, price) + wick(random);
        const double low = std::min(open, price) - wick(random);
        s.append(
            kStart + i * kMinute,
            {.open = open, .high = high, .low = low, .close = price, .volume = volume(random)});
    }
    return s;
}

// Built on the first call and then shared read-only, so the copy pass, the transforms and the
// profiles all work on identical bars and their times can be compared.
const BarSeries& hundredThousand() {
    static const BarSeries s = randomWalk(100'000);
    return s;
}

void BM_Append(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new series per iteration makes the growth from empty part of the cost; the constant
        // bar keeps random draws out of it.
        BarSeries s;
        for (int i = 0; i < n; ++i) {
            s.append(kStart + i * kMinute,
                     {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .volume = 10});
        }
        benchmark::DoNotOptimize(s.length());
        // Set inside the loop because s ends with the iteration. It counts reserved room, not just
        // used room: a capacity of 1,048,576 for 1,000,000 bars would give about 50.3 bytes
        // instead of 48.
        state.counters["bytesPerBar"] =
            static_cast<double>(s.capacity()) * 6 * sizeof(double) / s.length();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Append)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_IndexAtOrBefore(benchmark::State& state) {
    static const BarSeries s = [] {
        BarSeries out;
        for (int i = 0; i < 1'000'000; ++i) {
            // The bars hold no prices, since the search goes by time.
            out.append(kStart + i * kMinute, {});
        }
        return out;
    }();
    std::mt19937_64 random(7);
    // Both ends are inclusive and reach one minute before the first bar and one minute past the
    // last, so about one draw in a million comes before any bar. The random order keeps a lookup
    // from profiting from the previous one; the draw itself is timed too.
    std::uniform_int_distribution<std::int64_t> time(kStart - kMinute,
                                                     kStart + 1'000'000 * kMinute);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.indexAtOrBefore(time(random)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexAtOrBefore);

// The baseline of the transforms: read the columns, write one bar per source bar.
void BM_CopyPass(benchmark::State& state) {
    const BarSeries& source = hundredThousand();
    // The target outlives the iterations, as in BM_Transform, so both mostly write into a series
    // that has been filled before.
    BarSeries target;
    for (auto _ : state) {
        target.clear();
        const int n = source.length();
        for (int i = 0; i < n; ++i) {
            target.append(source.timeMs(i), {.open = source.open(i),
                                             .high = source.high(i),
                                             .low = source.low(i),
                                             .close = source.close(i),
                                             .volume = source.volume(i)});
        }
        benchmark::DoNotOptimize(target.length());
    }
    state.SetItemsProcessed(state.iterations() * source.length());
}
BENCHMARK(BM_CopyPass)->Unit(benchmark::kMicrosecond);

// Hands each transform the same source and one reused target. Nothing clears the target here,
// unlike in BM_CopyPass, so that is left to apply().
template <typename Transform>
void BM_Transform(benchmark::State& state, Transform transform) {
    const BarSeries& source = hundredThousand();
    BarSeries target;
    for (auto _ : state) {
        const DisplaySeries d = transform.apply(source, target);
        benchmark::DoNotOptimize(d.series);
    }
    // Read after the loop, this is what the last apply() left in the target. The item count below
    // goes by source bars instead, which keeps the rates comparable between transforms that derive
    // different numbers of bars.
    state.counters["derivedBars"] = target.length();
    state.SetItemsProcessed(state.iterations() * source.length());
}
BENCHMARK_CAPTURE(BM_Transform, HeikinAshi, HeikinAshiTransform())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Transform, RenkoAtr, RenkoTransform())->Unit(benchmark::kMicrosecond);
// The box of 0.05 equals the standard deviation of the walk's step, so price moves of a box or
// more are common.
BENCHMARK_CAPTURE(BM_Transform, RenkoHighLow,
                  RenkoTransform({.sizing = BoxSizing::traditional,
                                  .boxSize = 0.05,
                                  .source = BoxSource::highLow}))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Transform, LineBreak, LineBreakTransform())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Transform, Kagi, KagiTransform())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Transform, PointFigure, PointFigureTransform())->Unit(benchmark::kMicrosecond);

void BM_TpoProfile(benchmark::State& state) {
    const BarSeries& source = hundredThousand();
    for (auto _ : state) {
        // The whole walk goes in as one range: 100,000 minutes, or about 69 days.
        const auto p = tpoProfile(source, 0, source.length(), 2, 30 * kMinute, kStart, 0.05, 70);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * source.length());
}
BENCHMARK(BM_TpoProfile)->Unit(benchmark::kMillisecond);

void BM_VolumeProfile(benchmark::State& state) {
    const BarSeries& source = hundredThousand();
    for (auto _ : state) {
        // Same range and same 0.05 as the profile above.
        benchmark::DoNotOptimize(volumeProfile(source, 0, source.length(), 0.05));
    }
    state.SetItemsProcessed(state.iterations() * source.length());
}
BENCHMARK(BM_VolumeProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
