/*
 * Lays out, paints and handles the mouse for the sortable column header of a table, and styles and
 * paints the text of its body cells. One layout routine decides a header's lines, their places and
 * whether the label is cut, and painting, geometry queries and tooltips all take their answer from
 * it. Header cells are built from a sort state; a tap computes the next state and passes it to the
 * owner's callback, which is expected to supply new cells. The width needs measured here are those
 * from which an owner can size columns, and they depend on the current label size, so scale and
 * label size have to be set before measuring.
 */
#include "app/terminal/ui/pane_table.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

#include "app/i18n/line_breaks.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/window_context.h"
#include "app/terminal/ui/held_fonts.h"

namespace pm::app::terminal {
namespace {

// The measured needs and the layout both count this gap with the arrow's size, 14 pixels together;
// a gap changed in only one of them would cut labels in sections sized to their need.
constexpr double kArrowGap = 2;

// Draws a shaft down the middle and two wings meeting at the tip, all sized from the box. In a 12
// by 12 box at the origin the shaft runs from 2.4 to 9.6 and the wings reach 3.36 out; pointing
// up, they start at 5.76 and meet at 2.4.
void paintArrow(QPainter& painter, const QRectF& box, bool up, const QColor& color) {
    const double cx = box.center().x();
    const double top = box.top() + box.height() * 0.2;
    const double bottom = box.bottom() - box.height() * 0.2;
    const double wing = box.width() * 0.28;
    QPainterPath path;
    path.moveTo(cx, top);
    path.lineTo(cx, bottom);
    const double tip = up ? top : bottom;
    const double back = up ? top + wing : bottom - wing;
    path.moveTo(cx - wing, back);
    path.lineTo(cx, tip);
    path.lineTo(cx + wing, back);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// The label broken in two lines where its language allows a break (between words, never leaving
// a character alone), the break that leaves the longer line shortest; none for a label without a
// break.
std::optional<std::pair<QString, QString>> twoLines(const QString& label,
                                                    const QFontMetricsF& metrics) {
    std::optional<std::pair<QString, QString>> best;
    double bestWidth = 0;
    for (const qsizetype at :
         i18n::lineBreaks(label, i18n::LocaleSettings::instance().currentLocale())) {
        QString first = label.left(at).trimmed();
        QString second = label.mid(at).trimmed();
        // A break with only spaces on one side would make a blank line, so it is passed over.
        if (first.isEmpty() || second.isEmpty()) {
            continue;
        }
        const double width =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // The strict comparison keeps the earlier break when two are equally good. Breaks whose
        // longer lines measure 70, 55 and 55 give the second.
        if (!best || width < bestWidth) {
            best.emplace(std::move(first), std::move(second));
            bestWidth = width;
        }
    }
    return best;
}

}  // namespace

// Rounds before applying the minimum, so the cast has no fraction of the scaled size left to drop:
// 12 at a scale of 1.3 is 15.6 and gives 16.
int panePixels(double pixels, double textScale) {
    return static_cast<int>(std::max(kSmallestTextPixels, std::round(pixels * textScale)));
}

std::vector<PaneHeaderCell> paneHeaderCells(
    const std::vector<std::pair<QString, bool>>& labelsAndNumeric,
    const std::optional<SortState>& sort,
    const std::function<void(std::optional<SortState>)>& setSort,
    const std::vector<bool>& sortable) {
    std::vector<PaneHeaderCell> cells;
    cells.reserve(labelsAndNumeric.size());
    for (std::size_t i = 0; i < labelsAndNumeric.size(); ++i) {
        const int column = static_cast<int>(i);
        PaneHeaderCell cell{.label = labelsAndNumeric[i].first,
                            .numeric = labelsAndNumeric[i].second};
        if (sort && sort->column == column) {
            cell.ascending = sort->ascending;
        }
        // An empty `sortable` lets every column sort, while a list shorter than the labels leaves
        // the columns past its end unsortable. Without a `setSort` callback no column sorts.
        const bool canSort = setSort && (sortable.empty() || (i < sortable.size() && sortable[i]));
        if (canSort) {
            // The state is captured by value, so a tap steps from the sort these cells were built
            // with. The owner has to build new cells after each change: tapping old ascending
            // cells twice would ask for descending twice and never clear the sort.
            cell.onTap = [setSort, sort, column] { setSort(nextSort(sort, column)); };
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

PaneHeaderView::PaneHeaderView(QWidget* parent, core::Clock& clock)
    : QHeaderView(Qt::Horizontal, parent), clock_(clock) {
    // Qt's own section clicks and sort indicator stay off because the mouse handlers and the
    // painting below do both from the cells.
    setSectionsClickable(false);
    setSortIndicatorShown(false);
    setHighlightSections(false);
    // Without tracking, move events come only while a button is held, and hovering would show
    // neither cursor nor tooltip.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

PaneHeaderView::~PaneHeaderView() = default;

void PaneHeaderView::setCells(std::vector<PaneHeaderCell> cells) {
    cells_ = std::move(cells);
    // The pointer may rest on a section that has just lost its tap or no longer exists; no move
    // event need follow, so the cursor and tooltip are withdrawn here.
    if (hovered_ >= 0 && sortableAt(hovered_) == nullptr) {
        viewport()->unsetCursor();
        hideTooltip();
    }
    viewport()->update();
    emit cellsChanged();
}

void PaneHeaderView::setTextScale(double scale) {
    if (scale == textScale_) {
        return;
    }
    textScale_ = scale;
    // A size chosen for the old scale may lie outside the new range, so the labels return to full
    // size. An owner that wants them smaller sets that again, for which `cellsChanged` gives the
    // occasion.
    labelPixels_.reset();
    viewport()->update();
    emit cellsChanged();
}

int PaneHeaderView::fullLabelPixels() const {
    return panePixels(kLabelSize, textScale_);
}

// Rounds the share up so that it is not undercut: a full size of 20 gives 13.3 and so 14, unless
// the smallest text size is larger.
int PaneHeaderView::leastLabelPixelsAt(int fullPixels) {
    return std::max(static_cast<int>(kSmallestTextPixels),
                    static_cast<int>(std::ceil(fullPixels * kLeastLabelShare)));
}

int PaneHeaderView::leastLabelPixels() const {
    return leastLabelPixelsAt(fullLabelPixels());
}

int PaneHeaderView::labelPixels() const {
    return labelPixels_.value_or(fullLabelPixels());
}

void PaneHeaderView::setLabelPixels(int pixels) {
    // The bounds cannot cross, since the full size is itself never below the smallest text and two
    // thirds of it, rounded up, does not exceed it.
    const int shown = std::clamp(pixels, leastLabelPixels(), fullLabelPixels());
    if (shown == labelPixels()) {
        return;
    }
    // Emits no `cellsChanged`, so a listener that answers that signal by choosing a label size
    // does not set itself off again. Widths and heights measured at the old size are stale after
    // this.
    labelPixels_ = shown;
    viewport()->update();
}

double PaneHeaderView::labelNeed(int logical, bool arrow, std::optional<int> pixels) const {
    if (logical < 0 || logical >= static_cast<int>(cells_.size())) {
        return 0;
    }
    const PaneHeaderCell& cell = cells_[logical];
    // Room is kept for the arrow in every column that can be sorted, not just the sorted one, so
    // moving the sort does not change the need.
    const double arrowRoom = arrow && cell.onTap ? kArrowSize + kArrowGap : 0;
    // A label 50.3 wide with an arrow needs 50.3 + 14 + 12 + 1 = 77.3, so 78. A section of 78
    // leaves 66 inside its padding and 52 beside the arrow, enough for the label.
    return std::ceil(QFontMetricsF(labelFont(pixels)).horizontalAdvance(cell.label) + arrowRoom +
                     2 * kPaneCellPadding + 1);
}

double PaneHeaderView::twoLineNeed(int logical, bool arrow, std::optional<int> pixels) const {
    if (logical < 0 || logical >= static_cast<int>(cells_.size())) {
        return 0;
    }
    const PaneHeaderCell& cell = cells_[logical];
    const QFontMetricsF metrics(labelFont(pixels));
    const auto lines = twoLines(cell.label, metrics);
    if (!lines) {
        return labelNeed(logical, arrow, pixels);
    }
    const double arrowRoom = arrow && cell.onTap ? kArrowSize + kArrowGap : 0;
    const double widest =
        std::max(metrics.horizontalAdvance(lines->first), metrics.horizontalAdvance(lines->second));
    // Capped by the one-line need, so wrapping is never reported as taking more width than not
    // wrapping.
    return std::min(labelNeed(logical, arrow, pixels),
                    std::ceil(widest + arrowRoom + 2 * kPaneCellPadding + 1));
}

int PaneHeaderView::linesShown() const {
    int lines = 1;
    for (int logical = 0; logical < static_cast<int>(cells_.size()); ++logical) {
        if (!isSectionHidden(logical)) {
            // The rectangle starts at zero because the number of lines depends on the section's
            // width, not on where it is scrolled to.
            const auto place = placement(logical, QRect(0, 0, sectionSize(logical), height()));
            lines = std::max(lines, static_cast<int>(place.lines.size()));
        }
    }
    return lines;
}

int PaneHeaderView::heightFor(int lines) const {
    // Scales below 1 keep the full 24 pixels. At 1.5 one line takes 36, and a second with a line
    // spacing of 18 makes 54; the spacing follows the present label size, so that has to be set
    // first.
    const double oneLine = kOneLineHeight * std::max(1.0, textScale_);
    const double more = QFontMetricsF(labelFont()).lineSpacing() * std::max(0, lines - 1);
    return static_cast<int>(std::ceil(oneLine + more));
}

bool PaneHeaderView::labelCut(int logical) const {
    if (logical < 0 || logical >= static_cast<int>(cells_.size())) {
        return false;
    }
    return placement(logical, QRect(0, 0, sectionSize(logical), height())).cut;
}

QStringList PaneHeaderView::labelLines(int logical) const {
    QStringList lines;
    for (const auto& line : placement(logical, QRect(0, 0, sectionSize(logical), height())).lines) {
        lines.append(line.first);
    }
    return lines;
}

QFont PaneHeaderView::labelFont(std::optional<int> pixels) const {
    QFont f(uiFontFamily());
    f.setPixelSize(pixels.value_or(labelPixels()));
    f.setWeight(QFont::DemiBold);
    return f;
}

// The pointer leads into `cells_` and is good only until the cells are replaced.
const PaneHeaderCell* PaneHeaderView::sortableAt(int logical) const {
    if (logical < 0 || logical >= static_cast<int>(cells_.size()) || !cells_[logical].onTap) {
        return nullptr;
    }
    return &cells_[logical];
}

// In a left-to-right section 100 wide, a sorted numeric label 40 wide has 6 to 94 inside the
// padding. Arrow, gap and label take 54, so the arrow spans 40 to 52 and the label 54 to 94. An
// index without a cell gives empty rectangles and no lines.
PaneHeaderView::Placement PaneHeaderView::placement(int logical, const QRect& rect) const {
    Placement out;
    if (logical < 0 || logical >= static_cast<int>(cells_.size())) {
        return out;
    }
    const auto& cell = cells_[logical];
    const QRectF inner = QRectF(rect).adjusted(kPaneCellPadding, 0, -kPaneCellPadding, 0);
    const bool arrow = cell.ascending.has_value();
    // Only the sorted column gives up room here, so an unsorted label may use the space its need
    // keeps for an arrow.
    const double arrowSpace = arrow ? kArrowSize + kArrowGap : 0;
    // Half a pixel of slack: the needs are rounded up to whole pixels, the widths down.
    const double room = std::max(0.0, inner.width() - arrowSpace) + 0.5;
    const QFontMetricsF metrics(labelFont());
    // One line where it fits, else two where they fit, else what room there is, cut short.
    std::vector<QString> texts;
    if (metrics.horizontalAdvance(cell.label) <= room) {
        texts = {cell.label};
    } else if (const auto lines = twoLines(cell.label, metrics)) {
        texts = {lines->first, lines->second};
    } else {
        texts = {cell.label};
    }
    double widest = 0;
    for (QString& text : texts) {
        const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
        // Eliding returns the text unchanged when it fits, so any difference means a line was cut;
        // one cut line of two marks the whole label.
        out.cut = out.cut || shown != text;
        text = shown;
        widest = std::max(widest, std::min(metrics.horizontalAdvance(text), inner.width()));
    }
    // Numbers sit at the end with the arrow before them; other labels at the start, arrow after.
    const bool atRight = cell.numeric != isRightToLeft();
    const double lineHeight = metrics.lineSpacing();
    const double blockTop =
        inner.center().y() - lineHeight * static_cast<double>(texts.size()) / 2.0;
    const double total = widest + arrowSpace;
    const double left = atRight ? inner.right() - total : inner.left();
    const double labelLeft = atRight ? left + arrowSpace : left;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const double width = std::min(metrics.horizontalAdvance(texts[i]), inner.width());
        // The shorter of two lines is pushed to the right edge of the block when the cell sits at
        // the right, so both end together.
        const double x = atRight ? labelLeft + widest - width : labelLeft;
        out.lines.emplace_back(
            texts[i], QRectF(x, blockTop + lineHeight * static_cast<double>(i), width, lineHeight));
    }
    out.label = QRectF(labelLeft, blockTop, widest, lineHeight * static_cast<double>(texts.size()));
    // Reading order "arrow label" for numbers, "label arrow" otherwise: on screen the arrow is
    // first exactly when the cell sits at the right.
    const double arrowTop = inner.center().y() - kArrowSize / 2.0;
    if (arrow) {
        out.arrow = QRectF(atRight ? left : labelLeft + widest + kArrowGap, arrowTop, kArrowSize,
                           kArrowSize);
    }
    return out;
}

QRectF PaneHeaderView::labelRect(int logical) const {
    return placement(logical, QRect(sectionViewportPosition(logical), 0, sectionSize(logical),
                                    viewport()->height()))
        .label;
}

QRectF PaneHeaderView::arrowRect(int logical) const {
    return placement(logical, QRect(sectionViewportPosition(logical), 0, sectionSize(logical),
                                    viewport()->height()))
        .arrow;
}

void PaneHeaderView::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    if (logical < 0 || logical >= static_cast<int>(cells_.size())) {
        return;
    }
    const auto theme = WindowContext::themeOf(this);
    const auto& cell = cells_[logical];
    const QColor strong = argb(theme.textPrimary());
    const QColor color = cell.ascending ? strong : argb(theme.chrome.textSecondary);
    const auto place = placement(logical, rect);
    painter->save();
    painter->setFont(labelFont());
    painter->setPen(color);
    for (const auto& [text, at] : place.lines) {
        // The boxes already carry the side each line belongs to, so drawing from the left is right
        // for numeric labels too.
        painter->drawText(at, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
    if (cell.ascending) {
        paintArrow(*painter, place.arrow, *cell.ascending, strong);
    }
    painter->restore();
}

void PaneHeaderView::mousePressEvent(QMouseEvent* event) {
    QHeaderView::mousePressEvent(event);
    // Any other button stores -1, so its release cannot complete a tap.
    pressed_ = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
}

void PaneHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    const int at = logicalIndexAt(event->position().toPoint());
    // Cleared before any return, so a press that ends on another section does not linger. A
    // release outside the sections after no valid press compares -1 with -1 and ends at
    // `sortableAt`, which finds no cell.
    const int pressed = std::exchange(pressed_, -1);
    if (event->button() != Qt::LeftButton || at != pressed) {
        return;
    }
    if (const auto* cell = sortableAt(at)) {
        hideTooltip();
        const auto tap = cell->onTap;  // the tap may replace the cells
        tap();
    }
}

void PaneHeaderView::mouseMoveEvent(QMouseEvent* event) {
    QHeaderView::mouseMoveEvent(event);
    hoverGlobal_ = event->globalPosition().toPoint();
    hover(logicalIndexAt(event->position().toPoint()));
}

void PaneHeaderView::hover(int logical) {
    // Moves within one section leave the timer running, so the delay counts from entering the
    // section and not from the pointer coming to rest. The tooltip still opens at the latest
    // position, which the move handler stores first.
    if (logical == hovered_) {
        return;
    }
    hovered_ = logical;
    hideTooltip();
    const auto* cell = sortableAt(logical);
    if (cell == nullptr) {
        viewport()->unsetCursor();
    } else {
        viewport()->setCursor(Qt::PointingHandCursor);
    }
    // A sortable header says what a tap sorts by, with its whole label; one that cannot be
    // sorted shows its whole label where it reads cut.
    if (cell == nullptr && !labelCut(logical)) {
        return;
    }
    tooltipTimer_ = clock_.singleShot(kTooltipDelay, [this] {
        // The cells may have been replaced by a shorter list during the delay, so the index is
        // checked again, and label and sortability are read as they are now.
        if (hovered_ < 0 || hovered_ >= static_cast<int>(cells_.size())) {
            return;
        }
        const QString& label = cells_[static_cast<std::size_t>(hovered_)].label;
        tooltip_ = sortableAt(hovered_) != nullptr ? i18n::t().bottomPane.sortBy({.column = label})
                                                   : label;
        QToolTip::showText(hoverGlobal_, *tooltip_, this);
    });
}

void PaneHeaderView::hideTooltip() {
    tooltipTimer_.cancel();
    // Qt shows one tooltip for the whole application, so it is hidden only if this header put it
    // up; otherwise another widget's would vanish.
    if (tooltip_) {
        tooltip_.reset();
        QToolTip::hideText();
    }
}

bool PaneHeaderView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            return true;  // the header shows its own, on its own delay
        case QEvent::Leave:
            // Forgetting the section makes a return to it count as a new hover, with cursor and
            // delay starting over.
            hovered_ = -1;
            hideTooltip();
            viewport()->unsetCursor();
            break;
        default:
            break;
    }
    return QHeaderView::viewportEvent(event);
}

QFont paneCellFont(const PaneCellText& cell, const QString& uiFontFamily) {
    QFont f(cell.numeric ? kNumberFontFamily : uiFontFamily);
    f.setPixelSize(panePixels(12, cell.textScale));
    f.setWeight(cell.weight);
    return heldFont(f);
}

// Font and pen are left set on the painter, with no save or restore, so a caller drawing more
// afterwards sets its own. In a box 80 wide the text is cut to 68.
void paintPaneCellText(QPainter& painter, const QRectF& box, const PaneCellText& cell,
                       const QString& uiFontFamily, bool rtl) {
    const QRectF inner = box.adjusted(kPaneCellPadding, 0, -kPaneCellPadding, 0);
    const QFont font = paneCellFont(cell, uiFontFamily);
    const QString shown = QFontMetricsF(font).elidedText(cell.text, Qt::ElideRight, inner.width());
    const bool right = cell.numeric != rtl;
    painter.setFont(font);
    painter.setPen(cell.color);
    // `right` already accounts for the reading direction, and the absolute flag stops Qt from
    // mirroring it a second time in a right-to-left painter.
    painter.drawText(inner,
                     (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                         Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
}

}  // namespace pm::app::terminal
