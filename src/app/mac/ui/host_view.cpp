#include "app/mac/ui/host_view.h"

#include <QVBoxLayout>

namespace pm::app::mac {

HostView::HostView(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void HostView::setMenuBar(QWidget* menuBar) {
    replace(menuBar_, menuBar, 0);
}

void HostView::setContent(QWidget* content) {
    replace(content_, content, menuBar_ ? 1 : 0);
    if (content_) {
        layout_->setStretchFactor(content_, 1);
    }
}

void HostView::replace(QPointer<QWidget>& slot, QWidget* widget, int index) {
    if (slot == widget) {
        return;
    }
    delete slot.data();
    slot = widget;
    if (widget) {
        layout_->insertWidget(index, widget);
    }
}

}  // namespace pm::app::mac
