#pragma once

// A chart at full-HD size for the frame benchmarks: a controller over a series, its renderer and
// the image it paints into, and the timing loops that compare a frame with its baseline.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "chart/chart_controller.h"
#include "chart/renderer/chart_renderer.h"
#include "chart_bench_support.h"
#include "core/clock.h"

namespace pm::chart::bench {

using Clock = std::chrono::steady_clock;
inline const QSize kScreen(1920, 1080);

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct ChartRig {
    // `setUp` adds studies or styles before the last `visible` bars are brought into view.
    ChartRig(std::shared_ptr<market::BarSeries> series, int visible,
             const std::function<void(ChartController&)>& setUp = {}) {
        controller.setSeries(std::move(series));
        if (setUp) {
            setUp(controller);
        }
        const double plotWidth = kScreen.width() - controller.theme()->priceAxisWidth;
        controller.focusLastBars(visible, plotWidth);
        image.fill(Qt::black);
        frame();
    }
    void frame() {
        QPainter painter(&image);
        renderer.paint(painter, QSizeF(kScreen), ratio);
    }
    // Paints at `r` device pixels per logical pixel from now on, into an image of that many.
    void setRatio(double r) {
        ratio = r;
        image = QImage(kScreen * r, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(r);
        image.fill(Qt::black);
        frame();
    }
    void invalidateAll() {
        for (const auto layer : kLayers) {
            renderer.invalidate(layer);
        }
    }
    std::int64_t records() const {
        std::int64_t sum = 0;
        for (const auto layer : kLayers) {
            sum += renderer.recordCount(layer);
        }
        return sum;
    }

    static constexpr ChartLayer kLayers[] = {ChartLayer::grid, ChartLayer::series,
                                             ChartLayer::objects, ChartLayer::interaction};
    core::FakeClock clock{kStart};
    ChartController controller{clock};
    ChartRenderer renderer{controller};
    QImage image{kScreen, QImage::Format_ARGB32_Premultiplied};
    double ratio = 1;
};

// Runs `baseline` and then `measured` in turns, timing `measured`; "ratio" is the time of
// `measured` over that of `baseline`.
inline void measureAgainst(benchmark::State& state, const std::function<void()>& baseline,
                           const std::function<void()>& measured) {
    double measuredTime = 0;
    double baselineTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        baseline();
        const auto t1 = Clock::now();
        measured();
        const auto t2 = Clock::now();
        baselineTime += seconds(t1 - t0);
        measuredTime += seconds(t2 - t1);
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["ratio"] = measuredTime / baselineTime;
}

// A full frame (every layer re-recorded) against `bare`.
inline void measureFullFrame(benchmark::State& state, ChartRig& chart,
                             const std::function<void()>& bare) {
    measureAgainst(state, bare, [&] {
        chart.invalidateAll();
        chart.frame();
    });
}

// A frame after the chart scrolled by one bar (the layers the scroll marks re-recorded)
// against `bare`. The scroll goes back and forth so the view stays over the same bars.
inline void measurePanFrame(benchmark::State& state, ChartRig& chart,
                            const std::function<void()>& bare) {
    double direction = 1;
    measureAgainst(state, bare, [&] {
        chart.controller.panBy(direction * chart.controller.viewport().barWidth);
        chart.frame();
        direction = -direction;
    });
}

// A frame after a crosshair move (the rest replayed) against a full frame.
inline void measureCrosshairFrame(benchmark::State& state, ChartRig& chart) {
    int step = 0;
    measureAgainst(
        state,
        [&] {
            chart.invalidateAll();
            chart.frame();
        },
        [&] {
            chart.controller.setCrosshair(QPointF(100 + (++step % 500), 300));
            chart.frame();
        });
}

}  // namespace pm::chart::bench
