// The editor's work per keystroke and per completion, against the language's own passes over
// the same text, and the diff of two long versions.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QString>
#include <QStringList>

#include "app/strategy/editor/strategy_completion.h"
#include "app/strategy/editor/strategy_diff.h"
#include "app/strategy/editor/strategy_highlight.h"
#include "strategy_language/checker.h"
#include "strategy_language/parser.h"
#include "support/typical_strategy.h"

namespace strategy_editor_bench {

namespace sl = pm::strategy_language;
using pm::bench::TypicalCatalog;
using pm::bench::typicalStrategy;
using namespace pm::app::strategy;

// The text with one letter typed in the middle of a rule, as after a keystroke.
QString typedStrategy() {
    QString text = typicalStrategy();
    text.insert(text.indexOf(u"skip if vol > 0.2") + 11, u'u');
    return text;
}

void BM_CheckAlone(benchmark::State& state) {
    const QString text = typedStrategy();
    const TypicalCatalog catalog;
    for (auto _ : state)
        benchmark::DoNotOptimize(sl::checkStrategy(text, catalog));
}
BENCHMARK(BM_CheckAlone)->Unit(benchmark::kMicrosecond);

// What the editor does on each change: colour (its cache keeps the lines the keystroke did not
// touch), check and place the error marks. The texts before and after the keystroke alternate,
// so that every round is a change.
void BM_Keystroke(benchmark::State& state) {
    const QString texts[] = {typicalStrategy(), typedStrategy()};
    const TypicalCatalog catalog;
    if (sl::checkStrategy(texts[1], catalog).errors.empty())
        state.SkipWithError("the typed text should have an error to mark");
    StrategyHighlightCache cache;
    int round = 0;
    for (auto _ : state) {
        const QString& text = texts[round++ % 2];
        const StrategyHighlightSpans& spans = cache.spans(text);
        const sl::StrategyCheck check = sl::checkStrategy(text, catalog);
        benchmark::DoNotOptimize(strategyErrorStarts(text, spans, check.errors));
    }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

// The same without the cache: every line lexed again.
void BM_KeystrokeUncached(benchmark::State& state) {
    const QString text = typedStrategy();
    const TypicalCatalog catalog;
    for (auto _ : state) {
        const StrategyHighlightSpans spans = highlightStrategy(text);
        const sl::StrategyCheck check = sl::checkStrategy(text, catalog);
        benchmark::DoNotOptimize(strategyErrorStarts(text, spans, check.errors));
    }
}
BENCHMARK(BM_KeystrokeUncached)->Unit(benchmark::kMicrosecond);

void BM_ParseAlone(benchmark::State& state) {
    const QString text = typicalStrategy();
    for (auto _ : state)
        benchmark::DoNotOptimize(sl::parseStrategy(text));
}
BENCHMARK(BM_ParseAlone)->Unit(benchmark::kMicrosecond);

// The general case: a lower-case prefix inside a rule, which parses the whole text for the
// strategy's inputs and lets.
void BM_CompleteGeneral(benchmark::State& state) {
    const QString text = typicalStrategy();
    const int caret = int(text.indexOf(u"skip if vol > 0.2") + 10);
    const StrategyCompletionLists lists{.categories = {"energy", "tech"},
                                        .symbols = {"BTC", "ETH", "XYZ"}};
    if (!completeStrategy(text, caret, false, lists))
        state.SkipWithError("nothing to complete");
    for (auto _ : state)
        benchmark::DoNotOptimize(completeStrategy(text, caret, false, lists));
}
BENCHMARK(BM_CompleteGeneral)->Unit(benchmark::kMicrosecond);

// Two 2,000-line versions that differ in 50 lines spread over the text.
void BM_Diff2000Lines(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    const QStringList unit = typicalStrategy().split(u'\n');
    QStringList before;
    while (before.size() < 2000)
        before.append(
            unit[before.size() % unit.size()] +
            (before.size() % 3 == 0 ? QString() : QStringLiteral(" # %1").arg(before.size())));
    QStringList after = before;
    for (int i = 0; i < 50; ++i)
        after[17 + i * 39] += QStringLiteral(" # changed");
    const QString a = before.join(u'\n');
    const QString b = after.join(u'\n');
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto diff = diffStrategy(a, b);
        lines = diff.size();
        benchmark::DoNotOptimize(diff.data());
    }
    // The table: two bytes a cell over the lines after the common start.
    const double cells = double(2000 - 17 + 1) * double(2000 - 17 + 1);
    state.counters["table_MB"] = cells * 2 / (1024.0 * 1024.0);
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_Diff2000Lines)->Unit(benchmark::kMillisecond);

}  // namespace strategy_editor_bench
