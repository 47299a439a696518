#include "app/terminal/ui/tables/pane_table_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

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

}  // namespace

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
        QFont font(family);
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        SymbolCell::paint(*painter, box, cell.text, TextStyle{font, cell.color}, kSymbolIcon,
                          SymbolIconLook::of(theme));
        painter->restore();
        return;
    }
    const PaneCellText text{cell.text, cell.color, cell.numeric, cell.weight};
    if (!cell.suffix.isEmpty()) {
        QFont small(kNumberFontFamily);
        small.setPixelSize(11);
        const double suffixWidth = QFontMetricsF(small).horizontalAdvance(cell.suffix);
        // The text pads itself: it gets the column box, less the suffix and its gap.
        const QRectF valueBox = rect.adjusted(0, 0, -(suffixWidth + 5), 0);
        paintPaneCellText(*painter, valueBox, text, family);
        painter->setFont(small);
        painter->setPen(cell.suffixColor);
        painter->drawText(QRectF(valueBox.right() - kPaneCellPadding + 5, box.top(),
                                 suffixWidth + 1, box.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cell.suffix);
        painter->restore();
        return;
    }
    double x = box.left() + QFontMetricsF(paneCellFont(text, family)).horizontalAdvance(cell.text);
    // The padding is inside the box the text gets: the column's own, not `box`.
    paintPaneCellText(*painter, rect, text, family, option.direction == Qt::RightToLeft);
    const auto tag = [&](const QSizeF size, auto paintTag) {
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
            tag(rowTagSize(label), [&](QPointF at) { paintRowTag(*painter, at, label, colour); });
        }
    }
    painter->restore();
}

PaneTableView::PaneTableView(std::vector<double> baseWidths, QWidget* parent)
    : QTableView(parent), base_(std::move(baseWidths)), header_(new PaneHeaderView(this)) {
    setHorizontalHeader(header_);
    header_->setFixedHeight(kHeaderHeight);
    header_->setSectionResizeMode(QHeaderView::Fixed);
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
    setItemDelegate(new PaneCellDelegate(this));
    applyWidths();
}

PaneTableView::~PaneTableView() = default;

void PaneTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    applyWidths();
}

std::vector<double> PaneTableView::columnWidths() const {
    return tableWidths(base_, viewport()->width());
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
}

}  // namespace pm::app::terminal
