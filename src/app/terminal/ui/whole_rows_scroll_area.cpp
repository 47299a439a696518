#include "app/terminal/ui/whole_rows_scroll_area.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace pm::app::terminal {

namespace {

// What a trader reads as a row's: a text, a control, or a widget that draws its own content (one
// with no shown children).
bool isRow(const QWidget& widget) {
    if (qobject_cast<const QLabel*>(&widget) != nullptr ||
        qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
        qobject_cast<const QLineEdit*>(&widget) != nullptr) {
        return true;
    }
    const auto children = widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::none_of(children.begin(), children.end(),
                        [&](const QWidget* child) { return child->isVisibleTo(&widget); });
}

}  // namespace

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

bool WholeRowsScrollArea::viewportEvent(QEvent* event) {
    // Rows may move inside the content without its size changing (a language's texts reflow
    // them): each paint checks the fit again, once the paint is done.
    if (event->type() == QEvent::Paint && !queued_) {
        queued_ = true;
        QTimer::singleShot(0, this, [this] {
            queued_ = false;
            fitRows();
        });
    }
    return QScrollArea::viewportEvent(event);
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
            if (!row->isVisibleTo(content) || !isRow(*row)) {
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
