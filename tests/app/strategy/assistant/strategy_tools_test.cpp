// The assistant's tools: their definitions, the backtest as the model reads it, and the tool
// runner's answers over a strategy controller on the local floor server.

#include "app/strategy/assistant/strategy_tools.h"

#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "core/calendar.h"

namespace pm::app::strategy {
namespace strategy_tools_test {

using core::Json;
using test::runTask;

// Has no inputs and passes the check, so one text serves the check, the plain backtest and the
// saved version. The name Mine and the closing newline are both compared later, the newline
// because the result must return the text unchanged.
const QString kPlain = QStringLiteral(
    "strategy \"Mine\"\nuniverse all\nscore close - close[1]\npick top 3\nrebalance hourly\n");
// Declares one input, lookback, with the range 4..48. The sweep test tries 8 and 16, which both
// lie inside it.
const QString kWithInput = QStringLiteral(
    "strategy \"Swept\"\nuniverse all\ninput lookback = 24 (4..48)\nscore ta.roc(close, "
    "lookback)\npick top 3\nrebalance hourly\n");

// Returns keys in the order the object yields them, so comparing the lists tests order as well as
// presence. This relies on core::Json keeping insertion order: a sorting object would put
// "function" before "type" and fail the definitions test.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(StrategyToolValues, RoundingAndTimeTexts) {
    // Ties go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where rounding half to
    // even would give 2 and -2. 0.125 is exact in binary, so it is a true tie at two decimals.
    const std::tuple<double, int, double> rounding[] = {
        {0.125, 2, 0.13}, {-0.125, 2, -0.13}, {1.23456, 4, 1.2346}, {0.123456, 4, 0.1235},
        {2.5, 0, 3.0},    {-2.5, 0, -3.0},    {12.0, 2, 12.0},
    };
    for (const auto& [value, decimals, expected] : rounding) {
        EXPECT_DOUBLE_EQ(roundHalfAway(value, decimals), expected) << value;
    }
    EXPECT_EQ(isoUtcText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(isoUtcText(1767657540123), "2026-01-05T23:59:00.123Z");
    // A time before the epoch has to round down to the earlier second. Division that truncates
    // toward zero would leave second 0 with a millisecond part of -1.
    EXPECT_EQ(isoUtcText(-1), "1969-12-31T23:59:59.999Z");
}

TEST(StrategyToolValues, TheFiveDefinitionsInOrder) {
    const Json& tools = strategyChatTools();
    // Compares addresses, not contents: each call must hand back the same object.
    EXPECT_EQ(&tools, &strategyChatTools()) << "built once";
    ASSERT_EQ(tools.size(), 5u);
    std::vector<std::string> names;
    for (const Json& tool : tools) {
        EXPECT_EQ(keysOf(tool), (std::vector<std::string>{"type", "function"}));
        EXPECT_EQ(keysOf(tool["function"]),
                  (std::vector<std::string>{"name", "description", "parameters"}));
        EXPECT_EQ(
            keysOf(tool["function"]["parameters"]),
            (std::vector<std::string>{"type", "properties", "required", "additionalProperties"}));
        names.push_back(tool["function"]["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"list_contracts", "check_strategy", "backtest",
                                               "explain_trade", "bot_report"}));
    // A tool that takes nothing still carries a full parameter schema, with empty properties and
    // an empty required list.
    EXPECT_EQ(core::writeJson(tools[0]["function"]["parameters"]),
              R"({"type":"object","properties":{},"required":[],"additionalProperties":false})");
    // Input names differ from strategy to strategy, so the schema can't list them. It allows any
    // key and constrains only the value, a list of numbers.
    EXPECT_EQ(
        core::writeJson(
            tools[2]["function"]["parameters"]["properties"]["sweep"]["additionalProperties"]),
        R"({"type":"array","items":{"type":"number"}})");
    // version is not listed as required although since_version needs it. That dependency is
    // enforced when the tool runs, as the bot_report cases further down show.
    EXPECT_EQ(tools[4]["function"]["parameters"]["required"], Json::array({"period"}));
    // Each tool's id must lead back to the same tool. The lookup is case-sensitive, so "Backtest"
    // finds nothing.
    for (const StrategyTool tool : kStrategyTools) {
        EXPECT_EQ(strategyToolById(strategyToolId(tool)), tool);
    }
    EXPECT_FALSE(strategyToolById("Backtest"));
}

// The figures sit on or near rounding ties. 100.125 and 0.125 are exact ties and become 100.13 and
// 0.13, while 1.005 is stored slightly below its decimal value and becomes 1.0.
api::BacktestPeriodWire period(double ret) {
    api::BacktestPeriodWire p;
    p.fromMs = 0;
    p.toMs = 1000;
    p.returnPercent = ret;
    p.maxDrawdownPercent = 1.005;
    p.trades = 4;
    p.turnover = 100.125;
    p.fees = 0.125;
    p.holdReturnPercent = -0.5;
    return p;
}

TEST(StrategyToolValues, ABacktestForTheModelHasOnlyTheKeysItsReportCarries) {
    api::BacktestReportWire report;
    report.startEquity = 1000.125;
    report.fillVolumePercent = 12.345;
    report.inputs.insertOrAssign("lookback", 24.0);
    report.earlier = period(1.234);
    report.heldBack = period(-2.345);
    report.simulated = true;  // without history facts: not said
    // Comparing the written text fixes key order and number form along with the values.
    // startEquity is rounded, 1000.125 to 1000.13, but the volume percent passes through as
    // 12.345. killSwitch and sweep are unset in the report, so their keys are missing rather than
    // null.
    EXPECT_EQ(
        core::writeJson(backtestForModel(report)),
        R"({"startEquity":1000.13,"fillsLimitedToPercentOfBarVolume":12.345,)"
        R"("inputs":{"lookback":24.0},)"
        R"("earlier":{"from":"1970-01-01T00:00:00.000Z","to":"1970-01-01T00:00:01.000Z",)"
        R"("returnPercent":1.23,"holdReturnPercent":-0.5,"maxDrawdownPercent":1.0,"trades":4,)"
        R"("turnover":100.13,"fees":0.13},)"
        R"("heldBack":{"from":"1970-01-01T00:00:00.000Z","to":"1970-01-01T00:00:01.000Z",)"
        R"("returnPercent":-2.35,"holdReturnPercent":-0.5,"maxDrawdownPercent":1.0,"trades":4,)"
        R"("turnover":100.13,"fees":0.13}})");

    api::BacktestHistoryWire history;
    history.sinceMs = 0;
    history.days = 3;
    history.neededDays = 14;
    // With history present, the simulated flag set earlier now shows, and its object comes first
    // in the output.
    report.history = history;
    report.killedAtMs = 1000;
    api::BacktestSweepWire row;
    row.inputs = report.inputs;
    row.earlier = report.earlier;
    row.heldBack = report.heldBack;
    report.sweep = {row};
    const Json full = backtestForModel(report);
    EXPECT_EQ(keysOf(full), (std::vector<std::string>{
                                "simulated", "startEquity", "fillsLimitedToPercentOfBarVolume",
                                "inputs", "earlier", "heldBack", "killSwitch", "sweep"}));
    EXPECT_EQ(keysOf(full["simulated"]),
              (std::vector<std::string>{"marketChangedAt", "realHistoryDays",
                                        "realHistoryDaysNeeded", "note"}));
    EXPECT_EQ(full["killSwitch"]["pausedAt"], "1970-01-01T00:00:01.000Z");
    // The history is still set here, so this shows that both the flag and the history are needed
    // before "simulated" is written.
    report.simulated = false;
    EXPECT_FALSE(backtestForModel(report).contains("simulated"));
}

// Runs the tools against the controller and clock of the chat fixture. Tests pass arguments as raw
// text, the form in which the tools take them, and read the answer back from the result's content.
class ToolsOnTheFloor : public test::ChatOnTheFloor {
  protected:
    StrategyToolResult run(const QString& name, const QString& arguments) {
        return runTask(tools.run(name, arguments), std::chrono::seconds(30));
    }
    static Json contentOf(const StrategyToolResult& result) {
        return core::parseJson(result.content);
    }
    // Builds the arguments as an object so that writeJson escapes the quotes and newlines of the
    // strategy text. Callers can add further keys, such as sweep, before writing it.
    static Json text(const QString& strategy) {
        Json args = Json::object();
        args["text"] = strategy.toStdString();
        return args;
    }

    // The initializer dereferences controller while the fixture is being constructed, so the base
    // constructor must already have created it; SetUp would be too late. Time comes from the
    // fixture's clock, which lets tests compute the expected period bounds exactly.
    StrategyChatTools tools{*controller, [this] { return clock.nowMilliseconds(); }};
};

TEST_F(ToolsOnTheFloor, ArgumentsTheToolsCannotUse) {
    struct Case {
        const char* name;
        QString tool;
        QString arguments;
        QString content;
        // Empty only when the name matches no tool. A known tool is still reported when its
        // arguments are refused.
        std::optional<StrategyTool> ran;
    };
    // Blank arguments count as an empty object, so " \n" gets as far as the complaint about text.
    // 1e30 and 18446744073709551615 are valid JSON numbers but exceed a signed 64-bit id; the
    // second fits an unsigned one and would wrap to -1 if merely cast. A missing version is
    // reported as null, through the same message as an unknown number.
    const Case cases[] = {
        {"case differs", "Backtest", "{}", R"({"error":"No tool named Backtest."})", std::nullopt},
        {"not an object", "backtest", "[1]", R"({"error":"The arguments are not a JSON object."})",
         StrategyTool::backtest},
        {"not JSON", "backtest", "{", R"({"error":"The arguments are not a JSON object."})",
         StrategyTool::backtest},
        {"blank arguments", "check_strategy", " \n",
         R"({"error":"text must be the whole strategy text."})", StrategyTool::checkStrategy},
        {"blank text", "backtest", R"({"text":"  "})",
         R"({"error":"text must be the whole strategy text."})", StrategyTool::backtest},
        {"sweep not an object", "backtest", R"({"text":"x","sweep":[1]})",
         R"({"error":"sweep must map input names to numbers."})", StrategyTool::backtest},
        {"trade id as text", "explain_trade", R"({"trade_id":"12"})",
         R"({"error":"trade_id must be an integer."})", StrategyTool::explainTrade},
        {"trade id past 64 bits", "explain_trade", R"({"trade_id":1e30})",
         R"({"error":"trade_id must be an integer."})", StrategyTool::explainTrade},
        {"trade id unsigned past 64 bits", "explain_trade", R"({"trade_id":18446744073709551615})",
         R"({"error":"trade_id must be an integer."})", StrategyTool::explainTrade},
        {"another period", "bot_report", R"({"period":"month"})",
         R"({"error":"period must be today, week or since_version."})", StrategyTool::botReport},
        {"period not text", "bot_report", R"({"period":1})",
         R"({"error":"period must be today, week or since_version."})", StrategyTool::botReport},
        {"since_version without a version", "bot_report", R"({"period":"since_version"})",
         R"({"error":"There is no saved version null."})", StrategyTool::botReport},
        {"since an unknown version", "bot_report", R"({"period":"since_version","version":99})",
         R"({"error":"There is no saved version 99."})", StrategyTool::botReport},
    };
    for (const Case& c : cases) {
        const StrategyToolResult result = run(c.tool, c.arguments);
        EXPECT_EQ(result.content, c.content) << c.name;
        EXPECT_EQ(result.tool, c.ran) << c.name;
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.swept) << c.name;
    }
}

TEST_F(ToolsOnTheFloor, ListCheckAndBacktestThroughTheController) {
    // Two spaces stand for no arguments, which is enough for a tool without parameters.
    const StrategyToolResult listed = run("list_contracts", "  ");
    ASSERT_TRUE(listed.ok) << listed.content.toStdString();
    const Json contracts = contentOf(listed);
    ASSERT_TRUE(contracts.is_array());
    EXPECT_EQ(listed.count, std::int64_t(contracts.size()));
    EXPECT_EQ(contracts.size(), controller->catalog().contracts().size());
    const std::vector<std::string> keys = keysOf(contracts[0]);
    // Only the first four keys are pinned, so a contract may carry more after them.
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 4)),
              (std::vector<std::string>{"symbol", "name", "category", "dayVolume"}));

    const StrategyToolResult checked =
        run("check_strategy", QString::fromStdString(core::writeJson(text(kPlain))));
    EXPECT_TRUE(checked.ok) << checked.content.toStdString();
    // For this tool count is the number of errors: zero here, and the length of the errors list
    // for the failing text below.
    EXPECT_EQ(checked.count, 0);
    EXPECT_EQ(checked.name, "Mine");
    EXPECT_EQ(checked.text, kPlain) << "the text as sent";
    const Json check = contentOf(checked);
    // The answer holds either rules or errors, never both, so the model can tell the outcome by
    // which key is there.
    EXPECT_TRUE(check.contains("rules") && !check.contains("errors"));
    EXPECT_FALSE(check["rules"].empty());
    // The control character U+0001 must not appear in the rule texts given to the model.
    for (const Json& rule : check["rules"]) {
        EXPECT_FALSE(QString::fromStdString(rule.get<std::string>()).contains(QChar(1)));
    }

    // In the raw string, \n and \" are JSON escapes, so the tool decodes them into a real newline
    // and quotes before checking.
    const StrategyToolResult bad =
        run("check_strategy", R"({"text":"strategy \"B\"\nscore nope("})");
    EXPECT_FALSE(bad.ok);
    const Json badCheck = contentOf(bad);
    EXPECT_TRUE(badCheck.contains("errors") && !badCheck.contains("rules"));
    EXPECT_EQ(bad.count, std::int64_t(badCheck["errors"].size()));
    EXPECT_EQ(keysOf(badCheck["errors"][0]), (std::vector<std::string>{"line", "col", "message"}));

    const StrategyToolResult plain =
        run("backtest", QString::fromStdString(core::writeJson(text(kPlain))));
    ASSERT_TRUE(plain.ok) << plain.content.toStdString();
    EXPECT_FALSE(plain.swept);
    // The report travels beside the content and is dereferenced next, hence the assert. The
    // content must equal the conversion of that same report.
    ASSERT_TRUE(plain.backtest);
    EXPECT_EQ(contentOf(plain), backtestForModel(*plain.backtest));

    Json sweepArgs = text(kWithInput);
    // Entries that can't be used are dropped instead of failing the call: "x" is not a number and
    // the value of fast is not a list. What remains is lookback with 8 and 16, giving two sweep
    // rows.
    sweepArgs["sweep"] = Json::parse(R"({"lookback":[8,"x",16],"fast":5})");
    const StrategyToolResult swept =
        run("backtest", QString::fromStdString(core::writeJson(sweepArgs)));
    ASSERT_TRUE(swept.ok) << swept.content.toStdString();
    EXPECT_TRUE(swept.swept);
    ASSERT_TRUE(swept.backtest);
    EXPECT_EQ(swept.backtest->sweep.size(), 2u) << "the numbers of the one list entry";

    Json emptySweep = text(kWithInput);
    // An empty sweep object is accepted, but the run counts as a plain backtest.
    emptySweep["sweep"] = Json::object();
    EXPECT_FALSE(run("backtest", QString::fromStdString(core::writeJson(emptySweep))).swept);
}

// A trade the trader's stop of the bot closed: the model reads the rule that closed it and the
// rebalance before it (the one that bought), in the order of its keys.
TEST_F(ToolsOnTheFloor, AnExplanationNamesWhatClosedTheTrade) {
    // The order matters: the text is saved as a version before the start, the rebalance opens the
    // position, and the stop closes it. Without the rebalance there would be no closed trade to
    // explain.
    controller->edit(kPlain);
    runTask(controller->save(QStringLiteral("first")), std::chrono::seconds(20));
    runTask(controller->start(), std::chrono::seconds(20));
    runTask(controller->rebalanceNow(), std::chrono::seconds(20));
    // Read before the stop, so that it holds the time of the rebalance that bought.
    const std::int64_t rebalancedAt = *controller->status()->lastRebalanceMs;
    runTask(controller->stop(true), std::chrono::seconds(20));
    const std::vector<api::TradeWire> trades =
        runTask(client.exchange.trades(api::ExchangeTradesRequest{.limit = 10}));
    ASSERT_FALSE(trades.empty()) << "the rebalance bought, the stop sold";

    // The id goes in without quotes, because the tool refuses a trade id given as text.
    const StrategyToolResult explained =
        run("explain_trade", QStringLiteral(R"({"trade_id":%1})").arg(trades[0].id));
    ASSERT_TRUE(explained.ok) << explained.content.toStdString();
    const Json why = contentOf(explained);
    EXPECT_EQ(keysOf(why), (std::vector<std::string>{"tradeId", "symbol", "version", "closedBy",
                                                     "rebalanceAt", "candidates"}));
    EXPECT_EQ(why["closedBy"]["kind"], "exit");
    EXPECT_EQ(why["closedBy"]["reason"], "stop");
    // The closing time must match the exchange's own record of the trade, not the moment at which
    // the explanation was asked for.
    EXPECT_EQ(why["closedBy"]["at"], isoUtcText(trades[0].closedAtMs).toStdString());
    EXPECT_EQ(why["rebalanceAt"], isoUtcText(rebalancedAt).toStdString());
}

TEST_F(ToolsOnTheFloor, RefusalsExplanationsAndReports) {
    const StrategyToolResult refused = run("backtest", R"({"text":"strategy \"B\"\nscore nope("})");
    EXPECT_FALSE(refused.ok);
    // These arguments are well formed, so the answer is a refusal with a reason code under
    // "refused" instead of the "error" key used for unusable arguments. The strategy text is still
    // returned with it.
    EXPECT_EQ(contentOf(refused)["refused"], "doesNotCheck") << refused.content.toStdString();
    EXPECT_EQ(refused.text, "strategy \"B\"\nscore nope(");

    // A fractional number passes the argument check, unlike the text "12". The "refused" key shows
    // that the call got past that check and failed only because no such trade exists.
    const StrategyToolResult unknownTrade = run("explain_trade", R"({"trade_id":12.9})");
    EXPECT_FALSE(unknownTrade.ok);
    EXPECT_EQ(keysOf(contentOf(unknownTrade)).front(), "refused")
        << "12.9 reached the server as a trade id: " << unknownTrade.content.toStdString();

    const StrategyToolResult today = run("bot_report", R"({"period":"today"})");
    ASSERT_TRUE(today.ok) << today.content.toStdString();
    EXPECT_EQ(today.period, "today");
    const Json report = contentOf(today);
    // Today runs from the start of the UTC day up to now, both taken from the clock the tools use.
    EXPECT_EQ(report["to"], isoUtcText(clock.nowMilliseconds()).toStdString());
    EXPECT_EQ(report["from"],
              isoUtcText(core::utcStartOfDay(clock.nowMilliseconds())).toStdString());
    const Json week = contentOf(run("bot_report", R"({"period":"week"})"));
    // A week is the last seven days counted back from now, 7 * 86,400,000 ms, not a calendar week.
    EXPECT_EQ(week["from"], isoUtcText(clock.nowMilliseconds() - 604'800'000).toStdString());

    // A version saved on another device after the controller loaded its versions is found.
    StrategyController elsewhere(StrategyController::Dependencies{
        .strategy = client.strategy, .signIns = manager.authInfo(), .clock = clock});
    // This second controller shares the client and sign-in but keeps its own list of versions, so
    // its save leaves the fixture's controller unaware of the new one.
    elsewhere.edit(kPlain);
    const api::StrategyVersionWire saved =
        runTask(elsewhere.save("first"), std::chrono::seconds(20));
    // Confirms the starting point: if the list already held the version, the call below would pass
    // without looking beyond it.
    ASSERT_TRUE(controller->versions().empty());
    // The version is sent with a decimal point, such as 1.0 for version 1, so a whole number
    // written as a float must be accepted too.
    const StrategyToolResult since =
        run("bot_report",
            QStringLiteral(R"({"period":"since_version","version":%1.0})").arg(saved.version));
    EXPECT_TRUE(since.ok) << since.content.toStdString();
    // The period begins when the version was created, as recorded in the saved version.
    EXPECT_EQ(contentOf(since)["from"], isoUtcText(saved.createdAtMs).toStdString());
}

}  // namespace strategy_tools_test
}  // namespace pm::app::strategy
