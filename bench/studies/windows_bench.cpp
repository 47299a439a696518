// The rolling extremes and the rolling standard deviation over 100,000 bars, on the random walk
// of every study benchmark and on their worst case for a monotonic queue or a rescan on expiry:
// prices falling strictly for half the run, then rising strictly. The per-bar time must not grow
// with the window on either. The `Baseline/` rows run the forms in windows_baseline.h on the same
// inputs.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_bars.h"
#include "market/studies/ta.h"
#include "windows_baseline.h"

using namespace pm::market;

namespace {

using bench::benchBars;
using bench::kBars;

const std::vector<double>& monotonic() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        for (int i = 0; i < kBars / 2; ++i) {
            v.push_back(1e5 - i);
        }
        for (int i = 0; i < kBars - kBars / 2; ++i) {
            v.push_back(1e5 / 2 + i);
        }
        return v;
    }();
    return values;
}

enum class Shape { walk, monotonic };

const std::vector<double>& valuesOf(Shape which) {
    return which == Shape::walk ? benchBars().close : monotonic();
}

template <class F>
void windowed(benchmark::State& state, Shape which, F f) {
    const std::vector<double>& values = valuesOf(which);
    const int length = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(values, length).data());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

template <class F>
void add(const char* name, F f) {
    for (const Shape which : {Shape::walk, Shape::monotonic}) {
        const std::string full =
            std::string(name) + (which == Shape::walk ? "/walk" : "/monotonic");
        benchmark::RegisterBenchmark(full.c_str(), windowed<F>, which, f)
            ->Arg(14)
            ->Arg(200)
            ->Arg(5000);
    }
}

[[maybe_unused]] const bool registered = [] {
    add("Window/highest", [](ta::View a, int n) { return ta::highest(a, n); });
    add("Window/lowest", [](ta::View a, int n) { return ta::lowest(a, n); });
    add("Window/highestBars", [](ta::View a, int n) { return ta::extremeBars(a, n, true); });
    add("Window/lowestBars", [](ta::View a, int n) { return ta::extremeBars(a, n, false); });
    add("Window/stdev", [](ta::View a, int n) { return ta::stdev(a, n); });
    add("Baseline/queueHighest", bench::baseline::queueHighest);
    add("Baseline/previousStdev", bench::baseline::previousStdev);
    return true;
}();

}  // namespace
