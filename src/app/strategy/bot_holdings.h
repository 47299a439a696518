#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::broker {
struct AccountState;
}

// What the bot holds: its locked symbols with an open position, then the contracts it picked but
// does not hold.
namespace pm::app::strategy {

struct BotHolding {
    // For a held position only an "exiting" pick; for a row without a position the pick itself.
    std::optional<api::StrategyPickWire> pick;
    // Open P&L in percent of the entry value; none when that value is 0 or not finite.
    std::optional<double> pnlPercent;
    std::optional<double> stopLoss;
    QString symbol;
    std::optional<double> takeProfit;
};

// Locked symbols with a position of non-zero quantity first, in the status's order; then the
// picks not "held" whose symbol has no position. A repeated symbol keeps its later position or
// pick. No status or no account count as empty lists.
std::vector<BotHolding> botHoldings(const api::StrategyStatusWire* status,
                                    const broker::AccountState* account);

}  // namespace pm::app::strategy
