#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "app/terminal/ui/next_turn_refresh.h"
#include "app/terminal/ui/tables/trades_panel.h"
#include "app/terminal/window_intents.h"
#include "core/observable.h"

class QPushButton;
class QStackedWidget;

namespace pm::app::terminal {

class AccountFeed;
class OrdersPanel;
class PositionsPanel;
class ScaledFigureRow;
class SymbolDesk;

enum class PaneTab { positions, orders, trades };

// The workspace's account panel: the account metrics, three tabs with counts, and the table of
// the shown tab. It owns the three tables' sort states, so a table keeps its order across tab
// switches.
class BottomPane : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        SymbolDesk& desk;
        AccountFeed& feed;
        std::function<void(const QString&)> onSymbol;
        core::Clock& clock = core::Clock::system();
        // The price decimals of a symbol; none: those of the feed's contract catalog.
        std::function<int(const QString&)> decimalsOf;
        // The positions' row menu item; none: it does nothing.
        OpenSymbolWindow openSymbolWindow;
    };

    explicit BottomPane(Options options, QWidget* parent = nullptr);
    ~BottomPane() override;

    PaneTab tab() const { return tab_; }
    void showTab(PaneTab tab);
    QPushButton* pill(PaneTab tab) const { return pills_[static_cast<int>(tab)]; }
    ScaledFigureRow* metrics() const { return metrics_; }
    PaneSort& sortOf(PaneTab tab) { return sorts_[static_cast<int>(tab)]; }
    PositionsPanel* positions() const { return positions_; }
    OrdersPanel* orders() const { return orders_; }
    TradesPanel* trades() const { return trades_; }

  private:
    void refresh();

    Options options_;
    std::array<PaneSort, 3> sorts_;
    PaneTab tab_ = PaneTab::positions;
    ScaledFigureRow* metrics_;
    std::array<QPushButton*, 3> pills_{};
    QStackedWidget* stack_;
    PositionsPanel* positions_;
    OrdersPanel* orders_;
    TradesPanel* trades_;
    NextTurnRefresh refreshSoon_;
    std::vector<core::ListenerList<>::Handle> listeners_;
};

// The top bar's account figures, chosen by the width the strip gets.
class AccountStrip : public QWidget {
    Q_OBJECT

  public:
    explicit AccountStrip(SymbolDesk& desk, QWidget* parent = nullptr);
    ~AccountStrip() override;

    ScaledFigureRow* row() const { return row_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();

    SymbolDesk& desk_;
    ScaledFigureRow* row_;
    NextTurnRefresh refreshSoon_;
    std::vector<core::ListenerList<>::Handle> listeners_;
};

}  // namespace pm::app::terminal
