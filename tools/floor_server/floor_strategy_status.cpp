/*
 * Builds the status reply for one trader's bot from the floor's state, changing nothing in that
 * state. The reply fills up in stages: a trader without a bot gets only availability and state, a
 * bot in state "none" adds its version and name, and any other state adds equity, locked symbols
 * and the last refusal. Picks need an active bot, and the next check and rebalance times need a
 * running one.
 */
#include "floor_server/floor_strategy_status.h"

#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"
#include "floor_server/strategy_report.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

// Reasons are kept as JSON in the bot and parsed into wire records here. An empty exits list
// leaves the wire field unset.
api::StrategyPickWire pickWire(const TraderBot::Pick& pick) {
    api::StrategyPickWire wire;
    wire.symbol = pick.symbol;
    wire.state = pick.state;
    wire.rank = pick.rank;
    wire.score = pick.score;
    wire.units = pick.units;
    if (pick.reason) {
        wire.reason = api::StrategyPickReasonWire::fromJson(*pick.reason);
    }
    if (!pick.exits.empty()) {
        std::vector<api::StrategyPickReasonWire> exits;
        for (const core::Json& exit : pick.exits) {
            exits.push_back(api::StrategyPickReasonWire::fromJson(exit));
        }
        wire.exits = std::move(exits);
    }
    return wire;
}

}  // namespace

// Probes minute by minute, strictly after the given time: 90,000 ms starts at 120,000, and so does
// exactly 60,000. Returns none if no minute in the 8 days is due.
std::optional<std::int64_t> nextRebalanceAfter(const sl::RebalanceSchedule& schedule,
                                               std::int64_t afterMs) {
    // The first due minute after this one; a weekly schedule comes round within 8 days.
    std::int64_t minute = (afterMs / kMinuteMs + 1) * kMinuteMs;
    for (int i = 0; i < 8 * 1440; ++i, minute += kMinuteMs) {
        if (schedule.isDue(minute)) {
            return minute;
        }
    }
    return std::nullopt;
}

api::StrategyStatusWire strategyStatusOf(const FloorState& state, const QUuid& trader,
                                         bool available) {
    api::StrategyStatusWire wire;
    wire.available = available;
    wire.state = QStringLiteral("none");
    const TraderBot* bot = state.strategy.find(trader);
    if (bot == nullptr) {
        return wire;
    }
    wire.state = bot->state;
    // A bot that runs or pauses is set to a version; any other starts on the newest.
    const std::optional<int> set =
        bot->active() && bot->version
            ? bot->version
            : (bot->newest() ? std::optional(bot->newest()->version) : std::nullopt);
    if (set) {
        wire.version = *set;
        // A number that matches no saved version is still reported, just without a name.
        if (const TraderBot::Version* v = bot->find(*set)) {
            wire.name = v->name;
        }
    }
    if (bot->state == u"none") {
        return wire;
    }
    wire.startedAtMs = bot->startedAtMs;
    wire.startEquity = bot->startEquity;
    wire.peakEquity = bot->peakEquity;
    wire.lastRebalanceMs = bot->lastRebalanceMs;
    wire.lastCheckMs = bot->lastCheckMs;
    // The bot's own figures: the trader's trades by hand move none of them.
    wire.equity = botEquity(state, trader);
    wire.todayPnl = botDayPnl(state, trader);
    // The symbols the bot holds: its holdings whose positions are still its own.
    for (const auto& [symbol, holding] : bot->holdings) {
        if (state.accounts.tagOf(trader, symbol)) {
            wire.locked.push_back(symbol);
        }
    }
    // An active bot with no picks sends an empty list, while an inactive one leaves the field
    // unset.
    if (bot->active()) {
        wire.tradingVersion = bot->tradingVersion;
        std::vector<api::StrategyPickWire> picks;
        for (const TraderBot::Pick& pick : bot->picks) {
            picks.push_back(pickWire(pick));
        }
        wire.picks = std::move(picks);
    }
    if (bot->state == u"running") {
        const std::int64_t now = state.clock.nowMilliseconds();
        // A bot not checked yet counts from now.
        const std::int64_t last = bot->lastCheckMs.value_or(now);
        wire.nextCheckMs = (last / kMinuteMs + 1) * kMinuteMs;
        // Versions are numbered from 1, so 0 stands for no trading version.
        if (const TraderBot::Version* v = bot->find(bot->tradingVersion.value_or(0))) {
            const sl::StrategyCheck check = checkStrategyText(state, v->text);
            // The saved text is checked anew against the current catalog; if that yields no
            // strategy, the next rebalance stays unset.
            if (check.strategy) {
                wire.nextRebalanceMs = nextRebalanceAfter(check.strategy->schedule, now);
            }
        }
    }
    // Events are stored oldest first, so walking backwards meets the latest refusal first.
    for (auto it = bot->events.rbegin(); it != bot->events.rend(); ++it) {
        if (it->kind == u"refusal") {
            wire.lastRefusal = *it;
            break;
        }
    }
    return wire;
}

}  // namespace pm::floor
