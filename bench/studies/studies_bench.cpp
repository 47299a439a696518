// Every study over 100,000 bars next to a memory-bound baseline: one pass that reads the six bar
// columns and writes as many new output columns as the study has plots. Run with
//   bench_studies --benchmark_counters_tabular=true
// and compare each study's time with Baseline/<its plot count>.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_bars.h"
#include "market/studies/column_pool.h"
#include "market/studies/incremental.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"

using namespace pm::market;

namespace {

using bench::benchBars;
using bench::kBars;

void baseline(benchmark::State& state) {
    const BarColumns b = benchBars().view();
    const auto outputs = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<std::vector<double>> out(outputs);
        for (auto& column : out) {
            column.resize(b.size());
        }
        for (std::size_t i = 0; i < b.size(); ++i) {
            const double x =
                b.open[i] + b.high[i] + b.low[i] + b.close[i] + b.volume[i] + b.times[i];
            for (auto& column : out) {
                column[i] = x;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

void study(benchmark::State& state, const Study* s) {
    const BarColumns b = benchBars().view();
    const StudyArgs args(s->meta());
    for (auto _ : state) {
        StudyOutput out = s->compute(b, args);
        benchmark::DoNotOptimize(out.values.size());
        ColumnPool::local().give(std::move(out));  // as a chart does before the next run
    }
    state.SetItemsProcessed(state.iterations() * kBars);
    state.counters["plots"] = static_cast<double>(s->meta().plots.size());
}

// Long windows cost the same as short ones for the rolling functions.
template <ta::Series (*F)(ta::View, int)>
void taByLength(benchmark::State& state) {
    const std::vector<double>& close = benchBars().close;
    const int length = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(close, length).data());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

ta::Series highest(ta::View a, int n) {
    return ta::highest(a, n);
}
ta::Series sma(ta::View a, int n) {
    return ta::sma(a, n);
}
ta::Series wma(ta::View a, int n) {
    return ta::wma(a, n);
}
ta::Series linreg(ta::View a, int n) {
    return ta::linreg(a, n);
}

// The live update: the last bar changes and the line is brought up to date in place.
void liveUpdate(benchmark::State& state, int which) {
    std::vector<double> closes(benchBars().close.begin(), benchBars().close.end());
    closes.resize(static_cast<std::size_t>(state.range(0)), closes.back());
    const int n = static_cast<int>(closes.size());
    std::vector<double> line;
    incremental::RsiCarry carry;
    if (which == 0) {
        incremental::sma(closes, 20, line);
    } else if (which == 1) {
        incremental::ema(closes, 20, line);
    } else {
        incremental::rsi(closes, carry, 14, line);
    }
    double tick = 0;
    for (auto _ : state) {
        closes.back() += (tick += 0.01);
        if (which == 0) {
            incremental::sma(closes, 20, line, n - 1);
        } else if (which == 1) {
            incremental::ema(closes, 20, line, n - 1);
        } else {
            incremental::rsi(closes, carry, 14, line, carry.lastIndex + 1);
        }
        benchmark::DoNotOptimize(line.back());
    }
}

[[maybe_unused]] const bool registered = [] {
    // Keep freed arrays in the process: otherwise glibc hands every 800 KB array back to the
    // kernel and the run measures page faults (tens of times the arithmetic on a busy machine)
    // instead of the studies.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::RegisterBenchmark("Baseline", baseline)->DenseRange(1, 7)->Arg(12);
    for (const StudyList* list : {&maStudies(), &volumeStudies()}) {
        for (const StudyPtr& s : *list) {
            benchmark::RegisterBenchmark(("Study/" + s->meta().id).c_str(), study, s.get());
        }
    }
    benchmark::RegisterBenchmark("ta/sma", taByLength<sma>)->Arg(9)->Arg(5000);
    benchmark::RegisterBenchmark("ta/highest", taByLength<highest>)->Arg(9)->Arg(5000);
    benchmark::RegisterBenchmark("ta/wma", taByLength<wma>)->Arg(9)->Arg(5000);
    benchmark::RegisterBenchmark("ta/linreg", taByLength<linreg>)->Arg(9)->Arg(5000);
    for (int which = 0; which < 3; ++which) {
        const char* name = which == 0 ? "Live/sma" : which == 1 ? "Live/ema" : "Live/rsi";
        benchmark::RegisterBenchmark(name, liveUpdate, which)->Arg(100'000)->Arg(1'000'000);
    }
    return true;
}();

}  // namespace
