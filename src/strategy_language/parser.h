#pragma once

#include <QString>
#include <QStringView>

#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language {

// Deepest expression the parser accepts. Deeper input gets a located message instead of
// overflowing the stack of the parser or of any later walk over the tree.
inline constexpr int kMaxExpressionDepth = 100;

// Parses a whole strategy text. Never throws; every line that does not parse gives one message.
StrategyProgram parseStrategy(QStringView text);

// The one spelling of a number: no leading zeros before the dot, no trailing zeros after it.
QString canonicalNumber(QStringView text);

// "monday" for 1 ... "sunday" for 7.
QString weekdayName(int weekday);

}  // namespace pm::strategy_language
