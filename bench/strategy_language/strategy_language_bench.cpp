// The editor re-parses, re-formats and re-renders the whole text on every keystroke.
#include <benchmark/benchmark.h>

#include <QString>

#include "strategy_language/checker.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"
#include "support/typical_strategy.h"

namespace {

using namespace pm::strategy_language;
using BenchCatalog = pm::bench::TypicalCatalog;
using pm::bench::typicalStrategy;

QString largeText() {
    QString text;
    const QString unit = typicalStrategy();
    while (text.count(u'\n') < 5000)
        text += unit;
    return text;
}

void BM_ParseTypical(benchmark::State& state) {
    const QString text = typicalStrategy();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseStrategy(text));
}
BENCHMARK(BM_ParseTypical)->Unit(benchmark::kMicrosecond);

void BM_FormatTypical(benchmark::State& state) {
    const StrategyProgram program = parseStrategy(typicalStrategy());
    for (auto _ : state)
        benchmark::DoNotOptimize(formatStrategy(program));
}
BENCHMARK(BM_FormatTypical)->Unit(benchmark::kMicrosecond);

void BM_RenderTypical(benchmark::State& state) {
    const StrategyProgram program = parseStrategy(typicalStrategy());
    for (auto _ : state)
        benchmark::DoNotOptimize(renderStrategy(program));
}
BENCHMARK(BM_RenderTypical)->Unit(benchmark::kMicrosecond);

void BM_ParseLarge(benchmark::State& state) {
    const QString text = largeText();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseStrategy(text));
}
BENCHMARK(BM_ParseLarge)->Unit(benchmark::kMillisecond);

void BM_FormatLarge(benchmark::State& state) {
    const StrategyProgram program = parseStrategy(largeText());
    for (auto _ : state)
        benchmark::DoNotOptimize(formatStrategy(program));
}
BENCHMARK(BM_FormatLarge)->Unit(benchmark::kMillisecond);

void BM_CheckTypical(benchmark::State& state) {
    const QString text = typicalStrategy();
    const BenchCatalog catalog;
    if (!checkStrategy(text, catalog).errors.empty())
        state.SkipWithError("typical strategy has errors");
    for (auto _ : state)
        benchmark::DoNotOptimize(checkStrategy(text, catalog));
}
BENCHMARK(BM_CheckTypical)->Unit(benchmark::kMicrosecond);

void BM_CheckLarge(benchmark::State& state) {
    const QString text = largeText();
    const BenchCatalog catalog;
    for (auto _ : state)
        benchmark::DoNotOptimize(checkStrategy(text, catalog));
}
BENCHMARK(BM_CheckLarge)->Unit(benchmark::kMillisecond);

// Each let calls the one before twice: written out in full, f20 would be a million calls.
void BM_CheckAdversarialLetChain(benchmark::State& state) {
    QString text = QStringLiteral(
        "strategy \"s\"\nuniverse all\nscore close\npick top 3\nrebalance hourly\nlet f1(x) = x + "
        "1\n");
    for (int i = 2; i <= 20; ++i)
        text += QStringLiteral("let f%1(x) = f%2(f%2(x))\n").arg(i).arg(i - 1);
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("skip if f20(close) > 0\n");
    const BenchCatalog catalog;
    for (auto _ : state)
        benchmark::DoNotOptimize(checkStrategy(text, catalog));
}
BENCHMARK(BM_CheckAdversarialLetChain)->Unit(benchmark::kMillisecond);

}  // namespace
