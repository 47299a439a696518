#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "api/generated/records.h"
#include "floor_server/floor_backtests.h"

namespace pm::floor {

struct FloorState;

// A ready-made strategy of data/strategy_templates.json.
struct StrategyTemplate {
    QString id, name, text;
};

// The templates of the data folder, in the file's order; none when it does not read.
std::vector<StrategyTemplate> readStrategyTemplates(const QString& dataDir);

// The day's sample backtests of the templates: each a plain backtest of its text at the moment
// the day's first look at the templates asked for them.
struct TemplateSamples {
    std::int64_t dayMs = 0;
    std::vector<std::pair<QString, BacktestJob>> jobs;  // by template id
};

// The samples still to run today; none when today's have been asked for already. Marks today.
std::optional<TemplateSamples> prepareTemplateSamples(FloorState& state);

// Runs them one after the other; a template whose run fails (past the budget) has none, and
// none runs once `stop` is set (the floor shuts down).
std::vector<std::pair<QString, api::BacktestReportWire>> runTemplateSamples(
    const TemplateSamples& samples, const std::atomic<bool>& stop);

}  // namespace pm::floor
