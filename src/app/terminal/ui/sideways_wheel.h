#pragma once

namespace pm::app::terminal {

// Shift with the mouse wheel scrolls a scroll area sideways, as a sideways wheel or a touchpad's
// sideways swipe does, wherever the area has more to show to its sides (a table whose columns are
// wider than its view); elsewhere Shift and the wheel keep Qt's meaning. Once for the
// application: the first call installs it, later ones do nothing.
void scrollSidewaysWithShift();

}  // namespace pm::app::terminal
