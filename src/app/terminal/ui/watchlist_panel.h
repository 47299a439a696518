#pragma once

#include <QHash>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/terminal/ui/pane_sort.h"
#include "app/terminal/ui/skeleton.h"
#include "app/terminal/ui/tables/keyed_table_model.h"
#include "app/terminal/ui/watchlist_rows.h"
#include "app/terminal/watched_symbols.h"
#include "app/terminal/window_intents.h"
#include "core/clock.h"
#include "core/observable.h"

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace pm::app::terminal {

class AccountFeed;
class PaneHeaderView;

// The watched contracts, keyed by symbol: a new list becomes moves, inserts, removals and
// dataChanged for the rows whose shown values changed, never a reset. Columns: symbol,
// sparkline, last, change, change percent (the header's sections); the list view shows column
// 0 and its delegate draws the whole row. Rows drag as their symbol.
class WatchlistModel final : public KeyedTableModel<WatchRowView> {
  public:
    static constexpr int kColumns = 5;
    static inline const QString kMimeType = QStringLiteral("application/x-plovermint-watch-symbol");

    explicit WatchlistModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    // Rows may be dragged (the list is unsorted).
    void setDraggable(bool draggable) { draggable_ = draggable; }
    bool draggable() const { return draggable_; }
    // The row of a symbol, or -1.
    int rowOf(const QString& symbol) const;

  private:
    bool draggable_ = true;
};

// The list of watchlist rows: 30-point rows painted whole, the hovered row's remove button,
// dragging to reorder while unsorted (the drop hands the old and new index to onMove, the
// model keeps its rows until the feed reorders them).
class WatchlistList : public QListView {
    Q_OBJECT

  public:
    explicit WatchlistList(WatchlistModel& model, QWidget* parent = nullptr);
    ~WatchlistList() override;

    void setLayoutFlags(WatchlistLayout layout);
    WatchlistLayout layoutFlags() const { return layout_; }
    // The rows' texts at the window's text scale, their height growing with it.
    void setTextScale(double scale);
    double textScale() const { return textScale_; }
    int rowHeight() const;
    // The symbol under the pointer, if any.
    const std::optional<QString>& hovered() const { return hovered_; }
    QToolButton* removeButton() const { return remove_; }
    // Where a drop at a viewport point lands, counted with the moved row in place.
    int dropRowAt(QPoint viewportPos) const;

    std::function<void(const QString&)> onTap;
    std::function<void(const QString&)> onRemove;
    std::function<void(int from, int to)> onMove;
    std::function<void(const QString&, QPoint globalPos)> onMenu;

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    void setHovered(std::optional<QString> symbol);
    void placeRemove();

    WatchlistModel& model_;
    WatchlistLayout layout_;
    double textScale_ = 1;
    std::optional<QString> hovered_;
    int dropRow_ = -1;  // where a drag now over the list would land
    QToolButton* remove_;
};

// The dock's watchlist: a title with the count, the sortable header, and the watched contracts
// with their last price, change, change in percent and (when wide enough) a sparkline, every text
// at the window's text scale. A click
// picks the contract; the hover button and the menu remove it; dragging reorders the saved
// list while no column is sorted. The sort order lives with the panel and is not saved.
class WatchlistPanel : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        AccountFeed& feed;
        std::optional<QString> activeSymbol;
        std::function<void(const QString&)> onSymbol;
        core::Clock& clock = core::Clock::system();
        // What the row menu's open-in-new-window item asks for; none: the item does nothing.
        OpenSymbolWindow openSymbolWindow;
        // Whether the row menu offers "delist" for a symbol; none: the listing rule over the
        // feed's catalog and the signed-in trader.
        std::function<bool(const QString&)> canDelist;
        // What "delist" asks for; none: the listing's confirm-and-delist.
        std::function<void(const QString&)> onDelist;
    };

    enum class Content { skeleton, empty, rows };

    explicit WatchlistPanel(Options options, QWidget* parent = nullptr);
    ~WatchlistPanel() override;

    void setActiveSymbol(std::optional<QString> symbol);
    const std::optional<QString>& activeSymbol() const { return options_.activeSymbol; }

    Content content() const { return content_; }
    WatchlistLayout layoutFlags() const { return layout_; }
    const std::optional<SortState>& sort() const { return sort_; }
    // A tap on a sortable header column (0 symbol, 1 last, 2 change, 3 change percent).
    void tapHeader(int column);

    QLabel* title() const { return title_; }
    PaneHeaderView* header() const { return header_; }
    WatchlistList* list() const { return list_; }
    WatchlistModel& model() { return *model_; }
    QLabel* emptyNote() const { return empty_; }
    // The secondary-click menu of a row; its actions are named "remove" (and the like).
    QMenu* makeMenu(const QString& symbol);
    // What the menu's choice does (none: the menu was dismissed).
    void chooseFromMenu(const QString& symbol, const QAction* chosen);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Fonts, colours and fixed texts (theme, language, formatter), then the rest.
    void restyle();
    // The title, the rows and which body shows, from the feed.
    void refresh();
    // A frame over the rows already shown: only the rows whose figures, line or selection
    // changed are rebuilt.
    void refreshFigures();
    // The title and which body shows, for a count of watched contracts.
    void showBody(int count);
    // The closes a symbol's row shows, with the feed's revision of them.
    struct ShownLine {
        std::uint64_t revision = 0;
        std::shared_ptr<const std::vector<double>> closes;
    };
    // The closes a row should show when they are not the shown ones (`closes`, of the feed's
    // `revision`; none without room for the line); nothing while those still hold.
    std::optional<ShownLine> lineChange(
        const QString& symbol, std::uint64_t revision,
        const std::shared_ptr<const std::vector<double>>& closes) const;
    void refreshHeader();
    // Dragging is allowed only while no column is sorted.
    void applySort();
    void applyHeaderWidths();
    void relayout(const WatchlistWidths& widths);
    // How much narrower than the panel its rows are.
    int rowsChrome() const;
    static WatchlistWidths widthsOf(const WatchlistLayout& layout);
    void fitFigureColumns();
    void showMenu(const QString& symbol, QPoint globalPos);

    Options options_;
    // The feed's revision of the closes each row shows, in the model's row order.
    std::vector<std::uint64_t> lineRevisions_;
    // What the unsorted rows were last built from: a frame over the same contracts and
    // watchlist keeps the rows and their order.
    struct RowsSource {
        std::shared_ptr<const WatchedSymbols::Contracts> contracts;
        WatchedSymbols watchlist;
    };
    std::optional<RowsSource> source_;
    std::optional<SortState> sort_;
    WatchlistLayout layout_;
    Content content_ = Content::skeleton;
    bool shownOnce_ = false;
    double textScale_ = 1;
    WatchlistModel* model_;
    QLabel* title_;
    QWidget* headerBox_;
    PaneHeaderView* header_;
    QStackedWidget* stack_;
    QWidget* skeleton_;
    QLabel* empty_;
    WatchlistList* list_;
    std::vector<core::ListenerList<>::Handle> listeners_;
};

// Six placeholder rows while the catalog loads, in one shimmer scope.
class WatchlistSkeleton : public SkeletonScope {
    Q_OBJECT

  public:
    static constexpr int kRows = 6;

    explicit WatchlistSkeleton(QWidget* parent = nullptr,
                               core::Clock& clock = core::Clock::system());
};

}  // namespace pm::app::terminal
