#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

#include "strategy_language/tokens.h"

namespace pm::app::strategy {

// The kind of a completion entry, in the order the list sorts them.
enum class StrategyCompletionKind { input, let, value, function, keyword, category, symbol };

// "input", ..., "symbol".
QString completionKindValueName(StrategyCompletionKind kind);
// "StrategyCompletionKind.input"
QString completionKindName(StrategyCompletionKind kind);

// One entry of the completion list.
struct StrategyCompletion {
    QString label;   // shown, and matched against what was typed
    QString insert;  // replaces the completed range
    StrategyCompletionKind kind = StrategyCompletionKind::keyword;
    std::optional<QString> detail;  // a parameter list, "(source, length)"

    friend bool operator==(const StrategyCompletion&, const StrategyCompletion&) = default;
    // "function(ta.sma)"
    QString toString() const;
};

// A text with a collapsed caret.
struct StrategyTextEdit {
    QString text;
    int caret = 0;
    friend bool operator==(const StrategyTextEdit&, const StrategyTextEdit&) = default;
};

// The result of one completion: the range a taken entry replaces and the ranked entries (at
// most 40, never empty).
struct StrategyCompletions {
    int start = 0;
    int end = 0;
    std::vector<StrategyCompletion> items;

    // The text with start..end replaced by the entry's insert, the caret after it.
    StrategyTextEdit apply(QStringView text, const StrategyCompletion& entry) const;
};

inline constexpr int kMaxStrategyCompletions = 40;

// The lists completion draws categories and contracts from, both sorted.
struct StrategyCompletionLists {
    QStringList categories;
    QStringList symbols;
};

// The entries that fit at the caret, or none (inside a comment or a string, nothing matching,
// an empty prefix without `all`). Reads the caret's line; parses the whole text only for the
// strategy's own inputs and lets.
std::optional<StrategyCompletions> completeStrategy(QStringView text, int caret, bool all,
                                                    const StrategyCompletionLists& lists);

// The 24 statement openings.
const std::vector<StrategyCompletion>& strategyOpenings();
// The members of a name prefix ("ta", "math", "position", "dayofweek"); none for other words.
std::vector<StrategyCompletion> strategyMembers(QStringView prefix);
// The fields after a closing parenthesis, given the tokens before the dot (ending with ")").
QStringList fieldsAfterCall(const std::vector<strategy_language::StrategyToken>& tokens);
// Whether the innermost open parenthesis among the tokens is that of an "index" call.
bool insideIndexCall(const std::vector<strategy_language::StrategyToken>& tokens);
// Whether the first token ends exactly where the second begins.
bool tokensTouch(const strategy_language::StrategyToken& first,
                 const strategy_language::StrategyToken& second);
// Drops inserts equal to the prefix and repeated labels, ranks by how the label starts, then by
// kind and label; at most 40.
std::vector<StrategyCompletion> rankCompletions(const std::vector<StrategyCompletion>& candidates,
                                                QStringView prefix);

// The completion list's box: 300 wide, rows of 30 with 4 above and below, at most 8 rows shown.
inline constexpr int kCompletionListWidth = 300;
inline constexpr int kCompletionRowHeight = 30;
inline constexpr int kCompletionListPadding = 4;
inline constexpr int kCompletionRowsShown = 8;
int completionListHeight(int rows);

// Where the list's top-left corner goes in an overlay of that size, for the caret rectangle at
// the completed range's start: 2 below the caret; above it (2 above its top) when it would reach
// past the overlay's bottom and fits there; the left edge kept within 0 .. width - 300.
QPoint completionListPosition(const QRect& caret, const QSize& overlay, int rows);

}  // namespace pm::app::strategy
