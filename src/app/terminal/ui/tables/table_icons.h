#pragma once

#include <QColor>
#include <QIcon>

class QAbstractButton;

namespace pm::app::terminal {

enum class TableIcon { trail, trailPaused, close, reverse, warning };

// The small line icons of the account tables' buttons, drawn in a colour at 14 px; each icon
// and colour is drawn once and shared (main thread only).
QIcon tableIcon(TableIcon icon, const QColor& color);

// Gives the button the icon unless it already shows it (setting an icon relayouts the button).
void showTableIcon(QAbstractButton& button, const QIcon& icon);

}  // namespace pm::app::terminal
