#pragma once

// Which line of a strategy a stretch of a change request's words names (by its kind, the study
// it uses or a number it holds), and how a reply names a line: "the skip rule `skip if close <
// ta.sma(close, 20) on 1d`".

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "model_server/change_words.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

// The line a stretch of the words means, of the kind it names: -1 where the text has none of
// that kind; `why` says what it could not single out.
struct Target {
    LineKind kind = LineKind::strategy;
    qsizetype at = -1;
    QString why;
    bool none = false;  // the words name no line at all
    // The lines the words fit where they do not choose between them ("say which"): each of
    // them is meant where the words say "both" or "each".
    std::vector<qsizetype> several = {};
};

// A kind of line as the replies name it: "the skip rule".
QString kindWords(LineKind kind);

// The kinds of line that are a rule of expressions: skip, exit if, enter, add, let.
bool ofExpressions(LineKind kind);

// The strategy's input names, in order, and the line of one (none where no input has the name,
// or it was removed by an earlier part of the ask); its lets' names.
QStringList inputNames(const StrategyLines& lines);
QStringList letNames(const StrategyLines& lines);
std::optional<qsizetype> inputLine(const StrategyLines& lines, const QString& name);

// "the skip rule `skip if close < ta.sma(close, 20) on 1d`": the statement as code, which the
// app's reply shows in its own face.
QString lineWords(const StrategyLines& lines, qsizetype at);

// What the words could not single out in a line, said of that line: "it has no 30" of the skip
// rule reads "the skip rule `…` has no 30".
QString aboutLine(const StrategyLines& lines, qsizetype at, const QString& why);

// "`a`", "`a` and `b`", "`a`, `b` and `c`".
QString linesWords(const StrategyLines& lines, const std::vector<qsizetype>& at);

// The lines of `at` that use one of the studies ("ta.sma"), in their order.
std::vector<qsizetype> linesUsingStudies(const StrategyLines& lines,
                                         const std::vector<qsizetype>& at,
                                         const QStringList& studies);

// Whether the words ask for a study in place of one a line uses ("use an EMA", "swap the SMA for
// a WMA", "a 50-day EMA"), not for a number of a study the line has ("the EMA length to 10") or
// a value of it ("the RSI to 80").
bool asksForAStudy(const Said& said);

// The line of the kind the words name: of several, the one that uses the study named or holds
// the number named; "the exit" is the exit after or the exit rule as the words fit.
Target targetOf(const StrategyLines& lines, const Named& named, const Said& said);

// The line the words mean where they name no kind: the one that uses the study named or holds
// the number named, or, for an indicator no line uses, the score.
Target targetByWhatItHolds(const StrategyLines& lines, const Said& said);

}  // namespace pm::models
