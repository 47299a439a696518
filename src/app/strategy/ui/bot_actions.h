#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;
class QPushButton;

// The bot's buttons start their calls through these: a refusal or a failure becomes the window's
// snack bar, never an exception.
namespace pm::app::strategy {

class StrategyController;

// Runs the action; a failure shows the refusal's text, else "That didn't go through. Try
// again.", on the snack bar of the context's window (nothing without one). Never throws.
QCoro::Task<void> runBotAction(QWidget* context, std::function<QCoro::Task<void>()> action);

// "Stop your bot?": close its positions (true) or hand them to the trader (false); Cancel or any
// other way out answers none.
class StopBotDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaxWidth = 420;

    explicit StopBotDialog(QWidget* parent = nullptr);

    std::optional<bool> choice() const { return choice_; }
    QAbstractButton* closeChoice() const { return close_; }
    QAbstractButton* handOverChoice() const { return handOver_; }
    QAbstractButton* cancelButton() const { return cancel_; }

  private:
    void choose(bool closePositions);

    std::optional<bool> choice_;
    QAbstractButton* close_;
    QAbstractButton* handOver_;
    QAbstractButton* cancel_;
};

// Asks with the stop dialog and, on a choice, stops with it and waits. No choice: nothing. A
// failure of `stop` reaches the caller (which runs this inside runBotAction).
QCoro::Task<void> confirmStop(QWidget* context,
                              std::function<QCoro::Task<void>(bool closePositions)> stop);

// The same over the bot: a choice stops it with `closePositions` set to the choice.
QCoro::Task<void> confirmStop(QWidget* context, StrategyController& controller);

// "Rebalance now?" with the version it rebalances with; Rebalance answers yes, Cancel or any
// other way out no.
class RebalanceNowDialog : public QDialog {
    Q_OBJECT

  public:
    explicit RebalanceNowDialog(std::int64_t version, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

  private:
    QPushButton* cancel_;
    QPushButton* confirm_;
};

// Asks, then rebalances the bot now and says how it went on the window's snack bar: the new
// rebalance's own sentence, "Rebalanced." when no newer rebalance came, or the refusal (a rate
// limit names the time a retry is allowed). Never throws.
QCoro::Task<void> confirmRebalanceNow(QWidget* context, StrategyController& controller);

}  // namespace pm::app::strategy
