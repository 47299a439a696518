/*
 * Sorts an account's orders into the stops and limits that would close one position, then picks a
 * leg and the surplus orders from each group. exitsOf filters by symbol and side, and split
 * applies the same rule to both groups. Candidates are pointers into the caller's list, while the
 * results hold copies, so they do not depend on that list afterwards.
 */
#include "broker/exit_legs.h"

#include <cmath>

namespace pm::broker {

namespace {

struct Split {
    std::optional<WorkingOrder> leg;
    std::vector<WorkingOrder> excess;
    double qty = 0.0;
};

// The leg is the candidate nearest the level (the earlier on a tie); the others count after
// it in list order, and each that takes the running quantity past what is held is excess.
Split split(const std::vector<const WorkingOrder*>& candidates, std::optional<double> level,
            double held) {
    Split out;
    // One past the last index means "no leg": the counting loop then skips nothing.
    std::size_t legIndex = candidates.size();
    if (level && !candidates.empty()) {
        legIndex = 0;
        double nearest = std::abs(candidates[0]->price - *level);
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            const double distance = std::abs(candidates[i]->price - *level);
            if (distance < nearest) {
                nearest = distance;
                legIndex = i;
            }
        }
        out.leg = *candidates[legIndex];
    }
    // The leg counts first and is itself never excess. With 2 held, a leg of 1 and two more orders
    // of 1, the total runs to 2, then 3, so only the last is excess.
    double running = out.leg ? out.leg->qty : 0.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        out.qty += candidates[i]->qty;
        if (i == legIndex) {
            continue;
        }
        running += candidates[i]->qty;
        // The tolerance absorbs binary rounding: 0.1 + 0.2 gives slightly more than 0.3 and must
        // not count as excess.
        if (running > held + kExitQtyTolerance) {
            out.excess.push_back(*candidates[i]);
        }
    }
    return out;
}

}  // namespace

double heldQuantity(const Position& position) {
    return std::abs(position.qty);
}

PositionExits exitsOf(const Position& position, const std::vector<WorkingOrder>& orders) {
    PositionExits exits{.position = position};
    // A flat position has no closing side, so its legs stay empty and its totals 0.
    if (position.qty == 0) {
        return exits;
    }
    const OrderSide closing = position.qty > 0 ? OrderSide::sell : OrderSide::buy;
    std::vector<const WorkingOrder*> stops;
    std::vector<const WorkingOrder*> limits;
    for (const WorkingOrder& order : orders) {
        // The bracket flag plays no part: any stop or limit on the closing side counts.
        if (order.symbol != position.symbol || order.side != closing) {
            continue;
        }
        if (order.type == OrderType::stop) {
            stops.push_back(&order);
        } else if (order.type == OrderType::limit) {
            limits.push_back(&order);
        }
    }
    const double held = heldQuantity(position);
    Split stopSplit = split(stops, position.stopLoss, held);
    Split limitSplit = split(limits, position.takeProfit, held);
    exits.stopLeg = std::move(stopSplit.leg);
    exits.excessStops = std::move(stopSplit.excess);
    exits.stopQty = stopSplit.qty;
    exits.stopCount = static_cast<int>(stops.size());
    exits.targetLeg = std::move(limitSplit.leg);
    exits.excessTargets = std::move(limitSplit.excess);
    exits.targetQty = limitSplit.qty;
    exits.targetCount = static_cast<int>(limits.size());
    return exits;
}

}  // namespace pm::broker
