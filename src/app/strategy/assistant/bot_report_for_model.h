#pragma once

#include "api/generated/records.h"
#include "core/json.h"

namespace pm::app::strategy {

// The bot's report regrouped for the assistant's model: each rebalance with its candidates and
// orders, the orders placed outside rebalances, every trade with what opened and what closed it
// (joined by order id, else matched by contract and time, else "unknown"), and the other events.
// Pure; nothing of the report is left out. Throws core::JsonFormatError when a detail holds a
// value of another type where a list, an order id or an order's kind, cause or placement time is
// read.
core::Json reportForModel(const api::StrategyReportWire& report);

}  // namespace pm::app::strategy
