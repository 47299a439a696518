#include "floor_server/strategy_report.h"

#include <algorithm>
#include <functional>
#include <map>

#include "floor_server/floor_errors.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"

namespace pm::floor {

namespace {

bool isBotTag(const std::optional<QString>& tag) {
    return tag && tag->startsWith(u"strategy:v");
}

bool inSpan(std::int64_t t, std::int64_t from, std::int64_t to) {
    return t >= from && t <= to;
}

void addBotFill(FillFlow& flow, bool buy, std::int64_t qty, double price, double feePerSide) {
    (buy ? flow.bought : flow.sold) += qty;
    (buy ? flow.boughtValue : flow.soldValue) += static_cast<double>(qty) * price;
    flow.fees += static_cast<double>(qty) * feePerSide;
}

// The bot's closed trades of the span, oldest first: every one, however many there are.
std::vector<api::TradeWire> botTrades(const FloorState& state, const QUuid& trader,
                                      std::int64_t fromMs, std::int64_t toMs) {
    std::vector<api::TradeWire> trades;
    for (const FloorLedger::Trade& t : state.accounts.ledger().tradesOf(trader)) {
        if (isBotTag(t.tag) && inSpan(t.closedAtMs(), fromMs, toMs)) {
            trades.push_back(FloorLedger::wireOf(t, false));
        }
    }
    return trades;
}

// The last kept rebalance at or before `atMs` that weighed the contract.
const TraderBot::Rebalance* lastWeighing(const TraderBot& bot, const QString& symbol,
                                         std::int64_t atMs) {
    const TraderBot::Rebalance* last = nullptr;
    for (const TraderBot::Rebalance& r : bot.rebalances) {
        if (r.atMs > atMs)
            break;
        if (std::any_of(r.candidates.begin(), r.candidates.end(),
                        [&](const TraderBot::Candidate& c) { return c.symbol == symbol; })) {
            last = &r;
        }
    }
    return last;
}

// An event's detail; an empty object for one that is no JSON object (the floor writes none such).
core::Json detailOf(const api::StrategyEventWire& event) {
    try {
        core::Json detail = core::parseJson(event.detail);
        return detail.is_object() ? detail : core::Json::object();
    } catch (const core::JsonFormatError&) {
        return core::Json::object();
    }
}

// Whether an event, with its detail, is the one looked for.
using EventMatch = std::function<bool(const api::StrategyEventWire&, const core::Json&)>;

// The bot's last event at exactly that moment for which `matches` holds.
const api::StrategyEventWire* eventAt(const TraderBot& bot, std::int64_t atMs,
                                      const EventMatch& matches) {
    // Every kept event: one stamped with when a position went, not when the bot saw it go, may
    // come after later ones.
    for (auto it = bot.events.rbegin(); it != bot.events.rend(); ++it) {
        if (it->atMs == atMs && matches(*it, detailOf(*it)))
            return &*it;
    }
    return nullptr;
}

QString detailText(const core::Json& detail, const char* key) {
    const auto it = detail.find(key);
    return it != detail.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// The rule that closed a trade of the bot: the event the bot recorded as the closing fill went,
// stamped with that fill's time and contract (its exit, target or stop; for an exit of the kill
// switch the kill itself, for a liquidation the pause it made). None when a rebalance sold it,
// and when no kept event tells.
const api::StrategyEventWire* closingRule(const TraderBot& bot, const FloorLedger::Trade& trade) {
    const std::int64_t at = trade.closedAtMs();
    if (trade.liquidation) {
        if (const auto* paused = eventAt(bot, at, [](const auto& e, const core::Json& d) {
                return e.kind == u"state" && detailText(d, "reason") == u"liquidation";
            })) {
            return paused;
        }
    }
    const api::StrategyEventWire* closing = eventAt(bot, at, [&](const auto& e, const auto& d) {
        return (e.kind == u"exit" || e.kind == u"target" || e.kind == u"stop") &&
               detailText(d, "symbol") == trade.symbol;
    });
    if (closing == nullptr) {
        return nullptr;
    }
    const QString reason = detailText(detailOf(*closing), "reason");
    if (closing->kind == u"exit" && reason == u"rebalance") {
        return nullptr;
    }
    if (closing->kind == u"exit" && reason == u"kill") {
        if (const auto* kill =
                eventAt(bot, at, [](const auto& e, const auto&) { return e.kind == u"kill"; })) {
            return kill;
        }
    }
    return closing;
}

// Whether a rebalance of the rule's moment was recorded before the rule's event: a rebalance
// records itself once it has traded, so the rules of its own minute come before it, and a stop,
// a stop of the bot or a liquidation right after it come after.
bool rebalancedBefore(const TraderBot& bot, const api::StrategyEventWire& rule) {
    for (const api::StrategyEventWire& e : bot.events) {
        if (&e == &rule)
            return false;
        if (e.atMs == rule.atMs && e.kind == u"rebalance")
            return true;
    }
    return false;
}

}  // namespace

BotSpan botSpan(const FloorState& state, const QUuid& trader, std::int64_t from, std::int64_t to) {
    BotSpan span;
    // The opening and closing pieces of the bot's trades.
    for (const FloorLedger::Trade& t : state.accounts.ledger().tradesOf(trader)) {
        if (!isBotTag(t.tag)) {
            continue;
        }
        FillFlow& flow = span.flows[t.symbol];
        for (const FloorLedger::Fill& piece : t.fills) {
            if (inSpan(piece.openedAtMs, from, to)) {
                addBotFill(flow, t.isLong, piece.qty,
                           static_cast<double>(piece.entryTicks) * t.tickSize, t.feePerSide);
            }
            if (inSpan(piece.closedAtMs, from, to)) {
                addBotFill(flow, !t.isLong, piece.qty,
                           static_cast<double>(piece.exitTicks) * t.tickSize, t.feePerSide);
                span.realized += static_cast<double>((t.isLong ? 1 : -1) * piece.qty *
                                                     (piece.exitTicks - piece.entryTicks)) *
                                 t.tickSize;
            }
        }
        flow.closed += inSpan(t.closedAtMs(), from, to) ? 1 : 0;
    }
    // The lots of the positions it still holds.
    for (const ContractTerms& terms : state.catalog.contracts()) {
        const QString& symbol = terms.wire.symbol;
        if (!state.accounts.tagOf(trader, symbol)) {
            continue;
        }
        for (const FloorAccount::Lot& lot : state.accounts.lotsOf(trader, symbol)) {
            if (inSpan(lot.openedAtMs, from, to)) {
                addBotFill(span.flows[symbol], lot.qty > 0, std::llabs(lot.qty),
                           static_cast<double>(lot.entryTicks) * terms.wire.tickSize,
                           terms.wire.feePerSide);
            }
        }
    }
    std::erase_if(span.flows, [](const auto& entry) {
        return entry.second.bought == 0 && entry.second.sold == 0 && entry.second.closed == 0;
    });
    for (const auto& [symbol, flow] : span.flows) {
        span.fees += flow.fees;
        span.turnover += flow.boughtValue + flow.soldValue;
    }
    span.realized = roundMoney(span.realized);
    span.fees = roundMoney(span.fees);
    span.turnover = roundMoney(span.turnover);
    return span;
}

double botUnrealized(const FloorState& state, const QUuid& trader) {
    double unrealized = 0;
    if (!state.accounts.has(trader)) {
        return 0;
    }
    for (const api::PositionWire& p : state.accounts.state(trader).positions) {
        if (p.netQty != 0 && isBotTag(p.tag)) {
            unrealized += p.unrealizedPnl;
        }
    }
    return roundMoney(unrealized);
}

double botEquity(const FloorState& state, const QUuid& trader) {
    const TraderBot* bot = state.strategy.find(trader);
    if (bot == nullptr || !bot->startedAtMs || !bot->startEquity) {
        return state.accounts.equityOf(trader);
    }
    const std::int64_t now = state.clock.nowMilliseconds();
    const BotSpan since = botSpan(state, trader, *bot->startedAtMs, now);
    return roundMoney(*bot->startEquity + since.realized - since.fees +
                      botUnrealized(state, trader));
}

double botDayPnl(const FloorState& state, const QUuid& trader) {
    const std::int64_t now = state.clock.nowMilliseconds();
    const BotSpan today = botSpan(state, trader, utcDayStart(now), now);
    return roundMoney(today.realized - today.fees + botUnrealized(state, trader));
}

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
    // The span's own figures: what the bot closed in it, and the fees and value of every fill
    // it made in it (so a position still open has paid its opening fee).
    const BotSpan span = botSpan(state, trader, fromMs, toMs);
    report.pnl = span.realized;
    report.fees = span.fees;
    report.turnover = span.turnover;
    std::map<QString, std::int64_t> held;
    for (const api::TradeWire& t : report.trades) {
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
    if (trade == nullptr || bot == nullptr || !isBotTag(trade->tag)) {
        throw refusal(strategyRefusal(api::StrategyRefusal::noTrade));
    }
    api::StrategyExplainWire wire;
    wire.tradeId = trade->id;
    wire.symbol = trade->symbol;
    wire.version = trade->tag->mid(10).toLongLong();
    const std::int64_t closedAt = trade->closedAtMs();
    // A rule's sale shows the rebalance that weighed the contract last before the rule acted; a
    // sale the rebalance made is that rebalance's; with nothing kept that tells, the last one up
    // to the sale.
    const api::StrategyEventWire* rule = closingRule(*bot, *trade);
    const bool ruleFirst = rule != nullptr && !rebalancedBefore(*bot, *rule);
    if (rule != nullptr)
        wire.closedBy = *rule;
    const TraderBot::Rebalance* weighed =
        lastWeighing(*bot, trade->symbol, ruleFirst ? closedAt - 1 : closedAt);
    if (weighed != nullptr) {
        wire.rebalanceAtMs = weighed->atMs;
        for (const TraderBot::Candidate& c : weighed->candidates) {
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
