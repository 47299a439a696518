// Frames of the chart renderer, each measured against its baseline in the same run; the
// counters are the ratios. Run with
//   bench_chart_render --benchmark_counters_tabular=true
// Targets:
// - BM_FullFrame: a full frame of 2,000 visible candles at 1920x1080 within 2x of a bare
//   QPainter pass filling as many rectangles and drawing as many lines (ratio <= 2).
// - BM_CrosshairFrame: interaction re-recorded, the rest replayed, within 10 % of the full
//   frame (ratio <= 0.1).
// - BM_Decimation: 1,000,000 bars into 2,000 columns from an empty cache within 2x of one
//   memory-bound pass over the same four columns (ratio <= 2).
// - BM_LiveTick/2000 and BM_LiveTick/1000000: foldLastMark and a paint against a cold frame
//   (ratio <= 0.6 and <= 0.1); the counters also show the layers re-recorded (all four, as
//   the bar revision is in every key) and the columns rebuilt per tick (1 when zoomed out).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <random>

#include "chart/chart_controller.h"
#include "chart/renderer/chart_renderer.h"
#include "chart_frame_rig.h"
#include "core/clock.h"

using namespace pm::chart;

namespace {

using bench::ChartRig;
using bench::Clock;
using bench::kMinute;
using bench::kScreen;
using bench::kStart;
using bench::seconds;

// The plain chart: candles only.
struct Chart : ChartRig {
    Chart(int bars, int visible) : ChartRig(bench::randomWalk(bars), visible) {}
};

// What a frame of n candles costs at least: as many rectangles and lines onto the same image.
void barePass(QImage& image, int n) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), Qt::white);
    std::vector<QLineF> lines;
    lines.reserve(static_cast<std::size_t>(n));
    const double step = 1800.0 / n;
    for (int i = 0; i < n; ++i) {
        const double x = i * step;
        painter.fillRect(QRectF(x, 400 + (i % 50), step * 0.7, 30), QColor(0xFF2E7D32));
        lines.emplace_back(x + step * 0.35, 380 + (i % 50), x + step * 0.35, 460 + (i % 50));
    }
    painter.setPen(QPen(QColor(0xFF2E7D32), 0));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

void BM_FullFrame(benchmark::State& state) {
    Chart chart(2000, 2000);
    QImage bare(kScreen, QImage::Format_ARGB32_Premultiplied);
    bench::measureFullFrame(state, chart, [&] { barePass(bare, 2000); });
}
BENCHMARK(BM_FullFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CrosshairFrame(benchmark::State& state) {
    Chart chart(2000, 2000);
    bench::measureCrosshairFrame(state, chart);
}
BENCHMARK(BM_CrosshairFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Decimation(benchmark::State& state) {
    const auto bars = bench::randomWalk(1'000'000);
    const int last = bars->length() - 1;
    // 2,000 columns: a 20 px wide pane at the smallest bar width decimation counts.
    double decimateTime = 0;
    double readTime = 0;
    std::uint64_t serial = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        double sum = 0;
        const auto o = bars->opens();
        const auto h = bars->highs();
        const auto l = bars->lows();
        const auto c = bars->closes();
        for (std::size_t i = 0; i < o.size(); ++i) {
            sum += o[i] + h[i] + l[i] + c[i];
        }
        benchmark::DoNotOptimize(sum);
        const auto t1 = Clock::now();
        ChartDecimator decimator;
        const auto result = decimator.decimate(*bars, ++serial, 0, last, 0.00002, 20);
        benchmark::DoNotOptimize(result.columns->data());
        const auto t2 = Clock::now();
        readTime += seconds(t1 - t0);
        decimateTime += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
        state.counters["columns"] = static_cast<double>(result.columns->size());
    }
    state.counters["ratio"] = decimateTime / readTime;
}
BENCHMARK(BM_Decimation)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LiveTick(benchmark::State& state) {
    const int bars = static_cast<int>(state.range(0));
    Chart chart(bars, bars);
    double tickTime = 0;
    double coldTime = 0;
    std::int64_t recorded = 0;
    std::int64_t columns = 0;
    std::int64_t ticks = 0;
    double price = chart.controller.series()->close(bars - 1);
    const auto records = [](const ChartRenderer& r) {
        std::int64_t sum = 0;
        for (const auto layer :
             {ChartLayer::grid, ChartLayer::series, ChartLayer::objects, ChartLayer::interaction}) {
            sum += r.recordCount(layer);
        }
        return sum;
    };
    for (auto _ : state) {
        // Cold: a new renderer, with empty layer, label and decimation caches.
        const auto t0 = Clock::now();
        auto renderer = std::make_unique<ChartRenderer>(chart.controller);
        {
            QPainter painter(&chart.image);
            renderer->paint(painter, QSizeF(kScreen), 1);
        }
        const auto t1 = Clock::now();
        const auto recordsBefore = records(*renderer);
        const auto columnsBefore = renderer->decimator().columnsComputed();
        const auto t2 = Clock::now();
        price += 0.001;
        chart.controller.foldLastMark(price);
        {
            QPainter painter(&chart.image);
            renderer->paint(painter, QSizeF(kScreen), 1);
        }
        const auto t3 = Clock::now();
        recorded += records(*renderer) - recordsBefore;
        columns += renderer->decimator().columnsComputed() - columnsBefore;
        ++ticks;
        coldTime += seconds(t1 - t0);
        tickTime += seconds(t3 - t2);
        state.SetIterationTime(seconds(t3 - t2));
    }
    state.counters["ratio"] = tickTime / coldTime;
    state.counters["layers"] = static_cast<double>(recorded) / static_cast<double>(ticks);
    state.counters["columns"] = static_cast<double>(columns) / static_cast<double>(ticks);
}
BENCHMARK(BM_LiveTick)->Arg(2000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    return pm::chart::bench::runBenchmarks(argc, argv);
}
