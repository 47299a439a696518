#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace pm::app::strategy {

enum class StrategyDiffKind { same, added, removed };

// "StrategyDiffKind.same"
QString diffKindName(StrategyDiffKind kind);

// One line of a line diff.
struct StrategyDiffLine {
    StrategyDiffKind kind = StrategyDiffKind::same;
    QString text;                   // without its line break and a trailing "\r"
    std::optional<int> beforeLine;  // 1-based in the first text; none when added
    std::optional<int> afterLine;   // 1-based in the second text; none when removed

    friend bool operator==(const StrategyDiffLine&, const StrategyDiffLine&) = default;
    // " text", "+text", "-text"
    QString toString() const;
};

// The lines of a text: split at "\n", one trailing "\r" dropped from each, and a final empty
// line dropped when there are two or more. An empty text is one empty line.
QStringList diffLines(QStringView text);

// The table of the longest-common-subsequence walk may hold at most this many cells (2 bytes
// each): past it, after the leading common lines, the rest of the first text shows as removed
// and the rest of the second as added.
inline constexpr std::int64_t kStrategyDiffMaxCells = 4'000'000;

// The lines that turn the first text into the second, in reading order: a longest common
// subsequence of whole lines, compared exactly; on a tie the removal comes first.
std::vector<StrategyDiffLine> diffStrategy(QStringView before, QStringView after);

// One row of the diff view: a line of the diff, a fold standing for a run of unchanged lines,
// or the "No changes" note above equal texts.
enum class StrategyDiffRowKind { line, fold, none };
struct StrategyDiffRow {
    StrategyDiffRowKind kind = StrategyDiffRowKind::line;
    int index = 0;   // the line's (or the fold's first line's) index in the diff
    int length = 1;  // lines a fold stands for
    friend bool operator==(const StrategyDiffRow&, const StrategyDiffRow&) = default;
};

// The rows the diff view shows: lines within `context` of a change, each other run of lines as
// one fold unless that fold (by the index of its first line) was opened; with no change, the
// note and then every line.
std::vector<StrategyDiffRow> strategyDiffRows(const std::vector<StrategyDiffLine>& diff,
                                              int context, const std::set<int>& openedFolds);

}  // namespace pm::app::strategy
