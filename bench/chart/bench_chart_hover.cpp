// A mouse hovering over a chart with 50 order lines: each move hit-tests the regions and sets
// the crosshair and the object hover, as the gesture layer does. Run with
//   bench_chart_hover --benchmark_counters_tabular=true
// Targets: BM_HoverMove stays within 2x of BM_BareDistances (the same moves, a bare loop over
// the same regions computing the same distances); BM_HoverStill (moves that change nothing)
// reports 0 notifications.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "chart/chart_controller.h"
#include "chart/label_cache.h"
#include "chart/order_line_object.h"
#include "chart_bench_support.h"

using namespace pm::chart;

namespace {

constexpr int kObjects = 50;
constexpr double kPaneTop = 0;
constexpr double kPaneHeight = 560;
constexpr double kPlotRight = 924;

// A controller whose 50 order lines have registered their regions as one recording of the
// objects layer would.
struct HoverChart {
    HoverChart() {
        c.setSeries(bench::randomWalk(2000));
        c.setTickSize(0.01);
        c.setPlotWidth(kPlotRight);
        c.autoFitPriceForVisibleRange(95, 105);
        const ChartViewport& v = c.viewport();
        ctx.viewport = v;
        ctx.mainPane =
            PaneGeometry{QRectF(0, kPaneTop, kPlotRight, kPaneHeight), v.priceLow, v.priceHigh};
        ctx.theme = c.theme();
        ctx.labels = &labels;
        ctx.priceDecimals = 2;
        for (int i = 0; i < kObjects; ++i) {
            auto line = std::make_shared<OrderLineObject>(
                QStringLiteral("order:%1").arg(i),
                OrderLineArgs{
                    .price = 95.1 + i * 0.19,
                    .side = i % 2 ? OrderSideLabel::sell : OrderSideLabel::buy,
                    .takeProfit = i % 5 == 0 ? std::optional(96.0 + i * 0.15) : std::nullopt,
                    .quantity = 1.0 + i,
                    .orderType = QStringLiteral("limit")});
            c.addObject(line);
        }
        c.resetObjectHits();
        for (const auto& object : c.objects()) {
            ChartHitRegistrar registrar(c.hitTester(), object->id(), ctx);
            object->registerHit(registrar, ctx);
        }
        viewport = ctx.viewport;
        // A sweep across the plot, up and down through the lines.
        for (int i = 0; i < 256; ++i) {
            points.emplace_back(40 + (i * 37) % 880, 5 + (i * 53) % 550);
        }
        handle = c.addListener([this] { ++notifications; });
    }

    void move(QPointF p) {
        const auto hit = c.objectHitAt(p, 0, kPaneHeight, kPlotRight, kPaneTop);
        c.setCrosshair(p);
        c.setObjectHover(hit ? std::optional(hit->target) : std::nullopt);
    }

    ChartController c;
    LabelCache labels;
    ChartPaintContext ctx;
    ChartViewport viewport;
    std::vector<QPointF> points;
    std::int64_t notifications = 0;
    pm::core::ListenerList<>::Handle handle;
};

void BM_HoverMove(benchmark::State& state) {
    HoverChart chart;
    for (auto _ : state) {
        for (const QPointF& p : chart.points) {
            chart.move(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chart.points.size()));
    state.counters["regions"] = chart.c.hitTester().size();
}
BENCHMARK(BM_HoverMove);

// The floor: the same distances over a plain copy of the regions, nothing else.
void BM_BareDistances(benchmark::State& state) {
    HoverChart chart;
    struct Box {
        double barFrom, barTo, low, high;
    };
    std::vector<Box> boxes;
    for (const auto& e : chart.c.hitTester().entries()) {
        boxes.push_back({e.barFrom, e.barTo, e.priceLow, e.priceHigh});
    }
    const ChartViewport& v = chart.viewport;
    const double w = v.barWidth;
    const double range = v.priceHigh - v.priceLow;
    const double k = kPaneHeight / range;
    for (auto _ : state) {
        for (const QPointF& p : chart.points) {
            const double bar = v.rightEdge - (kPlotRight - p.x()) / w;
            const double price = v.priceHigh - (p.y() - kPaneTop) / kPaneHeight * range;
            double best = std::numeric_limits<double>::infinity();
            int chosen = -1;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const Box& b = boxes[i];
                const double dx = bar < b.barFrom ? (b.barFrom - bar) * w
                                                  : (bar > b.barTo ? (bar - b.barTo) * w : 0.0);
                const double dy = price < b.low ? (b.low - price) * k
                                                : (price > b.high ? (price - b.high) * k : 0.0);
                const double d = std::max(dx, dy);
                if (dx <= 10 && dy <= 10 && d <= best) {
                    best = d;
                    chosen = static_cast<int>(i);
                }
            }
            benchmark::DoNotOptimize(chosen);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chart.points.size()));
}
BENCHMARK(BM_BareDistances);

// The pointer resting on one line: every move after the first changes nothing.
void BM_HoverStill(benchmark::State& state) {
    HoverChart chart;
    const QPointF p(300, chart.ctx.mainPane.valueToY(95.1 + 10 * 0.19) + 3);
    chart.move(p);
    const std::int64_t before = chart.notifications;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            chart.move(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["notifications"] = static_cast<double>(chart.notifications - before);
}
BENCHMARK(BM_HoverStill);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    return pm::chart::bench::runBenchmarks(argc, argv);
}
