#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "api/generated/records.h"
#include "floor_server/strategy_engine.h"

namespace pm::floor {

struct FloorState;

// The terms a backtest trades a contract on.
struct BacktestTerms {
    double tickSize = 0.01;
    double feePerSide = 0;
    double initialMargin = 0;
    std::int64_t positionLimit = 0;
};

// Minute bars to make up before a contract's first real one, by the floor's price process
// seeded per contract: made on the worker, not the server thread.
struct SimulatedStretch {
    double dailyVolatility = 0;
    double tradesPerSecond = 0;
    std::uint32_t seed = 0;
    double firstOpen = 0;
    std::int64_t firstMs = 0, fromMs = 0;
};

// Everything one backtest reads, taken on the server thread and never changed after: the
// compiled strategy, every contract's minute bars and terms, the span.
struct BacktestSnapshot {
    std::shared_ptr<const CompiledStrategy> strategy;
    std::map<QString, MinuteSeries> minutes;
    std::map<QString, BacktestTerms> terms;
    std::map<QString, std::vector<QString>> universes;  // by universe key
    std::int64_t fromMs = 0, splitMs = 0, toMs = 0;
    std::int64_t warmupMs = 0;
    double startEquity = 100000;
    bool simulated = false;
    std::optional<api::BacktestHistoryWire> history;
    std::map<QString, SimulatedStretch> toSimulate;  // until madeUp() ran
};

// The snapshot with its made-up stretches in front of the real bars; on the worker.
void makeUpHistory(BacktestSnapshot& snapshot);

// Why a backtest could not run.
enum class BacktestFailure { tooLong, lookbackTooLong };

struct BacktestOutcome {
    std::optional<api::BacktestReportWire> report;
    std::optional<BacktestFailure> failure;
};

inline constexpr double kBacktestFillVolumePercent = 10;
inline constexpr int kMaxWarmupDays = 120;

// The warm-up a strategy needs before its first check, from its lines' lookbacks and its trail's
// ATR.
std::int64_t warmupOf(const CompiledStrategy& strategy);

// A snapshot of the floor for a backtest of the compiled strategy ending at the last closed
// minute; too little real history is made up backwards by the floor's price process, seeded per
// contract (then `simulated`).
// `barsWarmupMs`: take bars for at least this warm-up (a sweep's longest), so that every run
// of the sweep shares them.
// `fromMs`: start there instead of 30 days back (a replay of today), with no held-back part.
BacktestSnapshot backtestSnapshot(const FloorState& state,
                                  std::shared_ptr<const CompiledStrategy> strategy,
                                  std::int64_t nowMs, std::int64_t barsWarmupMs = 0,
                                  std::optional<std::int64_t> fromMs = std::nullopt);
// The same snapshot (its bars shared, not copied) for another strategy of the same contracts.
BacktestSnapshot withStrategy(const BacktestSnapshot& base,
                              std::shared_ptr<const CompiledStrategy> strategy);

// Runs the engine over the snapshot with a simulated account (BacktestBroker), from the first
// minute to the one before the end. Gives up with tooLong past the deadline.
// `stop`, when set, ends it as tooLong too (the floor shuts down).
BacktestOutcome runBacktest(const BacktestSnapshot& snapshot,
                            std::chrono::steady_clock::time_point deadline,
                            const std::atomic<bool>* stop = nullptr);

// What one contract's fills came to over a stretch: contracts and value bought and sold, the
// fees, and the positions closed.
struct FillFlow {
    std::int64_t bought = 0, sold = 0;
    double boughtValue = 0, soldValue = 0, fees = 0;
    std::int64_t closed = 0;
};

// One stretch of a replay: the version the bot traded then. Its minutes are those from `fromMs`
// (the first the bot checked) to before `toMs`.
struct ReplaySpan {
    std::shared_ptr<const CompiledStrategy> strategy;
    std::int64_t fromMs = 0, toMs = 0;
};

// Everything a replay of the bot's day reads, immutable once taken: the bars (`bars.fromMs` to
// `bars.toMs` the replayed stretch), the versions by stretch, the rebalances asked for by hand,
// and the bot and its positions as the stretch began.
struct ReplaySnapshot {
    BacktestSnapshot bars;
    std::vector<ReplaySpan> spans;
    std::vector<std::int64_t> manualRebalances;
    TraderBot start;
    std::map<QString, std::pair<std::int64_t, double>> positions;  // signed qty, average price
};

struct ReplayRun {
    std::optional<BacktestFailure> failure;
    std::map<QString, FillFlow> flows;
    std::set<QString> ordered;               // the contracts the replay placed an order in
    std::map<QString, std::int64_t> endQty;  // signed
};

// The same engine over the snapshot with the backtest's simulated account, starting from the
// bot's positions; orders fill as in a backtest. Gives up with tooLong past the deadline.
ReplayRun runReplay(const ReplaySnapshot& snapshot, std::chrono::steady_clock::time_point deadline);

// The close of the last minute that closed by `t`, of the snapshot's bars.
std::optional<double> closeBefore(const BacktestSnapshot& snapshot, const QString& symbol,
                                  std::int64_t t);

}  // namespace pm::floor
