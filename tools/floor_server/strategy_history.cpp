#include "floor_server/strategy_history.h"

#include <algorithm>
#include <limits>

#include "floor_server/floor_market.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"
#include "floor_server/strategy_backtest.h"
#include "floor_server/strategy_live.h"

namespace pm::floor {

namespace {

// A backtest's 30 days and a warm-up of at most 120, with a day to spare.
constexpr std::int64_t kKeptDays = 30 + kMaxWarmupDays + 1;

}  // namespace

FloorMinuteHistory& minuteHistory(const FloorState& state) {
    if (!state.strategy.minuteHistory) {
        state.strategy.minuteHistory = std::make_shared<FloorMinuteHistory>();
    }
    return *state.strategy.minuteHistory;
}

void FloorMinuteHistory::refresh(const FloorState& state, const QString& symbol, Contract& c) {
    const ContractTerms* terms = state.catalog.find(symbol);
    const std::int64_t after = c.lastMs ? *c.lastMs + 1 : std::numeric_limits<std::int64_t>::min();
    const std::vector<api::PbBar> added = state.market.minuteBars(symbol, after);
    if (added.empty() || terms == nullptr) {
        return;
    }
    std::vector<MinuteBar> rest = c.rest ? *c.rest : std::vector<MinuteBar>{};
    for (const api::PbBar& b : added) {
        rest.push_back(minuteBarOf(b, terms->wire.tickSize));
    }
    c.lastMs = rest.back().timeMs;
    // Every day the floor has a bar past is complete: it becomes a chunk of its own.
    auto from = rest.begin();
    while (from != rest.end()) {
        const std::int64_t day = utcDayStart(from->timeMs);
        const auto next = std::find_if(
            from, rest.end(), [day](const MinuteBar& b) { return b.timeMs >= day + kDayMs; });
        if (next == rest.end()) {
            break;
        }
        c.days[day] = std::make_shared<const std::vector<MinuteBar>>(from, next);
        from = next;
    }
    // Nothing reads further back than a backtest's span and its longest warm-up.
    c.days.erase(c.days.begin(), c.days.lower_bound(utcDayStart(*c.lastMs) - kKeptDays * kDayMs));
    c.rest = from == rest.end() ? nullptr
                                : std::make_shared<const std::vector<MinuteBar>>(from, rest.end());
}

MinuteSeries FloorMinuteHistory::series(const FloorState& state, const QString& symbol,
                                        std::int64_t sinceMs, std::int64_t untilMs) {
    if (epoch_ != state.catalog.epoch()) {
        contracts_.clear();  // a listing or a delisting: contracts may be new under old names
        epoch_ = state.catalog.epoch();
    }
    if (!state.market.has(symbol)) {
        return {};
    }
    Contract& c = contracts_[symbol];
    refresh(state, symbol, c);
    MinuteSeries series;
    const auto take = [&](const MinuteSeries::Chunk& chunk) {
        if (!chunk || chunk->front().timeMs >= untilMs || chunk->back().timeMs < sinceMs) {
            return;
        }
        if (chunk->front().timeMs >= sinceMs && chunk->back().timeMs < untilMs) {
            series.append(chunk);  // shared, not copied
            return;
        }
        // The span begins or ends inside it: only that part, copied.
        const auto first =
            std::lower_bound(chunk->begin(), chunk->end(), sinceMs,
                             [](const MinuteBar& b, std::int64_t t) { return b.timeMs < t; });
        const auto last =
            std::lower_bound(first, chunk->end(), untilMs,
                             [](const MinuteBar& b, std::int64_t t) { return b.timeMs < t; });
        series.append(std::make_shared<const std::vector<MinuteBar>>(first, last));
    };
    for (auto it = c.days.lower_bound(utcDayStart(sinceMs)); it != c.days.end(); ++it) {
        take(it->second);
    }
    take(c.rest);
    return series;
}

}  // namespace pm::floor
