#include "floor_server/strategy_templates.h"

#include <QDir>
#include <QFile>

#include "core/json.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_state.h"
#include "floor_server/floor_strategy_status.h"
#include "floor_server/strategy_live.h"

namespace pm::floor {

std::vector<StrategyTemplate> readStrategyTemplates(const QString& dataDir) {
    QFile file(QDir(dataDir).filePath(QStringLiteral("strategy_templates.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::vector<StrategyTemplate> templates;
    const core::Json json = core::parseJson(file.readAll());
    for (const core::Json& entry : core::readArray(json, "templates")) {
        templates.push_back(StrategyTemplate{core::readQString(entry, "id"),
                                             core::readQString(entry, "name"),
                                             core::readQString(entry, "text")});
    }
    return templates;
}

std::optional<TemplateSamples> prepareTemplateSamples(FloorState& state) {
    const std::int64_t now = state.clock.nowMilliseconds();
    const std::int64_t day = utcDayStart(now);
    if (state.strategy.templateSamplesDay && *state.strategy.templateSamplesDay == day) {
        return std::nullopt;
    }
    state.strategy.templateSamplesDay = day;
    TemplateSamples samples;
    samples.dayMs = day;
    for (const StrategyTemplate& t : readStrategyTemplates(state.options.dataDir)) {
        const auto compiled = compileStrategy(state, 0, t.text);
        if (compiled == nullptr || warmupOf(*compiled) > kMaxWarmupDays * kDayMs) {
            continue;  // a template that does not check on this floor has no sample
        }
        BacktestJob job;
        job.budgetMs = state.options.backtestBudgetMs;
        job.inputs = defaultInputs(checkStrategyText(state, t.text).program);
        job.plain = backtestSnapshot(state, compiled, now);
        samples.jobs.emplace_back(t.id, std::move(job));
    }
    return samples;
}

std::vector<std::pair<QString, api::BacktestReportWire>> runTemplateSamples(
    const TemplateSamples& samples, const std::atomic<bool>& stop) {
    std::vector<std::pair<QString, api::BacktestReportWire>> reports;
    for (const auto& [id, job] : samples.jobs) {
        if (stop) {
            break;
        }
        const BacktestResult result = runBacktestJob(job, &stop);
        if (result.ok) {
            reports.emplace_back(id, api::BacktestReportWire::fromBuffer(result.body));
        }
    }
    return reports;
}

}  // namespace pm::floor
