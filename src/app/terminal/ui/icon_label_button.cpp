#include "app/terminal/ui/icon_label_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace pm::app::terminal {

void IconLabelButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    if (isRightToLeft()) {
        // Without a direction the painter leaves the style's alignment as it is and reads the
        // label by its own script.
        painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace pm::app::terminal
