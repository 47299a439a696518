// A catalog-sized document: parsing, strict reading and writing it back.
#include <benchmark/benchmark.h>

#include "core/json.h"

namespace {

// Writes 500 contracts that mix strings, integers, fractions and booleans. Contract 4, for
// example, is SYM4 with 4 decimals, price 101.0 and tradable true.
std::string sampleDocument() {
    pm::core::Json contracts = pm::core::Json::array();
    for (int i = 0; i < 500; ++i) {
        contracts.push_back({{"symbol", "SYM" + std::to_string(i)},
                             {"decimals", i % 6},
                             {"price", 100.0 + i * 0.25},
                             {"tradable", i % 3 != 0}});
    }
    return pm::core::writeJson(pm::core::Json{{"version", 3}, {"contracts", contracts}});
}

void BM_ParseAndRead(benchmark::State& state) {
    const std::string text = sampleDocument();
    for (auto _ : state) {
        const pm::core::Json document = pm::core::parseJson(text);
        // Both fields of every contract go into the sum handed to DoNotOptimize, so the compiler
        // cannot drop the reads.
        double sum = 0;
        for (const auto& contract : pm::core::readArray(document, "contracts")) {
            sum +=
                pm::core::readDouble(contract, "price") + pm::core::readInt(contract, "decimals");
        }
        benchmark::DoNotOptimize(sum);
    }
    // Throughput counts the input text once per iteration, though the time covers the reads as
    // well as the parse.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndRead);

void BM_Write(benchmark::State& state) {
    // Parsed once outside the loop, so only the writing is timed.
    const pm::core::Json document = pm::core::parseJson(sampleDocument());
    for (auto _ : state) {
        benchmark::DoNotOptimize(pm::core::writeJson(document));
    }
}
BENCHMARK(BM_Write);

}  // namespace
