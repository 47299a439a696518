#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// Why the bot made a trade: the sheet that asks the server and lists every contract the
// rebalance weighed, the traded one highlighted.
namespace pm::app::strategy {

class BotEventList;

using StrategyExplainCall = std::function<QCoro::Task<api::StrategyExplainWire>(std::int64_t)>;

// Loads the explanation of one trade at its first showing and shows "Loading…", the failure
// with Retry, or the answer. It follows one call: a retry replaces it, and the answer of a
// replaced call, or one that arrives after the view is gone, changes nothing.
class StrategyExplainView : public QWidget {
    Q_OBJECT

  public:
    StrategyExplainView(std::int64_t tradeId, QString symbol, StrategyExplainCall explain,
                        QWidget* parent = nullptr);

    enum class State { idle, loading, failed, answered };
    State state() const { return state_; }
    int callsStarted() const { return calls_; }

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    QPushButton* retryButton() const { return retry_; }
    QLabel* versionLine() const { return version_; }
    // The rule that closed the trade, as the bot's day lists its event; hidden when a rebalance
    // closed it.
    BotEventList* closingLine() const { return closing_; }
    QLabel* rebalanceLine() const { return rebalance_; }
    // The table's card, none without a table.
    QWidget* table() const { return table_; }
    // The row of a candidate ("explain-<symbol>").
    QWidget* row(const QString& symbol) const;

    // Starts the call again (the failure stays until it ends).
    void retry();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void start();
    QCoro::Task<void> follow(std::uint64_t call);
    void showAnswer(const api::StrategyExplainWire& answer);
    void showFailure();
    void refreshLook();

    std::int64_t tradeId_;
    QString symbol_;
    StrategyExplainCall explain_;
    State state_ = State::idle;
    std::uint64_t call_ = 0;
    int calls_ = 0;
    QLabel* title_;
    QLabel* message_;
    QPushButton* retry_;
    QWidget* failureRow_;
    QWidget* answer_;
    QLabel* version_;
    BotEventList* closing_;
    QLabel* rebalance_;
    QLabel* noCandidates_;
    QWidget* table_ = nullptr;
    QVBoxLayout* answerColumn_;
};

// Opens the sheet over the context's window and completes when it closes: at most 640 wide, as
// high as the view asks (its table whole) up to 80 % of the window's height, following it as the
// answer comes in; its grip drags it taller, up to the window, or down to close it. Without an
// overlay host it completes at once.
QCoro::Task<void> showStrategyExplain(QWidget* context, StrategyExplainCall explain, QString symbol,
                                      std::int64_t tradeId);

}  // namespace pm::app::strategy
