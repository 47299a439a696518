#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/terminal/ui/next_turn_refresh.h"
#include "app/terminal/ui/tables/keyed_table_model.h"
#include "app/terminal/ui/tables/positions_rows.h"
#include "app/terminal/ui/tables/trades_panel.h"
#include "app/terminal/window_intents.h"
#include "core/observable.h"

class QLabel;
class QStackedWidget;
class QToolButton;

namespace pm::app::terminal {

class AccountFeed;
class PaneTableView;
class SymbolDesk;

class PositionsModel final : public KeyedTableModel<PositionRowView> {
  public:
    explicit PositionsModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};

// The buttons of one position's row, updated in place from its view.
class PositionActionsCell : public QWidget {
    Q_OBJECT

  public:
    explicit PositionActionsCell(const QString& symbol, QWidget* parent = nullptr);
    void present(const PositionRowView& view);

    QToolButton* trailButton() const { return trail_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* reverseButton() const { return reverse_; }
    QWidget* spinner() const { return spinner_; }

    std::function<void()> onTrail;
    std::function<void()> onEditTrail;
    std::function<void()> onClose;
    std::function<void()> onReverse;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    QToolButton* trail_;
    QToolButton* close_;
    QToolButton* reverse_;
    QWidget* spinner_;
    bool editable_ = false;
    int holdTimer_ = 0;
    bool suppressClick_ = false;  // the release that ends a long press
};

// The trader's open positions with their legs, mark, P&L and the actions per row. The bottom
// pane gives it a sort state; a symbol window gives a symbol filter and no sort.
class PositionsPanel : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        SymbolDesk& desk;
        AccountFeed& feed;
        std::function<void(const QString&)> onSymbol;
        PaneSort* sort = nullptr;
        std::optional<QString> symbol;
        // What the row menu's open-in-new-window item asks for; none: the item does nothing.
        OpenSymbolWindow openSymbolWindow;
    };

    explicit PositionsPanel(Options options, QWidget* parent = nullptr);
    ~PositionsPanel() override;

    enum class Content { skeleton, empty, rows };
    Content content() const { return content_; }
    PaneTableView* table() const { return table_; }
    PositionsModel& model() { return *model_; }
    QLabel* emptyNote() const { return empty_; }
    PositionActionsCell* actionsFor(const QString& symbol) const;
    // Opens the plan editor for a symbol's position (what a secondary click on its toggle does).
    void editTrail(const QString& symbol);

  private:
    QWidget* makeSkeleton();
    void refresh();
    void syncActions();
    PositionActionsCell* addActions(const QString& symbol, int row);
    void onClicked(const QModelIndex& index);

    Options options_;
    std::unique_ptr<PaneSort> ownSort_;
    PaneSort& sort_;
    Content content_ = Content::skeleton;
    PositionRowCache rowCache_;
    PositionsModel* model_;
    QStackedWidget* stack_;
    QWidget* skeleton_;
    QLabel* empty_;
    PaneTableView* table_;
    // By the model's row key (the symbol, with its occurrence when repeated).
    QHash<QString, QPointer<PositionActionsCell>> actions_;
    NextTurnRefresh refreshSoon_;
    std::vector<core::ListenerList<>::Handle> listeners_;
};

}  // namespace pm::app::terminal
