#pragma once

// The edits a change request makes to one line a trader named by its kind: each sets that line
// from what the words ask for and keeps what they do not speak of (the ATR's length and
// timeframe, a target's sell share, the pick's short bottom, the score's `ascending` and `on`).

#include <QJsonArray>
#include <QString>

#include <optional>

#include "model_server/change_words.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

// What an edit made of the words: the line set (or so already), no value for it in them, a
// time of day the line cannot take (an hourly rebalance, "25:00"), or one in another zone than
// UTC ("9am EST"), which a rebalance does not run on.
enum class Edit { made, noValue, noTime, notUtc };

// `at` is the line the words name, or -1 where the text has none of that kind (the line is then
// added where the formatter puts it). The words are those that ask (`Said::asked`).
Edit editDistance(StrategyLines& lines, qsizetype at, LineKind kind, const Said& said);
// `why` says what the trail could not be: one that would start inside the distance it follows.
Edit editTrail(StrategyLines& lines, qsizetype at, const Said& said, QString& why);
Edit editPick(StrategyLines& lines, qsizetype at, const Said& said);
Edit editRebalance(StrategyLines& lines, qsizetype at, const Said& said);
// Equal weights or a risk per position, in place of the other.
Edit editWeight(StrategyLines& lines, const Said& said);
Edit editUniverse(StrategyLines& lines, qsizetype at, const Said& said,
                  const QJsonArray& contracts);
// Contracts or categories taken out of the universe or added to it ("drop ETH", "add SOL too"),
// every other item as written; none where the words neither take out nor add. `why` says what
// the universe does not hold that is to go, or that it would hold nothing.
std::optional<Edit> editUniverseItems(StrategyLines& lines, qsizetype at, const Said& said,
                                      const QJsonArray& contracts, QString& why);
// A rule of one number: cap, kill switch, keep, the wait after an exit, exit after, resize.
Edit editRule(StrategyLines& lines, qsizetype at, LineKind kind, const Said& said);

// A study the words ask for in place of one the line at `at` uses ("use an EMA instead of the
// SMA", "swap the SMA in the skip rule for a WMA"): where the two are akin (moving averages),
// every call of the old one renamed, its arguments, its place and its sign in the expression
// kept. None where it is no such swap: the words name no study the line lacks, or ask for a
// score by another indicator in place of a score that is one call (editScoreRanking). noValue,
// with `why` ("it uses the SMA inside its expression, ..."), where the new study cannot take the
// old one's place, or the words do not say which it replaces.
std::optional<Edit> editStudySwap(StrategyLines& lines, qsizetype at, const Said& said,
                                  QString& why);

// The score ranked the other way ("lowest", "highest") or by another indicator, its
// `ascending` and timeframe kept; noValue when the words ask for neither.
Edit editScoreRanking(StrategyLines& lines, qsizetype at, const Said& said);

}  // namespace pm::models
