#pragma once

// How the responder reads the words of a change request: where they speak of a kind of line
// (or of one input by its name), and what a stretch of them says: the value it has now and the
// one it should have, the studies named and what the number is to them.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "model_server/change_tokens.h"
#include "model_server/statement_numbers.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

// What a mention names: a kind of line, "the exit" (an exit rule or the exit after, whichever
// the words fit), or the input of that name.
struct Named {
    LineKind kind = LineKind::strategy;
    bool eitherExit = false;
    QString input;  // the input's name, for kind input

    friend bool operator==(const Named&, const Named&) = default;
};

// A change reckoned from the line's own value: "halve" (times 0.5), "double", "one more" (plus
// 1), "lower by 0.5 ATR" (plus -0.5 ATR), "10% wider" (times 1.1).
struct Relative {
    double times = 1;
    double plus = 0;
    QString unit;          // of `plus`
    bool percent = false;  // "by 10%": a share of the value, which a percentage cannot tell
    bool part = false;     // "by a third": a part of the value, whatever its unit
    QString words;         // as the trader wrote it: "halve", "1 more"
    QString besides;       // a second such change in the same words, for no line of its own
    // The amount moves a price ("0.5 ATR below where it is"): of a stop's or a target's
    // distance, it does not say wider or tighter.
    bool ofPrice = false;
};

// What one stretch of the words says of the line it names.
struct Said {
    QString original;  // as written
    QString words;     // the same, lower-cased
    // The same without the state it changes from ("from 3 ATR to 2 ATR" reads "to 2 ATR",
    // "2 instead of 3" reads "2"): what the words ask for.
    QString asked;
    std::optional<Value> was;      // the value it has now, where the words give it
    std::optional<Value> becomes;  // the value it should have
    QStringList studies;           // functions named, not as a unit: "ta.sma"
    NumberRole role = NumberRole::any;
    // The length stands before the study it sizes ("a 50-day SMA"): a study asked for, where
    // "the SMA length" is one the line has.
    bool lengthBeforeStudy = false;
    // A study the words put another one in place of: "instead of the SMA", "swap the SMA for",
    // "from SMA to EMA".
    std::optional<QString> studyReplaced;
    // The numbers besides the last where nothing says which is the value ("a target at 3 ATR
    // … 50%"): a line of one value cannot take them all.
    QStringList unplaced = {};
    // An input's range: "the range of length to 24..480" (no value of it).
    std::optional<std::pair<double, double>> range;
    // The share of a position a target sells: "sell 40%" (not its distance).
    std::optional<double> share;
    // A word put in place of a study that names none the language has: "the median".
    std::optional<QString> unknownStudy;
    std::optional<Relative> relative;
    // Which way the words move the value, where they say: -1 for "tighter", "lower", "cut",
    // "reduce"; 1 for "wider", "raise", "increase", "longer"; 0 otherwise.
    int direction = 0;
    bool removal = false;  // "remove", "drop", "no …", without a value
    // The timeframe the line should read its bars on: "on the daily" is "1d".
    std::optional<QString> timeframe;
    // The words speak of a line there is ("lower the cap", "change the stop"): where the text
    // has none, there is nothing to change, and nothing is added.
    bool presumes = false;
    // "Both", "each": every line the words single out, where they stand in several.
    bool every = false;
    // The pieces of code the words write (change_code.h), by their index, in order.
    std::vector<int> codes = {};
    // Code for code: "`a` to `b`", "`b` instead of `a`": the old one's index, then the new's.
    std::optional<std::pair<int, int>> codePair;
    qsizetype at = 0;  // where the stretch begins in its clause
};

// What a stretch of words says.
Said readSaid(const QString& words);

// What the readers of a change's words share, besides wordsPattern: the studies' names as one
// alternation, the words with every timeframe phrase ("on the daily") blanked out where it
// stands, the functions the words name ("the SMA" is "ta.sma"; "2 ATR" is a unit, no study) and
// whether they take a line out ("remove", "drop", "no").
QString studyAlternation();
QString withoutTimeframes(QString words);
QStringList studiesIn(const QString& words);
bool removes(const QString& words);

// Whether the words give a value for the line they name: a number, a change reckoned from its
// own, a removal, or a study in place of another.
bool givesValue(const Said& said);

// The moving averages stand in each other's place; other studies do not.
bool akinStudies(const QString& a, const QString& b);

// The natural names of a function, as a reply writes it: "ta.sma" → "SMA".
QString studyName(const QString& function);

}  // namespace pm::models
