#pragma once

#include <QColor>
#include <QIcon>

class QAbstractButton;
class QWidget;

namespace pm::app::terminal {

enum class TableIcon { trail, trailPaused, close, reverse, warning };

// The small line icons of the account tables' buttons, drawn in a colour at 14 px; each icon
// and colour is drawn once and shared (main thread only).
QIcon tableIcon(TableIcon icon, const QColor& color);

// Gives the button the icon unless it already shows it (setting an icon relayouts the button).
void showTableIcon(QAbstractButton& button, const QIcon& icon);

// Gives the button the tooltip, also as its accessible name, unless it already has it (each
// change notifies the tooltip and accessibility machinery, on every account frame otherwise).
void showTableTip(QAbstractButton& button, const QString& tip);

// Gives the widget the style sheet unless it already has it: setting one repolishes the widget
// and every child, the rows' buttons included, even when the text is the same.
void showStyleSheet(QWidget& widget, const QString& sheet);

}  // namespace pm::app::terminal
