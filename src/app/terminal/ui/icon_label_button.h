#pragma once

#include <QPushButton>

namespace pm::app::terminal {

// A push button that keeps its icon beside its label when it is wider than both, in either
// direction. For a right-to-left button the style sets the label against the end of the space
// before its icon, and a right-to-left painter, as the screen's is, mirrors that alignment once
// more: in a wide Arabic button the label would stand at the far edge, away from its icon.
class IconLabelButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pm::app::terminal
