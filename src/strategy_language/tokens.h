#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace pm::strategy_language {

// The kinds of token of the line-oriented rule language.
enum class StrategyTokenKind { word, symbol, number, timeframe, string, op, comment, invalid };

QString tokenKindName(StrategyTokenKind kind);

// One token of one line. Columns and offsets count UTF-16 code units, like the editor.
struct StrategyToken {
    StrategyTokenKind kind = StrategyTokenKind::invalid;
    QString text;
    int line = 0;
    int column = 0;  // 1-based, within the line
    int offset = 0;  // 0-based, within the whole text (the caller's start offset added)

    bool isWord(QStringView word) const { return kind == StrategyTokenKind::word && text == word; }
    bool isOp(QStringView op) const { return kind == StrategyTokenKind::op && text == op; }
    // "word(score)": for diagnostics and tests.
    QString toString() const;
};

struct LexOptions {
    int offset = 0;  // position of the line's first character in the whole text
};

// Lexes one line (no line break in it). Never fails: unreadable text becomes invalid tokens.
std::vector<StrategyToken> lexLine(QStringView line, int lineNumber, LexOptions options = {});

}  // namespace pm::strategy_language
