#pragma once

// The lists of the phone's Markets pages: one item view per page over a model of entries
// (section headers and contract rows), all painted by one delegate with the row painter the
// MarketRow widget uses. A feed frame repaints only the rows in sight; the delegate hit-tests the
// watch toggle and times the long press.

#include <QAbstractListModel>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/observable.h"
#include "market/market_records.h"

namespace pm::app::terminal {
class AccountFeed;
}

namespace pm::app::phone {

// One entry of a page: a group's header, a contract row, or the padding at the end.
struct MarketsEntry {
    enum class Kind { header, row, gap };
    static constexpr int kHeaderHeight = 28;

    Kind kind = Kind::row;
    QString title;  // a header's, as given (painted upper-cased)
    market::SymbolInfo contract;
    bool watchlistMode = false;
    // A watchlist row's index and the number of rows.
    std::optional<std::pair<int, int>> place;
    // Whether a long press opens the row menu.
    bool menu = false;
    int gap = 0;  // the padding's height

    static MarketsEntry header(QString title) { return {.kind = Kind::header, .title = title}; }
    static MarketsEntry padding(int height) { return {.kind = Kind::gap, .gap = height}; }
};

class MarketsListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<MarketsEntry> entries);
    const std::vector<MarketsEntry>& entries() const { return entries_; }
    const MarketsEntry* entry(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    std::vector<MarketsEntry> entries_;
};

// Paints every entry of the Markets lists and takes their presses: a tap on the watch toggle
// watches or unwatches, a tap elsewhere on a row opens it, a hold of 500 ms (or a right click)
// opens the row menu where the entry offers one.
class MarketRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    struct Options {
        terminal::AccountFeed& feed;
        std::function<void(const QString& symbol)> onOpen;
        std::function<void(const MarketsEntry& entry)> onMenu;
        core::Clock* clock = nullptr;  // none: the system's
    };

    explicit MarketRowDelegate(Options options, QObject* parent = nullptr);
    ~MarketRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // What a press of the entry's toggle does.
    void pressToggle(const MarketsEntry& entry) const;
    // Forgets a press that ended outside the rows (a swipe took it over).
    void endPress();
    void open(const MarketsEntry& entry) const;
    void menu(const MarketsEntry& entry) const;

  private:
    void holdFired(const QAbstractItemModel* model);

    terminal::AccountFeed& feed_;
    std::function<void(const QString&)> onOpen_;
    std::function<void(const MarketsEntry&)> onMenu_;
    core::Clock& clock_;
    core::Timer hold_;
    QPersistentModelIndex pressed_;
    std::optional<QPoint> pressedAt_;
    int slop_ = 0;
    bool fired_ = false;
};

// One page's list: entries in a model, painted by the shared delegate. It repaints the rows in
// sight whenever the feed notifies. The current row has the focus: Enter opens it, the Menu key
// (or Shift+F10) opens its menu.
class MarketsList : public QListView {
    Q_OBJECT

  public:
    MarketsList(MarketRowDelegate& delegate, terminal::AccountFeed& feed,
                QWidget* parent = nullptr);
    ~MarketsList() override;

    // Replaces the entries, keeping the scroll position.
    void setEntries(std::vector<MarketsEntry> entries);
    const std::vector<MarketsEntry>& entries() const { return model_.entries(); }
    // The rows' contracts, in order.
    QStringList symbols() const;
    // Where the entry of `row` lies in the viewport.
    QRect entryRect(int row) const { return visualRect(model_.index(row)); }
    // The row of a contract, or none.
    std::optional<int> rowOf(const QString& symbol) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    const MarketsEntry* currentEntry() const;

    MarketRowDelegate& delegate_;
    MarketsListModel model_;
    core::ListenerList<>::Handle feedListener_;
};

}  // namespace pm::app::phone
