#pragma once

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QWidget>

#include <memory>

#include "app/strategy/assistant/chat_session.h"

class QLabel;
class QPushButton;

namespace pm::app::strategy {
class BacktestChart;
class BacktestFigures;
class StrategyDiffView;
}  // namespace pm::app::strategy

namespace pm::app::strategy::ui {

// A proposal's backtest: "Backtesting…" or "Not backtested." without a report, else the equity
// chart over the compact figures. Keyed "strategy-proposal-backtest".
class ProposalBacktest : public QWidget {
    Q_OBJECT

  public:
    explicit ProposalBacktest(const StrategyProposal& proposal, QWidget* parent = nullptr);

    void setProposal(const StrategyProposal& proposal);
    // The note shown without a report; hidden with one.
    QLabel* note() const { return note_; }
    // Null until the proposal has a report.
    BacktestChart* chart() const { return chart_; }
    BacktestFigures* figures() const { return figures_; }

  private:
    void refresh();

    StrategyProposal proposal_;
    QLabel* note_;
    BacktestChart* chart_ = nullptr;
    BacktestFigures* figures_ = nullptr;
};

// A strategy the model proposed: its title, the diff from the draft it was proposed over, its
// backtest, a failure text, and the actions of its state (discard and save, then start or
// resume the bot). Keyed "strategy-proposal". It follows the proposal (changed in place by the
// session) and the bot's controller.
class ProposalCard : public QWidget {
    Q_OBJECT

  public:
    ProposalCard(std::shared_ptr<StrategyProposal> proposal, StrategyChatSession& session,
                 QWidget* parent = nullptr);

    // Shows the proposal's and the controller's state now. The card follows its session and
    // the controller by itself; calling it again changes nothing.
    void refresh();

    const std::shared_ptr<StrategyProposal>& proposal() const { return proposal_; }
    QLabel* title() const { return title_; }
    QLabel* failure() const { return failure_; }
    QPushButton* discardButton() const { return discard_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* startButton() const { return start_; }
    // "Saved as v…" or "Discarded".
    QLabel* stateText() const { return state_; }
    StrategyDiffView* diff() const { return diff_; }
    ProposalBacktest* backtest() const { return backtest_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Takes the window's snack bar before it awaits: the card may be gone by the answer.
    QCoro::Task<void> startBot();

    std::shared_ptr<StrategyProposal> proposal_;
    StrategyChatSession& session_;
    QLabel* titleIcon_;
    QLabel* title_;
    QWidget* dividerTop_;
    StrategyDiffView* diff_;
    QWidget* dividerBottom_;
    ProposalBacktest* backtest_;
    QLabel* failure_;
    QLabel* state_;
    QPushButton* discard_;
    QPushButton* save_;
    QPushButton* start_;
    bool discarded_ = false;
    QColor titleIconColour_;
    QColor startIconColour_;
};

}  // namespace pm::app::strategy::ui
