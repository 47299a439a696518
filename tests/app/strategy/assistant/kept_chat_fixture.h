#pragma once

// Kept chats in a test: a chat of every entry kind, backtest reports of a given length, and a
// file store in a temporary folder whose operations are counted.

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "app/strategy/assistant/chat_store.h"
#include "support/run_task.h"

namespace pm::test {

inline api::BacktestPeriodWire keptPeriod(double returnPercent) {
    return api::BacktestPeriodWire{.fromMs = 1'000,
                                   .toMs = 2'000,
                                   .returnPercent = returnPercent,
                                   .maxDrawdownPercent = -3.5,
                                   .trades = 12,
                                   .turnover = 4'000.25,
                                   .fees = 3.75,
                                   .holdReturnPercent = 1.5};
}

// A report whose equity and hold curves have `points` points and `sweepRows` sweep rows.
inline api::BacktestReportWire keptReport(int points, int sweepRows = 2) {
    api::BacktestReportWire report;
    report.fromMs = 1'700'000'000'000;
    report.splitMs = report.fromMs + 86'400'000LL * 60;
    report.toMs = report.fromMs + 86'400'000LL * 90;
    report.startEquity = 10'000;
    report.fillVolumePercent = 10;
    report.inputs.insertOrAssign(QStringLiteral("fast"), 12.0);
    report.earlier = keptPeriod(4.25);
    report.heldBack = keptPeriod(-1.5);
    for (int i = 0; i < points; ++i) {
        report.equity.push_back(
            {.timeMs = report.fromMs + i * 3'600'000LL, .equity = 10'000.0 + i});
        report.hold.push_back({.timeMs = report.fromMs + i * 3'600'000LL, .equity = 10'000.0 - i});
    }
    for (int i = 0; i < sweepRows; ++i) {
        api::BacktestSweepWire row;
        row.inputs.insertOrAssign(QStringLiteral("fast"), 10.0 + i);
        row.earlier = keptPeriod(i);
        row.heldBack = keptPeriod(-i);
        report.sweep.push_back(row);
    }
    report.killedAtMs = report.toMs - 3'600'000;
    report.simulated = true;
    return report;
}

// One entry of each kind, with every optional field set somewhere.
inline std::vector<app::strategy::StrategyChatEntry> keptEntries() {
    using namespace app::strategy;
    std::vector<StrategyChatEntry> entries;
    entries.push_back(std::make_shared<StrategyUserEntry>(StrategyUserEntry{.text = "Hello"}));
    entries.push_back(std::make_shared<StrategyAssistantEntry>(StrategyAssistantEntry{
        .text = "Stopped early",
        .cutOff = QStringLiteral("Stopped."),
        .rounds = {{.promptTokens = 10, .completionTokens = 2, .cost = 0.001},
                   {.promptTokens = 5, .completionTokens = 1}}}));
    StrategyToolResult tool;
    tool.tool = StrategyTool::backtest;
    tool.content = QStringLiteral("{\"ok\":true}");
    tool.ok = true;
    tool.count = 3;
    tool.name = QStringLiteral("Momentum");
    tool.text = QStringLiteral("strategy \"Momentum\"\n");
    tool.backtest = keptReport(300);
    tool.swept = true;
    tool.symbol = QStringLiteral("CLD");
    tool.period = QStringLiteral("7d");
    entries.push_back(std::make_shared<StrategyToolEntry>(StrategyToolEntry{.result = tool}));
    StrategyToolResult failed;
    failed.ok = false;
    entries.push_back(std::make_shared<StrategyToolEntry>(StrategyToolEntry{.result = failed}));
    auto proposal = std::make_shared<StrategyProposal>();
    proposal->base = QStringLiteral("strategy \"Old\"\n");
    proposal->text = QStringLiteral("strategy \"New\"\n");
    proposal->note = QStringLiteral("Faster entries");
    proposal->backtest = keptReport(300);
    proposal->failure = QStringLiteral("The backtest took too long.");
    proposal->state = StrategyProposalState::saved;
    proposal->savedVersion = 4;
    entries.push_back(proposal);
    entries.push_back(
        std::make_shared<StrategyAssistantEntry>(StrategyAssistantEntry{.text = "Plain reply"}));
    return entries;
}

inline core::Json keptHistory() {
    return core::parseJson(
        R"([{"role":"user","content":"Hello"},)"
        R"({"role":"assistant","content":"","tool_calls":[{"id":"call_0","type":"function","function":{"name":"list_contracts","arguments":"{}"}}]},)"
        R"({"role":"tool","tool_call_id":"call_0","content":"[]"},)"
        R"({"role":"assistant","content":"Stopped early"}])");
}

// The file store in a temporary folder, counting what reaches it (on the chain's thread; read
// the counts once the chain has answered or while it is held).
class CountingChatStore final : public app::strategy::StrategyChatStore {
  public:
    explicit CountingChatStore(const QString& folder)
        : files([folder] { return folder; }), folder_(folder) {}

    std::optional<QString> read(const QString& key) override {
        ++reads;
        return files.read(key);
    }
    void write(const QString& key, const QString& text) override {
        ++writes;
        files.write(key, text);
    }
    void remove(const QString& key) override {
        ++removals;
        files.remove(key);
    }
    void setAside(const QString& key) override {
        ++asides;
        files.setAside(key);
    }

    QString fileOf(const QString& key) const { return files.fileOf(key); }
    // The names in the folder that begin with the key, sorted.
    QStringList namesOf(const QString& key) const {
        return QDir(folder_).entryList({key + u'*'},
                                       QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    app::strategy::FileChatStore files;
    int reads = 0;
    int writes = 0;
    int removals = 0;
    int asides = 0;

  private:
    QString folder_;
};

// Everything enqueued on the chat file chain so far has run and answered.
inline void awaitChatFiles() {
    runTask(app::strategy::ChatFileChain::instance().end().task(), std::chrono::seconds(10));
}

}  // namespace pm::test
