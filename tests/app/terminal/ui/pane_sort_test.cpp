#include "app/terminal/ui/pane_sort.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>

namespace pm::app::terminal {
namespace {

struct Row {
    QString name;
    std::optional<double> value;
};

std::optional<SortKey> keyOf(const Row& row, int column) {
    if (column == 0) {
        return SortKey(row.name);
    }
    return sortKeyOf(row.value);
}

QStringList namesOf(const std::vector<Row>& rows) {
    QStringList out;
    for (const auto& r : rows) {
        out << r.name;
    }
    return out;
}

TEST(PaneSort, CycleOfATap) {
    const std::optional<SortState> none;
    EXPECT_EQ(nextSort(none, 2), (SortState{2, true}));
    EXPECT_EQ(nextSort(SortState{2, true}, 2), (SortState{2, false}));
    EXPECT_EQ(nextSort(SortState{2, false}, 2), std::nullopt);
    EXPECT_EQ(nextSort(SortState{1, false}, 2), (SortState{2, true})) << "another column";
    EXPECT_EQ(nextSort(SortState{1, true}, 2), (SortState{2, true}));
}

TEST(PaneSort, MissingKeysLastTiesInSourceOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Row> rows = {{"a", 2}, {"b", std::nullopt}, {"c", 1}, {"d", 2}, {"e", nan},
                                   {"f", 1}, {"g", std::nullopt}};
    struct Case {
        std::optional<SortState> sort;
        QStringList want;
    };
    for (const auto& c : {
             Case{std::nullopt, {"a", "b", "c", "d", "e", "f", "g"}},
             Case{SortState{1, true}, {"c", "f", "a", "d", "b", "e", "g"}},
             // Descending does not reverse ties, and the missing keys stay last.
             Case{SortState{1, false}, {"a", "d", "c", "f", "b", "e", "g"}},
             Case{SortState{0, false}, {"g", "f", "e", "d", "c", "b", "a"}},
         }) {
        EXPECT_EQ(namesOf(sortRows(rows, c.sort, keyOf)), c.want);
    }

    // Three taps on one column: ascending, descending, then exactly the source order again.
    std::optional<SortState> sort;
    for (int tap = 0; tap < 3; ++tap) {
        sort = nextSort(sort, 1);
    }
    EXPECT_EQ(namesOf(sortRows(rows, sort, keyOf)), namesOf(rows));

    // Texts compare by code unit: upper case before lower case.
    const std::vector<Row> texts = {{"b", 0}, {"B", 0}, {"a", 0}, {"Ä", 0}};
    EXPECT_EQ(namesOf(sortRows(texts, SortState{0, true}, keyOf)),
              (QStringList{"B", "a", "b", "Ä"}));
}

TEST(PaneSort, TableWidths) {
    const std::vector<double> base = {100, 50, 50};
    struct Case {
        double available;
        std::vector<double> want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c :
         {Case{300, {150, 75, 75}}, Case{600, {180, 90, 90}}, Case{150, {100, 50, 50}},
          Case{200, {100, 50, 50}}, Case{inf, {100, 50, 50}},
          Case{std::numeric_limits<double>::quiet_NaN(), {100, 50, 50}}}) {
        EXPECT_EQ(tableWidths(base, c.available), c.want) << c.available;
    }
    EXPECT_TRUE(tableWidths({}, 100).empty());
}

// Columns that must fit: a header cut short takes free room, then what others have beyond both
// their figures and their header; short of that, the headers cut short share it; narrower still,
// every column gives up the same share of what its figures do not need; with room left, all grow.
TEST(PaneSort, FittedTableWidths) {
    const std::vector<TableColumn> columns = {
        {.base = 100, .least = 40, .label = 80},
        {.base = 50, .least = 50, .label = 120},  // its figures need all of it
        {.base = 50, .least = 20, .label = 30},
    };
    struct Case {
        const char* what;
        double available;
        std::vector<double> want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : {
             Case{"a header takes what another spares", 240, {85, 120, 35}},
             Case{"not enough for the header: it takes all that is spare", 200, {80, 90, 30}},
             Case{"less still", 170, {80, 60, 30}},
             Case{"narrower than the headers: they give up the same share", 150, {72, 50, 28}},
             Case{"narrower than the figures: they stay whole", 100, {40, 50, 20}},
             Case{"room for the header and to grow", 540, {180, 216, 90}},
             Case{"no bound", inf, {100, 50, 50}},
         }) {
        const std::vector<double> widths = fittedTableWidths(columns, c.available);
        ASSERT_EQ(widths.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            EXPECT_NEAR(widths[i], c.want[i], 1e-9) << c.what << ", column " << i;
        }
    }
    // Figures wider than the design's column widen it.
    EXPECT_EQ(fittedTableWidths(std::vector<TableColumn>{{.base = 50, .least = 70}}, 70),
              std::vector<double>{70});
}

// Headers that may take two lines: where one line each does not fit, every column takes what its
// header needs on two lines (and its figures), the room left gives one line back to the header
// that wants least first, and what remains goes to those still on two lines; short of two lines
// each, the headers share what is free or spare as before.
TEST(PaneSort, FittedTableWidthsWithHeadersOnTwoLines) {
    const std::vector<TableColumn> columns = {
        {.base = 100, .least = 40, .label = 80, .twoLines = 50},
        {.base = 50, .least = 50, .label = 120, .twoLines = 70},
        {.base = 50, .least = 20, .label = 30},  // one word: no second line
    };
    struct Case {
        const char* what;
        double available;
        std::vector<double> want;
    };
    for (const auto& c : {
             Case{"every header on one line", 240, {85, 120, 35}},
             Case{"the header that wants least gets its line back", 200, {80, 90, 30}},
             Case{"both on two lines, sharing the rest", 170, {57.5, 82.5, 30}},
             Case{"just two lines each", 150, {50, 70, 30}},
             Case{
                 "short of two lines: the header cut short takes what is spare", 140, {50, 60, 30}},
             Case{"narrower than the figures: they stay whole", 100, {40, 50, 20}},
         }) {
        const std::vector<double> widths = fittedTableWidths(columns, c.available);
        ASSERT_EQ(widths.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            EXPECT_NEAR(widths[i], c.want[i], 1e-9) << c.what << ", column " << i;
        }
    }
}

}  // namespace
}  // namespace pm::app::terminal
