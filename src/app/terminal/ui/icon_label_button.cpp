/*
 * Draws a push button with its icon beside its label, in either layout direction.
 * placeIconAndLabel works out the two rectangles as if for left to right and mirrors both at the
 * end; paintEvent asks the style for the contents area, hands it to that function and then paints
 * in layers: bevel, icon, label, focus frame. A button that lacks an icon or a label, or that has
 * a menu, is left whole to the style.
 */
#include "app/terminal/ui/icon_label_button.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

namespace pm::app::terminal {

IconLabelPlacement placeIconAndLabel(const QRect& contents, QSize icon, int labelWidth,
                                     Qt::LayoutDirection direction) {
    const int width = icon.width() + IconLabelPlacement::kIconGap + labelWidth;
    // With contents 100 wide, an icon of 16 and a label of 40, the pair takes 60 and starts at 20:
    // the icon covers 20 to 35 and the label starts at 40. Mirrored, the label starts at 20 and
    // the icon at 64, still 4 apart.
    const int left = contents.left() + std::max(0, (contents.width() - width) / 2);
    const QRect iconRect(left, contents.top() + (contents.height() - icon.height()) / 2,
                         icon.width(), icon.height());
    const QRect labelRect(iconRect.right() + 1 + IconLabelPlacement::kIconGap, contents.top(),
                          labelWidth, contents.height());
    return {.icon = QStyle::visualRect(direction, contents, iconRect),
            .label = QStyle::visualRect(direction, contents, labelRect)};
}

void IconLabelButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    if (isRightToLeft()) {
        // Without a direction the painter leaves the style's alignment as it is and reads the
        // label by its own script.
        painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    if (option.icon.isNull() || option.text.isEmpty() ||
        (option.features & QStyleOptionButton::HasMenu)) {
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const IconLabelPlacement at =
        placeIconAndLabel(contents, option.iconSize,
                          option.fontMetrics.horizontalAdvance(option.text), layoutDirection());
    QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
    if (mode == QIcon::Normal && (option.state & QStyle::State_HasFocus)) {
        mode = QIcon::Active;
    }
    const QIcon::State state = option.state & QStyle::State_On ? QIcon::On : QIcon::Off;
    painter.drawPixmap(at.icon,
                       option.icon.pixmap(option.iconSize, devicePixelRatioF(), mode, state));
    // The label alone in its own place: the style draws it centred there in the colour and font
    // of the button's state.
    QStyleOptionButton label = option;
    // Without this the style would draw the icon a second time, inside the label's rectangle.
    label.icon = QIcon();
    label.rect = at.label;
    painter.drawControl(QStyle::CE_PushButtonLabel, label);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace pm::app::terminal
