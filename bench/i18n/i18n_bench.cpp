/*
 * Times the ways to get a text out of the language tree: by dotted string key, through typed
 * members, and through a text function found by key, plus the building of the tree itself. The
 * lookups share one static tree, made on first use, which each of them fetches before its loop so
 * that construction stays out of the timing. Their QString keys and arguments are made ahead for
 * the same reason.
 */
#include "app/i18n/translations.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using pm::app::i18n::Translations;

const Translations& english() {
    static const Translations tree;
    return tree;
}

void BM_LookupByKey(benchmark::State& state) {
    const Translations& t = english();
    const std::vector<QString> keys = {
        QStringLiteral("common.ok"), QStringLiteral("settings.account.floorNameGithub"),
        QStringLiteral("strategyTrading.explain.columns.rank"), QStringLiteral("ladder.recenter"),
        QStringLiteral("studies.bb.choices.maType.SMMA (RMA)")};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t[keys[i]]);
        // Cycles through keys of two to five segments, so the result is a mean over different
        // depths.
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_LookupByKey);

void BM_LookupUnknownKey(benchmark::State& state) {
    const Translations& t = english();
    // Shares everything up to floorNameGit with a key used in BM_LookupByKey, so a comparison from
    // the front goes deep before it fails.
    const QString key = QStringLiteral("settings.account.floorNameGitlab");
    for (auto _ : state)
        benchmark::DoNotOptimize(t[key]);
}
BENCHMARK(BM_LookupUnknownKey);

void BM_TypedFixedText(benchmark::State& state) {
    const Translations& t = english();
    // Takes the address of the returned text, so no QString copy is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(&t.ticket.quickQty.oneMore());
}
BENCHMARK(BM_TypedFixedText);

void BM_TypedTextWithParameters(benchmark::State& state) {
    const Translations& t = english();
    const QString when = QStringLiteral("Signed in with GitHub");
    for (auto _ : state)
        benchmark::DoNotOptimize(t.settings.account.floorNameGithub({.signedInWith = when}));
}
BENCHMARK(BM_TypedTextWithParameters);

void BM_TypedPluralText(benchmark::State& state) {
    const Translations& t = english();
    const QString count = QStringLiteral("12");
    for (auto _ : state)
        benchmark::DoNotOptimize(t.ticket.contractCount({.count = count, .n = 12}));
}
BENCHMARK(BM_TypedPluralText);

void BM_TextFunctionByKey(benchmark::State& state) {
    const Translations& t = english();
    const QString key = QStringLiteral("journal.dayTotals");
    for (auto _ : state) {
        // Lookup, argument list and call are timed together; fn is dereferenced at once, so the
        // key must name a text function.
        const auto fn = t[key];
        benchmark::DoNotOptimize(fn->operator()({{u"best", "+9"},
                                                 {u"fees", "1"},
                                                 {u"gross", "+12"},
                                                 {u"trades", "3 trades"},
                                                 {u"won", "67%"},
                                                 {u"worst", "-2"}}));
    }
}
BENCHMARK(BM_TextFunctionByKey);

// Destruction is timed as well, since the temporary tree dies within each pass.
void BM_BuildLanguageTree(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Translations());
}
BENCHMARK(BM_BuildLanguageTree);

}  // namespace
