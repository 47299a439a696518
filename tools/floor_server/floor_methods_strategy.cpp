// The "strategy" endpoint: saved versions, checks, the trader's bot and the launch state.


#include "floor_server/floor_errors.h"
#include "floor_server/floor_methods.h"
#include "floor_server/floor_shared.h"
#include "floor_server/floor_strategy_status.h"
#include "floor_server/strategy_live.h"
#include "floor_server/strategy_report.h"
#include "floor_server/strategy_templates.h"
#include "floor_server/stream_server.h"
#include "strategy_language/rule_renderer.h"

namespace pm::floor {

namespace sl = strategy_language;

namespace {

std::vector<api::StrategyRuleWire> rulesOf(const sl::StrategyProgram& program) {
    std::vector<api::StrategyRuleWire> rules;
    for (const sl::RenderedRule& rule : sl::renderStrategy(program)) {
        api::StrategyRuleWire wire;
        wire.section = sl::renderSectionName(rule.section);
        wire.key = rule.key;
        core::Json args = rule.toJson();
        // The rule's own record holds the args object; the wire carries that object as text.
        const core::Json* inner = args.is_object() && args.contains("args") ? &args["args"] : &args;
        wire.args = core::writeJsonQString(*inner);
        if (rule.line) {
            wire.line = *rule.line;
        }
        rules.push_back(std::move(wire));
    }
    return rules;
}

api::StrategyVersionWire versionWire(const TraderBot::Version& v) {
    api::StrategyVersionWire wire;
    wire.version = v.version;
    wire.name = v.name;
    wire.text = v.text;
    wire.note = v.note;
    wire.createdAtMs = v.createdAtMs;
    return wire;
}

api::StrategyLaunchWire launchWire(const FloorStrategy::Launch& launch) {
    api::StrategyLaunchWire wire;
    wire.launched = launch.launched;
    wire.changedBy = launch.changedBy;
    wire.changedAtMs = launch.changedAtMs;
    return wire;
}

}  // namespace

std::vector<api::StrategyErrorWire> strategyErrors(const sl::StrategyCheck& check) {
    std::vector<api::StrategyErrorWire> errors;
    for (const sl::StrategyError& e : check.errors) {
        api::StrategyErrorWire wire;
        wire.line = e.pos.line;
        wire.col = e.pos.column;
        wire.message = e.message;
        errors.push_back(std::move(wire));
    }
    return errors;
}

sl::StrategyCheck checkStrategyText(const FloorState& state, const QString& text) {
    return sl::checkStrategy(text, FloorStrategyCatalog(state.catalog));
}

bool FloorMethods::strategyAvailable(const Trader& trader) const {
    return state_.strategy.launch().launched || state_.traderIdentity.isListingAdmin(trader);
}

void FloorMethods::requireStrategyAvailable(const Trader& trader) const {
    if (!strategyAvailable(trader)) {
        throw refusal(strategyRefusal(api::StrategyRefusal::unavailable));
    }
}

api::StrategyStatusWire FloorMethods::strategyStatus(const api::StrategyStatusRequest&) {
    const Trader& me = trader();
    return strategyStatusOf(state_, me.id, strategyAvailable(me));
}

std::vector<api::StrategyVersionWire> FloorMethods::strategyVersions(
    const api::StrategyVersionsRequest&) {
    std::vector<api::StrategyVersionWire> versions;
    if (const TraderBot* bot = state_.strategy.find(trader().id)) {
        for (auto it = bot->versions.rbegin(); it != bot->versions.rend(); ++it) {
            versions.push_back(versionWire(*it));
        }
    }
    return versions;
}

std::vector<api::StrategyContractWire> FloorMethods::strategyContracts(
    const api::StrategyContractsRequest&) {
    trader();
    std::vector<api::StrategyContractWire> contracts;
    for (const ContractTerms& terms : state_.catalog.contracts()) {
        if (!terms.listed || !state_.market.has(terms.wire.symbol)) {
            continue;
        }
        api::StrategyContractWire wire;
        wire.symbol = terms.wire.symbol;
        wire.name = terms.wire.name;
        wire.category = terms.wire.category;
        const api::PbSymbolSnapshot snapshot = state_.market.snapshot(terms.wire.symbol);
        wire.dayVolume = snapshot.stats ? snapshot.stats->volume : 0;
        wire.listedAtMs = terms.wire.listedAtMs;
        contracts.push_back(std::move(wire));
    }
    return contracts;
}

std::vector<api::StrategyTemplateWire> FloorMethods::strategyTemplates(
    const api::StrategyTemplatesRequest&) {
    trader();
    std::vector<api::StrategyTemplateWire> out;
    for (const StrategyTemplate& t : readStrategyTemplates(state_.options.dataDir)) {
        api::StrategyTemplateWire wire;
        wire.id = t.id;
        wire.name = t.name;
        wire.text = t.text;
        wire.rules = rulesOf(checkStrategyText(state_, t.text).program);
        wire.backtest = state_.strategy.templateBacktest(t.id);
        out.push_back(std::move(wire));
    }
    return out;
}

api::StrategyCheckWire FloorMethods::strategyCheck(const api::StrategyCheckRequest& request) {
    trader();
    const sl::StrategyCheck check = checkStrategyText(state_, request.text);
    api::StrategyCheckWire wire;
    wire.ok = check.errors.empty();
    wire.text = request.text;
    if (check.strategy) {
        wire.name = check.strategy->name;
    }
    wire.rules = rulesOf(check.program);
    wire.errors = strategyErrors(check);
    return wire;
}

api::StrategyVersionWire FloorMethods::strategySave(const api::StrategySaveRequest& request) {
    const Trader& me = trader();
    requireStrategyAvailable(me);
    const std::int64_t now = state_.clock.nowMilliseconds();
    const sl::StrategyCheck check = checkStrategyText(state_, request.text);
    if (!check.strategy) {
        api::StrategyRefusedException refused = strategyRefusal(api::StrategyRefusal::doesNotCheck);
        refused.errors = strategyErrors(check);
        throw refusal(refused);
    }
    TraderBot& bot = state_.strategy.bot(me.id);
    const bool rebalanceNow = request.applyNow && bot.state == u"running";
    if (rebalanceNow) {
        requireManualRebalance(bot, now);
    }
    const TraderBot::Version& saved =
        state_.strategy.addVersion(me.id, check.strategy->name, request.text, request.note, now);
    const api::StrategyVersionWire reply = versionWire(saved);
    if (bot.active()) {
        // The bot is set to the newest version; it trades it from its next rebalance.
        bot.version = saved.version;
    }
    if (rebalanceNow) {
        rebalanceBotNow(state_, me.id, now);
    }
    return reply;
}

api::StrategyStatusWire FloorMethods::strategyStart(const api::StrategyStartRequest&) {
    const Trader& me = trader();
    requireStrategyAvailable(me);
    startBot(state_, me.id, state_.clock.nowMilliseconds());
    return strategyStatusOf(state_, me.id, true);
}

api::StrategyStatusWire FloorMethods::strategyPause(const api::StrategyPauseRequest&) {
    const Trader& me = trader();
    pauseBot(state_, me.id, state_.clock.nowMilliseconds());
    return strategyStatusOf(state_, me.id, strategyAvailable(me));
}

api::StrategyStatusWire FloorMethods::strategyStop(const api::StrategyStopRequest& request) {
    const Trader& me = trader();
    stopBot(state_, me.id, request.closePositions, state_.clock.nowMilliseconds());
    return strategyStatusOf(state_, me.id, strategyAvailable(me));
}

api::StrategyStatusWire FloorMethods::strategyRebalanceNow(
    const api::StrategyRebalanceNowRequest&) {
    const Trader& me = trader();
    requireStrategyAvailable(me);
    rebalanceBotNow(state_, me.id, state_.clock.nowMilliseconds());
    return strategyStatusOf(state_, me.id, true);
}

api::StrategyReportWire FloorMethods::strategyReport(const api::StrategyReportRequest& request) {
    return floor::strategyReport(state_, trader().id, request.fromMs, request.toMs);
}

api::StrategyExplainWire FloorMethods::strategyExplain(const api::StrategyExplainRequest& request) {
    return explainTrade(state_, trader().id, request.tradeId);
}

api::StrategyLaunchWire FloorMethods::strategyLaunchState(const api::StrategyLaunchStateRequest&) {
    trader();
    return launchWire(state_.strategy.launch());
}

api::StrategyLaunchWire FloorMethods::strategySetLaunched(
    const api::StrategySetLaunchedRequest& request) {
    const Trader& me = trader();
    if (!state_.traderIdentity.isListingAdmin(me)) {
        throw refusal(strategyRefusal(api::StrategyRefusal::notAdmin));
    }
    state_.strategy.setLaunched(request.launched, me.handle.value_or(me.subject),
                                state_.clock.nowMilliseconds());
    return launchWire(state_.strategy.launch());
}

}  // namespace pm::floor
