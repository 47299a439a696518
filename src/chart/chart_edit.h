#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "chart/chart_type.h"

namespace pm::chart {

// The kinds of user-visible chart changes the undo history names, in value order. Some exist
// only for their texts.
enum class ChartEditKind {
    changeChartType,
    editChartSettings,
    changeInterval,
    addIndicator,
    removeIndicator,
    editIndicator,
    moveIndicator,
    hideIndicator,
    showIndicator,
    resizePanes,
    addHorizontalLine,
    addNote,
    removeDrawing,
};

inline constexpr int kChartEditKindCount = 13;

std::string_view nameOf(ChartEditKind kind);

class Indicator;

// One user-visible change of the chart, recorded in the history before it is applied.
struct ChartEdit {
    ChartEditKind kind = ChartEditKind::editChartSettings;
    std::optional<ChartType> chartType;          // the new type of changeChartType
    std::shared_ptr<const Indicator> indicator;  // the indicator of the indicator kinds

    // Same kind, same chart type and indicators of the same id (two empty ones count as
    // equal): the repeats the history merges.
    friend bool operator==(const ChartEdit& a, const ChartEdit& b);
    std::size_t hash() const;
};

}  // namespace pm::chart
