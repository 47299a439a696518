// Number texts and the display cache of the chart. Run with
//   bench_chart --benchmark_counters_tabular=true
// Targets: BM_FormatNumber and BM_FormatCompact stay within 2x of BM_PlainFixed (the same
// 10,000 prices through core::doubleToFixedString); BM_CachedDisplay (1,000 accesses of a cached
// Renko display over 100,000 bars) stays under 1 % of BM_RenkoTransform (one transform run).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/chart_format.h"
#include "chart_bench_support.h"
#include "core/number_text.h"

using namespace pm::chart;

namespace {

using bench::kMinute;
using bench::kStart;

std::vector<double> prices() {
    std::mt19937_64 random(7);
    std::lognormal_distribution<double> price(4.0, 2.0);
    std::vector<double> values(10'000);
    for (double& v : values) {
        v = price(random);
    }
    return values;
}

ChartStylePtr renkoStyle() {
    auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
    style->type = ChartType::renko;
    style->renko = std::make_shared<const pm::market::RenkoTransform>(
        pm::market::RenkoParams{.sizing = pm::market::BoxSizing::traditional, .boxSize = 0.05});
    return style;
}

void BM_PlainFixed(benchmark::State& state) {
    const auto values = prices();
    for (auto _ : state) {
        for (const double v : values) {
            auto text = pm::core::doubleToFixedString(v, 2);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_PlainFixed);

void BM_FormatNumber(benchmark::State& state) {
    const auto values = prices();
    const ChartFormat& format = *ChartFormat::defaults();
    for (auto _ : state) {
        for (const double v : values) {
            auto text = format.number(2, v);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FormatNumber);

void BM_FormatCompact(benchmark::State& state) {
    const auto values = prices();
    const ChartFormat& format = *ChartFormat::defaults();
    for (auto _ : state) {
        for (const double v : values) {
            auto text = format.compact(v);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FormatCompact);

void BM_RenkoTransform(benchmark::State& state) {
    const auto source = bench::randomWalk(100'000);
    const auto transform = renkoStyle()->transform();
    pm::market::BarSeries target;
    for (auto _ : state) {
        auto display = transform->apply(*source, target);
        benchmark::DoNotOptimize(display);
    }
    state.counters["bricks"] = target.length();
}
BENCHMARK(BM_RenkoTransform)->Unit(benchmark::kMicrosecond);

void BM_CachedDisplay(benchmark::State& state) {
    ChartController controller;
    controller.setStyle(renkoStyle());
    controller.setSeries(bench::randomWalk(100'000));
    controller.display();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            auto display = controller.display();
            benchmark::DoNotOptimize(display);
        }
    }
}
BENCHMARK(BM_CachedDisplay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::chart::bench::runBenchmarks(argc, argv);
}
