#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "app/i18n/app_locale.h"
#include "app/terminal/ui/pane_sort.h"
#include "app/terminal/ui/pane_table.h"

namespace pm::app::terminal {

// How much of its cells a table shows: all of them, or, where its columns are short of room, its
// prices without their tick distances (their tooltips still give them), then its money without
// its unit (the game has one currency), then the bot's tag as the bot's glyph, then its symbols
// without their icons, so that no figure is cut and the table fits its panel.
enum class PaneDetail { whole, withoutTicks, withoutUnits, tagGlyphs, withoutIcons };
inline constexpr std::array kPaneDetails{PaneDetail::whole, PaneDetail::withoutTicks,
                                         PaneDetail::withoutUnits, PaneDetail::tagGlyphs,
                                         PaneDetail::withoutIcons};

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
    // Money's amount without its unit; empty for a cell without one.
    QString bare;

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
    void setDetail(PaneDetail detail) { detail_ = detail; }

  private:
    double textScale_ = 1;
    PaneDetail detail_ = PaneDetail::whole;
};

// The width a cell needs to show whole in its column at a text scale and detail, its padding in:
// its text (the symbol cell with its icon), its suffix and its tags.
double paneCellNeed(const PaneCell& cell, double textScale = 1,
                    PaneDetail detail = PaneDetail::whole);
// What a cell shows at a detail.
PaneCell paneCellAt(const PaneCell& cell, PaneDetail detail);

// The table of an account pane at the window's text scale: the shared header (24 px a line at the
// standard size), fixed rows (28 px at the standard size) drawn lazily, no grid or selection, and
// column widths fitted to the width (`fittedTableWidths`): each column as wide as its widest
// figure needs, a header on a second line where one line does not fit, cut short only where two
// do not (whole in its tooltip); where figures and headers together are wider than the area, the
// cells show less (PaneDetail), then the header's labels take a smaller size (never below
// `PaneHeaderView::leastLabelPixels`, and, above the default text size, never below what a
// smaller text size sets them at for that width), and header and rows scroll sideways together
// only where even the least of both is wider.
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
    // The detail the cells show at the present width.
    PaneDetail detail() const { return detail_; }
    // A row's height at the text scale.
    int scaledRowHeight() const;
    // Called with the row under a secondary click (the hook for "Open in New Window").
    std::function<void(int row, QPoint globalPos)> onRowContextMenu;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    using DetailColumns = std::array<std::vector<TableColumn>, kPaneDetails.size()>;
    // What fits a width: the detail the cells show, the labels' size and the columns' needs.
    struct Fit {
        PaneDetail detail = PaneDetail::whole;
        int pixels = 0;
        std::vector<TableColumn> columns;
    };

    // Follows the window's text scale.
    void restyle();
    // The columns' needs at each detail with the rows' cells at a text scale, their headers'
    // labels at `labelPixels`.
    DetailColumns measure(double scale, int labelPixels);
    // The most detail whose cells and headers fit `width` with the labels at `fullPixels`, else
    // the least detail with the largest labels down to `leastPixels` that fit (those least where
    // none does).
    Fit fitIn(const DetailColumns& columns, int fullPixels, int leastPixels, double width);
    // The largest of the labels' sizes the smaller text sizes set at `width` (0: none).
    int smallerSizesLabelPixels(double width);
    void applyWidths();
    // Measures the columns again once the events in hand are done (the model changes often).
    void refitSoon();
    void refit();
    // Whether the header's labels, sorted column or text scale changed since last measured.
    bool followHeader();
    // What each header needs at a size of its labels, one line and two (measured once a size).
    const std::vector<std::pair<double, double>>& labelNeeds(int pixels);

    std::vector<double> base_;
    // The columns' needs at each detail, their headers at their full size.
    DetailColumns columns_;
    // The smaller text sizes whose labels this table's never go below (those of a window whose
    // text size is above the default), the next smaller first, and their columns' needs as
    // measured since the rows last changed.
    std::vector<double> smallerScales_;
    std::map<double, DetailColumns> smallerColumns_;
    // The labels and sorted columns measured, and what they need at each size measured.
    std::vector<std::pair<QString, bool>> headerKey_;
    double headerScale_ = 0;
    i18n::AppLocale headerLocale_ = i18n::AppLocale::en;
    std::map<int, std::vector<std::pair<double, double>>> labelNeeds_;
    // The columns the widths are fitted to now.
    std::vector<TableColumn> fitted_;
    PaneDetail detail_ = PaneDetail::whole;
    bool refitting_ = false;
    double textScale_ = 1;
    PaneHeaderView* header_;
    PaneCellDelegate* delegate_;
};

}  // namespace pm::app::terminal

Q_DECLARE_METATYPE(pm::app::terminal::PaneCell)
