#include "app/strategy/assistant/strategy_tools.h"

#include <cmath>
#include <limits>

#include "api/runtime/pb_enum.h"
#include "app/i18n/locale_settings.h"
#include "app/strategy/assistant/bot_report_for_model.h"
#include "app/strategy/bot_events.h"
#include "app/strategy/rule_sentences.h"
#include "app/strategy/strategy_controller.h"
#include "core/calendar.h"
#include "core/failures.h"

namespace pm::app::strategy {

namespace strategy_tools_detail {

using core::Json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

Json stringProperty(const char* description) {
    Json property = Json::object();
    property["type"] = "string";
    property["description"] = description;
    return property;
}

Json toolDefinition(StrategyTool tool, const char* description, Json properties, Json required) {
    Json parameters = Json::object();
    parameters["type"] = "object";
    parameters["properties"] = std::move(properties);
    parameters["required"] = std::move(required);
    parameters["additionalProperties"] = false;
    Json function = Json::object();
    function["name"] = utf8(strategyToolId(tool));
    function["description"] = description;
    function["parameters"] = std::move(parameters);
    Json definition = Json::object();
    definition["type"] = "function";
    definition["function"] = std::move(function);
    return definition;
}

Json buildTools() {
    Json tools = Json::array();
    tools.push_back(toolDefinition(
        StrategyTool::listContracts,
        "The live contracts a strategy can trade: symbol, name, category id and today's volume. "
        "Use it for symbols and categories; never invent one.",
        Json::object(), Json::array()));

    Json textOnly = Json::object();
    textOnly["text"] = stringProperty("The whole strategy text.");
    tools.push_back(toolDefinition(
        StrategyTool::checkStrategy,
        "Checks a strategy text: the text in canonical layout and its rules in plain English when "
        "it checks, else every error with its line and column.",
        textOnly, Json::array({"text"})));

    Json sweep = Json::object();
    sweep["type"] = "object";
    sweep["description"] =
        "Optional. Input name to the values to try, e.g. {\"lookback\": [72, 168, 336]}; each "
        "inside the input's range.";
    Json items = Json::object();
    items["type"] = "number";
    Json values = Json::object();
    values["type"] = "array";
    values["items"] = std::move(items);
    sweep["additionalProperties"] = std::move(values);
    Json backtestProperties = textOnly;
    backtestProperties["sweep"] = std::move(sweep);
    tools.push_back(toolDefinition(
        StrategyTool::backtest,
        "Backtests a strategy text over the exchange history since its price process last "
        "changed, the last 14 days held back: return, max drawdown, trades, turnover and fees for "
        "the earlier period and the held-back one, each against holding the universe equally. "
        "Until enough days have passed since that change, it runs on simulated history instead "
        "and says so (simulated). With a sweep, every combination of the given input values (up "
        "to 3 inputs, 30 combinations), best held-back return first. Rate-limited: 30 runs an "
        "hour, a sweep counting each combination.",
        std::move(backtestProperties), Json::array({"text"})));

    Json tradeId = Json::object();
    tradeId["type"] = "integer";
    Json explainProperties = Json::object();
    explainProperties["trade_id"] = std::move(tradeId);
    tools.push_back(toolDefinition(
        StrategyTool::explainTrade,
        "Why the bot made one of its trades (an id from bot_report's trades), by what closed it: "
        "every candidate's score, rank and skip reason at the rebalance that sold it, or, when a "
        "rule sold it (closedBy: a stop, a target, an exit if or after, the kill switch), at the "
        "last rebalance before.",
        std::move(explainProperties), Json::array({"trade_id"})));

    Json period = Json::object();
    period["type"] = "string";
    period["enum"] = Json::array({"today", "week", "since_version"});
    period["description"] =
        "today: since 00:00 UTC; week: the last 7 days; since_version: since the given version "
        "was saved.";
    Json version = Json::object();
    version["type"] = "integer";
    version["description"] = "For since_version: the version number.";
    Json reportProperties = Json::object();
    reportProperties["period"] = std::move(period);
    reportProperties["version"] = std::move(version);
    tools.push_back(toolDefinition(
        StrategyTool::botReport,
        "The bot's review report for a period: every event (rebalances with candidates, scores, "
        "ranks, skips, orders and refusals; entries, exits, targets, stops, the kill switch), its "
        "closed trades, and totals (P&L, fees, turnover, wins, worst trade, time in each "
        "contract). Events go back 30 days.",
        std::move(reportProperties), Json::array({"period"})));
    return tools;
}

Json period(const api::BacktestPeriodWire& p) {
    Json out = Json::object();
    out["from"] = utf8(isoUtcText(p.fromMs));
    out["to"] = utf8(isoUtcText(p.toMs));
    out["returnPercent"] = roundHalfAway(p.returnPercent, 2);
    out["holdReturnPercent"] = roundHalfAway(p.holdReturnPercent, 2);
    out["maxDrawdownPercent"] = roundHalfAway(p.maxDrawdownPercent, 2);
    out["trades"] = p.trades;
    out["turnover"] = roundHalfAway(p.turnover, 2);
    out["fees"] = roundHalfAway(p.fees, 2);
    return out;
}

Json inputsObject(const core::InsertionOrderedMap<QString, double>& inputs) {
    Json out = Json::object();
    for (const auto& [name, value] : inputs) {
        out[utf8(name)] = value;
    }
    return out;
}

Json errorContent(const QString& message) {
    Json out = Json::object();
    out["error"] = utf8(message);
    return out;
}

QString compact(const Json& value) {
    return core::writeJsonQString(value);
}

StrategyToolResult failure(std::optional<StrategyTool> tool, const QString& message) {
    StrategyToolResult result;
    result.tool = tool;
    result.content = compact(errorContent(message));
    return result;
}

Json errorsList(const std::vector<api::StrategyErrorWire>& errors) {
    Json out = Json::array();
    for (const api::StrategyErrorWire& error : errors) {
        Json one = Json::object();
        one["line"] = error.line;
        one["col"] = error.col;
        one["message"] = utf8(error.message);
        out.push_back(std::move(one));
    }
    return out;
}

Json refusalContent(const api::StrategyRefusedException& refusal) {
    Json out = Json::object();
    out["refused"] = std::string(api::enumName(refusal.code));
    if (refusal.errors) {
        out["errors"] = errorsList(*refusal.errors);
    }
    if (refusal.input) {
        out["input"] = utf8(*refusal.input);
    }
    if (refusal.limit) {
        out["limit"] = *refusal.limit;
    }
    return out;
}

// The "text" argument: a text that is not blank, sent exactly as written.
QString strategyText(const Json& args) {
    const auto found = args.find("text");
    if (found == args.end() || !found->is_string() ||
        QString::fromStdString(found->get<std::string>()).trimmed().isEmpty()) {
        throw StrategyChatTools::BadArgument(
            QStringLiteral("text must be the whole strategy text."));
    }
    return QString::fromStdString(found->get<std::string>());
}

core::InsertionOrderedMap<QString, std::vector<double>> sweepOf(const Json& args) {
    core::InsertionOrderedMap<QString, std::vector<double>> sweep;
    const auto found = args.find("sweep");
    if (found == args.end() || found->is_null()) {
        return sweep;
    }
    if (!found->is_object()) {
        throw StrategyChatTools::BadArgument(
            QStringLiteral("sweep must map input names to numbers."));
    }
    for (const auto& [name, values] : found->items()) {
        if (!values.is_array()) {
            continue;
        }
        std::vector<double> numbers;
        for (const Json& value : values) {
            if (value.is_number()) {
                numbers.push_back(value.get<double>());
            }
        }
        sweep.insertOrAssign(QString::fromStdString(name), std::move(numbers));
    }
    return sweep;
}

// A trade id: any number, truncated toward zero; one outside the 64-bit range is no id.
std::int64_t tradeIdOf(const Json& args) {
    const QString bad = QStringLiteral("trade_id must be an integer.");
    const auto found = args.find("trade_id");
    if (found == args.end() || !found->is_number()) {
        throw StrategyChatTools::BadArgument(bad);
    }
    if (found->is_number_integer() && !found->is_number_unsigned()) {
        return found->get<std::int64_t>();
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            throw StrategyChatTools::BadArgument(bad);
        }
        return std::int64_t(value);
    }
    const double value = std::trunc(found->get<double>());
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
        throw StrategyChatTools::BadArgument(bad);
    }
    return std::int64_t(value);
}

// The argument's value as the error names it: the word null when it is missing.
QString argumentText(const Json& args, const char* key) {
    const auto found = args.find(key);
    if (found == args.end() || found->is_null()) {
        return QStringLiteral("null");
    }
    if (found->is_string()) {
        return QString::fromStdString(found->get<std::string>());
    }
    return core::writeJsonQString(*found);
}

// The creation time of the loaded saved version numbered `version` (3 and 3.0 alike).
std::optional<std::int64_t> createdAt(const StrategyController& controller, double version) {
    for (const api::StrategyVersionWire& saved : controller.versions()) {
        if (double(saved.version) == version) {
            return saved.createdAtMs;
        }
    }
    return std::nullopt;
}

}  // namespace strategy_tools_detail

QString strategyToolId(StrategyTool tool) {
    switch (tool) {
        case StrategyTool::listContracts:
            return QStringLiteral("list_contracts");
        case StrategyTool::checkStrategy:
            return QStringLiteral("check_strategy");
        case StrategyTool::backtest:
            return QStringLiteral("backtest");
        case StrategyTool::explainTrade:
            return QStringLiteral("explain_trade");
        case StrategyTool::botReport:
            return QStringLiteral("bot_report");
    }
    return {};
}

std::optional<StrategyTool> strategyToolById(const QString& id) {
    for (const StrategyTool tool : kStrategyTools) {
        if (strategyToolId(tool) == id) {
            return tool;
        }
    }
    return std::nullopt;
}

const core::Json& strategyChatTools() {
    static const core::Json tools = strategy_tools_detail::buildTools();
    return tools;
}

double roundHalfAway(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // A value too large to scale has no fraction left to round.
    return std::isfinite(scaled) ? std::round(scaled) / scale : value;
}

std::string isoUtcString(std::int64_t epochMs) {
    const core::UtcDateTime t = core::utcFromMilliseconds(epochMs);
    // Written digit by digit: reports turn thousands of times into text.
    std::string out;
    out.reserve(24);
    const auto digits = [&out](std::int64_t value, int width) {
        char buffer[20];
        int n = 0;
        for (std::uint64_t rest = std::uint64_t(value < 0 ? -value : value); n < width || rest;
             rest /= 10) {
            buffer[n++] = char('0' + rest % 10);
        }
        if (value < 0) {
            out += '-';
        }
        while (n > 0) {
            out += buffer[--n];
        }
    };
    // Each part with its width, then the character that follows it.
    const std::pair<std::int64_t, int> parts[] = {{t.year, 4},       {t.month, 2},  {t.day, 2},
                                                  {t.hour, 2},       {t.minute, 2}, {t.second, 2},
                                                  {t.millisecond, 3}};
    const char after[] = "--T::.Z";
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        digits(parts[i].first, parts[i].second);
        out += after[i];
    }
    return out;
}

QString isoUtcText(std::int64_t epochMs) {
    return QString::fromStdString(isoUtcString(epochMs));
}

core::Json backtestForModel(const api::BacktestReportWire& report) {
    core::Json out = core::Json::object();
    if (report.simulated && report.history) {
        core::Json simulated = core::Json::object();
        simulated["marketChangedAt"] =
            strategy_tools_detail::utf8(isoUtcText(report.history->sinceMs));
        simulated["realHistoryDays"] = report.history->days;
        simulated["realHistoryDaysNeeded"] = report.history->neededDays;
        simulated["note"] =
            "Too little real history yet: this ran on simulated history, the market's current "
            "price process run from each contract's listing price, one path. Real history "
            "replaces it once enough days have passed. Tell the trader it is simulated, and weigh "
            "it lightly.";
        out["simulated"] = std::move(simulated);
    }
    out["startEquity"] = roundHalfAway(report.startEquity, 2);
    out["fillsLimitedToPercentOfBarVolume"] = report.fillVolumePercent;
    out["inputs"] = strategy_tools_detail::inputsObject(report.inputs);
    out["earlier"] = strategy_tools_detail::period(report.earlier);
    out["heldBack"] = strategy_tools_detail::period(report.heldBack);
    if (report.killedAtMs) {
        core::Json kill = core::Json::object();
        kill["pausedAt"] = strategy_tools_detail::utf8(isoUtcText(*report.killedAtMs));
        kill["note"] =
            "The strategy's kill switch fired here: it closed every position and paused the bot, "
            "which traded nothing after. The flat equity from this time on is the kill switch, "
            "not a quiet market.";
        out["killSwitch"] = std::move(kill);
    }
    if (!report.sweep.empty()) {
        core::Json rows = core::Json::array();
        for (const api::BacktestSweepWire& row : report.sweep) {
            core::Json one = core::Json::object();
            one["inputs"] = strategy_tools_detail::inputsObject(row.inputs);
            one["earlier"] = strategy_tools_detail::period(row.earlier);
            one["heldBack"] = strategy_tools_detail::period(row.heldBack);
            rows.push_back(std::move(one));
        }
        out["sweep"] = std::move(rows);
    }
    return out;
}

core::Json toolArguments(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return core::Json::object();
    }
    core::Json args;
    try {
        args = core::parseJson(text);
    } catch (const core::JsonFormatError&) {
        args = nullptr;
    }
    if (!args.is_object()) {
        throw StrategyChatTools::BadArgument(
            QStringLiteral("The arguments are not a JSON object."));
    }
    return args;
}

core::InsertionOrderedMap<QString, std::vector<double>> sweepArgument(const core::Json& args) {
    return strategy_tools_detail::sweepOf(args);
}

std::int64_t tradeIdArgument(const core::Json& args) {
    return strategy_tools_detail::tradeIdOf(args);
}

StrategyChatTools::StrategyChatTools(StrategyController& controller, Now now)
    : controller_(controller), now_(std::move(now)) {}

QCoro::Task<StrategyToolResult> StrategyChatTools::run(QString name, QString arguments) {
    const std::optional<StrategyTool> tool = strategyToolById(name);
    if (!tool) {
        co_return strategy_tools_detail::failure(std::nullopt,
                                                 QStringLiteral("No tool named %1.").arg(name));
    }
    core::Json args;
    try {
        args = toolArguments(arguments);
    } catch (const BadArgument& bad) {
        co_return strategy_tools_detail::failure(tool, bad.message());
    }
    std::optional<QString> sentText;
    if (const auto found = args.find("text"); found != args.end() && found->is_string()) {
        sentText = QString::fromStdString(found->get<std::string>());
    }
    std::exception_ptr error;
    try {
        co_return co_await runTool(*tool, std::move(args));
    } catch (...) {
        error = std::current_exception();
    }
    if (const auto refusal = strategyRefusalOf(error)) {
        StrategyToolResult result;
        result.tool = tool;
        result.content =
            strategy_tools_detail::compact(strategy_tools_detail::refusalContent(*refusal));
        result.text = sentText;
        co_return result;
    }
    try {
        std::rethrow_exception(error);
    } catch (const BadArgument& bad) {
        co_return strategy_tools_detail::failure(tool, bad.message());
    } catch (...) {
        co_return strategy_tools_detail::failure(
            tool,
            QStringLiteral("The call failed: ") + core::errorMessage(std::current_exception()));
    }
}

QCoro::Task<StrategyToolResult> StrategyChatTools::runTool(StrategyTool tool, core::Json args) {
    switch (tool) {
        case StrategyTool::listContracts:
            co_return co_await listContracts();
        case StrategyTool::checkStrategy:
            co_return co_await check(std::move(args));
        case StrategyTool::backtest:
            co_return co_await backtest(std::move(args));
        case StrategyTool::explainTrade:
            co_return co_await explain(std::move(args));
        case StrategyTool::botReport:
            co_return co_await report(std::move(args));
    }
    throw std::logic_error("unknown strategy tool");
}

QCoro::Task<StrategyToolResult> StrategyChatTools::listContracts() {
    const std::vector<api::StrategyContractWire> contracts = co_await controller_.loadContracts();
    core::Json list = core::Json::array();
    for (const api::StrategyContractWire& contract : contracts) {
        core::Json one = core::Json::object();
        one["symbol"] = strategy_tools_detail::utf8(contract.symbol);
        one["name"] = strategy_tools_detail::utf8(contract.name);
        one["category"] = strategy_tools_detail::utf8(contract.category);
        one["dayVolume"] = contract.dayVolume;
        if (contract.listedAtMs) {
            one["listed"] = strategy_tools_detail::utf8(isoUtcText(*contract.listedAtMs));
        }
        list.push_back(std::move(one));
    }
    StrategyToolResult result;
    result.tool = StrategyTool::listContracts;
    result.content = strategy_tools_detail::compact(list);
    result.ok = true;
    result.count = std::int64_t(contracts.size());
    co_return result;
}

QCoro::Task<StrategyToolResult> StrategyChatTools::check(core::Json args) {
    const QString text = strategy_tools_detail::strategyText(args);
    const api::StrategyCheckWire checked = co_await controller_.checkOnServer(text);
    core::Json out = core::Json::object();
    out["ok"] = checked.ok;
    if (checked.text) {
        out["text"] = strategy_tools_detail::utf8(*checked.text);
    }
    if (checked.name) {
        out["name"] = strategy_tools_detail::utf8(*checked.name);
    }
    if (checked.ok) {
        core::Json rules = core::Json::array();
        for (const api::StrategyRuleWire& rule : checked.rules) {
            rules.push_back(strategy_tools_detail::utf8(plainRuleSentence(i18n::t(), rule)));
        }
        out["rules"] = std::move(rules);
    } else {
        out["errors"] = strategy_tools_detail::errorsList(checked.errors);
    }
    StrategyToolResult result;
    result.tool = StrategyTool::checkStrategy;
    result.content = strategy_tools_detail::compact(out);
    result.ok = checked.ok;
    result.count = std::int64_t(checked.errors.size());
    result.name = checked.name;
    result.text = text;
    co_return result;
}

QCoro::Task<StrategyToolResult> StrategyChatTools::backtest(core::Json args) {
    const QString text = strategy_tools_detail::strategyText(args);
    StrategyController::Sweep sweep = sweepArgument(args);
    const bool swept = !sweep.empty();
    const api::BacktestReportWire report = co_await controller_.runBacktest(text, std::move(sweep));
    StrategyToolResult result;
    result.tool = StrategyTool::backtest;
    result.content = strategy_tools_detail::compact(backtestForModel(report));
    result.ok = true;
    result.text = text;
    result.backtest = report;
    result.swept = swept;
    co_return result;
}

namespace {

// The rule's event that closed an explained trade: its kind, when, and the exit's reason.
core::Json closedByForModel(const api::StrategyEventWire& event) {
    core::Json out = core::Json::object();
    out["kind"] = strategy_tools_detail::utf8(event.kind);
    out["at"] = strategy_tools_detail::utf8(isoUtcText(event.atMs));
    const core::Json detail = eventDetail(event);
    if (const auto reason = detail.find("reason"); reason != detail.end() && reason->is_string()) {
        out["reason"] = *reason;
    }
    return out;
}

}  // namespace

QCoro::Task<StrategyToolResult> StrategyChatTools::explain(core::Json args) {
    const std::int64_t tradeId = tradeIdArgument(args);
    const api::StrategyExplainWire explained = co_await controller_.explain(tradeId);
    core::Json out = core::Json::object();
    out["tradeId"] = explained.tradeId;
    out["symbol"] = strategy_tools_detail::utf8(explained.symbol);
    out["version"] = explained.version;
    if (explained.closedBy) {
        out["closedBy"] = closedByForModel(*explained.closedBy);
    }
    if (explained.rebalanceAtMs) {
        out["rebalanceAt"] = strategy_tools_detail::utf8(isoUtcText(*explained.rebalanceAtMs));
    }
    core::Json candidates = core::Json::array();
    for (const api::StrategyCandidateWire& candidate : explained.candidates) {
        core::Json one = core::Json::object();
        one["symbol"] = strategy_tools_detail::utf8(candidate.symbol);
        if (candidate.score) {
            one["score"] = roundHalfAway(*candidate.score, 2);
        }
        if (candidate.rank) {
            one["rank"] = *candidate.rank;
        }
        if (candidate.skip) {
            one["skip"] = strategy_tools_detail::utf8(*candidate.skip);
        }
        candidates.push_back(std::move(one));
    }
    out["candidates"] = std::move(candidates);
    StrategyToolResult result;
    result.tool = StrategyTool::explainTrade;
    result.content = strategy_tools_detail::compact(out);
    result.ok = true;
    result.symbol = explained.symbol;
    co_return result;
}

QCoro::Task<std::optional<std::int64_t>> StrategyChatTools::versionCreatedAt(double version) {
    if (const auto found = strategy_tools_detail::createdAt(controller_, version)) {
        co_return found;
    }
    // A version saved elsewhere (another device) is not missing: load them once more.
    co_await controller_.refresh();
    co_return strategy_tools_detail::createdAt(controller_, version);
}

QCoro::Task<StrategyToolResult> StrategyChatTools::report(core::Json args) {
    const std::int64_t now = now_();
    const auto period = args.find("period");
    const QString name = period != args.end() && period->is_string()
                             ? QString::fromStdString(period->get<std::string>())
                             : QString();
    std::int64_t from = 0;
    if (name == QLatin1String("today")) {
        from = core::utcStartOfDay(now);
    } else if (name == QLatin1String("week")) {
        from = now - 7 * core::millisecondsPerDay;
    } else if (name == QLatin1String("since_version")) {
        const auto version = args.find("version");
        std::optional<std::int64_t> created;
        if (version != args.end() && version->is_number()) {
            created = co_await versionCreatedAt(version->get<double>());
        }
        if (!created) {
            throw BadArgument(QStringLiteral("There is no saved version %1.")
                                  .arg(strategy_tools_detail::argumentText(args, "version")));
        }
        from = *created;
    } else {
        throw BadArgument(QStringLiteral("period must be today, week or since_version."));
    }
    const api::StrategyReportWire wire = co_await controller_.report(from, now);
    StrategyToolResult result;
    result.tool = StrategyTool::botReport;
    result.content = strategy_tools_detail::compact(reportForModel(wire));
    result.ok = true;
    result.period = name;
    co_return result;
}

}  // namespace pm::app::strategy
