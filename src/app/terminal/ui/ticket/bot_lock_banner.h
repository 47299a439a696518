#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include "core/observable.h"

class QLabel;
class QPushButton;

namespace pm::app::terminal {
class SymbolDesk;
}

namespace pm::app::strategy {

// Stands where the ticket's submit button would on a symbol the trader's bot manages ("bot-lock-
// banner"): who manages it, what that means, and while the bot runs a button that pauses it
// ("bot-pause"). The pause goes through the desk's account feed, whose action wrapper shows a
// failure as an error toast.
class BotLockBanner : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTouchButtonHeight = 44;
    static constexpr int kButtonHeight = 32;

    // `touch`: the taller button of the phone and of a ticket that is not docked.
    BotLockBanner(terminal::SymbolDesk& desk, QString symbol, bool touch,
                  QWidget* parent = nullptr);
    ~BotLockBanner() override;

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    bool pausing() const { return pausing_; }
    QString title() const;
    QString detail() const;
    // Shown only while the bot is not paused.
    QPushButton* pauseButton() const { return button_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    QCoro::Task<void> pauseBot();

    terminal::SymbolDesk& desk_;
    QString symbol_;
    bool touch_ = false;
    bool pausing_ = false;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* button_ = nullptr;
    core::ListenerList<>::Handle pausedListener_;
};

}  // namespace pm::app::strategy
