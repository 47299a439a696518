#pragma once

#include <QUuid>

#include <cstdint>

#include "api/generated/records.h"

namespace pm::floor {

struct FloorState;

// What the trader's bot did in [fromMs, toMs]: its events, its closed trades (those tagged
// "strategy:v<N>"), their totals and how long it held each contract. `replay` and
// `replayRefusal` stay none here: today's replay runs on a worker (strategy_replay.h) and the
// RPC service adds it.
api::StrategyReportWire strategyReport(const FloorState& state, const QUuid& trader,
                                       std::int64_t fromMs, std::int64_t toMs);

// Why the bot made one of its closed trades: the rebalance that opened it (none once it is past
// the 30 days rebalances are kept) and every contract weighed there. Throws noTrade for a trade
// that is not the caller's bot's.
api::StrategyExplainWire explainTrade(const FloorState& state, const QUuid& trader,
                                      std::int64_t tradeId);

}  // namespace pm::floor
