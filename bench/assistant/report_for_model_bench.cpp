// The bot's report for the model over 1,000 trades and 20,000 events, against only parsing the
// same event details. The indexes and the time-sorted events keep the whole report within 3x.
#include <benchmark/benchmark.h>

#include "app/strategy/assistant/bot_report_for_model.h"
#include "core/json.h"

namespace report_for_model_bench {

constexpr std::int64_t kStartMs = 1767657600000;

pm::api::StrategyReportWire bigReport() {
    pm::api::StrategyReportWire report;
    report.fromMs = kStartMs;
    report.toMs = kStartMs + 30LL * 86'400'000;
    const char* symbols[] = {"CLD", "GIT", "NPM", "VSC", "DKR"};
    std::int64_t at = kStartMs;
    for (int i = 0; i < 20'000; ++i) {
        at += 120'000;
        const QString symbol = symbols[i % 5];
        pm::api::StrategyEventWire event;
        event.atMs = at;
        event.version = 1;
        switch (i % 4) {
            case 0:
                event.kind = "rebalance";
                event.detail =
                    QStringLiteral(
                        R"({"candidates":[{"symbol":"%1","rank":1,"score":0.5},{"symbol":"GIT","rank":2,"score":0.25}],"orders":[{"orderId":"r%2","symbol":"%1","kind":"entry","units":10,"filled":10}],"equity":1000.5})")
                        .arg(symbol)
                        .arg(i);
                break;
            case 1:
                event.kind = "order";
                event.detail =
                    QStringLiteral(
                        R"({"orderId":"o%1","symbol":"%2","kind":"entry","units":10,"filled":10,"avgPrice":1.5,"done":"filled","placedAtMs":%3})")
                        .arg(i)
                        .arg(symbol)
                        .arg(at - 60'000);
                break;
            case 2:
                event.kind = "stop";
                event.detail = QStringLiteral(R"({"orderId":"s%1","symbol":"%2","price":1.25})")
                                   .arg(i)
                                   .arg(symbol);
                break;
            default:
                event.kind = "exit";
                event.detail =
                    QStringLiteral(R"({"symbol":"%1","reason":"exitIf","line":7})").arg(symbol);
        }
        report.events.push_back(std::move(event));
    }
    for (int i = 0; i < 1'000; ++i) {
        pm::api::TradeWire trade;
        trade.id = i;
        trade.symbol = symbols[i % 5];
        trade.side = "long";
        trade.qty = 10;
        trade.openedAtMs = kStartMs + std::int64_t(i) * 2'400'000 + 30'000;
        trade.closedAtMs = trade.openedAtMs + 1'800'000;
        trade.tag = "strategy:v1";
        if (i % 3 == 0) {
            trade.orderId = QStringLiteral("s%1").arg(i * 20 + 2);
        }
        report.trades.push_back(std::move(trade));
    }
    return report;
}

void BM_ReportForModel(benchmark::State& state) {
    const pm::api::StrategyReportWire report = bigReport();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pm::app::strategy::reportForModel(report).size());
    }
}
BENCHMARK(BM_ReportForModel)->Unit(benchmark::kMillisecond);

void BM_ParsingTheDetailsOnly(benchmark::State& state) {
    const pm::api::StrategyReportWire report = bigReport();
    for (auto _ : state) {
        std::size_t members = 0;
        for (const pm::api::StrategyEventWire& event : report.events) {
            members += pm::core::parseJson(event.detail).size();
        }
        benchmark::DoNotOptimize(members);
    }
}
BENCHMARK(BM_ParsingTheDetailsOnly)->Unit(benchmark::kMillisecond);

}  // namespace report_for_model_bench
