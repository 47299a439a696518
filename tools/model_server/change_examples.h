#pragma once

// The ask a reply gives as an example where it changed nothing: one the change reader reads, of
// the line the reply is about ("set the pick to top 5" for a pick, "rebalance daily at 00:10
// UTC" for a rebalance), with a value that line does not have.

#include <QString>

#include "model_server/strategy_lines.h"

namespace pm::models {

// `at` is the line, or -1 for a line of that kind the text has none of.
QString exampleAsk(const StrategyLines& lines, LineKind kind, qsizetype at);

}  // namespace pm::models
