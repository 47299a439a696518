#pragma once

// The value of a line as a trader speaks of it, and the values a line can take: what a change
// reckoned from the line's own value ("halve the stop", "one more pick") starts from, and why a
// value the words ask for cannot stand in the line ("a stop is a distance from the entry: more
// than 0"), so that the change asks instead of writing a line the strategy cannot run.

#include <QString>

#include <optional>

#include "model_server/change_words.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

// The one value of a line: a stop's or a target's distance ("3" in ATRs, "5" in %, or a number),
// the pick's top count, the keep rank, the kill switch's drawdown, the cap, the resize's and the
// risk's percentage, the wait's rebalances, the exit after's count in its unit, an input's value;
// none for a line of several (a trail) or of none.
std::optional<Value> valueOf(LineKind kind, const QString& statement);

// Whether a line holds the value the words say it has now: as a number written in it ("the 20"),
// or as its own value ("5%" of `stop 0.05 * close`).
bool holdsValue(const QString& statement, const Value& value);

// Why the line of that kind at `at` (-1: one to be added) cannot take the value, as the checker
// says it ("pick top takes a whole number from 1 to 10"); none where it can.
std::optional<QString> whyNot(LineKind kind, const Value& value, const StrategyLines& lines,
                              qsizetype at);

// Why a study's length cannot be the value; none where it can.
std::optional<QString> whyNotLength(double value);

// The value a change reckoned from the line's own value makes of it ("halve" 3 ATR: 1.5 ATR),
// or why it cannot tell: the amount is in another unit than the line's, or a share of a line
// that is a percentage itself ("raise the kill switch by 5%": 5 points, or a twentieth?).
struct Reckoned {
    std::optional<Value> value;
    QString why;
};
Reckoned reckon(const Relative& relative, const Value& now);

// Whether a value goes the way the words say ("tighter" is less than it is now); `now` and
// `asked` in the same unit, or `asked` in none.
bool goesTheWaySaid(int direction, const Value& now, const Value& asked);

}  // namespace pm::models
