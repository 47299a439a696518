#pragma once

#include <QString>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace pm::app::terminal {

// The sorted column of a table and its direction; none shows the rows in their source order.
struct SortState {
    int column = 0;
    bool ascending = true;

    friend bool operator==(const SortState&, const SortState&) = default;
};

// The one cycle of every table: another column sorts ascending, the ascending column turns
// descending, the descending column clears the sort.
std::optional<SortState> nextSort(const std::optional<SortState>& current, int column);

// A cell's sort key: numbers by value, texts by UTF-16 code unit. A table's column holds one kind.
using SortKey = std::variant<double, QString>;

// A NaN number sorts as a missing key, so that the order stays total.
inline std::optional<SortKey> sortKeyOf(std::optional<double> value) {
    if (!value || std::isnan(*value)) {
        return std::nullopt;
    }
    return SortKey(*value);
}

// The rows in the order of the sort state: a stable sort where rows without a key always come
// last and equal keys keep their source order in both directions. Without a state, the rows as
// given. `key(row, column)` gives a std::optional<SortKey>.
template <typename Row, typename KeyOf>
std::vector<Row> sortRows(const std::vector<Row>& rows, const std::optional<SortState>& sort,
                          KeyOf key) {
    if (!sort) {
        return rows;
    }
    std::vector<std::optional<SortKey>> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) {
        std::optional<SortKey> k = key(row, sort->column);
        if (k && std::holds_alternative<double>(*k) && std::isnan(std::get<double>(*k))) {
            k.reset();
        }
        keys.push_back(std::move(k));
    }
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const bool ascending = sort->ascending;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& ka = keys[a];
        const auto& kb = keys[b];
        if (ka.has_value() != kb.has_value()) {
            return ka.has_value();
        }
        if (ka && *ka != *kb) {
            return ascending ? *ka < *kb : *kb < *ka;
        }
        return a < b;
    });
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const std::size_t i : order) {
        out.push_back(rows[i]);
    }
    return out;
}

// Column widths for the space there is: the base widths grown in proportion to fill a wider
// finite space, by at most 1.8 times; otherwise the base widths.
std::vector<double> tableWidths(std::span<const double> base, double available);

// One column of a table that fits its width: its design width, the least it may take (what its
// widest figure needs to show whole), what its header's label needs to show whole on one line
// and, for a label that can be broken, on two.
struct TableColumn {
    double base = 0;
    double least = 0;
    double label = 0;
    std::optional<double> twoLines;

    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

// Column widths that fit `available` where they can: never below a column's least. A header cut
// short at the widths `tableWidths` gives gets its room from the free width first, then from
// what other columns have beyond both their figures and their header; with room left, every
// column grows as `tableWidths` grows them. Where the headers cannot all have one line, every
// column takes what its header needs on two lines and its figures, and the room left gives
// headers their one line back, the shortest wants first. Short of even that, the headers cut
// short share all that is free or spare; narrower still, every column gives up, in proportion,
// what its figures do not need (its header then reads cut, whole in its tooltip). Only columns
// whose figures need more than the space leave the table wider than it.
std::vector<double> fittedTableWidths(std::span<const TableColumn> columns, double available);
// The least width that shows every column's figures and header whole (a header on two lines
// where it may take them).
double wholeTableWidth(std::span<const TableColumn> columns);

}  // namespace pm::app::terminal
