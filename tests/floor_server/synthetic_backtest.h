#pragma once

// Backtests in the test process, without a floor: strategies checked against a catalog of made-up
// contracts (S000, S001, ...) and snapshots of random minute histories, as the floor would take
// them (bars from a day's start through the warm-up to the end).

#include <cmath>
#include <memory>
#include <random>

#include "floor_server/strategy_backtest.h"
#include "strategy_language/checker.h"

namespace pm::test {

inline QString syntheticSymbol(int i) {
    return QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
}

class SyntheticCatalog : public strategy_language::StrategyCatalog {
  public:
    bool isSymbol(const QString& s) const override { return s.startsWith(u'S') && s.size() == 4; }
    bool isCategory(const QString&) const override { return false; }
};

// The text checked and compiled for a universe of `contracts` made-up contracts; none when the
// text does not check.
inline std::shared_ptr<const floor::CompiledStrategy> compileSynthetic(const QString& text,
                                                                       int contracts) {
    const strategy_language::StrategyCheck check =
        strategy_language::checkStrategy(text, SyntheticCatalog());
    if (!check.strategy) {
        return nullptr;
    }
    std::vector<QString> universe;
    for (int i = 0; i < contracts; ++i) {
        universe.push_back(syntheticSymbol(i));
    }
    return std::make_shared<const floor::CompiledStrategy>(
        floor::CompiledStrategy{.version = 1,
                                .strategy = *check.strategy,
                                .settings = floor::StrategySettings::of(check.program),
                                .universe = std::move(universe)});
}

// How a made-up market moves.
struct SyntheticMarket {
    int contracts = 3;
    std::uint64_t seed = 1;
    double minuteVolatility = 0.0015;
    // Volumes drawn from 1 to this: a tenth of it may fill a minute, so thin ones fill over
    // several minutes.
    double maxVolume = 400;
    double gapChance = 0.002;  // a minute without a bar
};

// A snapshot of `days` days to `toMs`, the last `heldBackMs` held back, for the strategy over a
// random walk per contract, with ticks of 0.01, 0.1 or 0.25 and the floor's kinds of fees and
// margins.
inline floor::BacktestSnapshot syntheticSnapshot(
    std::shared_ptr<const floor::CompiledStrategy> strategy, const SyntheticMarket& market,
    std::int64_t toMs, std::int64_t days, std::int64_t heldBackMs = 0) {
    constexpr std::int64_t kMinute = 60'000, kDay = 1440 * kMinute;
    floor::BacktestSnapshot s;
    s.toMs = toMs;
    s.fromMs = toMs - days * kDay;
    s.splitMs = s.toMs - heldBackMs;
    s.warmupMs = floor::warmupOf(*strategy);
    s.startEquity = strategy->settings.cap.value_or(100000);
    const std::int64_t start = (s.fromMs - s.warmupMs) / kDay * kDay;
    std::mt19937_64 random(market.seed);
    std::normal_distribution<double> gaussian(0, 1);
    std::uniform_real_distribution<double> unit(0, 1);
    const double ticks[] = {0.01, 0.1, 0.25};
    for (int i = 0; i < market.contracts; ++i) {
        const double tick = ticks[i % 3];
        auto bars = std::make_shared<std::vector<floor::MinuteBar>>();
        double price = std::round((50 + 40 * unit(random)) / tick) * tick;
        const auto onTick = [tick](double p) {
            return std::max(tick, std::round(p / tick) * tick);
        };
        for (std::int64_t t = start; t < toMs; t += kMinute) {
            const double open = price;
            price = onTick(price * std::exp(market.minuteVolatility * gaussian(random)));
            if (unit(random) < market.gapChance) {
                continue;
            }
            const double wick = price * market.minuteVolatility * std::abs(gaussian(random));
            bars->push_back(
                floor::MinuteBar{.timeMs = t,
                                 .open = open,
                                 .high = onTick(std::max(open, price) + wick),
                                 .low = onTick(std::max(tick, std::min(open, price) - wick)),
                                 .close = price,
                                 .volume = std::floor(1 + unit(random) * market.maxVolume)});
        }
        s.minutes[syntheticSymbol(i)] = floor::MinuteSeries(std::move(bars));
        s.terms[syntheticSymbol(i)] = floor::BacktestTerms{.tickSize = tick,
                                                           .feePerSide = 0.2 + 0.2 * (i % 3),
                                                           .initialMargin = 20.0 + 10.0 * i,
                                                           .positionLimit = i % 2 == 0 ? 0 : 400};
    }
    s.strategy = std::move(strategy);
    return s;
}

}  // namespace pm::test
