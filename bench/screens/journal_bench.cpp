// The journal's trades table: a refresh that shows the same day again against building that
// day's table the first time, in one run. Run with
//   bench_journal --benchmark_counters_tabular=true
// Target:
// - BM_JournalRefresh: re-showing an unchanged day of 1,000 trades with fills costs at most 5 %
//   of building its table (ofFirst <= 0.05).

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <vector>

#include "../support/qt_bench_main.h"
#include "app/screens/journal/journal_trades.h"

using namespace pm;
using namespace pm::app::screens::journal;
using BenchClock = std::chrono::steady_clock;

namespace {

constexpr int kTrades = 1000;

double secondsOf(BenchClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::vector<api::TradeWire> dayOfTrades() {
    std::vector<api::TradeWire> trades;
    const std::int64_t day = 1'765'843'200'000;  // a UTC midnight
    for (int i = 0; i < kTrades; ++i) {
        const std::int64_t closed = day + i * 60'000;
        api::TradeWire trade{.id = i + 1,
                             .symbol = i % 3 == 0 ? QStringLiteral("CLD") : QStringLiteral("GLD"),
                             .side = i % 2 == 0 ? QStringLiteral("long") : QStringLiteral("short"),
                             .qty = 3,
                             .entryPrice = 100 + i * 0.01,
                             .exitPrice = 100.5 + i * 0.01,
                             .pnl = i % 5 - 2.0,
                             .fees = 0.75,
                             .openedAtMs = closed - 30'000,
                             .closedAtMs = closed,
                             .liquidation = i % 97 == 0};
        if (i % 4 == 0) {
            trade.tag = QStringLiteral("strategy:v2");
        }
        trade.fills = std::vector<api::TradeFillWire>{{.qty = 2,
                                                       .entryPrice = 100,
                                                       .exitPrice = 100.5,
                                                       .pnl = 1,
                                                       .fees = 0.5,
                                                       .openedAtMs = closed - 30'000,
                                                       .closedAtMs = closed},
                                                      {.qty = 1,
                                                       .entryPrice = 100.1,
                                                       .exitPrice = 100.5,
                                                       .pnl = 0.4,
                                                       .fees = 0.25,
                                                       .openedAtMs = closed - 20'000,
                                                       .closedAtMs = closed}};
        trades.push_back(std::move(trade));
    }
    return trades;
}

void BM_JournalRefresh(benchmark::State& state) {
    const std::vector<api::TradeWire> trades = dayOfTrades();
    double first = 0;
    double refresh = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        QWidget host;
        host.resize(1200, 800);
        const auto t0 = BenchClock::now();
        auto* table = new TradesTable({.zone = QTimeZone::utc()}, &host);
        table->setTrades(trades);
        first += secondsOf(BenchClock::now() - t0);
        // The refresh's reply: an equal copy of the day.
        const std::vector<api::TradeWire> again = trades;
        const auto t1 = BenchClock::now();
        table->setTrades(again);
        const double spent = secondsOf(BenchClock::now() - t1);
        refresh += spent;
        ++rounds;
        state.SetIterationTime(spent);
    }
    state.counters["ofFirst"] = refresh / first;
    state.counters["trades"] = kTrades;
    (void)rounds;
}
BENCHMARK(BM_JournalRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return pm::bench::runQtBenchmarks<QApplication>(argc, argv);
}
