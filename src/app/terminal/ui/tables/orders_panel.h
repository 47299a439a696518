#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/terminal/ui/next_turn_refresh.h"
#include "app/terminal/ui/tables/keyed_table_model.h"
#include "app/terminal/ui/tables/orders_rows.h"
#include "app/terminal/ui/tables/trades_panel.h"
#include "core/observable.h"

class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pm::app::terminal {

class PaneTableView;
class SymbolDesk;

class OrdersModel final : public KeyedTableModel<OrderRowView> {
  public:
    explicit OrdersModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};

// The working orders: a warning per position whose exits would flip it, a cancel-all row with
// its confirmation, and a cancel button per order; the bot's orders and the orders on symbols
// it trades cannot be cancelled here.
class OrdersPanel : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        SymbolDesk& desk;
        PaneSort* sort = nullptr;
        std::optional<QString> symbol;
        // The price decimals of a symbol; none: those of the desk's contract catalog.
        std::function<int(const QString&)> decimalsOf;
    };

    explicit OrdersPanel(Options options, QWidget* parent = nullptr);
    ~OrdersPanel() override;

    static QString excessExitsMessage(int count, double quantity, bool stop, const QString& symbol,
                                      double size) {
        return terminal::excessExitsMessage(count, quantity, stop, symbol, size);
    }
    static QString extraExitWarning(const broker::WorkingOrder& order) {
        return terminal::extraExitWarning(order);
    }

    bool showsEmpty() const;
    const std::vector<QString>& warnings() const { return build_.warnings; }
    PaneTableView* table() const { return table_; }
    OrdersModel& model() { return *model_; }
    QPushButton* cancelAllButton() const { return cancelAll_; }
    QLabel* workingCount() const { return count_; }
    QToolButton* cancelButtonFor(const QString& id) const;
    // The open confirmation, if any.
    QDialog* confirmation() const;

  private:
    void refresh();
    void syncWarnings();
    void syncCancels();
    QToolButton* addCancel(const QString& id, int row);
    void confirmCancelAll();

    Options options_;
    std::unique_ptr<PaneSort> ownSort_;
    PaneSort& sort_;
    OrdersBuild build_;
    OrderRowCache rowCache_;
    OrdersModel* model_;
    QStackedWidget* stack_;
    QLabel* empty_;
    QWidget* rowsPage_;
    QVBoxLayout* warningsBox_;
    std::vector<QWidget*> warningRows_;
    // The text scale the warnings were made at.
    double warningsScale_ = 0;
    QLabel* count_;
    QPushButton* cancelAll_;
    PaneTableView* table_;
    // By the model's row key (the order id, with its occurrence when repeated).
    QHash<QString, QPointer<QToolButton>> cancels_;
    QPointer<QDialog> confirm_;
    NextTurnRefresh refreshSoon_;
    std::vector<core::ListenerList<>::Handle> listeners_;
};

}  // namespace pm::app::terminal
