#pragma once

// A strategy text as lines, for a change request: each statement line known by its keyword,
// changed, added or removed one at a time, every other line (blank lines and comments too) kept
// as written, and each change told as the reply names it ("stop 3 × ATR → 2 × ATR").

#include <QString>
#include <QStringList>

#include <optional>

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

class StrategyLines {
  public:
    explicit StrategyLines(const QString& text);

    QString text() const { return lines_.join(u'\n'); }
    // The statement of the first line of a kind (without its indentation or trailing comment);
    // none without one.
    std::optional<QString> statement(LineKind kind) const;
    // Puts the statement in place of the first line of its kind, its indentation and trailing
    // comment kept; without one, adds it after the last line that comes before it in the
    // formatter's order. A statement the text already has changes nothing and is told as so.
    void set(const QString& statement);
    // Adds a line even where one of its kind stands (a second target, skip or exit).
    void add(const QString& statement);
    void remove(LineKind kind);
    // Puts the statement in place of the line of another kind it stands for (size risk for a
    // weight), or sets it as `set` does where the text has none.
    void replaceKind(LineKind was, const QString& statement);
    // Replaces `from` with `to` wherever the text has it, each line that changed told.
    bool replace(const QString& from, const QString& to);

    // What changed, in order: "stop 3 × ATR → 2 × ATR", "added target 2 × ATR", "removed kill
    // at drawdown 15%".
    const QStringList& changes() const { return changes_; }
    // What was asked for and is so already: "stop 3 × ATR".
    const QStringList& already() const { return already_; }

  private:
    qsizetype find(LineKind kind) const;
    void insert(const QString& statement);

    QStringList lines_;
    QStringList changes_;
    QStringList already_;
};

// The keywords the reply names a kind of line by: "stop", "kill at drawdown".
QString labelOf(LineKind kind);
// A statement as the reply names it: its keywords, then its value, an ATR distance as "2 × ATR".
QString describe(const QString& statement);
// The change from one statement to another, as the reply names it.
QString describeChange(const QString& before, const QString& after);

}  // namespace pm::models
