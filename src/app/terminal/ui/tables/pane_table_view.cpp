#include "app/terminal/ui/tables/pane_table_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/terminal/ui/row_tag.h"
#include "app/terminal/ui/shown_theme.h"
#include "app/terminal/ui/symbol_icon.h"
#include "app/terminal/ui/window_context.h"

namespace pm::app::terminal {

namespace {

constexpr double kTagGap = 6;
constexpr double kSymbolIcon = 14;

// A column keeps room for its header's first letters and an ellipsis, whatever its figures.
constexpr double kLeastHeaderRoom = 44;
// The rows measured for the widths: those of a long list past them are drawn cut if wider.
constexpr int kMeasuredRows = 400;

QFont symbolFont(double scale) {
    QFont font(uiFontFamily());
    font.setPixelSize(panePixels(12, scale));
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont suffixFont(double scale) {
    QFont small(kNumberFontFamily);
    small.setPixelSize(panePixels(11, scale));
    return small;
}

}  // namespace

double paneCellNeed(const PaneCell& cell, double textScale) {
    double need = 0;
    if (cell.symbol) {
        need = kSymbolIcon * (1 + SymbolCell::kGapRatio) +
               QFontMetricsF(symbolFont(textScale)).horizontalAdvance(cell.text);
    } else {
        const PaneCellText text{cell.text, cell.color, cell.numeric, cell.weight, textScale};
        need = QFontMetricsF(paneCellFont(text, uiFontFamily())).horizontalAdvance(cell.text);
    }
    if (!cell.suffix.isEmpty()) {
        need += 5 + QFontMetricsF(suffixFont(textScale)).horizontalAdvance(cell.suffix);
    }
    for (const auto& [on, kind] :
         {std::pair{cell.liquidated, &kLiquidatedTag}, std::pair{cell.bot, &kBotTag}}) {
        if (on) {
            need += kTagGap + rowTagSize(kind->text(), textScale).width();
        }
    }
    return std::ceil(need + 2 * kPaneCellPadding + 1);
}

void PaneCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const TerminalTheme theme = WindowContext::themeOf(option.widget);
    const QRectF rect(option.rect);
    painter->save();
    painter->setPen(argb(theme.chrome.border));
    painter->drawLine(rect.bottomLeft() + QPointF(0, 0.5), rect.bottomRight() + QPointF(1, 0.5));
    const QVariant value = index.data(kPaneCellRole);
    if (!value.canConvert<PaneCell>()) {
        painter->restore();
        return;
    }
    const auto cell = value.value<PaneCell>();
    const QRectF box = rect.adjusted(kPaneCellPadding, 0, -kPaneCellPadding, 0);
    const QString family = uiFontFamily();
    if (cell.symbol) {
        SymbolCell::paint(*painter, box, cell.text, TextStyle{symbolFont(textScale_), cell.color},
                          kSymbolIcon, SymbolIconLook::of(theme));
        painter->restore();
        return;
    }
    const PaneCellText text{cell.text, cell.color, cell.numeric, cell.weight, textScale_};
    // Right to left the cell is the mirror of its left-to-right self: a figure and its suffix
    // at the left end, a text at the right with its tags on its left.
    const bool rtl = option.direction == Qt::RightToLeft;
    if (!cell.suffix.isEmpty()) {
        const QFont small = suffixFont(textScale_);
        const double suffixWidth = QFontMetricsF(small).horizontalAdvance(cell.suffix);
        // The text pads itself: it gets the column box, less the suffix and its gap.
        const QRectF valueBox = rtl ? rect.adjusted(suffixWidth + 5, 0, 0, 0)
                                    : rect.adjusted(0, 0, -(suffixWidth + 5), 0);
        paintPaneCellText(*painter, valueBox, text, family, rtl);
        painter->setFont(small);
        painter->setPen(cell.suffixColor);
        const double suffixLeft = rtl ? valueBox.left() + kPaneCellPadding - 5 - (suffixWidth + 1)
                                      : valueBox.right() - kPaneCellPadding + 5;
        painter->drawText(QRectF(suffixLeft, box.top(), suffixWidth + 1, box.height()),
                          (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                              Qt::AlignVCenter | Qt::TextSingleLine,
                          cell.suffix);
        painter->restore();
        return;
    }
    const double advance = QFontMetricsF(paneCellFont(text, family)).horizontalAdvance(cell.text);
    // Where the text ends, towards its tags.
    double x = rtl ? box.right() - advance : box.left() + advance;
    // The padding is inside the box the text gets: the column's own, not `box`.
    paintPaneCellText(*painter, rect, text, family, rtl);
    const auto tag = [&](const QSizeF size, auto paintTag) {
        if (rtl) {
            x -= kTagGap + size.width();
            if (x >= box.left()) {
                paintTag(QPointF(x, box.center().y() - size.height() / 2));
            }
            return;
        }
        x += kTagGap;
        if (x + size.width() <= box.right()) {
            paintTag(QPointF(x, box.center().y() - size.height() / 2));
        }
        x += size.width();
    };
    for (const auto& [on, kind] :
         {std::pair{cell.liquidated, &kLiquidatedTag}, std::pair{cell.bot, &kBotTag}}) {
        if (on) {
            // Taken out here: the lambda may not capture the structured binding (clang 14).
            const QString label = kind->text();
            const auto colour = kind->colour(theme);
            tag(rowTagSize(label, textScale_),
                [&](QPointF at) { paintRowTag(*painter, at, label, colour, textScale_); });
        }
    }
    painter->restore();
}

PaneTableView::PaneTableView(std::vector<double> baseWidths, QWidget* parent)
    : QTableView(parent),
      base_(std::move(baseWidths)),
      header_(new PaneHeaderView(this)),
      delegate_(new PaneCellDelegate(this)) {
    setHorizontalHeader(header_);
    header_->setFixedHeight(kHeaderHeight);
    header_->setSectionResizeMode(QHeaderView::Fixed);
    // The widths are the fitted ones: no least section from the font's widest glyph.
    header_->setMinimumSectionSize(0);
    header_->setStretchLastSection(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setMouseTracking(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(delegate_);
    connect(header_, &PaneHeaderView::cellsChanged, this, &PaneTableView::refitSoon);
    WindowContext::keepFollowing(*this, [this] { restyle(); }, {.language = false});
    restyle();
}

PaneTableView::~PaneTableView() = default;

void PaneTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    if (model != nullptr) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::modelReset, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::layoutChanged, this, &PaneTableView::refitSoon);
        connect(model, &QAbstractItemModel::dataChanged, this, &PaneTableView::refitSoon);
    }
    refit();
}

int PaneTableView::rowHeight() const {
    return static_cast<int>(std::lround(kRowHeight * std::max(1.0, textScale_)));
}

void PaneTableView::restyle() {
    const double scale = WindowContext::textScaleOf(this);
    if (scale == textScale_ && verticalHeader()->defaultSectionSize() == rowHeight()) {
        refit();
        return;
    }
    textScale_ = scale;
    delegate_->setTextScale(scale);
    header_->setTextScale(scale);
    verticalHeader()->setMinimumSectionSize(rowHeight());
    verticalHeader()->setDefaultSectionSize(rowHeight());
    viewport()->update();
    refit();
}

std::vector<double> PaneTableView::columnWidths() const {
    return fittedTableWidths(columns_, viewport()->width());
}

void PaneTableView::refitSoon() {
    if (refitting_) {
        return;
    }
    refitting_ = true;
    QTimer::singleShot(0, this, [this] {
        refitting_ = false;
        refit();
    });
}

void PaneTableView::refit() {
    std::vector<TableColumn> columns;
    columns.reserve(base_.size());
    const QAbstractItemModel* shown = model();
    const int rows = shown != nullptr ? std::min(shown->rowCount(), kMeasuredRows) : 0;
    for (int c = 0; c < static_cast<int>(base_.size()); ++c) {
        const double base = base_[static_cast<std::size_t>(c)];
        double least = std::min(base, kLeastHeaderRoom);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = shown->index(r, c);
            if (const QWidget* widget = indexWidget(index)) {
                least = std::max(least, static_cast<double>(widget->sizeHint().width()));
                continue;
            }
            const QVariant value = index.data(kPaneCellRole);
            if (value.canConvert<PaneCell>()) {
                least = std::max(least, paneCellNeed(value.value<PaneCell>(), textScale_));
            }
        }
        columns.push_back({.base = base,
                           .least = least,
                           .label = header_->labelNeed(c),
                           .twoLines = header_->twoLineNeed(c)});
    }
    if (columns != columns_) {
        columns_ = std::move(columns);
        applyWidths();
    }
}

void PaneTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    applyWidths();
}

void PaneTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (at.isValid() && onRowContextMenu) {
        onRowContextMenu(at.row(), event->globalPos());
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

void PaneTableView::applyWidths() {
    const std::vector<double> widths = columnWidths();
    for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
        header_->resizeSection(i, static_cast<int>(widths[i]));
    }
    // A label on a second line makes the whole header two lines high.
    const int height = header_->heightFor(header_->linesShown());
    if (height != header_->minimumHeight()) {
        header_->setFixedHeight(height);
    }
}

}  // namespace pm::app::terminal
