#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/settings/terminal_theme.h"
#include "app/terminal/ui/pane_sort.h"
#include "core/clock.h"

namespace pm::app::terminal {

// Space on both sides of a cell inside its column.
inline constexpr double kPaneCellPadding = 6;

// A table text of `pixels` at the window's text scale, never below the theme's smallest text.
int panePixels(double pixels, double textScale);

// One column header: its label, whether it holds numbers (aligned to the end), its direction
// when it is the sorted column, and what a tap does (none: the column cannot be sorted).
struct PaneHeaderCell {
    QString label;
    bool numeric = false;
    std::optional<bool> ascending;
    std::function<void()> onTap;
};

// The header cells of a table whose sort state `sort` holds: each sortable column taps through
// the one cycle and hands the next state to `setSort`.
std::vector<PaneHeaderCell> paneHeaderCells(
    const std::vector<std::pair<QString, bool>>& labelsAndNumeric,
    const std::optional<SortState>& sort,
    const std::function<void(std::optional<SortState>)>& setSort,
    const std::vector<bool>& sortable = {});

// The header of the account tables and the watchlist: semibold labels at the window's text scale,
// the sorted column strong with an arrow (before a numeric label, after any other), a pointing
// cursor, a tap anywhere in a sortable cell, and "Sort by …" after 600 ms of hovering it. Columns
// without a tap callback get neither cursor nor tooltip and ignore clicks. A label too long for
// its section takes a second line, broken between words as its language breaks them; only one too
// long for two lines is cut short (whole in its tooltip).
class PaneHeaderView : public QHeaderView {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kTooltipDelay{600};
    static constexpr int kLabelSize = 12;
    static constexpr int kArrowSize = 12;
    // The share of the full size a label short of room may shrink to.
    static constexpr double kLeastLabelShare = 2.0 / 3.0;
    // The height of a header of one line at the standard text size.
    static constexpr int kOneLineHeight = 24;

    explicit PaneHeaderView(QWidget* parent = nullptr, core::Clock& clock = core::Clock::system());
    ~PaneHeaderView() override;

    void setCells(std::vector<PaneHeaderCell> cells);
    const std::vector<PaneHeaderCell>& cells() const { return cells_; }
    // The scale of the labels (the window's text scale, which the owner follows).
    void setTextScale(double scale);
    double textScale() const { return textScale_; }
    // The tooltip on screen, if any.
    const std::optional<QString>& shownTooltip() const { return tooltip_; }
    // Where the label and the arrow of a section are drawn, in viewport coordinates.
    QRectF labelRect(int logical) const;
    QRectF arrowRect(int logical) const;
    // The width a section needs to show its label whole on one line, with room for the sort
    // arrow (`arrow`, where it can be sorted), its label at `pixels` (none: the header's size).
    double labelNeed(int logical, bool arrow = true, std::optional<int> pixels = {}) const;
    // The least width a section shows its label whole in on two lines (a label that cannot be
    // broken: labelNeed).
    double twoLineNeed(int logical, bool arrow = true, std::optional<int> pixels = {}) const;
    // The labels' size: the table text's at the text scale, less where the table is short of
    // room, but never below `leastLabelPixels`.
    int fullLabelPixels() const;
    // The least size the labels take: two thirds of the full size, as a header still reads
    // beside its rows, and never below the theme's smallest text (the table's owner may keep
    // them larger: `setLabelPixels`).
    int leastLabelPixels() const;
    // The least size of labels whose full size is `fullPixels`.
    static int leastLabelPixelsAt(int fullPixels);
    int labelPixels() const;
    void setLabelPixels(int pixels);
    // Whether the section shows its label cut short: hovering it then shows the whole label.
    bool labelCut(int logical) const;
    // The lines the section sets its label on, as shown.
    QStringList labelLines(int logical) const;
    // The lines the labels take at the sections' present widths: 1, or 2 where one wraps.
    int linesShown() const;
    // The header's height for labels of that many lines.
    int heightFor(int lines) const;

  signals:
    // The cells (labels, sort arrows) changed.
    void cellsChanged();

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    struct Placement {
        QRectF label;
        QRectF arrow;
        // The label's lines as shown, each with where it is set.
        std::vector<std::pair<QString, QRectF>> lines;
        bool cut = false;
    };
    Placement placement(int logical, const QRect& rect) const;
    QFont labelFont(std::optional<int> pixels = {}) const;
    const PaneHeaderCell* sortableAt(int logical) const;
    void hover(int logical);
    void hideTooltip();

    core::Clock& clock_;
    std::vector<PaneHeaderCell> cells_;
    int pressed_ = -1;
    int hovered_ = -1;
    QPoint hoverGlobal_;
    core::Timer tooltipTimer_;
    std::optional<QString> tooltip_;
    double textScale_ = 1;
    std::optional<int> labelPixels_;
};

// A table cell's text: 12 px at the text scale, in the colour and weight, on one line, cut with an
// ellipsis; numeric cells in the figure font, aligned to the end.
struct PaneCellText {
    QString text;
    QColor color;
    bool numeric = false;
    QFont::Weight weight = QFont::Normal;
    double textScale = 1;
};

// Paints a cell inside its column box (the padding is inside the box). `rtl` aligns the start to
// the right.
void paintPaneCellText(QPainter& painter, const QRectF& box, const PaneCellText& cell,
                       const QString& uiFontFamily, bool rtl = false);
QFont paneCellFont(const PaneCellText& cell, const QString& uiFontFamily);

}  // namespace pm::app::terminal
