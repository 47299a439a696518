#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace pm::app::terminal {

// The small capitalised badge table rows carry ("BOT", "LIQUIDATED"): bold 10 px text in one
// colour on that colour at 15 %, with the theme's small corners.
QSizeF rowTagSize(const QString& text);
void paintRowTag(QPainter& painter, QPointF topLeft, const QString& text, const QColor& colour);

}  // namespace pm::app::terminal
