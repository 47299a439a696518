// The oscillator, channel, volatility and trend studies over 100,000 bars, in the same run as the
// memory-bound baseline of studies_bench.cpp (compare each with Baseline/<its plot count>), and
// the rank correlation index with long windows, whose cost grows with the window by definition.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "market/studies/study_families.h"

using namespace pm::market;

namespace {

constexpr int kBars = 100'000;

// The same bars as studies_bench.cpp, so the two sets of numbers compare.
struct FamilyColumns {
    std::vector<double> times, open, high, low, close, volume;

    explicit FamilyColumns(int n) {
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

const FamilyColumns& familyBars() {
    static const FamilyColumns columns(kBars);
    return columns;
}

void runStudy(benchmark::State& state, const Study* s, nlohmann::ordered_json saved) {
    const BarColumns b = familyBars().view();
    const StudyArgs args(s->meta(), saved);
    for (auto _ : state) {
        StudyOutput out = s->compute(b, args);
        benchmark::DoNotOptimize(out.values.size());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
    state.counters["plots"] = static_cast<double>(s->meta().plots.size());
}

void rciByLength(benchmark::State& state, const Study* rci) {
    runStudy(state, rci, {{"length", state.range(0)}});
}

[[maybe_unused]] const bool registered = [] {
    for (const StudyList* list :
         {&oscillatorStudies(), &channelStudies(), &volatilityStudies(), &trendStudies()}) {
        for (const StudyPtr& s : *list) {
            benchmark::RegisterBenchmark(("Study/" + s->meta().id).c_str(), runStudy, s.get(),
                                         nlohmann::ordered_json::object());
        }
    }
    for (const StudyPtr& s : oscillatorStudies()) {
        if (s->meta().id == "rci") {
            benchmark::RegisterBenchmark("Rci/length", rciByLength, s.get())
                ->Arg(10)
                ->Arg(100)
                ->Arg(1000)
                ->Arg(5000);
        }
    }
    return true;
}();

}  // namespace
