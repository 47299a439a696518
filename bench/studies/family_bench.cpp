// The oscillator, channel, volatility and trend studies over 100,000 bars, in the same run as the
// memory-bound baseline of studies_bench.cpp (compare each with Baseline/<its plot count>), and
// the rank correlation index with long windows, whose cost grows with the window by definition.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench_bars.h"
#include "market/studies/column_pool.h"
#include "market/studies/study_families.h"

using namespace pm::market;

namespace {

using bench::benchBars;
using bench::kBars;

void runStudy(benchmark::State& state, const Study* s, nlohmann::ordered_json saved) {
    const BarColumns b = benchBars().view();
    const StudyArgs args(s->meta(), saved);
    for (auto _ : state) {
        StudyOutput out = s->compute(b, args);
        benchmark::DoNotOptimize(out.values.size());
        ColumnPool::local().give(std::move(out));  // as a chart does before the next run
    }
    state.SetItemsProcessed(state.iterations() * kBars);
    state.counters["plots"] = static_cast<double>(s->meta().plots.size());
}

void rciByLength(benchmark::State& state, const Study* rci) {
    runStudy(state, rci, {{"length", state.range(0)}});
}

[[maybe_unused]] const bool registered = [] {
    for (const StudyList* list :
         {&oscillatorStudies(), &channelStudies(), &volatilityStudies(), &trendStudies()}) {
        for (const StudyPtr& s : *list) {
            benchmark::RegisterBenchmark(("Study/" + s->meta().id).c_str(), runStudy, s.get(),
                                         nlohmann::ordered_json::object());
        }
    }
    for (const StudyPtr& s : oscillatorStudies()) {
        if (s->meta().id == "rci") {
            benchmark::RegisterBenchmark("Rci/length", rciByLength, s.get())
                ->Arg(10)
                ->Arg(100)
                ->Arg(1000)
                ->Arg(5000);
        }
    }
    return true;
}();

}  // namespace
