#pragma once

// Contestants that take turns: each runs in short batches, the order rotating from round to
// round over many rounds, and each one's fastest batch is its time. On a machine whose speed
// drifts (other processes, frequency changes) the contestants are slowed alike, so their ratio
// stays steady where separate benchmarks would drift apart.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pm::bench {

struct Contestant {
    const char* name;
    std::function<void()> run;
};

// Each contestant's time of one run, in microseconds. A batch lasts about 0.5 ms.
inline std::vector<double> takeTurns(const std::vector<Contestant>& contestants, int rounds) {
    using Clock = std::chrono::steady_clock;
    auto time = [](const Contestant& c, int runs) {
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i) {
            c.run();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    for (const auto& c : contestants) {
        time(c, 3);  // warm caches and the allocator
    }
    const double once = std::max(time(contestants.front(), 5) / 5, 0.05);
    const int batch = std::max(1, static_cast<int>(500 / once));
    std::vector<std::vector<double>> samples(contestants.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < contestants.size(); ++k) {
            const std::size_t who = (k + static_cast<std::size_t>(round)) % contestants.size();
            samples[who].push_back(time(contestants[who], batch) / batch);
        }
    }
    // The fastest batch of each: on a busy machine a batch can only be slowed down (by another
    // process taking the core), never sped up, so the minimum is the steadiest measure.
    // PM_BENCH_MEDIAN=1 takes the median batch instead, to compare with older runs.
    const bool median = std::getenv("PM_BENCH_MEDIAN") != nullptr;
    std::vector<double> times;
    for (auto& s : samples) {
        std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
        times.push_back(median ? s[s.size() / 2] : *std::min_element(s.begin(), s.end()));
    }
    return times;
}

// Reports "<name>_us" for every contestant and "x_<name>", the first contestant's time as a
// ratio of each other's (below 1: the first is faster).
inline void reportTurns(benchmark::State& state, const std::vector<Contestant>& contestants,
                        int rounds) {
    std::vector<double> times;
    for (auto _ : state) {
        times = takeTurns(contestants, rounds);
    }
    for (std::size_t k = 0; k < contestants.size(); ++k) {
        state.counters[std::string(contestants[k].name) + "_us"] = times[k];
        if (k > 0) {
            state.counters[std::string("x_") + contestants[k].name] = times[0] / times[k];
        }
    }
}

}  // namespace pm::bench
