#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/strategy/bot_day.h"
#include "app/strategy/bot_holdings.h"
#include "app/strategy/bot_view_attachment.h"
#include "core/observable.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The workspace's "bot" panel: the bot's state, what it holds, the day's events and the way to
// the Bot page.
namespace pm::app::strategy {

class BotCaption;
class BotDayFeed;
class BotDayPnl;
class BotHeartbeat;
class BotMoreMenu;
class BotStateLabel;
class BotVersionLabel;
class StrategyController;

// One holding: the symbol, its open P&L in percent, and its pick's sentence, else its next
// target or stop. A click on the row calls onTap.
class BotHoldingRow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSymbolWidth = 60;
    static constexpr int kPercentWidth = 64;

    BotHoldingRow(BotHolding holding, std::function<void()> onTap, QWidget* parent = nullptr);

    void setHolding(BotHolding holding, std::function<void()> onTap);
    const BotHolding& holding() const { return holding_; }

    QLabel* symbol() const { return symbol_; }
    // Hidden with a pick and no percent; empty but keeping its width without either.
    QLabel* percent() const { return percent_; }
    QLabel* detail() const { return detail_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void elideDetail();

    BotHolding holding_;
    std::function<void()> onTap_;
    QString detailText_;
    QLabel* symbol_;
    QLabel* percent_;
    QLabel* detail_;
};

class BotPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::size_t kFeedLimit = 8;

    struct Options {
        // None: the account of the floor shown now.
        AccountValue* account = nullptr;
        std::function<void(const QString& symbol)> onSymbol;
        // Opens the Bot page.
        std::function<void()> onOpen;
    };

    BotPanel(StrategyController& controller, Options options, QWidget* parent = nullptr);
    ~BotPanel() override;

    // With a status and a bot.
    QScrollArea* working() const { return working_; }
    // Otherwise: "Loading your bot…", "The Bot is closed for now." or "No bot yet.".
    QWidget* waiting() const { return waiting_; }
    QLabel* waitingText() const { return waitingText_; }
    QPushButton* setUpButton() const { return setUp_; }

    QWidget* closedBanner() const { return banner_; }
    BotStateLabel* state() const { return state_; }
    BotDayPnl* dayPnl() const { return dayPnl_; }
    BotHeartbeat* heartbeat() const { return heartbeat_; }
    BotVersionLabel* versionLabel() const { return version_; }
    BotCaption* holdingsCaption() const { return holdingsCaption_; }
    // The shown rows ("bot-holding-<symbol>"), in the order of botHoldings.
    std::vector<BotHoldingRow*> rows() const;
    QLabel* noHoldings() const { return noHoldings_; }
    BotDayFeed* feed() const { return feed_; }
    QPushButton* openButton() const { return open_; }

  private:
    void buildWorking();
    void buildWaiting();
    void refresh();
    void refreshWorking();
    void refreshWaiting();
    void refreshHoldings();

    BotViewAttachment attachment_;
    StrategyController& controller_;
    Options options_;
    AccountValue& account_;
    QScrollArea* working_ = nullptr;
    QWidget* banner_ = nullptr;
    QWidget* bannerGap_ = nullptr;
    BotStateLabel* state_ = nullptr;
    BotDayPnl* dayPnl_ = nullptr;
    BotMoreMenu* more_ = nullptr;
    QWidget* heartbeatRow_ = nullptr;
    BotHeartbeat* heartbeat_ = nullptr;
    QWidget* versionRow_ = nullptr;
    BotVersionLabel* version_ = nullptr;
    BotCaption* holdingsCaption_ = nullptr;
    QVBoxLayout* holdings_ = nullptr;
    std::vector<BotHoldingRow*> rows_;
    std::size_t shownRows_ = 0;
    QLabel* noHoldings_ = nullptr;
    BotCaption* feedCaption_ = nullptr;
    BotDayFeed* feed_ = nullptr;
    QPushButton* open_ = nullptr;
    QWidget* waiting_ = nullptr;
    QLabel* waitingText_ = nullptr;
    QPushButton* setUp_ = nullptr;
    core::ListenerList<>::Handle listener_;
    core::ListenerList<>::Handle accountListener_;
};

}  // namespace pm::app::strategy
