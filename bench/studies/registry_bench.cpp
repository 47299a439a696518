// The studies of the shape family over 100,000 bars, beside the memory-bound baseline of
// studies_bench.cpp (compare each with Baseline/<its plot count>), and every study of the registry
// recomputed once the way a chart recomputes all its panes: Registry/all.

#include <benchmark/benchmark.h>

#include "bench_bars.h"
#include "market/studies/column_pool.h"
#include "market/studies/study_families.h"
#include "market/studies/study_registry.h"

using namespace pm::market;

namespace {

using bench::benchBars;
using bench::kBars;

void shapeStudy(benchmark::State& state, const Study* s) {
    const BarColumns b = benchBars().view();
    const auto saved = nlohmann::ordered_json::object();
    for (auto _ : state) {
        StudyOutput out = runStudy(*s, b, saved);
        benchmark::DoNotOptimize(out.values.size());
        ColumnPool::local().give(std::move(out));
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

void everyStudy(benchmark::State& state) {
    const BarColumns b = benchBars().view();
    const auto saved = nlohmann::ordered_json::object();
    const std::size_t freshBefore = ColumnPool::local().freshCount();
    for (auto _ : state) {
        for (const StudyPtr& s : allStudies()) {
            StudyOutput out = runStudy(*s, b, saved);
            benchmark::DoNotOptimize(out.values.size());
            ColumnPool::local().give(std::move(out));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBars);
    state.counters["studies"] = static_cast<double>(allStudies().size());
    // Columns the pool had to allocate afresh per recompute of them all (page faults each).
    state.counters["fresh"] = static_cast<double>(ColumnPool::local().freshCount() - freshBefore) /
                              static_cast<double>(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    for (const StudyPtr& s : specialStudies()) {
        if (s->meta().needs == StudyNeeds::bars) {
            benchmark::RegisterBenchmark(("Study/" + s->meta().id).c_str(), shapeStudy, s.get());
        }
    }
    benchmark::RegisterBenchmark("Registry/all", everyStudy)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
