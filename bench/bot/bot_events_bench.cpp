// Today's bot list is rebuilt whenever the fills change: 500 fills merged with 500 report events
// (details read, sentences built, sorted newest first) against sorting the 1,000 rows by time
// alone. The merge should cost at most 3x the sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"
#include "app/settings/terminal_theme.h"
#include "app/strategy/bot_day.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/own_catalog.h"

namespace {

using namespace pm::app;
namespace api = pm::api;

constexpr int kEach = 500;

std::vector<api::StrategyEventWire> reportEvents() {
    static const char* const kinds[] = {"entry", "exit", "target", "stop", "rebalance", "add"};
    std::vector<api::StrategyEventWire> events;
    std::mt19937 random(7);
    for (int i = 0; i < kEach; ++i) {
        const QString kind = kinds[i % std::size(kinds)];
        const QString detail =
            kind == u"rebalance"
                ? QStringLiteral(R"({"outcome":{"ranked":12,"picks":["A","B","C"],"buys":["C"]}})")
                : QStringLiteral(R"({"symbol":"S%1","reason":"exitIf"})").arg(i % 40);
        events.push_back({.atMs = static_cast<std::int64_t>(random() % 86'400'000),
                          .version = 3,
                          .kind = kind,
                          .detail = detail});
    }
    return events;
}

std::vector<strategy::BotFill> botFills() {
    std::vector<strategy::BotFill> fills;
    std::mt19937 random(11);
    for (int i = 0; i < kEach; ++i)
        fills.push_back({.buy = i % 2 == 0,
                         .price = 100.0 + i * 0.25,
                         .quantity = 1.0 + i % 5,
                         .symbol = QStringLiteral("S%1").arg(i % 40),
                         .timeMs = static_cast<std::int64_t>(random() % 86'400'000)});
    return fills;
}

void BM_EventRows(benchmark::State& state) {
    const i18n::Translations texts;
    pm::test::OwnCatalog own;
    const auto events = reportEvents();
    const auto fills = botFills();
    for (auto _ : state) {
        auto rows = strategy::eventRows({.texts = texts,
                                         .fmt = i18n::Fmt::forLocale(i18n::AppLocale::en),
                                         .theme = terminal::TerminalTheme::builtInDark(),
                                         .catalog = own.catalog,
                                         .events = events,
                                         .fills = fills,
                                         .limit = std::nullopt});
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_EventRows);

// The two parts of the merge that the list's own data make unavoidable: reading each event's
// JSON detail, and building each fill's sentence with its formatted numbers.
void BM_ReadDetails(benchmark::State& state) {
    const auto events = reportEvents();
    for (auto _ : state)
        for (const auto& event : events)
            benchmark::DoNotOptimize(strategy::eventDetail(event));
}
BENCHMARK(BM_ReadDetails);

void BM_FillSentences(benchmark::State& state) {
    const i18n::Translations texts;
    pm::test::OwnCatalog own;
    const auto fills = botFills();
    const i18n::Fmt& fmt = i18n::Fmt::forLocale(i18n::AppLocale::en);
    for (auto _ : state)
        for (const auto& fill : fills)
            benchmark::DoNotOptimize(
                strategy::botFillSentence(texts, fmt, fill, std::nullopt, own.catalog));
}
BENCHMARK(BM_FillSentences);

void BM_SortRowsByTime(benchmark::State& state) {
    std::vector<strategy::BotEventRow> unsorted;
    for (const auto& fill : botFills())
        unsorted.push_back(
            {.atMs = fill.timeMs, .mark = 0, .symbol = fill.symbol, .text = fill.symbol});
    for (const auto& event : reportEvents())
        unsorted.push_back(
            {.atMs = event.atMs, .mark = 0, .symbol = std::nullopt, .text = event.kind});
    // As the merge orders them: the indices by time, then each row moved once.
    for (auto _ : state) {
        auto rows = unsorted;
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return rows[a].atMs > rows[b].atMs; });
        std::vector<strategy::BotEventRow> sorted;
        sorted.reserve(rows.size());
        for (const std::size_t i : order) {
            sorted.push_back(std::move(rows[i]));
        }
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SortRowsByTime);

}  // namespace
