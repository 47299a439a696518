// The chart-type painters, each measured against its baseline in the same run; the counters are
// the ratios. Run with
//   bench_chart_types --benchmark_counters_tabular=true
// Targets:
// - BM_ChartType/<type>: the series layer of 2,000 visible bars at 1920x1080 within 2x of a
//   bare QPainter pass drawing as many rectangles and line segments (ratio <= 2). The box
//   types show the bricks their transform derives from 2,000 source bars; the baseline draws
//   as many. Point and figure shows one glyph per box of each column, so its baseline draws as
//   many rectangles and segments as there are glyphs (the counter glyphs; columnRatio is the
//   time against one rectangle and segment per column).
// - BM_LineColumns: the line source of 1,000,000 bars below one pixel per bar grouped into
//   2,000 pixel columns, within 2x of one memory-bound pass over the close column (ratio <= 2).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <string>

#include "chart/chart_controller.h"
#include "chart/renderer/chart_renderer.h"
#include "chart_bench_support.h"
#include "core/clock.h"

using namespace pm::chart;
using Clock = std::chrono::steady_clock;

namespace {

const QSize kScreen(1920, 1080);

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What drawing n bars costs at least: as many filled rectangles and line segments.
void bareBars(QImage& image, int n) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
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

// What a line of n bars costs at least: n joined segments of a 2-pixel stroke.
void bareLine(QImage& image, int n) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double step = 1800.0 / n;
    path.moveTo(0, 400);
    for (int i = 1; i <= n; ++i) {
        path.lineTo(i * step, 400 + (i % 50));
    }
    painter.strokePath(path,
                       QPen(QColor(0xFF2962FF), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

bool drawsLines(ChartType type) {
    return isLineLike(type) || type == ChartType::hlcArea || type == ChartType::kagi;
}

struct TypeChart {
    explicit TypeChart(ChartType type) {
        auto style = std::make_shared<ChartStyle>(*ChartStyle::defaults());
        style->type = type;
        controller.setStyle(style);
        controller.setSeries(pm::chart::bench::randomWalk(2000));
        const double plotWidth = kScreen.width() - controller.theme()->priceAxisWidth;
        controller.focusLastBars(2000, plotWidth);
        image.fill(Qt::black);
        QPainter painter(&image);
        renderer.paint(painter, QSizeF(kScreen), 1);  // fits the range
    }
    void recordSeries() {
        image.fill(Qt::transparent);  // as the renderer clears a layer before recording it
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.recordLayer(ChartLayer::series, painter, QSizeF(kScreen), 1);
    }
    int shownBars() const {
        const auto* bars = controller.series();
        return bars ? std::min(2000, bars->length()) : 0;
    }
    // The glyphs of a point-and-figure chart fitted to its columns: each column shows one per
    // box from its lowest to its highest level.
    int shownGlyphs() const {
        const auto shown = controller.display();
        if (!shown || !shown->series || !shown->extra) {
            return 0;
        }
        const auto& bars = *shown->series;
        int glyphs = 0;
        for (int i = 0; i < bars.length() && static_cast<std::size_t>(i) < shown->extra->size();
             ++i) {
            const double span = std::fabs(bars.close(i) - bars.open(i));
            glyphs += static_cast<int>(std::llround(span / (*shown->extra)[i])) + 1;
        }
        return glyphs;
    }

    pm::core::FakeClock clock{pm::chart::bench::kStart};
    ChartController controller{clock};
    ChartRenderer renderer{controller};
    QImage image{kScreen, QImage::Format_ARGB32_Premultiplied};
};

void BM_ChartType(benchmark::State& state, ChartType type) {
    TypeChart chart(type);
    const int n = std::max(1, chart.shownBars());
    const bool glyphs = type == ChartType::pointAndFigure;
    const int shapes = glyphs ? std::max(1, chart.shownGlyphs()) : n;
    QImage bare(kScreen, QImage::Format_ARGB32_Premultiplied);
    double typeTime = 0;
    double bareTime = 0;
    double columnTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (drawsLines(type)) {
            bareLine(bare, shapes);
        } else {
            bareBars(bare, shapes);
        }
        const auto t1 = Clock::now();
        chart.recordSeries();
        const auto t2 = Clock::now();
        if (glyphs) {
            bareBars(bare, n);
            columnTime += seconds(Clock::now() - t2);
        }
        bareTime += seconds(t1 - t0);
        typeTime += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = typeTime / bareTime;
    state.counters["bars"] = n;
    if (glyphs) {
        state.counters["glyphs"] = shapes;
        state.counters["columnRatio"] = typeTime / columnTime;
    }
}

void BM_LineColumns(benchmark::State& state) {
    const auto bars = pm::chart::bench::randomWalk(1'000'000);
    const int last = bars->length() - 1;
    // 2,000 pixel columns: the whole series in a 2,000-pixel pane.
    const PaneGeometry pane{QRectF(0, 0, 2000, 1000), 50, 150};
    ChartViewport viewport;
    viewport.barWidth = 2000.0 / bars->length();
    viewport.rightEdge = last;
    TypeLine line;
    double groupTime = 0;
    double readTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        double low = 1e300;
        double high = -1e300;
        for (const double close : bars->closes()) {
            low = close < low ? close : low;
            high = close > high ? close : high;
        }
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
        const auto t1 = Clock::now();
        collectSourceLine(line, pane, viewport, PriceSource::close, *bars, 0, last);
        benchmark::DoNotOptimize(line.points().data());
        const auto t2 = Clock::now();
        readTime += seconds(t1 - t0);
        groupTime += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
        state.counters["points"] = line.count();
    }
    state.counters["ratio"] = groupTime / readTime;
}
BENCHMARK(BM_LineColumns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    for (const ChartType type : allChartTypes()) {
        const std::string name = "BM_ChartType/" + std::string(nameOf(type));
        benchmark::RegisterBenchmark(name.c_str(), BM_ChartType, type)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return pm::chart::bench::runBenchmarks(argc, argv);
}
