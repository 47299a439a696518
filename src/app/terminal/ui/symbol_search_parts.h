#pragma once

// The pieces of the symbol search: the result list's model and delegate, the filter chips and
// the icon buttons. Every listing text is painted as plain text.

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/symbol_match.h"
#include "market/market_records.h"

namespace pm::app::terminal {
class SymbolSearchView;
}

namespace pm::app::terminal::search_detail {

inline constexpr char16_t kSearchGlyph = 0xE151;
inline constexpr char16_t kCloseGlyph = 0xE1B2;
inline constexpr char16_t kClearGlyph = 0xE084;
inline constexpr char16_t kWatchedGlyph = 0xE06C;
inline constexpr char16_t kListRepoGlyph = 0xE13D;  // plus

QFont searchFont(int pixels, QFont::Weight weight);

// The rows of the search, by symbol.
class ResultsModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;

    // Resets only when the symbols change; otherwise repaints every row (watch marks, names).
    void setRows(const std::vector<market::SymbolInfo>& rows);
    const std::vector<market::SymbolInfo>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<market::SymbolInfo> rows_;
};

// Where the parts of a row lie.
struct ResultRowLayout {
    QRectF circle;
    QRectF symbol;
    QRectF name;
    QRectF category;  // empty in the sheet
    QRectF mark;
};
ResultRowLayout resultRowLayout(const QRectF& row, bool sheet, Qt::LayoutDirection direction);

// Paints a result row: icon circle, symbol, the name in three runs around the match (the match
// bold in the strong colour), the category in the dialog, the watch mark; in the dialog the
// highlighted row is filled and marked along its start edge.
class ResultsDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    explicit ResultsDelegate(const SymbolSearchView& view, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  private:
    const SymbolSearchView& view_;
};

// A filter chip: its label, two spaces and its count in a dimmer colour, on a stadium.
class ChipButton : public QAbstractButton {
    Q_OBJECT

  public:
    ChipButton(const SearchChip& chip, QWidget* parent = nullptr);
    void setChip(const SearchChip& chip, const TerminalTheme& theme, int height);
    const SearchChip& chip() const { return chip_; }
    QString countText() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont labelFont() const;
    SearchChip chip_;
    QColor fill_;
    QColor text_;
    QColor count_;
    int height_ = 28;
};

// A button showing one glyph of the icon font.
class GlyphButton : public QAbstractButton {
    Q_OBJECT

  public:
    GlyphButton(char16_t glyph, int size, QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    void setGlyphSize(int size);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    char16_t glyph_;
    int size_;
    QColor colour_;
};

}  // namespace pm::app::terminal::search_detail
