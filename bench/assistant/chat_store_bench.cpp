// Encoding a full kept chat (200 entries, a history of 120,000 characters, 10 proposals with
// 200-point backtests, tool lines over 1,000-point reports) against only writing a JSON document as
// large. The thinning and the entries' own JSON keep the whole save within 1.5x of the plain write.
#include <benchmark/benchmark.h>

#include "app/strategy/assistant/chat_store.h"
#include "core/json.h"

namespace chat_store_bench {

using namespace pm::app::strategy;

pm::api::BacktestPeriodWire period(double returnPercent) {
    return pm::api::BacktestPeriodWire{.fromMs = 1'700'000'000'000,
                                       .toMs = 1'705'000'000'000,
                                       .returnPercent = returnPercent,
                                       .maxDrawdownPercent = -4.25,
                                       .trades = 40,
                                       .turnover = 12'500.5,
                                       .fees = 8.75,
                                       .holdReturnPercent = 2.5};
}

pm::api::BacktestReportWire report(int points) {
    pm::api::BacktestReportWire report;
    report.fromMs = 1'700'000'000'000;
    report.splitMs = report.fromMs + 60LL * 86'400'000;
    report.toMs = report.fromMs + 90LL * 86'400'000;
    report.startEquity = 10'000;
    report.fillVolumePercent = 10;
    report.inputs.insertOrAssign(QStringLiteral("fast"), 12.0);
    report.earlier = period(6.5);
    report.heldBack = period(-1.25);
    for (int i = 0; i < points; ++i) {
        const std::int64_t at = report.fromMs + std::int64_t(i) * 3'600'000;
        report.equity.push_back({.timeMs = at, .equity = 10'000.0 + i * 1.25});
        report.hold.push_back({.timeMs = at, .equity = 10'000.0 - i * 0.75});
    }
    for (int i = 0; i < 6; ++i) {
        pm::api::BacktestSweepWire row;
        row.inputs.insertOrAssign(QStringLiteral("fast"), 8.0 + i);
        row.earlier = period(i);
        row.heldBack = period(-i);
        report.sweep.push_back(row);
    }
    return report;
}

struct FullChat {
    std::vector<StrategyChatEntry> entries;
    pm::core::Json history = pm::core::Json::array();
    std::vector<OpenRouterUsage> rounds;
    QStringList notes;
};

FullChat fullChat() {
    FullChat chat;
    // Tool runs hold whole curves in memory; the proposals' reports have 200 points.
    const pm::api::BacktestReportWire run = report(1'000);
    const pm::api::BacktestReportWire proposed = report(200);
    const QString strategy = QStringLiteral(
        "strategy \"Momentum\"\nuniverse all\nscore close - close[5]\npick top 3\nrebalance "
        "daily\n");
    for (int i = 0; chat.entries.size() < 200; ++i) {
        chat.entries.push_back(std::make_shared<StrategyUserEntry>(
            StrategyUserEntry{.text = QStringLiteral("Make it a little faster, step %1").arg(i)}));
        StrategyToolResult tool;
        tool.tool = StrategyTool::backtest;
        tool.ok = true;
        tool.name = QStringLiteral("Momentum");
        tool.backtest = run;
        chat.entries.push_back(std::make_shared<StrategyToolEntry>(StrategyToolEntry{tool}));
        chat.entries.push_back(std::make_shared<StrategyAssistantEntry>(StrategyAssistantEntry{
            .text = QStringLiteral("The held-back period gained a little. ").repeated(8),
            .rounds = {{.promptTokens = 4'000, .completionTokens = 300, .cost = 0.012}}}));
        if (i < 10) {
            auto proposal = std::make_shared<StrategyProposal>();
            proposal->base = strategy;
            proposal->text = strategy + QStringLiteral("stop 5%\n");
            proposal->note = QStringLiteral("A tighter stop");
            proposal->backtest = proposed;
            chat.entries.push_back(proposal);
        }
        chat.rounds.push_back({.promptTokens = 4'000, .completionTokens = 300, .cost = 0.012});
    }
    chat.entries.resize(200);
    // 40 turns of 3,000 characters.
    for (int turn = 0; turn < 40; ++turn) {
        chat.history.push_back({{"role", "user"}, {"content", std::string(1'000, 'u')}});
        chat.history.push_back({{"role", "assistant"}, {"content", std::string(2'000, 'a')}});
    }
    chat.notes << QStringLiteral("The trader discarded your proposal.");
    return chat;
}

void BM_EncodingAFullChat(benchmark::State& state) {
    const FullChat chat = fullChat();
    const QString closed = QStringLiteral("The app closed before this reply finished.");
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text =
            encodeKeptChat(chat.entries, chat.history, chat.rounds, chat.notes, closed);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodingAFullChat)->Unit(benchmark::kMillisecond);

// The same document, already built: only core::writeJson.
void BM_WritingAsLargeADocument(benchmark::State& state) {
    const FullChat chat = fullChat();
    const pm::core::Json document = pm::core::parseJson(encodeKeptChat(
        chat.entries, chat.history, chat.rounds, chat.notes, QStringLiteral("Closed.")));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = pm::core::writeJson(document);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WritingAsLargeADocument)->Unit(benchmark::kMillisecond);

}  // namespace chat_store_bench
