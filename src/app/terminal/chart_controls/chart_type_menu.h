#pragma once

#include <QString>
#include <vector>

#include "chart/chart_type.h"

namespace pm::app::i18n {
class Translations;
}

namespace pm::app::terminal::chart_controls {

// The type's name from the chart-type texts.
QString chartTypeName(const i18n::Translations& t, chart::ChartType type);
// The menu group of a type: candles, lines, areas, columns, profiles, derived bars (0 to 5).
int chartTypeGroup(chart::ChartType type);
// The 19 types the menu offers, in value order (every type but the volume footprint).
const std::vector<chart::ChartType>& offeredChartTypes();

}  // namespace pm::app::terminal::chart_controls
