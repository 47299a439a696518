#include "floor_server/strategy_backtest.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <random>
#include <set>

#include "floor_server/floor_bounds.h"
#include "floor_server/floor_random.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"
#include "floor_server/strategy_backtest_broker.h"
#include "floor_server/strategy_history.h"
#include "floor_server/strategy_live.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;

// Minute bars before the first real one, made backwards by the floor's random walk.
std::vector<MinuteBar> simulatedBefore(const QString& symbol, const SimulatedStretch& s) {
    std::mt19937_64 random(s.seed ^ stableHash(symbol) ^ 0x5eedULL);
    draws::Gaussian gaussian;
    const double sigma = s.dailyVolatility / std::sqrt(1440.0);
    std::poisson_distribution<std::int64_t> trades(s.tradesPerSecond * 60.0 * 2.0);
    std::vector<MinuteBar> bars;
    bars.reserve(
        static_cast<std::size_t>(std::max<std::int64_t>(0, (s.firstMs - s.fromMs) / kMinuteMs)));
    double close = s.firstOpen;
    for (std::int64_t t = s.firstMs - kMinuteMs; t >= s.fromMs; t -= kMinuteMs) {
        const double open = close * std::exp(-sigma * gaussian(random));
        const double wick = sigma * 0.5;
        MinuteBar bar{.timeMs = t, .open = open, .high = 0, .low = 0, .close = close, .volume = 0};
        bar.high = std::max(open, close) * std::exp(std::abs(gaussian(random)) * wick);
        bar.low = std::min(open, close) * std::exp(-std::abs(gaussian(random)) * wick);
        bar.volume = 1 + static_cast<double>(trades(random));
        bars.push_back(bar);
        close = open;
    }
    std::reverse(bars.begin(), bars.end());
    return bars;
}

// A made-up stretch is a function of its symbol and stretch alone, walked backwards from its
// first real bar, so a stretch reaching less far back is the newest part of one reaching
// further. The backtests of one moment (the templates' samples over every contract, each with its
// own warm-up, a sweep, the assistant's drafts) ask for the same walks: the longest walk of each
// is kept, the least recently used going first past a number of bars.
class KeptStretches {
  public:
    static KeptStretches& instance() {
        static KeptStretches kept;
        return kept;
    }

    std::shared_ptr<const std::vector<MinuteBar>> of(const QString& symbol,
                                                     const SimulatedStretch& s) {
        {
            const std::lock_guard lock(mutex_);
            const auto walk = find(symbol, s);
            if (walk != walks_.end() && walk->stretch.fromMs <= s.fromMs) {
                walks_.splice(walks_.end(), walks_, walk);
                return newestOf(walk->bars, s.fromMs);
            }
        }
        // Made outside the lock: two workers asking at once both make it, which is only work.
        auto bars = std::make_shared<const std::vector<MinuteBar>>(simulatedBefore(symbol, s));
        const std::lock_guard lock(mutex_);
        if (const auto walk = find(symbol, s); walk != walks_.end()) {
            keptBars_ -= walk->bars->size();
            walks_.erase(walk);
        }
        walks_.push_back({symbol, s, bars});
        keptBars_ += bars->size();
        while (keptBars_ > kKeptBars && walks_.size() > 1) {
            keptBars_ -= walks_.front().bars->size();
            walks_.pop_front();
        }
        return bars;
    }

  private:
    static constexpr std::size_t kKeptBars = 2'500'000;  // every contract over two months
    struct Walk {
        QString symbol;
        SimulatedStretch stretch;
        std::shared_ptr<const std::vector<MinuteBar>> bars;
    };

    // The walk that starts where this stretch starts, however far back it reached.
    std::list<Walk>::iterator find(const QString& symbol, const SimulatedStretch& s) {
        return std::find_if(walks_.begin(), walks_.end(), [&](const Walk& w) {
            const SimulatedStretch& k = w.stretch;
            return w.symbol == symbol && k.dailyVolatility == s.dailyVolatility &&
                   k.tradesPerSecond == s.tradesPerSecond && k.seed == s.seed &&
                   k.firstOpen == s.firstOpen && k.firstMs == s.firstMs;
        });
    }
    static std::shared_ptr<const std::vector<MinuteBar>> newestOf(
        const std::shared_ptr<const std::vector<MinuteBar>>& bars, std::int64_t fromMs) {
        const auto from =
            std::lower_bound(bars->begin(), bars->end(), fromMs,
                             [](const MinuteBar& bar, std::int64_t t) { return bar.timeMs < t; });
        return from == bars->begin()
                   ? bars
                   : std::make_shared<const std::vector<MinuteBar>>(from, bars->end());
    }

    std::mutex mutex_;
    std::list<Walk> walks_;  // least recently used first
    std::size_t keptBars_ = 0;
};

const MinuteBar* lastClosedBy(const BacktestSnapshot& s, const QString& symbol, std::int64_t t) {
    const auto it = s.minutes.find(symbol);
    return it == s.minutes.end() ? nullptr : it->second.lastOpenedBy(t - kMinuteMs);
}

api::BacktestPeriodWire periodOf(std::int64_t from, std::int64_t to, double startEquity,
                                 double endEquity, double maxDrawdown,
                                 const BacktestBroker::Period& p, double holdStart,
                                 double holdEnd) {
    api::BacktestPeriodWire wire;
    wire.fromMs = from;
    wire.toMs = to;
    wire.returnPercent = startEquity > 0 ? (endEquity / startEquity - 1) * 100 : 0;
    wire.maxDrawdownPercent = maxDrawdown * 100;
    wire.trades = p.trades;
    wire.turnover = roundMoney(p.turnover);
    wire.fees = roundMoney(p.fees);
    wire.holdReturnPercent = holdStart > 0 ? (holdEnd / holdStart - 1) * 100 : 0;
    return wire;
}

}  // namespace

std::int64_t warmupOf(const CompiledStrategy& compiled) {
    const sl::Strategy& strategy = compiled.strategy;
    std::int64_t longest = 0;
    const auto add = [&](const sl::StrategyLine& line) {
        for (const auto* counts : {&line.lookback.lookback, &line.lookback.warmup}) {
            for (const auto& [tf, bars] : *counts) {
                longest = std::max<std::int64_t>(longest,
                                                 (bars + 1) * sl::timeframeMinutes(tf) * kMinuteMs);
            }
        }
        longest = std::max<std::int64_t>(longest, sl::timeframeMinutes(line.timeframe) * kMinuteMs);
    };
    for (const sl::StrategyLine& l : strategy.skips)
        add(l);
    add(strategy.score);
    if (strategy.weight)
        add(*strategy.weight);
    if (strategy.enter)
        add(*strategy.enter);
    for (const sl::StrategyLine& l : strategy.exits)
        add(l);
    if (strategy.add)
        add(strategy.add->line);
    if (strategy.stop)
        add(*strategy.stop);
    for (const sl::StrategyTarget& t : strategy.targets)
        add(t.line);
    // An ATR trail reads the completed bars of its timeframe the floor's trail reads (three
    // lengths and one) before the one in progress.
    if (const std::optional<broker::TrailPlan>& trail = compiled.settings.trail;
        trail && trail->distance == broker::TrailDistance::atr) {
        longest = std::max<std::int64_t>(
            longest, (trail->atrLength * 3 + 2) *
                         sl::timeframeMinutes(compiled.settings.trailTimeframe) * kMinuteMs);
    }
    return longest;
}

void makeUpHistory(BacktestSnapshot& s) {
    for (const auto& [symbol, stretch] : s.toSimulate) {
        MinuteSeries series(KeptStretches::instance().of(symbol, stretch));
        if (const auto real = s.minutes.find(symbol); real != s.minutes.end()) {
            for (const MinuteSeries::Chunk& chunk : real->second.chunks()) {
                series.append(chunk);  // the real bars stay shared
            }
        }
        s.minutes[symbol] = std::move(series);
    }
    s.toSimulate.clear();
}

BacktestSnapshot withStrategy(const BacktestSnapshot& base,
                              std::shared_ptr<const CompiledStrategy> strategy) {
    BacktestSnapshot s = base;
    s.warmupMs = warmupOf(*strategy);
    s.startEquity = strategy->settings.cap.value_or(100000);
    s.strategy = std::move(strategy);
    return s;
}

BacktestSnapshot backtestSnapshot(const FloorState& state,
                                  std::shared_ptr<const CompiledStrategy> strategy,
                                  std::int64_t nowMs, std::int64_t barsWarmupMs,
                                  std::optional<std::int64_t> fromMs) {
    BacktestSnapshot s;
    s.toMs = nowMs / kMinuteMs * kMinuteMs;
    s.fromMs = fromMs ? std::min(s.toMs, *fromMs / kMinuteMs * kMinuteMs) : s.toMs - 30 * kDayMs;
    s.splitMs = fromMs ? s.toMs : s.toMs - 14 * kDayMs;
    s.warmupMs = warmupOf(*strategy);
    s.startEquity = strategy->settings.cap.value_or(100000);
    std::set<QString> symbols(strategy->universe.begin(), strategy->universe.end());
    const auto lines = [&] {
        std::vector<const sl::StrategyLine*> all{&strategy->strategy.score};
        for (const auto& l : strategy->strategy.skips)
            all.push_back(&l);
        for (const auto& l : strategy->strategy.exits)
            all.push_back(&l);
        if (strategy->strategy.weight)
            all.push_back(&*strategy->strategy.weight);
        if (strategy->strategy.enter)
            all.push_back(&*strategy->strategy.enter);
        if (strategy->strategy.stop)
            all.push_back(&*strategy->strategy.stop);
        if (strategy->strategy.add)
            all.push_back(&strategy->strategy.add->line);
        for (const auto& t : strategy->strategy.targets)
            all.push_back(&t.line);
        return all;
    }();
    for (const sl::StrategyLine* line : lines) {
        for (const QString& sym : line->symbols)
            symbols.insert(sym);
        for (const sl::StrategyUniverse& u : line->universes) {
            s.universes[u.key()] = resolveUniverse(state, u);
            for (const QString& sym : s.universes[u.key()])
                symbols.insert(sym);
        }
    }
    // From a day's start: every bar of every timeframe whole, as the floor's own history has it.
    const std::int64_t start = floorTo(s.fromMs - std::max(s.warmupMs, barsWarmupMs), kDayMs);
    std::int64_t realSince = start;
    for (const QString& symbol : symbols) {
        const ContractTerms* terms = state.catalog.find(symbol);
        if (terms == nullptr || !state.market.has(symbol))
            continue;
        const double tick = terms->wire.tickSize;
        MinuteSeries bars = minuteHistory(state).series(state, symbol, start, s.toMs);
        const std::int64_t first = bars.empty() ? s.toMs : bars.front().timeMs;
        if (first > start) {
            // Too little real history: the rest is made up, backwards from the first real bar.
            realSince = std::max(realSince, first);
            const double open = bars.empty()
                                    ? static_cast<double>(state.market.lastTicks(symbol)) * tick
                                    : bars.front().open;
            s.toSimulate[symbol] = SimulatedStretch{.dailyVolatility = terms->dailyVolatility,
                                                    .tradesPerSecond = terms->tradesPerSecond,
                                                    .seed = state.options.seed,
                                                    .firstOpen = open,
                                                    .firstMs = first,
                                                    .fromMs = start};
            s.simulated = true;
        }
        s.minutes[symbol] = std::move(bars);
        s.terms[symbol] =
            BacktestTerms{.tickSize = tick,
                          .feePerSide = terms->wire.feePerSide,
                          .initialMargin = terms->wire.initialMargin,
                          .positionLimit = positionLimitWithin(terms->wire.positionLimit)};
    }
    if (s.simulated) {
        api::BacktestHistoryWire history;
        history.sinceMs = realSince;
        history.days = std::max<std::int64_t>(0, (s.toMs - realSince) / kDayMs);
        history.neededDays = (s.toMs - (s.fromMs - s.warmupMs) + kDayMs - 1) / kDayMs;
        s.history = history;
    }
    s.strategy = std::move(strategy);
    return s;
}

BacktestOutcome runBacktest(const BacktestSnapshot& s,
                            std::chrono::steady_clock::time_point deadline,
                            const std::atomic<bool>* stop) {
    if (!s.toSimulate.empty()) {
        BacktestSnapshot complete = s;
        makeUpHistory(complete);
        return runBacktest(complete, deadline, stop);
    }
    if (s.warmupMs > kMaxWarmupDays * kDayMs) {
        return BacktestOutcome{std::nullopt, BacktestFailure::lookbackTooLong};
    }
    BacktestRun run(s);
    BacktestBroker& broker = run.broker();

    // The hold curve: the universe in equal shares from the first minute.
    std::map<QString, double> holdBase;
    broker.setNow(s.fromMs);
    for (const QString& symbol : s.strategy->universe) {
        if (const auto p = broker.price(symbol); p && *p > 0)
            holdBase[symbol] = *p;
    }
    const auto holdValue = [&]() {
        if (holdBase.empty())
            return s.startEquity;
        double sum = 0;
        for (const auto& [symbol, base] : holdBase)
            sum += broker.price(symbol).value_or(base) / base;
        return s.startEquity * sum / static_cast<double>(holdBase.size());
    };

    api::BacktestReportWire report;
    report.fromMs = s.fromMs;
    report.splitMs = s.splitMs;
    report.toMs = s.toMs;
    report.startEquity = s.startEquity;
    report.fillVolumePercent = kBacktestFillVolumePercent;
    report.simulated = s.simulated;
    report.history = s.history;
    // Each period's figures are its own, its drawdown as its return: the largest fall from the
    // highest equity since the period began, the held-back days' from their first equity on;
    // but when the test's deepest fall from its highest equity came in the held-back days, theirs
    // is that fall, so that the larger of the two is the whole test's, the drawdown the kill
    // switch measures.
    double peakEarlier = s.startEquity, peakHeld = s.startEquity, drawEarlier = 0, drawHeld = 0;
    double peakWhole = s.startEquity, drawWhole = 0;
    double splitEquity = s.startEquity, splitHold = s.startEquity;
    // The minutes from the first to the one before the end: a rebalance due at the first
    // happens, and what the last one orders fills in its bar.
    for (std::int64_t t = s.fromMs; t < s.toMs; t += kMinuteMs) {
        if ((t - s.fromMs) % (360 * kMinuteMs) == 0 &&
            (std::chrono::steady_clock::now() > deadline || (stop != nullptr && *stop))) {
            return BacktestOutcome{std::nullopt, BacktestFailure::tooLong};
        }
        run.minute(t);
        const std::int64_t now = t + kMinuteMs;
        broker.setNow(now);
        const double equity = broker.equity();
        if (now == s.splitMs) {
            splitEquity = equity;
            splitHold = holdValue();
            peakHeld = equity;
        }
        const auto fall = [equity](double& peak, double& draw) {
            peak = std::max(peak, equity);
            draw = std::max(draw, peak > 0 ? 1 - equity / peak : 0);
        };
        fall(peakWhole, drawWhole);
        // The split's own minute ends the earlier history and begins the held-back days.
        if (now <= s.splitMs) {
            fall(peakEarlier, drawEarlier);
        }
        if (now >= s.splitMs) {
            fall(peakHeld, drawHeld);
        }
        if (now % kHourMs == 0 || now == s.toMs) {
            report.equity.push_back(
                api::EquityPointWire{.timeMs = now, .equity = roundMoney(equity)});
            report.hold.push_back(
                api::EquityPointWire{.timeMs = now, .equity = roundMoney(holdValue())});
        }
    }
    report.killedAtMs = run.killedAtMs();
    broker.setNow(s.toMs);
    const double endEquity = broker.equity();
    report.earlier = periodOf(s.fromMs, s.splitMs, s.startEquity, splitEquity, drawEarlier,
                              broker.earlier(), s.startEquity, splitHold);
    report.heldBack = periodOf(s.splitMs, s.toMs, splitEquity, endEquity,
                               drawWhole > drawEarlier ? drawWhole : drawHeld, broker.heldBack(),
                               splitHold, holdValue());
    return BacktestOutcome{std::move(report), std::nullopt};
}

std::optional<double> closeBefore(const BacktestSnapshot& s, const QString& symbol,
                                  std::int64_t t) {
    const MinuteBar* bar = lastClosedBy(s, symbol, t);
    return bar ? std::optional(bar->close) : std::nullopt;
}

ReplayRun runReplay(const ReplaySnapshot& r, std::chrono::steady_clock::time_point deadline) {
    if (!r.bars.toSimulate.empty()) {
        ReplaySnapshot complete = r;
        makeUpHistory(complete.bars);
        return runReplay(complete, deadline);
    }
    const BacktestSnapshot& s = r.bars;
    StrategyBars bars = snapshotBars(s);
    BacktestBroker broker(s);
    for (const auto& [symbol, position] : r.positions) {
        const auto holding = r.start.holdings.find(symbol);
        broker.hold(symbol, position.first, position.second,
                    holding == r.start.holdings.end() ? std::nullopt : holding->second.stop);
    }
    TraderBot bot = r.start;
    std::vector<StrategyEngine> engines;
    engines.reserve(r.spans.size());
    for (const ReplaySpan& span : r.spans) {
        engines.emplace_back(*span.strategy, broker, bars);
    }
    std::size_t current = r.spans.size();
    for (std::int64_t t = s.fromMs;; t += kMinuteMs) {
        if ((t - s.fromMs) % (360 * kMinuteMs) == 0 &&
            std::chrono::steady_clock::now() > deadline) {
            return ReplayRun{BacktestFailure::tooLong, {}, {}};
        }
        broker.setNow(t);
        bars.setCursor(t);
        // The stretch the bot traded in at this minute, if any: its version checks the rules (a
        // stretch begun within a minute checks from the next; one asked for by hand at once).
        const auto manualIn = [&](const ReplaySpan& span) {
            return std::any_of(
                r.manualRebalances.begin(), r.manualRebalances.end(), [&](std::int64_t at) {
                    return at / kMinuteMs * kMinuteMs == t && at >= span.fromMs && at < span.toMs;
                });
        };
        std::size_t in = r.spans.size();
        bool manual = false;
        for (std::size_t i = 0; i < r.spans.size(); ++i) {
            const ReplaySpan& span = r.spans[i];
            const bool byHand = manualIn(span);
            if ((span.fromMs + kMinuteMs - 1) / kMinuteMs * kMinuteMs <= t && t < span.toMs) {
                in = i;
            }
            if (byHand) {
                in = i;
                manual = true;
            }
        }
        if (in < r.spans.size()) {
            const CompiledStrategy& strategy = *r.spans[in].strategy;
            if (in != current) {
                bot.state = QStringLiteral("running");  // a start, a resume or a new version
                bot.version = strategy.version;
                bot.tradingVersion = strategy.version;
                current = in;
            }
            if (bot.state == u"running") {
                engines[in].minute(bot, t, manual || strategy.strategy.schedule.isDue(t), manual);
            }
        }
        if (t >= s.toMs) {
            break;
        }
        broker.processBar(t);
    }
    ReplayRun run;
    run.flows = broker.flows();
    run.ordered = broker.ordered();
    for (const auto& [symbol, terms] : s.terms) {
        if (const std::int64_t qty = broker.positionOf(symbol)) {
            run.endQty[symbol] = qty;
        }
    }
    return run;
}

}  // namespace pm::floor
