// The time axis of the grid, measured against its baseline in the same run; the counter is the
// ratio. Run with
//   bench_chart_grid --benchmark_counters_tabular=true
// Target:
// - BM_CalendarMarks: the calendar marks of 50,000 daily bars with UTC display time within 2x
//   of one memory-bound pass over the time column (ratio <= 2).

#include <benchmark/benchmark.h>

#include <chrono>

#include "chart/chart_display_time.h"
#include "chart/chart_strings.h"
#include "chart/renderer/grid_painter.h"
#include "chart_bench_support.h"

using namespace pm::chart;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kDay = 86'400'000;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::shared_ptr<pm::market::BarSeries> dailyBars(int count) {
    auto s = std::make_shared<pm::market::BarSeries>();
    for (int i = 0; i < count; ++i) {
        s->append(bench::kStart + std::int64_t{i} * kDay,
                  {.open = 100, .high = 101, .low = 99, .close = 100.5, .volume = 10});
    }
    return s;
}

void BM_CalendarMarks(benchmark::State& state) {
    const auto bars = dailyBars(50'000);
    const ChartDisplayTime utc = ChartDisplayTime::utc();
    const ChartStrings& strings = *ChartStrings::defaults();
    const int last = bars->length() - 1;
    // 50,000 bars over a 1,900 px plot.
    const double barWidth = 1900.0 / bars->length();
    double marksTime = 0;
    double readTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        double sum = 0;
        for (const double t : bars->times()) {
            sum += t;
        }
        benchmark::DoNotOptimize(sum);
        const auto t1 = Clock::now();
        const auto marks = GridPainting::calendarMarks(*bars, 0, last, barWidth, utc, strings);
        benchmark::DoNotOptimize(marks.data());
        const auto t2 = Clock::now();
        readTime += seconds(t1 - t0);
        marksTime += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
        state.counters["marks"] = static_cast<double>(marks.size());
    }
    state.counters["ratio"] = marksTime / readTime;
}
BENCHMARK(BM_CalendarMarks)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return pm::chart::bench::runBenchmarks(argc, argv);
}
