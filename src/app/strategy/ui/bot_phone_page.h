#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/strategy/bot_view_attachment.h"
#include "app/strategy/strategy_panel_model.h"
#include "core/observable.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pm::app::strategy {

class BotCaption;
class BotClosedBanner;
class BotClosedNotice;
class BotDayFeed;
class BotDayPnl;
class BotHeartbeat;
class BotHoldingRow;
class BotLoading;
class BotMoreMenu;
class BotStateLabel;
class BotVersionLabel;
class FirstVisit;
class StrategyController;

struct BotPhonePageOptions {
    // Opens a contract the page names (a holding, an event).
    std::function<void(const QString& symbol)> onSymbol;
};

// The bot on the phone, one scrolling column: state, name, version, the day's result, the
// actions, the strategy, backtest, chat and history in full-height sheets, the holdings and the
// day's events. Loading, closed and first-visit forms come first, as on the desktop. Attached to
// the controller while it lives.
class BotPhonePage : public QWidget {
    Q_OBJECT

  public:
    BotPhonePage(StrategyController& controller, BotPhonePageOptions options,
                 QWidget* parent = nullptr);
    ~BotPhonePage() override;

    void refresh();
    // The phone's bottom safe-area inset; the list ends 24 below it.
    void setBottomInset(int inset);

    // Each completes when its sheet has closed.
    QCoro::Task<void> openStrategy(StrategyView view = StrategyView::english);
    QCoro::Task<void> openBacktest();
    QCoro::Task<void> openChat();
    QCoro::Task<void> openHistory();

    // The form shown now: the loading view, the closed notice, the first visit or the list.
    QWidget* shown() const;
    BotLoading* loadingView() const { return loading_; }
    BotClosedNotice* closedNotice() const { return closedNotice_; }
    FirstVisit* firstVisit() const { return firstVisit_; }
    QWidget* workingView() const { return working_; }

    BotClosedBanner* closedBanner() const { return banner_; }
    BotStateLabel* stateLabel() const { return state_; }
    QToolButton* historyButton() const { return history_; }
    QPushButton* startersButton() const { return starters_; }
    QLabel* nameLabel() const { return name_; }
    QWidget* actionRow() const { return actions_; }
    // The action buttons shown, in their order.
    std::vector<QPushButton*> actionButtons() const;
    QPushButton* strategyButton() const { return strategy_; }
    QPushButton* backtestButton() const { return backtest_; }
    QPushButton* chatButton() const { return chat_; }
    // The holdings' rows shown, in order; empty with "Holding nothing".
    std::vector<BotHoldingRow*> holdingRows() const;
    QLabel* noHoldingsLabel() const { return noHoldings_; }
    BotDayFeed* dayFeed() const { return feed_; }

  private:
    QWidget* buildWorking();
    void refreshWorking();
    void refreshActions();
    void refreshHoldings();
    void refreshLook();
    // Shows the content `build` makes in a sheet as tall as the window; `close` closes it.
    QCoro::Task<void> sheet(std::function<QWidget*(std::function<void()> close)> build);

    StrategyController& controller_;
    BotPhonePageOptions options_;
    BotViewAttachment attachment_;
    QStackedWidget* forms_;
    BotLoading* loading_;
    BotClosedNotice* closedNotice_;
    FirstVisit* firstVisit_;
    QWidget* working_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    int bottomInset_ = 0;

    QWidget* bannerGap_ = nullptr;
    BotClosedBanner* banner_ = nullptr;
    BotStateLabel* state_ = nullptr;
    BotMoreMenu* more_ = nullptr;
    QToolButton* history_ = nullptr;
    QPushButton* starters_ = nullptr;
    QLabel* name_ = nullptr;
    BotVersionLabel* version_ = nullptr;
    QWidget* dayGap_ = nullptr;
    BotDayPnl* dayPnl_ = nullptr;
    QWidget* heartbeatGap_ = nullptr;
    BotHeartbeat* heartbeat_ = nullptr;
    QWidget* actions_ = nullptr;
    QPushButton* start_ = nullptr;  // Start, or Resume while paused
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* strategy_ = nullptr;
    QPushButton* backtest_ = nullptr;
    QPushButton* chat_ = nullptr;
    BotCaption* holdingsCaption_ = nullptr;
    QVBoxLayout* holdingsColumn_ = nullptr;
    std::vector<BotHoldingRow*> holdingRows_;
    QLabel* noHoldings_ = nullptr;
    BotCaption* feedCaption_ = nullptr;
    BotDayFeed* feed_ = nullptr;
    core::ListenerList<>::Handle controllerListener_;
    core::ListenerList<>::Handle accountListener_;
};

}  // namespace pm::app::strategy
