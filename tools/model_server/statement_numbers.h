#pragma once

// The numbers of one strategy statement and the studies they belong to, so that a change
// request can name one the way a trader does ("the 20 in the skip rule", "the RSI length",
// "RSI above 70 → 75") and have that number rewritten in place, every other character of the
// line as it was.

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace pm::models {

// What the trader says the number is.
enum class NumberRole {
    any,        // nothing said: the line's only number
    length,     // "length", "period", "lookback", "50-day": a study's length argument
    threshold,  // "above", "below", "level": a number a value is compared with
    multiple    // "multiplier", "deviations": a study's second number
};

// Which number of a statement a change means, as the trader names it.
struct NumberAsk {
    std::optional<double> was;  // the number it has now ("from 20", "the 20", "instead of 70")
    double becomes = 0;         // what it should be
    QStringList studies;        // functions the words name: "ta.sma"
    NumberRole role = NumberRole::any;
    // What it should be, reckoned from what it is ("double the SMA length"): it times `times`,
    // plus `plus`; `becomes` is then not read.
    struct Reckoning {
        double times = 1;
        double plus = 0;
    };
    std::optional<Reckoning> reckoning;

    double valueFrom(double now) const {
        return reckoning ? now * reckoning->times + reckoning->plus : becomes;
    }
};

// The statement with that number rewritten.
struct NumberEdited {
    QString statement;
    double was = 0;       // the number as it was
    double value = 0;     // and as it is
    bool length = false;  // it is a study's length (its first number)
};
// The number is an input's value: the study's argument names that input.
struct NumberInInput {
    QString input;
};
// Why the words name no single number of the statement: "it has no 30", "it has 14 and 70".
struct NumberNotFound {
    QString why;
};
using NumberEdit = std::variant<NumberEdited, NumberInInput, NumberNotFound>;

// `inputs` are the strategy's input names, which a study's argument may stand for.
NumberEdit editNumber(const QString& statement, const NumberAsk& ask, const QStringList& inputs);

// The functions a statement calls, innermost names with their namespace: "ta.sma", "ta.atr".
QStringList callsIn(const QString& statement);
// Whether the statement holds this number as a literal.
bool holdsNumber(const QString& statement, double value);
// The number literals of a statement, in order.
std::vector<double> numbersIn(const QString& statement);

// A number as a strategy writes it: "50", "0.5", "2.25".
QString numberText(double value);

}  // namespace pm::models
