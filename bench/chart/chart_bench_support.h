#pragma once

// What the chart benchmarks share: one random-walk bar series and a main that keeps glibc from
// trimming the heap between iterations (which would otherwise dominate the large frees).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "market/bar_series.h"

namespace pm::chart::bench {

inline constexpr std::int64_t kMinute = 60'000;
inline constexpr std::int64_t kStart = 1'700'000'000'000;

// One-minute bars of a seeded random walk from 100; the volume is 10 plus the bar index modulo
// volumeCycle (1: always 10).
inline std::shared_ptr<market::BarSeries> randomWalk(int bars, int volumeCycle = 1) {
    auto s = std::make_shared<market::BarSeries>();
    std::mt19937_64 random(42);
    std::normal_distribution<double> step(0.0, 0.05);
    double price = 100.0;
    for (int i = 0; i < bars; ++i) {
        const double open = price;
        price = std::max(1.0, price + step(random));
        s->append(kStart + std::int64_t{i} * kMinute, {.open = open,
                                                       .high = std::max(open, price) + 0.01,
                                                       .low = std::min(open, price) - 0.01,
                                                       .close = price,
                                                       .volume = 10.0 + i % volumeCycle});
    }
    return s;
}

inline int runBenchmarks(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace pm::chart::bench
