#pragma once

// The bars every study benchmark runs over: one deterministic series of 100,000 one-minute bars,
// built once per run and shared, so the numbers of the different benchmark files compare.

#include <algorithm>
#include <cmath>
#include <vector>

#include "market/studies/study.h"

namespace pm::market::bench {

inline constexpr int kBars = 100'000;

struct BenchColumns {
    std::vector<double> times, open, high, low, close, volume;

    explicit BenchColumns(int n) {
        double price = 1000;
        for (int i = 0; i < n; ++i) {
            const double move =
                std::sin(i * 0.071) * 2 + std::cos(i * 0.013) * 3 + (i % 7 - 3) * 0.2;
            times.push_back(60'000.0 * i);
            open.push_back(price);
            price = std::max(1.0, price + move);
            high.push_back(std::max(open.back(), price) + 0.5 + (i % 5) * 0.1);
            low.push_back(std::min(open.back(), price) - 0.5 - (i % 3) * 0.1);
            close.push_back(price);
            volume.push_back(1000 + (i * 7919) % 5000);
        }
    }

    BarColumns view() const { return {times, open, high, low, close, volume}; }
};

inline const BenchColumns& benchBars() {
    static const BenchColumns columns(kBars);
    return columns;
}

}  // namespace pm::market::bench
