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

namespace {

// A column's width where its header shows whole: on one line, or on the two lines it may take.
double oneLineWidth(const TableColumn& column) {
    return std::max(column.least, column.label);
}
double twoLineWidth(const TableColumn& column) {
    return std::max(column.least, std::min(column.label, column.twoLines.value_or(column.label)));
}

// The widths where each header shows whole at `whole` of its column, as far as the room goes.
std::vector<double> fittedToHeaders(std::span<const TableColumn> columns, double available,
                                    double (*whole)(const TableColumn&)) {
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
        const double need = whole(column);
        widths.push_back(width);
        wants.push_back(std::max(0.0, need - width));
        spares.push_back(std::max(0.0, width - need));
        total += width;
        wanted += wants.back();
        spare += spares.back();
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

// Every header whole, some on two lines: each column at its two-line width, then the room left
// gives headers their one line back, the shortest wants first; what remains goes to the headers
// still on two lines, in proportion to what each wants.
std::vector<double> wrappedToFit(std::span<const TableColumn> columns, double available) {
    std::vector<double> widths;
    std::vector<double> wants;
    double left = available;
    for (const TableColumn& column : columns) {
        widths.push_back(twoLineWidth(column));
        wants.push_back(oneLineWidth(column) - widths.back());
        left -= widths.back();
    }
    std::vector<std::size_t> order(columns.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return wants[a] < wants[b]; });
    double wanted = 0;
    for (const std::size_t i : order) {
        if (wants[i] <= 0) {
            continue;
        }
        if (wants[i] <= left && wanted == 0) {
            widths[i] += wants[i];
            left -= wants[i];
        } else {
            wanted += wants[i];
        }
    }
    for (const std::size_t i : order) {
        if (wanted > 0 && wants[i] > 0 && widths[i] < oneLineWidth(columns[i])) {
            widths[i] += left * wants[i] / wanted;
        }
    }
    return widths;
}

}  // namespace

double wholeTableWidth(std::span<const TableColumn> columns) {
    double total = 0;
    for (const TableColumn& column : columns) {
        total += twoLineWidth(column);
    }
    return total;
}

std::vector<double> fittedTableWidths(std::span<const TableColumn> columns, double available) {
    double total = 0;
    double oneLine = 0;
    double twoLine = 0;
    for (const TableColumn& column : columns) {
        total += std::max(column.base, column.least);
        oneLine += oneLineWidth(column);
        twoLine += twoLineWidth(column);
    }
    if (!std::isfinite(available) || !(total > 0)) {
        std::vector<double> widths;
        for (const TableColumn& column : columns) {
            widths.push_back(std::max(column.base, column.least));
        }
        return widths;
    }
    if (available >= oneLine || twoLine >= oneLine) {
        return fittedToHeaders(columns, available, oneLineWidth);
    }
    if (available >= twoLine) {
        return wrappedToFit(columns, available);
    }
    return fittedToHeaders(columns, available, twoLineWidth);
}

}  // namespace pm::app::terminal
