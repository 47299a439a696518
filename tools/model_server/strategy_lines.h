#pragma once

// A strategy text as lines, for a change request: each statement line known by its keyword,
// changed, added or removed one at a time, every other line (blank lines and comments too) kept
// as written. Each line remembers where it stood in the text the change started from, so that
// what changed can be checked against what the trader named, and told from a line-by-line
// comparison of the two texts ("stop 3 × ATR → 2 × ATR").
//
// A line is known by its id, which it keeps while lines are added and removed around it: the
// line's place in the text the change started from, or, for a line added since, a number past
// them that no other line gets. One change can hold a line found by its words while another
// part of the same ask removes or adds a line before it. An id of no line (one removed, or
// none at all) is refused with NoSuchLine, never read.

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace pm::models {

// The statements by their keywords, in the order the formatter writes them.
enum class LineKind {
    strategy,
    cap,
    universe,
    input,
    let,
    skip,
    score,
    pick,
    weight,
    sizeRisk,
    rebalance,
    keep,
    resize,
    enter,
    exitIf,
    exitAfter,
    add,
    stop,
    target,
    moveStop,
    trail,
    wait,
    kill
};

// The kind of a statement by its keyword; none for a blank line, a comment or a keyword the
// language has not.
std::optional<LineKind> kindOf(const QString& statement);

// The statement of a line: without its indentation or a trailing comment.
QString statementOf(const QString& line);

// An id that names no line of the text: a fault of the reader, not of the words.
class NoSuchLine : public std::out_of_range {
  public:
    explicit NoSuchLine(qsizetype id);
};

class StrategyLines {
  public:
    explicit StrategyLines(const QString& text);

    QString text() const;
    QStringList lines() const;
    // The text the change started from, as lines.
    const QStringList& original() const { return original_; }

    qsizetype size() const { return static_cast<qsizetype>(lines_.size()); }
    // The ids of the lines, in the order they stand in the text.
    std::vector<qsizetype> ids() const;
    // Whether the id names a line of the text as it is now.
    bool holds(qsizetype at) const;
    QString statementAt(qsizetype at) const;
    std::optional<LineKind> kindAt(qsizetype at) const;
    // Where the line stood in the original text; none for a line added since.
    std::optional<qsizetype> originAt(qsizetype at) const;
    // The lines of a kind, in order.
    std::vector<qsizetype> linesOf(LineKind kind) const;
    // The statement of the first line of a kind; none without one.
    std::optional<QString> statement(LineKind kind) const;

    // Puts the statement in place of the line at `at`, its indentation and trailing comment
    // kept. A statement the line has already changes nothing and is told as so.
    void setAt(qsizetype at, const QString& statement);
    // As setAt on the first line of the statement's kind; without one, adds it after the last
    // line that comes before it in the formatter's order.
    void set(const QString& statement);
    // Adds a line even where one of its kind stands (a second target, skip or exit).
    void add(const QString& statement);
    void removeAt(qsizetype at);
    void remove(LineKind kind);
    // Replaces `from` with `to` in every statement that has it; false when none has.
    bool replace(const QString& from, const QString& to);

    // The original lines a change touched (changed or removed), and whether a line was added.
    const std::set<qsizetype>& touched() const { return touched_; }
    bool added() const { return added_; }
    // What was asked for and is so already: "stop 3 × ATR", "no trail".
    const QStringList& already() const { return already_; }

  private:
    struct Line {
        QString text;
        qsizetype id;
        std::optional<qsizetype> origin;
    };
    const Line& lineOf(qsizetype at) const;
    Line& lineOf(qsizetype at);
    qsizetype find(LineKind kind) const;
    void insert(const QString& statement);

    QStringList original_;
    std::vector<Line> lines_;
    qsizetype nextId_ = 0;
    std::set<qsizetype> touched_;
    bool added_ = false;
    QStringList already_;
};

// One stretch of a line-by-line comparison where the texts differ: the lines of the first text
// that are not in the second, then those of the second that are not in the first (0-based).
struct LineHunk {
    std::vector<qsizetype> removed;
    std::vector<qsizetype> added;
};

// The stretches where two texts' lines differ, in reading order: a longest common subsequence
// of whole lines, compared exactly, as the app's diff of a proposal walks it.
std::vector<LineHunk> compareLines(const QStringList& before, const QStringList& after);

// Each line-level change from one text to the other, as the reply names it: a line changed in
// place ("stop 3 × ATR → 2 × ATR"), added ("added target 4 × ATR") or removed ("removed kill
// at drawdown 15%"); blank lines and comments as they are written.
QStringList describeChanges(const QStringList& before, const QStringList& after);

// The keywords the reply names a kind of line by: "stop", "kill at drawdown".
QString labelOf(LineKind kind);
// A statement as the reply names it: its keywords, then its value, an ATR distance as "2 × ATR".
QString describe(const QString& statement);
// The change from one statement to another, as the reply names it: a rule of expressions (skip,
// score, exit if, enter, add, let) written whole on both sides, others by their keywords and the
// two values.
QString describeChange(const QString& before, const QString& after);

}  // namespace pm::models
