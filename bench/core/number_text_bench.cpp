// Number texts are written for every price and quantity a table shows: they must stay cheap.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/number_text.h"
#include "core/random.h"

namespace {

std::vector<double> samplePrices() {
    // The fixed seed gives every run, and both benchmarks, the same values to format.
    const auto random = pm::core::RandomSource::seeded(1);
    std::vector<double> prices;
    // The count must stay a power of two and match the mask 1023 in the loops below: index 1024
    // wraps to 0 without a division.
    for (int i = 0; i < 1024; ++i) {
        prices.push_back(random->nextDouble() * 10000.0);
    }
    return prices;
}

void BM_DoubleToShortestString(benchmark::State& state) {
    const auto prices = samplePrices();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pm::core::doubleToShortestString(prices[i++ & 1023]));
    }
}
BENCHMARK(BM_DoubleToShortestString);

void BM_DoubleToFixedString(benchmark::State& state) {
    const auto prices = samplePrices();
    // The number of decimals comes from the registration below, one run with 2 and one with 8.
    const int digits = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pm::core::doubleToFixedString(prices[i++ & 1023], digits));
    }
}
BENCHMARK(BM_DoubleToFixedString)->Arg(2)->Arg(8);

}  // namespace
