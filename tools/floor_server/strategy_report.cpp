#include "floor_server/strategy_report.h"

#include <algorithm>
#include <map>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"

namespace pm::floor {

namespace {

std::vector<api::TradeWire> botTrades(const FloorState& state, const QUuid& trader,
                                      std::int64_t fromMs, std::int64_t toMs) {
    api::ExchangeTradesRequest request;
    request.limit = 1000;
    request.sinceMs = fromMs;
    request.beforeMs = toMs + 1;
    std::vector<api::TradeWire> trades;
    for (const api::TradeWire& t : state.accounts.ledger().trades(trader, request)) {
        if (t.tag && t.tag->startsWith(u"strategy:v")) {
            trades.push_back(t);
        }
    }
    std::reverse(trades.begin(), trades.end());  // oldest first
    return trades;
}

}  // namespace

api::StrategyReportWire strategyReport(const FloorState& state, const QUuid& trader,
                                       std::int64_t fromMs, std::int64_t toMs) {
    api::StrategyReportWire report;
    report.fromMs = fromMs;
    report.toMs = toMs;
    const TraderBot* bot = state.strategy.find(trader);
    if (bot == nullptr || toMs < fromMs) {
        return report;
    }
    for (const api::StrategyEventWire& e : bot->events) {
        if (e.atMs >= fromMs && e.atMs <= toMs) {
            report.events.push_back(e);
        }
    }
    report.trades = botTrades(state, trader, fromMs, toMs);
    std::map<QString, std::int64_t> held;
    for (const api::TradeWire& t : report.trades) {
        report.pnl = roundMoney(report.pnl + t.pnl);
        report.fees = roundMoney(report.fees + t.fees);
        report.turnover = roundMoney(report.turnover + t.qty * (t.entryPrice + t.exitPrice));
        report.wins += t.pnl - t.fees > 0 ? 1 : 0;
        if (!report.worst || t.pnl - t.fees < report.worst->pnl - report.worst->fees) {
            report.worst = t;
        }
        held[t.symbol] += std::min(t.closedAtMs, toMs) - std::max(t.openedAtMs, fromMs);
    }
    // Positions still open count up to the end of the span.
    for (const auto& [symbol, h] : bot->holdings) {
        const std::int64_t end = std::min(toMs, state.clock.nowMilliseconds());
        if (end > std::max(h.enteredAtMs, fromMs)) {
            held[symbol] += end - std::max(h.enteredAtMs, fromMs);
        }
    }
    for (const auto& [symbol, ms] : held) {
        api::StrategyHeldWire wire;
        wire.symbol = symbol;
        wire.ms = std::max<std::int64_t>(0, ms);
        report.held.push_back(std::move(wire));
    }
    return report;
}

api::StrategyExplainWire explainTrade(const FloorState& state, const QUuid& trader,
                                      std::int64_t tradeId) {
    const FloorLedger::Trade* trade = nullptr;
    for (const FloorLedger::Trade& t : state.accounts.ledger().tradesOf(trader)) {
        if (t.id == tradeId)
            trade = &t;
    }
    const TraderBot* bot = state.strategy.find(trader);
    if (trade == nullptr || bot == nullptr || !trade->tag ||
        !trade->tag->startsWith(u"strategy:v")) {
        throw refusal(strategyRefusal(api::StrategyRefusal::noTrade));
    }
    api::StrategyExplainWire wire;
    wire.tradeId = trade->id;
    wire.symbol = trade->symbol;
    wire.version = trade->tag->mid(10).toLongLong();
    // The last kept rebalance at or before the trade's first fill that weighed its contract.
    const TraderBot::Rebalance* opened = nullptr;
    for (const TraderBot::Rebalance& r : bot->rebalances) {
        if (r.atMs > trade->openedAtMs())
            break;
        if (std::any_of(r.candidates.begin(), r.candidates.end(),
                        [&](const TraderBot::Candidate& c) { return c.symbol == trade->symbol; })) {
            opened = &r;
        }
    }
    if (opened != nullptr) {
        wire.rebalanceAtMs = opened->atMs;
        for (const TraderBot::Candidate& c : opened->candidates) {
            api::StrategyCandidateWire candidate;
            candidate.symbol = c.symbol;
            candidate.score = c.score;
            candidate.rank = c.rank;
            candidate.skip = c.skip;
            wire.candidates.push_back(std::move(candidate));
        }
    }
    return wire;
}

}  // namespace pm::floor
