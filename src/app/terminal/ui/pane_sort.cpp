#include "app/terminal/ui/pane_sort.h"

namespace pm::app::terminal {

std::optional<SortState> nextSort(const std::optional<SortState>& current, int column) {
    if (!current || current->column != column) {
        return SortState{.column = column, .ascending = true};
    }
    if (current->ascending) {
        return SortState{.column = column, .ascending = false};
    }
    return std::nullopt;
}

std::vector<double> tableWidths(std::span<const double> base, double available) {
    constexpr double kMostGrowth = 1.8;
    std::vector<double> widths(base.begin(), base.end());
    const double total = std::accumulate(base.begin(), base.end(), 0.0);
    if (!std::isfinite(available) || !(available > total) || !(total > 0)) {
        return widths;
    }
    const double scale = std::min(available / total, kMostGrowth);
    for (auto& width : widths) {
        width *= scale;
    }
    return widths;
}

}  // namespace pm::app::terminal
