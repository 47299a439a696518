#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "api/generated/records.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// The Bot page's Today and Trades tabs: today's figures, the last rebalance, the picks, live
// against replay and the day's events; and the trades the bot closed today, each with Why?.
namespace pm::app::strategy {

class BotCaption;
class BotDayFeed;
class BotOpenPnl;
class PnlText;
class StrategyController;

using SymbolAction = std::function<void(const QString& symbol)>;

// A labelled figure: the label upper-cased, 9 px semibold, spaced 0.8, faint; 2 below it the
// value view.
class Figure : public QWidget {
    Q_OBJECT

  public:
    Figure(QString label, QWidget* value, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QWidget* value() const { return value_; }

  private:
    void refresh();

    QString text_;
    QLabel* label_;
    QWidget* value_;
};

// Live against replay: why there is none, or the two days side by side with the gap and its
// parts.
class ReplayView : public QWidget {
    Q_OBJECT

  public:
    explicit ReplayView(api::StrategyReportWire report, QWidget* parent = nullptr);

    void setReport(api::StrategyReportWire report);
    // Without a replay: the sentence why.
    QLabel* reason() const { return reason_; }
    // With one: the table's cell (row 0 the header) and the gap's parts ("replay-part-<i>").
    QLabel* cell(int row, int column) const;
    QLabel* gap() const { return gap_; }
    std::vector<QWidget*> parts() const { return parts_; }

  private:
    void rebuild();

    api::StrategyReportWire report_;
    QWidget* content_ = nullptr;
    QLabel* reason_ = nullptr;
    QLabel* gap_ = nullptr;
    std::vector<std::vector<QLabel*>> cells_;
    std::vector<QWidget*> parts_;
};

// What the owner hands the Today tab. The picks and the last rebalance are the bot's activity
// views (BotPickList, LastRebalanceCard) unless these make others.
struct TodayTabOptions {
    SymbolAction onSymbol;
    std::function<QWidget*(StrategyController&, SymbolAction, QWidget*)> makePicks;
    std::function<QWidget*(StrategyController&, QWidget*)> makeLastRebalance;
};

class TodayTab : public QWidget {
    Q_OBJECT

  public:
    TodayTab(StrategyController& controller, TodayTabOptions options, QWidget* parent = nullptr);

    void refresh();

    QWidget* figures() const { return figures_; }
    PnlText* pnl() const { return pnl_; }
    BotOpenPnl* open() const { return open_; }
    QLabel* fees() const { return fees_; }
    QLabel* wins() const { return wins_; }
    // The slots of the activity views: shown when their view is due.
    QWidget* lastRebalanceSlot() const { return lastRebalance_; }
    QWidget* picksSlot() const { return picks_; }
    ReplayView* replay() const { return replay_; }
    BotDayFeed* feed() const { return feed_; }

  private:
    StrategyController& controller_;
    TodayTabOptions options_;
    QWidget* figures_;
    PnlText* pnl_;
    BotOpenPnl* open_;
    QLabel* fees_;
    QLabel* wins_;
    QWidget* lastRebalance_;
    QWidget* picks_;
    BotCaption* picksCaption_;
    ReplayView* replay_;
    BotDayFeed* feed_;
};

// One closed trade: symbol, "qty · entry → exit", P&L after fees and Why?. A click outside the
// button opens the symbol.
class BotTradeRow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSymbolWidth = 64;

    BotTradeRow(api::TradeWire trade, std::function<void()> onWhy, SymbolAction onSymbol,
                QWidget* parent = nullptr);

    const api::TradeWire& trade() const { return trade_; }
    QLabel* symbol() const { return symbol_; }
    QLabel* detail() const { return detail_; }
    PnlText* pnl() const { return pnl_; }
    QPushButton* whyButton() const { return why_; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void refresh();

    api::TradeWire trade_;
    std::function<void()> onWhy_;
    SymbolAction onSymbol_;
    QLabel* symbol_;
    QLabel* detail_;
    PnlText* pnl_;
    QPushButton* why_;
};

class TradesTab : public QWidget {
    Q_OBJECT

  public:
    TradesTab(StrategyController& controller, SymbolAction onSymbol, QWidget* parent = nullptr);

    void refresh();

    // Newest first ("trade-<id>").
    const std::vector<BotTradeRow*>& rows() const { return rows_; }
    QLabel* none() const { return none_; }

  private:
    StrategyController& controller_;
    SymbolAction onSymbol_;
    std::vector<api::TradeWire> shown_;
    QWidget* list_;
    QVBoxLayout* column_;
    std::vector<BotTradeRow*> rows_;
    QLabel* none_;
};

}  // namespace pm::app::strategy
