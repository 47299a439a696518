/*
 * Wraps a layout's items into lines and works out how tall they come out. A single pass, arrange,
 * serves both needs: heightForWidth runs it only to measure, setGeometry to place the items, so
 * both break lines alike at the same width. Empty items are skipped there and in the size hints,
 * taking neither room nor a gap. The layout owns its items until takeAt removes them.
 */
#include "app/terminal/ui/flow_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace pm::app::terminal {

FlowLayout::FlowLayout(QWidget* parent, int horizontalGap, int verticalGap)
    : QLayout(parent), hGap_(horizontalGap), vGap_(verticalGap) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One line holding everything.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ > 0 ? hGap_ : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() != nullptr && parentWidget()->isRightToLeft();
    int x = 0;
    int y = area.top();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        QSize hint = item->sizeHint();
        if (hint.width() > area.width()) {
            // Wider than the line: the line's width, and the height the item needs there.
            hint.setWidth(std::max(0, area.width()));
            if (item->hasHeightForWidth()) {
                hint.setHeight(std::max(hint.height(), item->heightForWidth(hint.width())));
            }
        }
        // x already includes the gap after the previous item; x > 0 keeps a line's first item from
        // wrapping. With width 100, gap 8 and items 40 wide, the second ends at 88 and stays, the
        // third would end at 136 and wraps.
        if (x > 0 && x + hint.width() > area.width()) {
            x = 0;
            y += lineHeight + vGap_;
            lineHeight = 0;
        }
        if (apply) {
            // QRect::right() is left + width - 1, hence the + 1.
            const int left = rtl ? area.right() + 1 - x - hint.width() : area.left() + x;
            item->setGeometry(QRect(QPoint(left, y), hint));
        }
        x += hint.width() + hGap_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // y started below the top margin, so only the bottom one is added.
    return y + lineHeight - rect.top() + m.bottom();
}

}  // namespace pm::app::terminal
