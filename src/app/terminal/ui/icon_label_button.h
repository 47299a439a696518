#pragma once

#include <QPushButton>
#include <QRect>
#include <QSize>

namespace pm::app::terminal {

// Where a button with an icon and a label sets them inside its contents: side by side, the icon
// first in the button's direction (at the right of a right-to-left button), `kIconGap` between
// them, the pair in the middle (from the start side where the contents are narrower than both).
struct IconLabelPlacement {
    static constexpr int kIconGap = 4;
    QRect icon;
    QRect label;
};
IconLabelPlacement placeIconAndLabel(const QRect& contents, QSize icon, int labelWidth,
                                     Qt::LayoutDirection direction);

// A push button that keeps its icon beside its label, as far from it in either direction. The
// style would set a right-to-left button's label against the end of the space before its icon,
// which a right-to-left painter mirrors once more (in a wide Arabic button the label stood at
// the far edge), and that left it with less room before the icon than a left-to-right one: the
// button lays the two out itself and has the style draw its frame, the icon and the label each
// where it says.
class IconLabelButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pm::app::terminal
