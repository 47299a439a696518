#pragma once

// A change request at work: the strategy's lines as the words change them, and what the change
// found it could not place; and the edits of it that go beyond one value of one line: a rule's
// expression written or compared, an input's range, a length in time, the rebalance's time moved,
// the weights by the score and a score by another indicator.

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

#include "model_server/change_targets.h"
#include "model_server/change_words.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

// The text as the words change it, and what they name: a change is proposed only where every
// line it touches is one they name and nothing is left unplaced.
struct Change {
    StrategyLines lines;
    const QJsonArray& contracts;
    std::set<qsizetype> named;   // the original lines the words name
    std::set<LineKind> addable;  // the kinds of line the words name where the text has none
    QStringList unclear;
    QStringList unmapped;
    QStringList codes;  // the pieces of code the words write (change_code.h)
    QStringList notes;  // what else the change makes so, each a sentence
    // The universe as a whole the words gave already ("universe crypto"): a second one ("…, ETH
    // and SOL") does not say which.
    std::optional<QString> universeGiven = {};

    void name(qsizetype at) {
        if (const std::optional<qsizetype> origin = lines.originAt(at)) {
            named.insert(*origin);
        }
    }
    void nameTouched() { named.insert(lines.touched().begin(), lines.touched().end()); }
};

// The line a part of the words names (`target`) set from what they say of it, or why it cannot
// be, in `c.unmapped` (change_apply.cpp).
void apply(Change& c, const Target& target, const Said& said);

// A line as a reply names it, or the kind of line it would be ("a rebalance schedule").
QString lineOrKind(const StrategyLines& lines, LineKind kind, qsizetype at);

// As aboutLine, of a line of that kind the text may not have yet: "a trail would start after
// 1 …" where there is no trail to name.
QString aboutLine(const StrategyLines& lines, LineKind kind, qsizetype at, const QString& why);

// Why a rule cannot be the one the words describe: they compare its value the other way than
// it does ("exit when close is above the 50 SMA" of `exit if close < ta.sma(close, 20)`, "the
// RSI below 30" of `ta.rsi(close, 14) > 70`); none where they agree or say no way.
std::optional<QString> comparedOtherwise(const QString& statement, const QString& words);

// Code the trader writes for the line named ("change the exit to ta.rsi(close, 14) > 75"): in
// place of the line's expression, or of the call of the study the words name in it ("the SMA in
// the skip rule to ta.ema(close, 50)"), every other word of the line kept; a line of its kind
// added where the text has none, or beside those there are where the words add one. The line
// written, or none where it asked instead (in `c.unmapped`).
std::optional<qsizetype> applyCode(Change& c, const Target& target, const Said& said);

// An input's range as the words give it ("the range of length to 24..480"), its value kept
// inside it; asked about where the words name no input or the value would fall outside.
void applyRange(Change& c, const std::optional<Named>& named, const Said& said);

// A length the words give in time ("7 days", "30 hours") in bars of the timeframe the line at
// `at` reads (of every line that uses the input, for an input); none, and why in
// `c.unmapped`, where they read different timeframes or it is no whole number of bars.
std::optional<double> barsOf(Change& c, qsizetype at, const Value& length);

// A score by another indicator in place of one that was more than a call of one ("rank by
// ROC" of a score around a mean) ranks by something else: the reply says what.
void tellTheNewRanking(Change& c, const QString& before, const QString& after);

// "An hour later", "push it back 30 minutes", "2 hours earlier": the rebalance's time of day
// moved by that much, on its own days; true where the words ask for it, made or asked about.
bool shiftRebalance(Change& c, qsizetype at, const Said& said);

// "Weight by score": the weight line the score's expression on its timeframe, where the score
// ranks the highest first (a weight gives the most to the highest); true where the words ask
// for it, made or asked about.
bool weightsByScore(Change& c, const Said& said);

}  // namespace pm::models
