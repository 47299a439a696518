// The bot's report as the model reads it: totals, rebalances, orders, and what opened and closed
// each trade, by order id where the records join and by contract and time where they do not.

#include "app/strategy/assistant/bot_report_for_model.h"

#include <gtest/gtest.h>

namespace pm::app::strategy {
namespace bot_report_for_model_test {

using core::Json;

constexpr std::int64_t kT = 1767657600000;  // 2026-01-06T00:00:00.000Z

api::StrategyEventWire event(std::int64_t atMs, const char* kind, const char* detail) {
    api::StrategyEventWire e;
    e.atMs = atMs;
    e.version = 2;
    e.kind = kind;
    e.detail = detail;
    return e;
}

api::TradeWire trade(std::int64_t id, std::int64_t openedAtMs, std::int64_t closedAtMs) {
    api::TradeWire t;
    t.id = id;
    t.symbol = "CLD";
    t.side = "long";
    t.qty = 10;
    t.entryPrice = 1.5;
    t.exitPrice = 1.75;
    t.pnl = 2.125;
    t.fees = 0.005;
    t.openedAtMs = openedAtMs;
    t.closedAtMs = closedAtMs;
    return t;
}

Json build(std::vector<api::StrategyEventWire> events, std::vector<api::TradeWire> trades = {}) {
    api::StrategyReportWire report;
    report.fromMs = kT;
    report.toMs = kT + 3'600'000;
    report.events = std::move(events);
    report.trades = std::move(trades);
    return reportForModel(report);
}

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(ReportForModel, AnEmptyReportHasItsTotalsAndEmptyLists) {
    api::StrategyReportWire report;
    report.fromMs = kT;
    report.toMs = kT + 1;
    report.pnl = -0.125;
    report.fees = 0.125;
    report.turnover = 10;
    api::StrategyHeldWire held;
    held.symbol = "CLD";
    held.ms = 5'400'000;
    report.held = {held};
    const Json out = reportForModel(report);
    EXPECT_EQ(keysOf(out),
              (std::vector<std::string>{"from", "to", "pnl", "fees", "turnover", "tradeCount",
                                        "wins", "held", "howToRead", "rebalances", "otherOrders",
                                        "trades", "events"}));
    EXPECT_EQ(out["from"], "2026-01-06T00:00:00.000Z");
    EXPECT_EQ(out["to"], "2026-01-06T00:00:00.001Z");
    EXPECT_EQ(out["pnl"], -0.13);
    EXPECT_EQ(out["fees"], 0.13);
    EXPECT_EQ(out["tradeCount"], 0);
    EXPECT_EQ(out["held"][0]["hours"], 1.5);
    EXPECT_TRUE(out["rebalances"].empty() && out["otherOrders"].empty() && out["trades"].empty() &&
                out["events"].empty());
    report.worst = trade(9, kT, kT);
    EXPECT_EQ(reportForModel(report)["worstTradeId"], 9);
}

TEST(ReportForModel, RebalancesListCandidatesAndTheirOrders) {
    const Json out = build({
        event(
            kT, "rebalance",
            R"({"candidates":[{"symbol":"CLD","rank":1,"score":0.123456},{"rank":2,"skip":"trader"},3],
                  "orders":[{"orderId":"o1","symbol":"CLD","kind":"entry","units":10,"filled":4},
                            {"orderId":"o2","symbol":"GIT","kind":"entry","units":5,"filled":5}],
                  "waiting":[],"refusals":["GIT margin"],"equity":1000.123456})"),
        event(
            kT + 1, "order",
            R"({"orderId":"o1","symbol":"CLD","kind":"entry","units":10,"filled":4,"avgPrice":1.23456,"done":"canceled"})"),
        event(kT + 2, "order", R"({"orderId":"o9","symbol":"CLD","kind":"close","units":-10})"),
        event(
            kT + 3, "order",
            R"({"orderId":"o9","symbol":"CLD","kind":"close","units":-10,"filled":-10,"done":"filled"})"),
        event(kT + 4, "rebalance", "not json"),
        event(kT + 5, "stop", R"({"orderId":"o7","symbol":"CLD","price":1.0})"),
    });
    ASSERT_EQ(out["rebalances"].size(), 2u);
    const Json& first = out["rebalances"][0];
    EXPECT_EQ(keysOf(first), (std::vector<std::string>{"at", "version", "candidates", "orders",
                                                       "refusals", "equity"}));
    EXPECT_EQ(first["candidates"][0], Json::parse(R"({"symbol":"CLD","rank":1,"score":0.1235})"));
    EXPECT_EQ(first["candidates"][1], Json::parse(R"({"symbol":null,"rank":2,"skip":"trader"})"));
    EXPECT_EQ(first["candidates"].size(), 2u) << "a candidate that is no object is skipped";
    EXPECT_EQ(first["equity"], 1000.1235);
    EXPECT_EQ(first["orders"][0],
              Json::parse(R"({"orderId":"o1","symbol":"CLD","kind":"entry","units":10,"filled":4,
                              "avgPrice":1.2346,"done":"canceled","partialFill":true})"));
    EXPECT_EQ(
        first["orders"][1],
        Json::parse(R"({"orderId":"o2","symbol":"GIT","kind":"entry","units":5,"filledAtOnce":5,
                              "filled":"not recorded (older history): more may have filled after"})"));
    const Json& unreadable = out["rebalances"][1];
    EXPECT_TRUE(unreadable["candidates"].empty() && unreadable["orders"].empty());

    ASSERT_EQ(out["otherOrders"].size(), 1u) << "o1 was placed by a rebalance";
    EXPECT_EQ(out["otherOrders"][0]["orderId"], "o9");
    EXPECT_EQ(out["otherOrders"][0]["filled"], -10) << "the later event describes the order";
    EXPECT_FALSE(out["otherOrders"][0].contains("partialFill"));
    ASSERT_EQ(out["events"].size(), 1u);
    EXPECT_EQ(out["events"][0], Json::parse(R"({"at":"2026-01-06T00:00:00.005Z","version":2,
                                                "kind":"stop","detail":{"orderId":"o7","symbol":"CLD","price":1.0}})"));
}

TEST(ReportForModel, PartialFillOnlyForACanceledOrderFilledBetweenNothingAndAll) {
    const std::pair<const char*, bool> rows[] = {
        {R"({"orderId":"a","done":"canceled","units":10,"filled":4})", true},
        {R"({"orderId":"a","done":"canceled","units":-10,"filled":-4})", true},
        {R"({"orderId":"a","done":"canceled","units":10,"filled":10})", false},
        {R"({"orderId":"a","done":"canceled","units":10,"filled":0})", false},
        {R"({"orderId":"a","done":"canceled","filled":4})", false},
        {R"({"orderId":"a","done":"filled","units":10,"filled":4})", false},
    };
    for (const auto& [detail, partial] : rows) {
        EXPECT_EQ(build({event(kT, "order", detail)})["otherOrders"][0].contains("partialFill"),
                  partial)
            << detail;
    }
}

TEST(ReportForModel, TradesCarryTheirFiguresAndVersion) {
    api::TradeWire tagged = trade(1, kT, kT + 60'000);
    tagged.tag = "strategy:v7";
    api::TradeWire odd = trade(2, kT, kT);
    odd.tag = "strategy:vX";
    const Json out = build({}, {tagged, odd});
    const Json& first = out["trades"][0];
    EXPECT_EQ(keysOf(first), (std::vector<std::string>{
                                 "id", "symbol", "side", "units", "entryPrice", "exitPrice", "pnl",
                                 "fees", "opened", "closed", "version", "openedBy", "closedBy"}));
    EXPECT_EQ(first["pnl"], 2.13);
    EXPECT_EQ(first["fees"], 0.01);
    EXPECT_EQ(first["units"], 10.0);
    EXPECT_EQ(first["version"], 7);
    EXPECT_EQ(first["openedBy"], Json::parse(R"({"by":"unknown"})"));
    EXPECT_FALSE(out["trades"][1].contains("version"));
}

TEST(ReportForModel, OpeningsJoinByOrderIdElseByTime) {
    const std::int64_t open = kT + 900'000;
    const Json byOrder = build(
        {event(kT, "rebalance", R"({"candidates":[{"symbol":"CLD","rank":2}],"orders":[]})"),
         event(open + 5, "order",
               R"({"orderId":"o1","symbol":"CLD","kind":"entry","placedAtMs":1767657600000})")},
        {trade(1, open, open + 1)});
    EXPECT_EQ(
        byOrder["trades"][0]["openedBy"],
        Json::parse(R"({"by":"rebalance","at":"2026-01-06T00:00:00.000Z","standing":{"rank":2},
                              "orderId":"o1","basis":"order"})"));

    const Json released = build(
        {event(open, "order",
               R"({"orderId":"o1","symbol":"CLD","kind":"entry","placedAtMs":1767658499990})")},
        {trade(1, open - 5, open + 1)});
    EXPECT_EQ(released["trades"][0]["openedBy"]["by"], "enterOnlyIfReleased");

    const Json byTime = build({event(open - 600'000, "entry", R"({"symbol":"CLD"})"),
                               event(open - 600'000, "add", R"({"symbol":"CLD"})"),
                               event(open + 1, "entry", R"({"symbol":"CLD"})")},
                              {trade(1, open, open + 1)});
    EXPECT_EQ(byTime["trades"][0]["openedBy"],
              Json::parse(R"({"by":"addIf","at":"2026-01-06T00:05:00.000Z","basis":"time"})"))
        << "of equal times the later event decides; one after the opening never does";

    const Json tooOld =
        build({event(open - 600'001, "entry", R"({"symbol":"CLD"})")}, {trade(1, open, open + 1)});
    EXPECT_EQ(tooOld["trades"][0]["openedBy"]["by"], "unknown");
}

TEST(ReportForModel, ClosingsByOrderIdByTimeAndByTheTradeItself) {
    const std::int64_t close = kT + 3'000'000;
    api::TradeWire named = trade(1, kT, close);
    named.orderId = "c1";

    const Json byClosingEvent = build(
        {event(close, "stop", R"({"orderId":"c1","symbol":"CLD","trail":true,"price":1.23456})")},
        {named});
    EXPECT_EQ(
        byClosingEvent["trades"][0]["closedBy"],
        Json::parse(
            R"({"by":"trailingStop","at":"2026-01-06T00:50:00.000Z","price":1.2346,"basis":"order"})"));

    const Json noStanding = build(
        {event(
            close, "order",
            R"({"orderId":"c1","symbol":"CLD","kind":"close","cause":"exitIf","placedAtMs":1767660599000})")},
        {named});
    EXPECT_EQ(
        noStanding["trades"][0]["closedBy"],
        Json::parse(
            R"({"by":"exitIf","at":"2026-01-06T00:49:59.000Z","orderId":"c1","basis":"order"})"));

    const Json nullStanding = build(
        {event(close - 1000, "rebalance", R"({"candidates":[{"symbol":"GIT"}]})"),
         event(close, "order",
               R"({"orderId":"c1","symbol":"CLD","kind":"exit","placedAtMs":1767660599000})")},
        {named});
    EXPECT_EQ(nullStanding["trades"][0]["closedBy"]["by"], "rebalanceDroppedOut");
    EXPECT_TRUE(nullStanding["trades"][0]["closedBy"]["standing"].is_null());

    api::TradeWire liquidated = named;
    liquidated.liquidation = true;
    EXPECT_EQ(build({}, {liquidated})["trades"][0]["closedBy"],
              Json::parse(R"({"by":"liquidation","basis":"trade"})"));

    const api::TradeWire unnamed = trade(2, kT, close);
    const auto closedBy = [&](std::vector<api::StrategyEventWire> events) {
        return build(std::move(events), {unnamed})["trades"][0]["closedBy"];
    };
    EXPECT_EQ(closedBy({event(close - 600'000, "stop", R"({"symbol":"CLD"})")})["by"], "stop");
    EXPECT_EQ(closedBy({event(close - 600'001, "stop", R"({"symbol":"CLD"})")})["by"], "unknown");
    EXPECT_EQ(closedBy({event(close + 1, "stop", R"({"symbol":"CLD"})")})["by"], "unknown");
    EXPECT_EQ(closedBy({event(close - 10, "kill", R"({"orderIds":["zz"]})")}),
              Json::parse(R"({"by":"killSwitch","at":"2026-01-06T00:49:59.990Z","basis":"time"})"));
    EXPECT_EQ(closedBy({event(close, "exit", R"({"symbol":"CLD","reason":"exitAfter","line":7})"),
                        event(close, "target", R"({"symbol":"CLD","index":1})")})["by"],
              "target");
    EXPECT_EQ(
        closedBy({event(close, "state", R"({"state":"stopped","closePositions":true})")})["by"],
        "botStoppedByTrader");
    EXPECT_EQ(
        closedBy({event(
            close, "rebalance",
            R"({"candidates":[{"symbol":"CLD","rank":4}],"orders":[{"symbol":"CLD","kind":"trim"}]})")}),
        Json::parse(
            R"({"by":"rebalanceResizedDown","at":"2026-01-06T00:50:00.000Z","standing":{"rank":4},"basis":"time"})"));
}

TEST(ReportForModel, DetailsOfTheWrongTypeFailTheWholeReport) {
    EXPECT_THROW(build({event(kT, "rebalance", R"({"orders":{"orderId":"x"}})")}),
                 core::JsonFormatError);
    EXPECT_THROW(build({event(kT, "rebalance", R"({"orders":[{"orderId":5}]})")}),
                 core::JsonFormatError);
    EXPECT_NO_THROW(build({event(kT, "kill", R"({"orderIds":[5,"a"]})")}));
}

}  // namespace bot_report_for_model_test
}  // namespace pm::app::strategy
