#pragma once

// Code a trader writes into a change request: an expression between backticks, or one written
// bare among the words ("change the exit to ta.rsi(close, 14) > 75"). Its numbers and commas are
// the code's, not the words': while the words are read, each piece of code stands in them as one
// mark of its own, so that no number of it goes to a line and no comma of it ends a clause.

#include <QString>
#include <QStringList>

#include <vector>

namespace pm::models {

struct CodeSpans {
    QString words;      // the request with each piece of code as its mark
    QStringList codes;  // the pieces in order, spaced as a strategy writes them
};

// `names` are the strategy's inputs and lets, which an expression may use besides the bar's
// fields. A bare expression is code where it calls a function ("ta.sma(close, 20)", "close <
// ta.ema(close, 50)", "2 * ta.atr(20)"); words around it ("is", "below") end it.
CodeSpans maskCode(const QString& request, const QStringList& names);

// The mark of the piece of code at `index`, and the indexes of the marks in some words, in
// order.
QChar codeMark(int index);
std::vector<int> codesIn(const QString& words);

// An expression spaced as a strategy writes it: "ta.sma(close,20)" reads "ta.sma(close, 20)",
// "close<ta.ema( close , 50 )" reads "close < ta.ema(close, 50)".
QString canonicalCode(const QString& code);

}  // namespace pm::models
