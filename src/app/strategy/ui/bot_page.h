#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include "app/strategy/bot_page_model.h"
#include "app/strategy/bot_view_attachment.h"
#include "app/strategy/ui/history_view.h"
#include "app/strategy/ui/today_tabs.h"
#include "core/observable.h"

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace pm::app::terminal::ui {
class ElidedLabel;
}

// The desktop bot page of "/bot": what it shows follows the controller (loading, the closed
// notice, the first visit, or the working layout of top bar, chat column, strategy panel and
// tabs). The page keeps nothing of the bot's own; every action goes through the controller.
namespace pm::app::strategy {

class BacktestTab;
class BotDayPnl;
class BotHeartbeat;
class BotStateLabel;
class BotVersionLabel;
class StrategyController;
class StrategyPanel;
class TodayTab;
class TradesTab;

// "Loading your bot…" over a bar 160 wide; once a load failed (an error, not loading), "Your bot
// could not be loaded." over Retry, which refreshes.
class BotLoading : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kBarWidth = 160;
    static constexpr int kGap = 10;

    explicit BotLoading(StrategyController& controller, QWidget* parent = nullptr);

    bool failed() const;
    QLabel* text() const { return text_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* retryButton() const { return retry_; }

  private:
    void refresh();

    StrategyController& controller_;
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* retry_;
    core::ListenerList<>::Handle listener_;
};

// The bar above the working layout: the bot's state, name, version and last refusal, its day and
// heartbeat, then the buttons of topBarButtons.
class BotTopBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRefusalIconSize = 16;
    static constexpr int kSecondLineGap = 18;

    BotTopBar(StrategyController& controller, std::function<void()> onHistory,
              QWidget* parent = nullptr);

    // Whether the version history is shown: the History icon takes the accent.
    void setHistory(bool shown);
    bool history() const { return history_; }

    // The bar's button for the action, shown or not ("bot-starters", "bot-start",
    // "bot-rebalance-now", "bot-pause", "bot-stop", "bot-history").
    QAbstractButton* button(BotBarAction action) const { return buttons_.at(action); }
    // The actions whose buttons show, in order.
    std::vector<BotBarAction> shownActions() const;

    BotStateLabel* stateLabel() const { return state_; }
    // The bot's name, cut with an ellipsis; fullText() is the whole name.
    terminal::ui::ElidedLabel* nameLabel() const { return name_; }
    BotVersionLabel* versionLabel() const { return version_; }
    // "bot-last-refusal": the warning icon whose tooltip tells the last refusal.
    QLabel* refusalIcon() const { return refusal_; }
    QWidget* secondLine() const { return second_; }
    // Made with the first status of a bot.
    BotDayPnl* dayPnl() const { return day_; }
    BotHeartbeat* heartbeat() const { return heartbeat_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();
    void refreshIcons();
    QPushButton* addButton(BotBarAction action, const char* key);
    void press(BotBarAction action);

    StrategyController& controller_;
    std::function<void()> onHistory_;
    bool history_ = false;
    BotStateLabel* state_;
    terminal::ui::ElidedLabel* name_;
    BotVersionLabel* version_;
    QLabel* refusal_;
    QWidget* second_;
    QLayout* secondRow_;
    BotDayPnl* day_ = nullptr;
    BotHeartbeat* heartbeat_;
    std::map<BotBarAction, QAbstractButton*> buttons_;
    core::ListenerList<>::Handle listener_;
};

// The tab bar over the Backtest, Today and Trades tabs, bound both ways to the controller's tab:
// a tap sets the controller's tab, and a tab set elsewhere moves the bar. Switching slides the
// new tab in over 150 ms.
class BotTabs : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTabHeight = 34;
    static constexpr int kSlideMs = 150;

    BotTabs(StrategyController& controller, SymbolAction onSymbol, QWidget* parent = nullptr);

    QTabBar* bar() const { return bar_; }
    QStackedWidget* views() const { return views_; }
    BacktestTab* backtest() const { return backtest_; }
    TodayTab* today() const { return today_; }
    TradesTab* trades() const { return trades_; }

  private:
    void refreshLook();
    void fromController();
    void slideTo(int index);

    StrategyController& controller_;
    QTabBar* bar_;
    QStackedWidget* views_;
    BacktestTab* backtest_;
    TodayTab* today_;
    TradesTab* trades_;
    core::ListenerList<>::Handle fromController_;
};

struct BotPageOptions {
    // Selects a contract on the trading floor.
    SymbolAction onSymbol;
};

// The page: attached to the controller while it lives; rebuilds whenever the controller
// notifies. The history starts closed.
class BotPage : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kChatWidth = 380;

    BotPage(StrategyController& controller, BotPageOptions options, QWidget* parent = nullptr);
    ~BotPage() override;

    BotPageShows shows() const { return *shown_; }
    bool historyShown() const { return history_; }
    void setHistory(bool shown);

    // The view of the layout shown: BotLoading, BotClosedNotice, the first visit, or the working
    // layout ("bot-working").
    QWidget* content() const { return content_; }
    // In the working layout only; null otherwise.
    BotTopBar* topBar() const { return topBar_; }
    QWidget* closedBanner() const { return banner_; }
    // "bot-chat-column"; null until first shown, hidden while closed.
    QWidget* chatColumn() const { return chat_; }
    StrategyPanel* panel() const { return panel_; }
    BotTabs* tabs() const { return tabs_; }
    // The version history while shown, else null.
    HistoryView* historyView() const { return historyView_; }

  private:
    void refresh();
    void showLayout(BotPageShows shows);
    QWidget* makeWorking();
    void refreshWorking();

    StrategyController& controller_;
    BotPageOptions options_;
    BotViewAttachment attachment_;
    bool history_ = false;
    std::optional<BotPageShows> shown_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    BotTopBar* topBar_ = nullptr;
    QWidget* banner_ = nullptr;
    QWidget* row_ = nullptr;
    QWidget* chat_ = nullptr;
    QWidget* chatDivider_ = nullptr;
    QStackedWidget* main_ = nullptr;
    QWidget* working_ = nullptr;
    StrategyPanel* panel_ = nullptr;
    BotTabs* tabs_ = nullptr;
    QPointer<HistoryView> historyView_;
    core::ListenerList<>::Handle listener_;
};

}  // namespace pm::app::strategy
