// Frames of the chart with studies and of the market-profile chart, each measured against its
// baseline in the same run; the counters are the ratios. Run with
//   bench_chart_studies --benchmark_counters_tabular=true
// Targets:
// - BM_StudyFullFrame, BM_StudyPanFrame, BM_StudyFullFrameRatio2, BM_StudyPanFrameRatio2: a
//   full frame (every layer recorded) and the frame after a scroll by one bar width of 2,000
//   candles with the volume strip, an SMA over the price and RSI and MACD panes at 1920x1080,
//   at device pixel ratio 1 and 2, each against one fixed baseline: a bare QPainter pass
//   filling as many rectangles into an image of that size at ratio 1 (`ratio`). The goal is
//   the fastest web chart engine's own paint of this scene, about 11 ms at ratio 1 and 50 ms
//   at ratio 2 on the machine where it was measured, where the bare pass took 1.1 ms: `goal`
//   is that paint against the bare pass (10 at ratio 1, 45 at ratio 2), and `peer` the frame
//   against that paint (ratio / goal <= 1).
// - BM_StudyFullFrameBesideBusy, BM_StudyFullFrameBesideBusyRatio2: the full frame and its
//   baseline with every thread of the benchmark and a thread that only spins on one CPU, as
//   when another process keeps the trader's core busy. The frame must not lose against the
//   baseline there: `ratio` stays that of BM_StudyFullFrame (and `peer` with it).
// - BM_StudyCrosshairFrame: legend and crosshair re-recorded, the other layers kept, against
//   the full frame (`ratio`); no target of its own since the full frame is this fast: most of
//   it is copying the frame into the canvas, which every frame does.
// - BM_StudyLineStroke: an oscillator's line over 2,000 bars (1.4 px, 0.92 px per bar, a pane
//   250 px tall) written by its exact coverage against Qt's stroke of the same path in column
//   strips (as study lines were drawn before); no target, it shows what the coverage saves.
// - BM_VolumeStripFill: the volume strip's columns (2,000 translucent columns a pixel wide at
//   0.92 px per bar, up to 114 px tall) filled by their exact coverage against Qt's antialiased
//   fill of the same rectangles, eight to a path; no target, it shows what the exact fill
//   saves (ratio < 1).
// - BM_TpoAppend: a market profile over 100,000 one-minute bars at the narrowest bar width
//   (0.02 px, so the newest 93,000 are in view); the frame after one appended bar against the
//   first frame. The counter `profiles` is the profiles computed per append (1: the newest
//   session only). The chart follows the newest bar, so an append moves every session and the
//   price line by one bar width and the whole layer is drawn again: no target, the picture
//   needs that drawing.
// - BM_TpoSessions: the session work alone over the same bars (split, row size and every
//   session's profile), after one append against the first time (ratio <= 0.05).

#include <benchmark/benchmark.h>

#include <sched.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/indicators_plugin.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/column_fill.h"
#include "chart/renderer/line_coverage.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/session_profile_painter.h"
#include "chart/study_indicator.h"
#include "chart_frame_rig.h"
#include "core/clock.h"
#include "core/json.h"

using namespace pm::chart;

namespace {

using bench::ChartRig;
using bench::Clock;
using bench::kMinute;
using bench::kScreen;
using bench::kStart;
using bench::seconds;

// Candles with, when asked, the volume study in the price pane's strip, an SMA overlay and the
// RSI and MACD in panes of their own.
struct Chart : ChartRig {
    Chart(int bars, int visible, bool studies)
        : ChartRig(bench::randomWalk(bars, 7), visible, [studies](ChartController& controller) {
              if (!studies) {
                  return;
              }
              controller.addIndicator(StudyIndicator::volume()->copyWith(true));
              controller.addIndicator(std::make_shared<SmaIndicator>(20));
              controller.addIndicator(std::make_shared<RsiIndicator>(14));
              controller.addIndicator(StudyIndicator::fromParams(
                  pm::core::parseJson(R"({"type":"study","study":"macd"})")));
          }) {}
};

// As many filled rectangles as the frame has candles, onto an image of the same size.
void bareFill(QImage& image, int n) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    const double step = 1800.0 / n;
    for (int i = 0; i < n; ++i) {
        painter.fillRect(QRectF(i * step, 400 + (i % 50), step * 0.7, 30), QColor(0xFF2E7D32));
    }
}

// The peer's paint of this scene against the bare pass, at ratio 1 and 2.
constexpr double kGoalRatio1 = 10;
constexpr double kGoalRatio2 = 45;

void reportGoal(benchmark::State& state, double goal) {
    state.counters["goal"] = goal;
    state.counters["peer"] = state.counters["ratio"] / goal;
}

void BM_StudyFullFrame(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    Chart chart(2000, 2000, true);
    if (ratio != 1) {
        chart.setRatio(ratio);
    }
    QImage bare(kScreen, QImage::Format_ARGB32_Premultiplied);
    bench::measureFullFrame(state, chart, [&] { bareFill(bare, 2000); });
    reportGoal(state, ratio == 1 ? kGoalRatio1 : kGoalRatio2);
}

void BM_StudyPanFrame(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    Chart chart(2000, 2000, true);
    if (ratio != 1) {
        chart.setRatio(ratio);
    }
    QImage bare(kScreen, QImage::Format_ARGB32_Premultiplied);
    bench::measurePanFrame(state, chart, [&] { bareFill(bare, 2000); });
    reportGoal(state, ratio == 1 ? kGoalRatio1 : kGoalRatio2);
}

// Both threads' time: a frame may record on a thread of Qt's pool.
BENCHMARK(BM_StudyFullFrame)
    ->Name("BM_StudyFullFrame")
    ->Arg(1)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyPanFrame)
    ->Name("BM_StudyPanFrame")
    ->Arg(1)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyFullFrame)
    ->Name("BM_StudyFullFrameRatio2")
    ->Arg(2)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyPanFrame)
    ->Name("BM_StudyPanFrameRatio2")
    ->Arg(2)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// While it lives, every thread of this process and one that spins share the first CPU the
// process may run on; afterwards the threads may run where they could before.
class BusyNeighbour {
  public:
    BusyNeighbour() {
        sched_getaffinity(0, sizeof(before_), &before_);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &before_)) {
            ++cpu;
        }
        CPU_ZERO(&one_);
        CPU_SET(cpu, &one_);
        pinAll(one_);
        spinner_ = std::thread([this] {
            sched_setaffinity(0, sizeof(one_), &one_);
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
    }
    BusyNeighbour(const BusyNeighbour&) = delete;
    BusyNeighbour& operator=(const BusyNeighbour&) = delete;
    ~BusyNeighbour() {
        stop_ = true;
        spinner_.join();
        pinAll(before_);
    }

  private:
    // Threads made later (the pool's) take their maker's CPUs.
    static void pinAll(const cpu_set_t& cpus) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            sched_setaffinity(std::stoi(task.path().filename().string()), sizeof(cpus), &cpus);
        }
    }

    cpu_set_t before_{};
    cpu_set_t one_{};
    std::atomic<bool> stop_{false};
    std::thread spinner_;
};

void BM_StudyFullFrameBesideBusy(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    Chart chart(2000, 2000, true);
    if (ratio != 1) {
        chart.setRatio(ratio);
    }
    QImage bare(kScreen, QImage::Format_ARGB32_Premultiplied);
    const BusyNeighbour neighbour;
    bench::measureFullFrame(state, chart, [&] { bareFill(bare, 2000); });
    reportGoal(state, ratio == 1 ? kGoalRatio1 : kGoalRatio2);
}

// Wall time only: the spinner's time is no part of either side.
BENCHMARK(BM_StudyFullFrameBesideBusy)
    ->Name("BM_StudyFullFrameBesideBusy")
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyFullFrameBesideBusy)
    ->Name("BM_StudyFullFrameBesideBusyRatio2")
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StudyCrosshairFrame(benchmark::State& state) {
    Chart chart(2000, 2000, true);
    bench::measureCrosshairFrame(state, chart);
}
BENCHMARK(BM_StudyCrosshairFrame)
    ->UseManualTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_VolumeStripFill(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    std::vector<QRectF> columns;
    for (int i = 0; i < 2000; ++i) {
        const double x = 2 + i * 0.92;
        const double top = 900 + 114 * (0.5 + 0.5 * std::sin(i * 0.37)) * (i % 3) / 3;
        columns.emplace_back(x - 0.5, top, 1.0, 1014 - top);
    }
    QImage image(kScreen * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    const QColor color = QColor::fromRgba(0x662E7D32);
    bench::measureAgainst(
        state,
        [&] {
            // As the strip filled them before: a few columns per antialiased path.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint::fillRectsInStrips(painter, columns, color, ratio, 8);
        },
        [&] {
            QPainter painter(&image);
            fillExactCoverage(painter, columns, color, ratio);
        });
}
BENCHMARK(BM_VolumeStripFill)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StudyLineStroke(benchmark::State& state) {
    const double ratio = static_cast<double>(state.range(0));
    // An oscillator's line over 2,000 bars at 0.92 px per bar in a pane 250 px tall.
    QPainterPath path;
    double v = 50;
    std::uint32_t seed = 7;
    for (int i = 0; i < 2000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v = std::clamp(v + ((seed >> 8) % 1000 / 1000.0 - 0.5) * 12, 5.0, 95.0);
        const QPointF p(2 + i * 0.92, 600 + 2.5 * (100 - v));
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    QImage image(kScreen * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    const QPen pen(QColor(0xFF7E57C2), 1.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    bench::measureAgainst(
        state,
        [&] {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint::strokeInStrips(painter, path, pen, ratio, 16);
        },
        [&] {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            strokeExactCoverage(painter, path, pen, ratio);
        });
}
BENCHMARK(BM_StudyLineStroke)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TpoAppend(benchmark::State& state) {
    constexpr int kBars = 100'000;
    double firstTime = 0;
    double appendTime = 0;
    std::int64_t computed = 0;
    std::int64_t appends = 0;
    for (auto _ : state) {
        // A new chart each time: the first frame splits the sessions and computes every profile.
        state.PauseTiming();
        auto chart = std::make_unique<Chart>(kBars, kBars, false);
        chart->controller.setDisplayTime(ChartDisplayTime::utc());
        auto style = std::make_shared<ChartStyle>(*chart->controller.style());
        style->type = ChartType::tpo;
        chart->controller.setStyle(style);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        chart->frame();
        const auto t1 = Clock::now();
        const auto before = chart->renderer.sessionProfiles()->computations();
        const pm::market::BarSeries& bars = *chart->controller.sourceSeries();
        const double close = bars.close(bars.length() - 1);
        const auto t2 = Clock::now();
        chart->controller.appendBar(bars.timeMs(bars.length() - 1) + kMinute, close, close + 0.02,
                                    close - 0.02, close + 0.01, 10);
        chart->frame();
        const auto t3 = Clock::now();
        computed += chart->renderer.sessionProfiles()->computations() - before;
        ++appends;
        firstTime += seconds(t1 - t0);
        appendTime += seconds(t3 - t2);
        state.SetIterationTime(seconds(t3 - t2));
    }
    state.counters["ratio"] = appendTime / firstTime;
    state.counters["profiles"] = static_cast<double>(computed) / static_cast<double>(appends);
}
BENCHMARK(BM_TpoAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TpoSessions(benchmark::State& state) {
    constexpr int kBars = 100'000;
    double firstTime = 0;
    double appendTime = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pm::core::FakeClock clock{kStart};
        ChartController controller{clock};
        controller.setSeries(bench::randomWalk(kBars, 7));
        controller.setDisplayTime(ChartDisplayTime::utc());
        auto style = std::make_shared<ChartStyle>(*controller.style());
        style->type = ChartType::tpo;
        controller.setStyle(style);
        SessionProfiles profiles;
        state.ResumeTiming();
        const auto all = [&] {
            const pm::market::BarSeries& bars = *controller.series();
            const RenderFrame frame{.theme = controller.theme(),
                                    .style = controller.style(),
                                    .geometry = PlotGeometry(QSizeF(800, 500), *controller.theme()),
                                    .displaySerial = controller.displaySerial(),
                                    .tickSize = controller.tickSize(),
                                    .displayTime = controller.displayTime()};
            profiles.sync(frame, bars, true);
            for (int s = 0; s < static_cast<int>(profiles.sessions().size()); ++s) {
                benchmark::DoNotOptimize(profiles.tpo(s, bars));
            }
        };
        const auto t0 = Clock::now();
        all();
        const auto t1 = Clock::now();
        const pm::market::BarSeries& bars = *controller.sourceSeries();
        const double close = bars.close(bars.length() - 1);
        controller.appendBar(bars.timeMs(bars.length() - 1) + kMinute, close, close + 0.02,
                             close - 0.02, close + 0.01, 10);
        const auto t2 = Clock::now();
        all();
        const auto t3 = Clock::now();
        firstTime += seconds(t1 - t0);
        appendTime += seconds(t3 - t2);
        state.SetIterationTime(seconds(t3 - t2));
    }
    state.counters["ratio"] = appendTime / firstTime;
}
BENCHMARK(BM_TpoSessions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    return pm::chart::bench::runBenchmarks(argc, argv);
}
