#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>

#include "api/generated/records.h"
#include "floor_server/strategy_backtest.h"

namespace pm::floor {

struct FloorState;

// What the bot's own fills came to over [fromMs, toMs]: per contract, and in all the gross result
// of what it closed, the fees and the traded value. Every figure counts the bot's fills only
// (trades and positions tagged "strategy:v<N>"), never the trader's own.
struct BotSpan {
    std::map<QString, FillFlow> flows;
    double realized = 0;  // before fees, of the positions closed in the span
    double fees = 0;      // of every fill in the span, opening and closing
    double turnover = 0;  // value of those fills
};
BotSpan botSpan(const FloorState& state, const QUuid& trader, std::int64_t fromMs,
                std::int64_t toMs);

// The unrealised P&L of the positions the bot holds now, at the last price.
double botUnrealized(const FloorState& state, const QUuid& trader);

// The bot's equity: the account's equity when it started plus what the bot itself made since
// (closed, open and fees); the account's equity for a bot that was never started. The kill
// switch, the budget and the status read it, so the trader's own trades move none of them.
double botEquity(const FloorState& state, const QUuid& trader);

// Today's P&L of the bot (from 00:00 UTC): what it closed less today's fees, plus what its open
// positions stand at. The report of today gives the first two (pnl, fees), the account's
// positions on the bot's symbols the third.
double botDayPnl(const FloorState& state, const QUuid& trader);

// What the trader's bot did in [fromMs, toMs]: its events, its closed trades (those tagged
// "strategy:v<N>"), their totals and how long it held each contract. `replay` and
// `replayRefusal` stay none here: today's replay runs on a worker (strategy_replay.h) and the
// RPC service adds it.
api::StrategyReportWire strategyReport(const FloorState& state, const QUuid& trader,
                                       std::int64_t fromMs, std::int64_t toMs);

// Why the bot made one of its closed trades, by the order that closed it: a rebalance's sale
// shows that rebalance; a rule's (a stop, a target, an exit if or after, the kill switch) shows
// the rule's event (`closedBy`) and the last rebalance that weighed the contract before it. The
// rebalance is none once it is past the 30 days rebalances are kept; every contract weighed
// there comes with it. Throws noTrade for a trade that is not the caller's bot's.
api::StrategyExplainWire explainTrade(const FloorState& state, const QUuid& trader,
                                      std::int64_t tradeId);

}  // namespace pm::floor
