#include "app/terminal/ui/whole_rows_scroll_area.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace pm::app::terminal {

WholeRowsScrollArea::WholeRowsScrollArea(QWidget* parent) : QScrollArea(parent) {}

bool WholeRowsScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        fitRows();
    }
    return QScrollArea::eventFilter(watched, event);
}

void WholeRowsScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitRows();
}

void WholeRowsScrollArea::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    fitRows();
}

void WholeRowsScrollArea::watch(QWidget* content) {
    if (content == watched_) {
        return;
    }
    if (watched_ != nullptr) {
        watched_->removeEventFilter(this);
    }
    watched_ = content;
    if (watched_ != nullptr) {
        watched_->installEventFilter(this);
    }
}

void WholeRowsScrollArea::fitRows() {
    if (fitting_) {
        return;
    }
    fitting_ = true;
    QWidget* content = widget();
    watch(content);
    // The height the viewport has without holding anything back.
    const int full = contentsRect().height() -
                     (horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0);
    int cut = full;
    if (content != nullptr && content->height() > full) {
        // The rows are what a trader reads: texts and controls. The topmost one the foot would
        // cut ends the viewport.
        const int top = -content->y();
        for (const QWidget* row : content->findChildren<QWidget*>()) {
            if (!row->isVisibleTo(content) ||
                (qobject_cast<const QLabel*>(row) == nullptr &&
                 qobject_cast<const QAbstractButton*>(row) == nullptr)) {
                continue;
            }
            const int rowTop = row->mapTo(content, QPoint(0, 0)).y() - top;
            const int rowBottom = rowTop + row->height();
            if (rowTop < full && rowBottom > full && row->height() <= full / 2 && rowTop > 0) {
                cut = std::min(cut, rowTop);
            }
        }
    }
    const int heldBack = std::max(0, full - cut);
    if (heldBack != heldBack_) {
        heldBack_ = heldBack;
        setViewportMargins(0, 0, 0, heldBack_);
    }
    fitting_ = false;
}

}  // namespace pm::app::terminal
