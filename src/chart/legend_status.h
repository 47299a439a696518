#pragma once

#include <QString>

namespace pm::chart {

// The market status shown by the dot after the legend title.
enum class LegendStatus { open, closed, extended };
QString toString(LegendStatus status);  // "LegendStatus.open"

}  // namespace pm::chart
