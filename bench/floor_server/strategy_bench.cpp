// The floor's bots: a backtest of a typical strategy (rsi on 1h, top 5 every 4 hours, exit if,
// an ATR stop) over 30 days of minute bars of 20 contracts, beside a bare sma pass over the same
// closes; and one live rebalance step of that bot over the 20 contracts. Run with
//   bench_floor_strategy --benchmark_counters_tabular=true
// Targets: the backtest under 1 s on one core; the live step under 10 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "floor_server/strategy_backtest.h"
#include "market/studies/ta.h"
#include "strategy_language/checker.h"

using namespace pm;
using namespace pm::floor;
namespace sl = pm::strategy_language;

namespace {

constexpr int kContracts = 20;
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 1440 * kMinute;
constexpr std::int64_t kEndMs = 1767607200000;  // 2026-01-05 10:00 UTC
constexpr int kDays = 33;                       // 30 and the warm-up

const char* kText =
    "strategy \"Bench\"\nuniverse all\nscore ta.rsi(close, 14) on 1h\npick top 5\n"
    "rebalance every 4h\nexit if ta.rsi(close, 14) > 70 on 1h\nstop 2 * ta.atr(14) on 1h\n";

QString symbolOf(int i) {
    return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
}

class BenchCatalog : public sl::StrategyCatalog {
  public:
    bool isSymbol(const QString& s) const override { return s.startsWith(u'S') && s.size() == 4; }
    bool isCategory(const QString&) const override { return false; }
};

struct Setup {
    BacktestSnapshot snapshot;
    std::vector<std::vector<double>> closes;
};

const Setup& setup() {
    static const Setup s = [] {
        Setup out;
        const sl::StrategyCheck check = sl::checkStrategy(QString::fromUtf8(kText), BenchCatalog());
        std::vector<QString> universe;
        for (int i = 0; i < kContracts; ++i)
            universe.push_back(symbolOf(i));
        auto compiled = std::make_shared<CompiledStrategy>(
            CompiledStrategy{.version = 1,
                             .strategy = *check.strategy,
                             .settings = StrategySettings::of(check.program),
                             .universe = std::move(universe)});
        out.snapshot.strategy = compiled;
        out.snapshot.toMs = kEndMs;
        out.snapshot.fromMs = kEndMs - 30 * kDay;
        out.snapshot.splitMs = kEndMs - 14 * kDay;
        out.snapshot.warmupMs = warmupOf(*compiled);
        std::mt19937_64 random(7);
        std::normal_distribution<double> gaussian(0, 1);
        for (int i = 0; i < kContracts; ++i) {
            auto bars = std::make_shared<std::vector<MinuteBar>>();
            std::vector<double> closes;
            double price = 50.0 + i;
            for (std::int64_t t = kEndMs - kDays * kDay; t < kEndMs; t += kMinute) {
                const double open = price;
                price *= std::exp(0.0006 * gaussian(random));
                bars->push_back(MinuteBar{.timeMs = t,
                                          .open = open,
                                          .high = std::max(open, price) * 1.0002,
                                          .low = std::min(open, price) * 0.9998,
                                          .close = price,
                                          .volume = 200});
                closes.push_back(price);
            }
            out.snapshot.minutes[symbolOf(i)] = std::move(bars);
            out.snapshot.terms[symbolOf(i)] = BacktestTerms{
                .tickSize = 0.01, .feePerSide = 0.5, .initialMargin = 10, .positionLimit = 0};
            out.closes.push_back(std::move(closes));
        }
        return out;
    }();
    return s;
}

void BM_Backtest(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        const BacktestOutcome outcome =
            runBacktest(s.snapshot, std::chrono::steady_clock::now() + std::chrono::minutes(5));
        benchmark::DoNotOptimize(outcome.report);
    }
}
BENCHMARK(BM_Backtest)->Unit(benchmark::kMillisecond);

// The floor of what any evaluation costs: one sma over every contract's minute closes.
void BM_SmaPassOverTheSameCloses(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        for (const std::vector<double>& closes : s.closes) {
            benchmark::DoNotOptimize(market::ta::sma(closes, 14));
        }
    }
}
BENCHMARK(BM_SmaPassOverTheSameCloses)->Unit(benchmark::kMillisecond);

// A broker that fills at once at the last close: the engine's own cost of a rebalance.
class InstantBroker final : public StrategyBroker {
  public:
    explicit InstantBroker(const StrategyBars& bars) : bars_(bars) {}
    double equity() const override { return 100000; }
    std::optional<double> price(const QString& symbol) const override {
        return bars_.minutes().at(symbol).back().close;
    }
    std::int64_t held(const QString& symbol) const override {
        const auto it = held_.find(symbol);
        return it == held_.end() ? 0 : it->second;
    }
    double tickSize(const QString&) const override { return 0.01; }
    double entryPrice(const QString& symbol) const override { return *price(symbol); }
    bool traderHolds(const QString&) const override { return false; }
    // No margin, fee or limit: every order fills.
    std::optional<Terms> terms(const QString&) const override { return Terms{}; }
    double accountEquity() const override { return 100000; }
    double marginInUse() const override { return 0; }
    std::optional<QString> order(const QString& symbol, std::int64_t qty, int) override {
        held_[symbol] += qty;
        return std::nullopt;
    }
    void setStop(const QString&, std::optional<double>) override {}
    void setEntryStop(const QString&, double) override {}
    void setTrail(const QString&, const broker::TrailPlan&) override {}

  private:
    const StrategyBars& bars_;
    std::map<QString, std::int64_t> held_;
};

void BM_LiveRebalanceStep(benchmark::State& state) {
    const Setup& s = setup();
    // The live step reads its lookback: a few days of minutes, as the floor hands them over.
    std::map<QString, MinuteSeries> recent;
    for (const auto& [symbol, bars] : s.snapshot.minutes) {
        const std::vector<MinuteBar>& all = *bars.chunks().back();
        recent[symbol] = std::make_shared<std::vector<MinuteBar>>(all.end() - 3 * 1440, all.end());
    }
    const CompiledStrategy& strategy = *s.snapshot.strategy;
    for (auto _ : state) {
        const StrategyBars bars(recent, kEndMs,
                                [&](const sl::StrategyUniverse&) { return strategy.universe; });
        InstantBroker broker(bars);
        TraderBot bot;
        bot.state = QStringLiteral("running");
        StrategyEngine(strategy, broker, bars).minute(bot, kEndMs, true, false);
        benchmark::DoNotOptimize(bot.holdings);
    }
}
BENCHMARK(BM_LiveRebalanceStep)->Unit(benchmark::kMillisecond);

}  // namespace
