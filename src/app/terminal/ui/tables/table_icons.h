#pragma once

#include <QColor>
#include <QIcon>

namespace pm::app::terminal {

enum class TableIcon { trail, trailPaused, close, reverse, warning };

// The small line icons of the account tables' buttons, drawn in a colour at 14 px.
QIcon tableIcon(TableIcon icon, const QColor& color);

}  // namespace pm::app::terminal
