#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/terminal/ui/pane_sort.h"
#include "app/terminal/ui/tables/keyed_table_model.h"
#include "app/terminal/ui/tables/trades_loader.h"
#include "app/terminal/ui/tables/trades_rows.h"
#include "core/observable.h"

class QLabel;
class QStackedWidget;

namespace pm::app::terminal {

class PaneTableView;
using PaneSort = core::Observable<std::optional<SortState>>;

// The trades table's rows: keyed by the trade's index in the server's list.
struct TradeRow {
    int index = 0;
    TradeRowView view;
    friend bool operator==(const TradeRow&, const TradeRow&) = default;
};

class TradesModel final : public KeyedTableModel<TradeRow> {
  public:
    explicit TradesModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};

// The trader's closed trades, newest as the server sends them, under a one-line tally of
// today's; a note while loading, when empty or when the last load failed. It only reads.
class TradesPanel : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        TradesLoader::Load load;
        core::Observable<std::int64_t>& version;
        PaneSort& sort;
        core::Clock& clock;
        // The price decimals of a symbol.
        std::function<int(const QString&)> decimalsOf;
    };

    explicit TradesPanel(Options options, QWidget* parent = nullptr);
    ~TradesPanel() override;

    TradesLoader& loader() { return *loader_; }
    // The note shown instead of the table, or none while the table shows.
    std::optional<QString> note() const;
    QString tally() const;
    PaneTableView* table() const { return table_; }
    TradesModel& model() { return *model_; }

  private:
    void refresh();

    Options options_;
    std::unique_ptr<TradesLoader> loader_;
    TradesModel* model_;
    QStackedWidget* stack_;
    QLabel* note_;
    PaneTableView* table_;
    QLabel* tally_;
    core::ListenerList<>::Handle loaderListener_;
    core::ListenerList<>::Handle sortListener_;
};

}  // namespace pm::app::terminal
