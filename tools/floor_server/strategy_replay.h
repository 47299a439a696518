#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "api/generated/records.h"
#include "floor_server/strategy_backtest.h"

namespace pm::floor {

struct FloorState;

// Today's replay of the trader's bot beside its live day, taken on the server thread: the
// replay's snapshot and what the live bot did over the same stretch.
struct ReplayJob {
    QUuid trader;
    ReplaySnapshot snapshot;
    std::int64_t budgetMs = 0;
    std::vector<api::StrategyReplaySpanWire> spans;
    // The live bot's fills in the stretch, by contract, and its positions as the stretch began.
    std::map<QString, FillFlow> live;
    std::map<QString, std::int64_t> startQty;
    std::set<QString> skippedSymbols;  // left out of a ranking as the trader's own
    std::set<QString> refusedSymbols;  // an order of the bot refused for margin
    std::int64_t refusalCount = 0;
};

// The replay of today's part of [fromMs, toMs]; none when the bot did not run there (then there
// is no replay and no refusal).
std::optional<ReplayJob> prepareReplay(const FloorState& state, const QUuid& trader,
                                       std::int64_t fromMs, std::int64_t toMs);

// Runs the replay and compares it with the live day; the refusal (tooLong) when it cannot.
std::variant<api::StrategyReplayWire, api::StrategyRefusal> runReplayJob(const ReplayJob& job);

// The gap between live and replay, contract by contract, in the four parts of the replay
// record: a contract skipped as the trader's goes whole to `skipped`, one with a margin refusal
// to `refusals`; one the replay traded too (ordered, filled or not, or stopped out) splits into
// the quantities both filled, at their price difference, to `slippage`, and the rest
// (quantities only one of them filled, marked at the end's price, and their fees) to
// `partialFills`. A contract only the live bot traded was decided differently: none of the parts
// stands for it, and the parts then sum to less than the gap.
api::StrategyReplayWire compareWithReplay(const ReplayJob& job, const ReplayRun& run);

}  // namespace pm::floor
