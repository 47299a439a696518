#pragma once

#include <vector>

#include "broker/broker_records.h"

namespace pm::broker {

// The closing orders of one position: the stop and limit orders on the opposite side that act
// as its stop-loss and take-profit legs, their totals, and those that would close more than
// the position holds.
struct PositionExits {
    Position position;
    std::optional<WorkingOrder> stopLeg;    // the stop nearest the position's stop-loss price
    std::optional<WorkingOrder> targetLeg;  // the limit nearest its take-profit price
    std::vector<WorkingOrder> excessStops;
    std::vector<WorkingOrder> excessTargets;
    double stopQty = 0.0;  // over every stop candidate, the leg included
    double targetQty = 0.0;
    int stopCount = 0;
    int targetCount = 0;
};

// The quantity the position holds: |qty|.
double heldQuantity(const Position& position);

// Readers compare stopQty and targetQty against this to tell that one side's exits cover more
// than the position holds.
inline constexpr double kExitQtyTolerance = 1e-9;

// Sorts the account's working orders (in their list order) into the legs of `position`.
PositionExits exitsOf(const Position& position, const std::vector<WorkingOrder>& orders);

}  // namespace pm::broker
