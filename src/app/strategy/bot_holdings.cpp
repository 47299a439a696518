/*
 * Builds the bot's holdings list from the status and the account. Both are first indexed by
 * symbol; then the locked symbols with an open position are listed in the status's order, followed
 * by picks that are not held and have no position.
 */
#include "app/strategy/bot_holdings.h"

#include <cmath>
#include <map>

#include "broker/broker_records.h"

namespace pm::app::strategy {

namespace bot_holdings_parts {

// Open P&L over the entry value, in percent; none when the entry value is 0 or not finite (a
// zero or broken price or quantity would divide by nothing).
std::optional<double> holdingPnlPercent(const broker::Position& position) {
    // The absolute quantity keeps the sign of the P&L for shorts: -2 at 50 with a gain of 10 gives
    // 10 / 100, so +10%.
    const double entry = position.avgPrice * std::abs(position.qty);
    if (entry == 0 || !std::isfinite(entry))
        return std::nullopt;
    return position.unrealizedPnl / entry * 100;
}

}  // namespace bot_holdings_parts

using namespace bot_holdings_parts;

std::vector<BotHolding> botHoldings(const api::StrategyStatusWire* status,
                                    const broker::AccountState* account) {
    // Holds pointers into the account, valid for this call. If a symbol appears twice, the later
    // open position wins.
    std::map<QString, const broker::Position*> positions;
    if (account) {
        for (const broker::Position& position : account->positions) {
            if (position.qty != 0)
                positions[position.symbol] = &position;
        }
    }
    std::map<QString, const api::StrategyPickWire*> picks;
    if (status && status->picks) {
        for (const api::StrategyPickWire& pick : *status->picks)
            picks[pick.symbol] = &pick;
    }

    std::vector<BotHolding> holdings;
    if (!status)
        return holdings;
    for (const QString& symbol : status->locked) {
        const auto position = positions.find(symbol);
        if (position == positions.end())
            continue;
        BotHolding holding{.pnlPercent = holdingPnlPercent(*position->second),
                           .stopLoss = position->second->stopLoss,
                           .symbol = symbol,
                           .takeProfit = position->second->takeProfit};
        const auto pick = picks.find(symbol);
        // Only an exiting pick is attached; for other states the open position speaks for itself.
        if (pick != picks.end() && pick->second->state == u"exiting")
            holding.pick = *pick->second;
        holdings.push_back(std::move(holding));
    }
    if (status->picks) {
        for (const api::StrategyPickWire& pick : *status->picks) {
            // Looks at all open positions of the account, not just locked ones. Without an account
            // the map is empty, so every pick not held is listed.
            if (pick.state != u"held" && !positions.contains(pick.symbol))
                holdings.push_back({.pick = pick, .symbol = pick.symbol});
        }
    }
    return holdings;
}

}  // namespace pm::app::strategy
