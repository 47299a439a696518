#pragma once

class QWidget;

namespace pm::app::terminal {

// Leaves the mouse wheel to the panel a control scrolls in: turning the wheel over the ticket's
// size slider or a tick count would otherwise change the order instead of scrolling to it, and
// over the language box switch the app's language. Keys, clicks and drags still change it.
void leaveWheelToPanel(QWidget& control);

}  // namespace pm::app::terminal
