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

std::vector<double> fittedTableWidths(std::span<const TableColumn> columns, double available) {
    std::vector<double> widths;
    widths.reserve(columns.size());
    double total = 0;
    double slack = 0;
    double wanted = 0;
    for (const TableColumn& column : columns) {
        const double width = std::max(column.base, column.least);
        widths.push_back(width);
        total += width;
        slack += width - column.least;
        wanted += std::max(0.0, column.label - width);
    }
    if (!std::isfinite(available) || !(total > 0)) {
        return widths;
    }
    if (available < total) {
        // What neither the figures nor the header need goes first, the same share of it in
        // every column; then what only the header needs (it reads cut, whole in its tooltip).
        std::vector<double> kept(widths.size());
        double spare = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            kept[i] = std::max(columns[i].least, std::min(columns[i].label, widths[i]));
            spare += widths[i] - kept[i];
        }
        const double excess = total - available;
        if (excess <= spare) {
            for (std::size_t i = 0; i < widths.size(); ++i) {
                widths[i] -= (widths[i] - kept[i]) * excess / spare;
            }
            return widths;
        }
        const double headers = slack - spare;
        const double share = headers > 0 ? std::min(1.0, (excess - spare) / headers) : 0.0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] = kept[i] - (kept[i] - columns[i].least) * share;
        }
        return widths;
    }
    // The headers cut short first get their room, then every column grows to fill.
    const double given = std::min(available - total, wanted);
    if (wanted > 0) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] += std::max(0.0, columns[i].label - widths[i]) * given / wanted;
        }
    }
    const double fitted = total + given;
    constexpr double kMostGrowth = 1.8;
    const double scale = std::min(available / fitted, kMostGrowth);
    for (double& width : widths) {
        width *= scale;
    }
    return widths;
}

}  // namespace pm::app::terminal
