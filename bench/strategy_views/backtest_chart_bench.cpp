// The backtest chart's painting, measured against a bare QPainter pass in the same run; the
// counter is the ratio. Run with
//   bench_strategy_views --benchmark_counters_tabular=true
// Target:
// - BM_BacktestChart: a report of 43,200 equity and 43,200 hold points (a month of minutes)
//   painted at 900 × 160 into an image, within 1.3x of a bare pass stroking the same two
//   polylines with the same pens (ratio <= 1.3).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>

#include "../support/qt_bench_main.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/backtest_text.h"
#include "app/strategy/ui/backtest_views.h"

namespace backtest_chart_bench {

using namespace pm;
using namespace pm::app::strategy;
using BenchClock = std::chrono::steady_clock;

constexpr QSize kChartSize(900, 160);
constexpr int kPoints = 43'200;
constexpr std::int64_t kMinuteMs = 60'000;

double benchSeconds(BenchClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const api::BacktestReportWire& monthReport() {
    static const api::BacktestReportWire made = [] {
        api::BacktestReportWire report;
        report.fromMs = 0;
        report.toMs = kPoints * kMinuteMs;
        report.splitMs = report.toMs - 14 * 24 * 60 * kMinuteMs;
        report.startEquity = 100'000;
        report.killedAtMs = report.toMs - 3 * 24 * 60 * kMinuteMs;
        report.equity.reserve(kPoints);
        report.hold.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            const double t = static_cast<double>(i);
            api::EquityPointWire point;
            point.timeMs = i * kMinuteMs;
            point.equity = 100'000 + 4000 * std::sin(t / 900) + 3 * t / 10;
            report.equity.push_back(point);
            point.equity = 100'000 + 2500 * std::sin(t / 1700) + t / 20;
            report.hold.push_back(point);
        }
        return report;
    }();
    return made;
}

EquityLook benchLook() {
    QFont label;
    label.setPixelSize(9);
    return {.strategy = QColor(0x3b, 0x82, 0xf6),
            .hold = QColor(0x9a, 0x98, 0x98),
            .shade = QColor(0x3b, 0x82, 0xf6, 18),
            .startLine = QColor(0x33, 0x33, 0x33),
            .kill = QColor(0xef, 0x44, 0x44),
            .label = QColor(0x77, 0x77, 0x77),
            .labelFont = label,
            .heldBackLabel = QStringLiteral("Held back"),
            .killLabel = QStringLiteral("Kill switch")};
}

void BM_BacktestChart(benchmark::State& state) {
    const api::BacktestReportWire& report = monthReport();
    const EquityLook look = benchLook();
    QImage image(kChartSize, QImage::Format_ARGB32_Premultiplied);
    // The bare pass strokes curves laid out once, outside the timing.
    const EquityLayout layout = equityLayout(report, kChartSize.width(), kChartSize.height());
    double chart = 0;
    double bare = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        const auto t0 = BenchClock::now();
        {
            QPainter painter(&image);
            paintEquity(painter, report, QSizeF(kChartSize), look);
        }
        const double spent = benchSeconds(BenchClock::now() - t0);
        chart += spent;
        state.SetIterationTime(spent);

        image.fill(Qt::transparent);
        const auto t1 = BenchClock::now();
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(look.hold, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(layout.hold);
            painter.setPen(QPen(look.strategy, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(layout.strategy);
        }
        bare += benchSeconds(BenchClock::now() - t1);
    }
    state.counters["ratio"] = chart / bare;
    state.counters["points"] = 2 * kPoints;
}
BENCHMARK(BM_BacktestChart)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace backtest_chart_bench

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QGuiApplication>(argc, argv);
}
