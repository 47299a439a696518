#pragma once

#include <QRectF>
#include <QString>

namespace pm::chart {

// What a click on a part of an indicator's legend row does.
enum class IndicatorLegendAction {
    row,
    settings,
    toggleHidden,
    togglePane,
    moveUp,
    moveDown,
    remove
};

// One clickable rectangle of the indicator legend, made by the legend painter and kept until
// the next legend paint.
struct IndicatorLegendHit {
    QRectF rect;  // chart coordinates
    QString uid;  // the indicator's id
    IndicatorLegendAction action = IndicatorLegendAction::row;
};

}  // namespace pm::chart
