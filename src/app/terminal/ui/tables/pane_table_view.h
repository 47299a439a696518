#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

#include "app/terminal/ui/pane_sort.h"
#include "app/terminal/ui/pane_table.h"

namespace pm::app::terminal {

// What one cell of an account table shows: its text in a colour and weight, or the symbol cell;
// then, after a 6 px gap, the liquidated and the bot tag. Models hand it out under kPaneCellRole.
struct PaneCell {
    QString text;
    QColor color;
    bool numeric = false;
    QFont::Weight weight = QFont::Normal;
    bool symbol = false;
    bool liquidated = false;
    bool bot = false;
    QString suffix;  // a small soft text 5 px after the value (a leg's tick distance)
    QColor suffixColor;

    friend bool operator==(const PaneCell&, const PaneCell&) = default;
};

inline constexpr int kPaneCellRole = Qt::UserRole + 1;

// Paints PaneCells: boxed to the column with the padding on both sides, with a bottom border
// under every row.
class PaneCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The width a cell needs to show whole in its column, its padding in: its text (the symbol cell
// with its icon), its suffix and its tags.
double paneCellNeed(const PaneCell& cell);

// The table of an account pane: the shared header (24 px), fixed 28 px rows drawn lazily, no
// grid or selection, and column widths fitted to the width (`fittedTableWidths`): each column
// as wide as its widest figure needs, the headers cut short only where the columns do not fit
// (whole in their tooltips), header and rows scrolling sideways together only where the figures
// alone are wider than the area.
class PaneTableView : public QTableView {
    Q_OBJECT

  public:
    static constexpr int kHeaderHeight = 24;
    static constexpr int kRowHeight = 28;

    PaneTableView(std::vector<double> baseWidths, QWidget* parent = nullptr);
    ~PaneTableView() override;

    PaneHeaderView* paneHeader() const { return header_; }
    void setModel(QAbstractItemModel* model) override;
    // The widths in use.
    std::vector<double> columnWidths() const;
    // Called with the row under a secondary click (the hook for "Open in New Window").
    std::function<void(int row, QPoint globalPos)> onRowContextMenu;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void applyWidths();
    // Measures the columns again once the events in hand are done (the model changes often).
    void refitSoon();
    void refit();

    std::vector<double> base_;
    std::vector<TableColumn> columns_;
    bool refitting_ = false;
    PaneHeaderView* header_;
};

}  // namespace pm::app::terminal

Q_DECLARE_METATYPE(pm::app::terminal::PaneCell)
