#pragma once

// The first reading of a change request: its words in one spelling (the name of a line mistyped
// by a letter, a number written in words or with a sign in words, a unit by another name), then
// each number in them as a phrase with its sign and its unit, where it stands. What a phrase is
// for (the line it belongs to, the value it has now or should have) is read after, from where it
// stands among the words that name lines.

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace pm::models {

// A pattern that ignores case, as every reader of a change's words matches them.
QRegularExpression wordsPattern(const QString& pattern);

// A number the words give, with its sign and its unit: "atr", "%", "ticks", "bars", "hours",
// "days" or empty.
struct Value {
    double number = 0;
    QString unit;
};

// The words in one spelling, every other character as written: thousands' separators dropped
// ("3,500", "3.5k" read "3500"), numbers in words to a million as digits ("two hundred forty"
// reads "240", "three thousand five hundred" "3500", "two and a half" "2.5"; "one" only where it
// counts: "to one ATR", not "the one with the RSI"), a sign in words ("minus 2" reads "-2"),
// weeks as days ("a week", "2 weeks" read "7 days", "14 days" where they are a length of time),
// "hrs" as hours, and a word one letter off a word that names a line or a change ("stpo",
// "rebalence", "targte") as that word.
QString normalWords(const QString& request);

// A number of normal words: where it stands (its unit included) and its value.
struct NumberPhrase {
    qsizetype start = 0;
    qsizetype end = 0;
    Value value;
};

// The numbers of normal words in order, each with its sign ("-2", not the 2 of "50-day") and its
// unit ("2 ATR", "2x the ATR", "15%", "10 days", "4h"); a time of day ("00:10") is none.
std::vector<NumberPhrase> numberPhrases(const QString& words);

// A value as a reply names it: "3 ATR", "-2 ATR", "15%", "10 days".
QString valueWords(const Value& value);

}  // namespace pm::models
