#pragma once

#include <QString>
#include <QUuid>

#include "api/generated/records.h"
#include "strategy_language/checker.h"

namespace pm::floor {

struct FloorState;

// The trader's bot as the status reply tells it.
api::StrategyStatusWire strategyStatusOf(const FloorState& state, const QUuid& trader,
                                         bool available);

// The first minute after `afterMs` at which the schedule is due.
std::optional<std::int64_t> nextRebalanceAfter(const strategy_language::RebalanceSchedule& schedule,
                                               std::int64_t afterMs);

// The floor's check of a strategy text, against its listed contracts and categories.
strategy_language::StrategyCheck checkStrategyText(const FloorState& state, const QString& text);
// The check's errors as the wire carries them.
std::vector<api::StrategyErrorWire> strategyErrors(const strategy_language::StrategyCheck& check);

}  // namespace pm::floor
