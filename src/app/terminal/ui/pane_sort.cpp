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
    // Each column at the design's width or what its figures need; a header cut short there
    // wants the rest of its label, and a column wider than both its figures and its header has
    // room to spare.
    std::vector<double> widths;
    std::vector<double> wants;
    std::vector<double> spares;
    widths.reserve(columns.size());
    double total = 0;
    double wanted = 0;
    double spare = 0;
    for (const TableColumn& column : columns) {
        const double width = std::max(column.base, column.least);
        const double whole = std::max(column.least, column.label);
        widths.push_back(width);
        wants.push_back(std::max(0.0, whole - width));
        spares.push_back(std::max(0.0, width - whole));
        total += width;
        wanted += wants.back();
        spare += spares.back();
    }
    if (!std::isfinite(available) || !(total > 0)) {
        return widths;
    }
    const double free = available - total;
    if (free + spare >= wanted) {
        // Every header whole: the free room first, then what the others spare, the same share
        // of it in every column; what is left grows every column.
        const double taken = spare > 0 ? std::clamp((wanted - free) / spare, 0.0, 1.0) : 0.0;
        double fitted = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] += wants[i] - spares[i] * taken;
            fitted += widths[i];
        }
        constexpr double kMostGrowth = 1.8;
        const double scale = std::clamp(available / fitted, 1.0, kMostGrowth);
        for (double& width : widths) {
            width *= scale;
        }
        return widths;
    }
    if (free + spare >= 0) {
        // Short of room for every header: all that is free or spare goes to the headers cut
        // short, in proportion to what each wants.
        const double given = (free + spare) / wanted;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] += wants[i] * given - spares[i];
        }
        return widths;
    }
    // Narrower still: every column gives up, in the same share, what its figures do not need
    // (its header then reads cut, whole in its tooltip).
    double slack = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] -= spares[i];
        slack += widths[i] - columns[i].least;
    }
    const double excess = total - spare - available;
    const double share = slack > 0 ? std::min(1.0, excess / slack) : 0.0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        widths[i] -= (widths[i] - columns[i].least) * share;
    }
    return widths;
}

}  // namespace pm::app::terminal
