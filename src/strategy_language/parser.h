#pragma once

#include <QString>
#include <QStringView>

#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language {

// Guards of the stack, far above what a line may hold (the checker allows 128 parts, lets
// written out): deeper input gets a located message instead of overflowing the stack of the
// parser or of any later walk over the tree. Nesting counts the parser's own recursion
// (parentheses, brackets, call arguments, conditional branches); a chain of operators, signs or
// fields is read in a loop and only bounded by the tree's height.
inline constexpr int kMaxExpressionNesting = 256;
inline constexpr int kMaxExpressionHeight = 512;

// Parses a whole strategy text. Never throws; every line that does not parse gives one message.
StrategyProgram parseStrategy(QStringView text);

// The one spelling of a number: no leading zeros before the dot, no trailing zeros after it.
QString canonicalNumber(QStringView text);

// "monday" for 1 ... "sunday" for 7.
QString weekdayName(int weekday);

}  // namespace pm::strategy_language
