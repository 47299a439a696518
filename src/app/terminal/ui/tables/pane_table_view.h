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

// Paints PaneCells at a text scale: boxed to the column with the padding on both sides, with a
// bottom border under every row.
class PaneCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void setTextScale(double scale) { textScale_ = scale; }

  private:
    double textScale_ = 1;
};

// The width a cell needs to show whole in its column at a text scale, its padding in: its text
// (the symbol cell with its icon), its suffix and its tags.
double paneCellNeed(const PaneCell& cell, double textScale = 1);

// The table of an account pane at the window's text scale: the shared header (24 px a line at the
// standard size), fixed rows (28 px at the standard size) drawn lazily, no grid or selection, and
// column widths fitted to the width (`fittedTableWidths`): each column as wide as its widest
// figure needs, a header on a second line where one line does not fit, cut short only where two
// do not (whole in its tooltip), header and rows scrolling sideways together only where the
// figures alone are wider than the area.
class PaneTableView : public QTableView {
    Q_OBJECT

  public:
    static constexpr int kHeaderHeight = PaneHeaderView::kOneLineHeight;
    static constexpr int kRowHeight = 28;

    PaneTableView(std::vector<double> baseWidths, QWidget* parent = nullptr);
    ~PaneTableView() override;

    PaneHeaderView* paneHeader() const { return header_; }
    void setModel(QAbstractItemModel* model) override;
    // The widths in use.
    std::vector<double> columnWidths() const;
    double textScale() const { return textScale_; }
    // A row's height at the text scale.
    int rowHeight() const;
    // Called with the row under a secondary click (the hook for "Open in New Window").
    std::function<void(int row, QPoint globalPos)> onRowContextMenu;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // Follows the window's text scale.
    void restyle();
    void applyWidths();
    // Measures the columns again once the events in hand are done (the model changes often).
    void refitSoon();
    void refit();

    std::vector<double> base_;
    std::vector<TableColumn> columns_;
    bool refitting_ = false;
    double textScale_ = 1;
    PaneHeaderView* header_;
    PaneCellDelegate* delegate_;
};

}  // namespace pm::app::terminal

Q_DECLARE_METATYPE(pm::app::terminal::PaneCell)
