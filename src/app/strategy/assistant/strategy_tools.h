#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/generated/records.h"
#include "core/json.h"
#include "core/ordered_map.h"

namespace pm::app::strategy {

class StrategyController;

// The five tools the assistant's model may call, in the order their definitions are sent.
enum class StrategyTool { listContracts, checkStrategy, backtest, explainTrade, botReport };

inline constexpr std::array<StrategyTool, 5> kStrategyTools = {
    StrategyTool::listContracts, StrategyTool::checkStrategy, StrategyTool::backtest,
    StrategyTool::explainTrade, StrategyTool::botReport};

// The name the model calls the tool by.
QString strategyToolId(StrategyTool tool);
// The tool whose id is exactly `id` (case-sensitive).
std::optional<StrategyTool> strategyToolById(const QString& id);

// The outcome of one tool call: the compact JSON the model reads and the facts the chat shows.
struct StrategyToolResult {
    std::optional<StrategyTool> tool;  // none when the model named no known tool
    QString content;
    bool ok = false;
    std::optional<std::int64_t> count;
    std::optional<QString> name;
    std::optional<QString> text;  // the strategy text exactly as the model sent it
    std::optional<api::BacktestReportWire> backtest;
    bool swept = false;
    std::optional<QString> symbol;
    std::optional<QString> period;
};

// The five tool definitions, built once, sent unchanged with every request that offers tools.
const core::Json& strategyChatTools();

// A backtest report as the model reads it: figures rounded, times as ISO text, no curves.
core::Json backtestForModel(const api::BacktestReportWire& report);

// `value` rounded to `decimals` places with halves away from zero (0.125 -> 0.13).
double roundHalfAway(double value, int decimals);
// "YYYY-MM-DDTHH:MM:SS.mmmZ" of epoch milliseconds.
QString isoUtcText(std::int64_t epochMs);
std::string isoUtcString(std::int64_t epochMs);

// The model's arguments text as a JSON object; blank text is {}. Throws
// StrategyChatTools::BadArgument for text that is not JSON or not an object.
core::Json toolArguments(const QString& text);
// The backtest's "sweep": input name to its number values, in the model's order. Throws BadArgument
// for a sweep that is not an object; entries that are not lists are dropped.
core::InsertionOrderedMap<QString, std::vector<double>> sweepArgument(const core::Json& args);
// The "trade_id": any number in the 64-bit range, truncated toward zero. Throws BadArgument.
std::int64_t tradeIdArgument(const core::Json& args);

// Runs the model's tool calls through the strategy controller. Every failure becomes a result
// the model reads; run() itself never throws. Keeps no state between calls.
class StrategyChatTools {
  public:
    using Now = std::function<std::int64_t()>;  // epoch milliseconds

    StrategyChatTools(StrategyController& controller, Now now);

    QCoro::Task<StrategyToolResult> run(QString name, QString arguments);

    // An argument the tool cannot use; the message goes to the model.
    class BadArgument : public std::runtime_error {
      public:
        explicit BadArgument(const QString& message)
            : std::runtime_error(message.toStdString()), message_(message) {}
        const QString& message() const { return message_; }

      private:
        QString message_;
    };

  private:
    QCoro::Task<StrategyToolResult> runTool(StrategyTool tool, core::Json args);
    QCoro::Task<StrategyToolResult> listContracts();
    QCoro::Task<StrategyToolResult> check(core::Json args);
    QCoro::Task<StrategyToolResult> backtest(core::Json args);
    QCoro::Task<StrategyToolResult> explain(core::Json args);
    QCoro::Task<StrategyToolResult> report(core::Json args);
    QCoro::Task<std::optional<std::int64_t>> versionCreatedAt(double version);

    StrategyController& controller_;
    Now now_;
};

}  // namespace pm::app::strategy
