// The chart's indicator frames on a live tick over 100,000 bars. Run with
//   bench_chart_indicators --benchmark_counters_tabular=true
// Targets: BM_LiveTickFrame (fold a trade into the last bar, then frameFor) stays at or under
// 1 % of BM_FullCompute for each of SMA, EMA and RSI; BM_TenStudiesFrameFor (the same tick,
// then frameFor of ten registry studies) stays within 10 % of BM_TenStudiesDirect (the tick,
// then the same ten studies' compute called directly); BM_TenStudiesOverhead measures both
// interleaved and reports the difference as assembly_pct (target: 10 or less).

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/indicators_plugin.h"
#include "chart/study_indicator.h"
#include "chart_bench_support.h"
#include "market/bar_series.h"
#include "market/studies/study_registry.h"

using namespace pm::chart;

namespace {

constexpr int kBars = 100'000;

IndicatorPtr builtIn(int which) {
    switch (which) {
        case 0:
            return std::make_shared<SmaIndicator>(20);
        case 1:
            return std::make_shared<EmaIndicator>(20);
        default:
            return std::make_shared<RsiIndicator>(14);
    }
}

const char* kNames[] = {"sma", "ema", "rsi"};

// Alternates the live price so every tick changes the last bar.
double tickPrice(const pm::market::BarSeries& series, int& n) {
    return series.close(series.length() - 1) + ((++n % 2) != 0 ? 0.01 : -0.01);
}

void BM_FullCompute(benchmark::State& state) {
    const auto series = bench::randomWalk(kBars, 7);
    const auto indicator = builtIn(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        auto plots = indicator->compute(*series);
        benchmark::DoNotOptimize(plots);
    }
}
BENCHMARK(BM_FullCompute)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_LiveTickFrame(benchmark::State& state) {
    const auto series = bench::randomWalk(kBars, 7);
    ChartController chart;
    chart.setSeries(series);
    const auto indicator = builtIn(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    chart.addIndicator(indicator);
    chart.frameFor(*indicator, *series, 0, kBars);
    int n = 0;
    for (auto _ : state) {
        series->foldLastMark(tickPrice(*series, n));
        auto frame = chart.frameFor(*indicator, *series, 0, kBars);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_LiveTickFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

std::vector<StudyIndicatorPtr> tenStudies() {
    std::vector<StudyIndicatorPtr> out;
    for (const auto& study : pm::market::allStudies()) {
        const auto& meta = study->meta();
        if (meta.needs == pm::market::StudyNeeds::bars && meta.id != "vpvr" && out.size() < 10) {
            out.push_back(std::make_shared<StudyIndicator>(
                study, false, QString::fromStdString(meta.id) + QStringLiteral("#1")));
        }
    }
    return out;
}

void BM_TenStudiesDirect(benchmark::State& state) {
    const auto series = bench::randomWalk(kBars, 7);
    const auto studies = tenStudies();
    int n = 0;
    for (auto _ : state) {
        series->foldLastMark(tickPrice(*series, n));
        for (const auto& indicator : studies) {
            auto output = indicator->study()->compute(
                *series, pm::market::StudyArgs(indicator->meta(), indicator->inputs()));
            benchmark::DoNotOptimize(output);
        }
    }
}
BENCHMARK(BM_TenStudiesDirect)->Unit(benchmark::kMillisecond);

void BM_TenStudiesFrameFor(benchmark::State& state) {
    const auto series = bench::randomWalk(kBars, 7);
    ChartController chart;
    chart.setSeries(series);
    const auto studies = tenStudies();
    for (const auto& indicator : studies) {
        chart.addIndicator(indicator);
    }
    int n = 0;
    for (auto _ : state) {
        series->foldLastMark(tickPrice(*series, n));
        for (const auto& indicator : studies) {
            auto frame = chart.frameFor(*indicator, *series, 0, kBars);
            benchmark::DoNotOptimize(frame);
        }
    }
}
BENCHMARK(BM_TenStudiesFrameFor)->Unit(benchmark::kMillisecond);

// Both halves in one loop, interleaved, so a busy machine slows them alike: the counter
// "assembly_pct" is frameFor's time over the direct compute's, minus 100.
void BM_TenStudiesOverhead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto series = bench::randomWalk(kBars, 7);
    ChartController chart;
    chart.setSeries(series);
    const auto studies = tenStudies();
    for (const auto& indicator : studies) {
        chart.addIndicator(indicator);
    }
    int n = 0;
    Clock::duration direct{}, framed{};
    for (auto _ : state) {
        series->foldLastMark(tickPrice(*series, n));
        const auto t0 = Clock::now();
        for (const auto& indicator : studies) {
            auto output = indicator->study()->compute(
                *series, pm::market::StudyArgs(indicator->meta(), indicator->inputs()));
            benchmark::DoNotOptimize(output);
        }
        const auto t1 = Clock::now();
        series->foldLastMark(tickPrice(*series, n));
        for (const auto& indicator : studies) {
            auto frame = chart.frameFor(*indicator, *series, 0, kBars);
            benchmark::DoNotOptimize(frame);
        }
        const auto t2 = Clock::now();
        direct += t1 - t0;
        framed += t2 - t1;
    }
    state.counters["assembly_pct"] = 100.0 * (std::chrono::duration<double>(framed).count() /
                                                  std::chrono::duration<double>(direct).count() -
                                              1.0);
}
BENCHMARK(BM_TenStudiesOverhead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::chart::bench::runBenchmarks(argc, argv);
}
