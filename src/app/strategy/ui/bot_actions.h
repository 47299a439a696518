#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>

#include <functional>
#include <optional>

class QAbstractButton;

// The bot's buttons start their calls through these: a refusal or a failure becomes the window's
// snack bar, never an exception.
namespace pm::app::strategy {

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

}  // namespace pm::app::strategy
