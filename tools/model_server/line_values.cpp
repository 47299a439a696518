/*
 * Reads the one number a strategy line turns on, works out a new one from relative wording, and
 * judges whether a line of that kind can take it. `valueOf` turns a statement's text into a number
 * with a unit, which is the form `reckon` and `goesTheWaySaid` take as the present value. `reckon`
 * changes no line: it gives back either a value or a reason in words. `whyNot` and `whyNotLength`
 * hold the limits, and an empty result from them means there is no objection. `reckon` doesn't
 * check those limits, so its result still needs `whyNot`. The functions share no state beyond
 * regular expressions built once on first use.
 */
#include "model_server/line_values.h"

#include <QRegularExpression>

#include <cmath>

#include "model_server/statement_numbers.h"

namespace pm::models {

namespace {

// The pattern must put the number in its first group. An empty result means the pattern was not
// found, which keeps it apart from a written 0.
std::optional<double> captured(const QString& statement, const QRegularExpression& pattern) {
    const auto match = pattern.match(statement);
    return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
}

std::optional<Value> valued(std::optional<double> number, const QString& unit = {}) {
    return number ? std::optional(Value{*number, unit}) : std::nullopt;
}

// The tolerance lets a count that went through floating point arithmetic, such as 2.9999999999,
// still pass as 3.
bool whole(double value) {
    return std::abs(value - std::round(value)) < 1e-9;
}

// A stop's or a target's distance: in ATRs, a share of the close in %, or a number.
std::optional<Value> distanceOf(const QString& statement) {
    // The sign is captured here and in the next two patterns, so "-2" is read as a number and
    // `whyNot` can refuse it with a reason, where otherwise the line would seem to have no value.
    static const QRegularExpression atr(
        QStringLiteral("^\\w+\\s+(-?\\d+(?:\\.\\d+)?)\\s*\\*\\s*ta\\.atr\\("));
    static const QRegularExpression share(
        QStringLiteral("^\\w+\\s+(-?\\d+(?:\\.\\d+)?)\\s*\\*\\s*close\\b"));
    // The number must end the statement or be followed by a comma or "on". In "stop 2 * x" it is a
    // factor of something else, so no distance is read.
    static const QRegularExpression plain(
        QStringLiteral("^\\w+\\s+(-?\\d+(?:\\.\\d+)?)\\s*(?:$|,|\\s+on\\b)"));
    if (const auto n = captured(statement, atr)) {
        return Value{*n, QStringLiteral("atr")};
    }
    if (const auto n = captured(statement, share)) {
        // The line holds a fraction and the value is a percentage: "stop 0.02 * close" gives 2
        // with the unit "%".
        return Value{*n * 100, QStringLiteral("%")};
    }
    return valued(captured(statement, plain));
}

std::optional<Value> exitAfterOf(const QString& statement) {
    static const QRegularExpression counted(
        QStringLiteral("\\bafter\\s+(\\d+(?:\\.\\d+)?)\\s+(bar|hour|day)s?\\b"));
    const auto match = counted.match(statement);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The unit is always plural, so "after 1 day" gives "days". `reckon` compares units as text
    // and knows "days" and "hours" in that form.
    return Value{match.captured(1).toDouble(), match.captured(2) + u's'};
}

// "1 to 10", "0.1% to 5%".
QString range(double least, double most, const QString& unit = {}) {
    return QStringLiteral("%1%3 to %2%3").arg(numberText(least), numberText(most), unit);
}

}  // namespace

// Gives the number with its unit, or nothing where the statement doesn't match its kind's pattern
// or the kind has no single value here. A trail falls in the default case, although `whyNot` does
// judge its distances.
std::optional<Value> valueOf(LineKind kind, const QString& statement) {
    static const QRegularExpression top(QStringLiteral("^pick\\s+top\\s+(\\d+)"));
    static const QRegularExpression rank(QStringLiteral("<=\\s*(\\d+(?:\\.\\d+)?)"));
    static const QRegularExpression drawdown(QStringLiteral("drawdown\\s+(\\d+(?:\\.\\d+)?)\\s*%"));
    static const QRegularExpression cap(QStringLiteral("^cap\\s+(\\d+(?:\\.\\d+)?)"));
    static const QRegularExpression off(QStringLiteral("\\bby\\s+(\\d+(?:\\.\\d+)?)\\s*%"));
    static const QRegularExpression risk(QStringLiteral("\\brisk\\s+(\\d+(?:\\.\\d+)?)\\s*%"));
    static const QRegularExpression wait(QStringLiteral("\\bwait\\s+(\\d+)"));
    static const QRegularExpression input(QStringLiteral("=\\s*(-?\\d+(?:\\.\\d+)?)"));
    switch (kind) {
        case LineKind::stop:
        case LineKind::target:
            return distanceOf(statement);
        case LineKind::pick:
            return valued(captured(statement, top));
        case LineKind::keep:
            return valued(captured(statement, rank));
        case LineKind::kill:
            return valued(captured(statement, drawdown), QStringLiteral("%"));
        case LineKind::cap:
            return valued(captured(statement, cap));
        case LineKind::resize:
            return valued(captured(statement, off), QStringLiteral("%"));
        case LineKind::sizeRisk:
            return valued(captured(statement, risk), QStringLiteral("%"));
        case LineKind::wait:
            return valued(captured(statement, wait));
        case LineKind::exitAfter:
            return exitAfterOf(statement);
        case LineKind::input:
            return valued(captured(statement, input));
        default:
            return std::nullopt;
    }
}

// True as soon as the number itself stands in the statement, whatever its unit. Otherwise the
// line's own value is compared, which finds 2% in "stop 0.02 * close" though no 2 is written
// there. A value without a unit matches any unit. The numbers are compared as text, so a tiny
// error from the multiplication by 100 need not count as a difference.
bool holdsValue(const QString& statement, const Value& value) {
    if (holdsNumber(statement, value.number)) {
        return true;
    }
    const std::optional<LineKind> kind = kindOf(statement);
    const std::optional<Value> own = kind ? valueOf(*kind, statement) : std::nullopt;
    return own && numberText(own->number) == numberText(value.number) &&
           (value.unit.isEmpty() || value.unit == own->unit);
}

// `at` matters for an input alone, whose range is in its own line; other kinds ignore it. Just the
// number is judged, not `value.unit`, so the unit has to be settled before the call.
std::optional<QString> whyNot(LineKind kind, const Value& value, const StrategyLines& lines,
                              qsizetype at) {
    const double n = value.number;
    switch (kind) {
        case LineKind::stop:
            return n > 0 ? std::nullopt
                         : std::optional(
                               QStringLiteral("a stop is a distance from the entry, more than 0"));
        case LineKind::target:
            return n > 0 ? std::nullopt
                         : std::optional(QStringLiteral(
                               "a target is a distance from the entry, more than 0"));
        case LineKind::trail:
            return n > 0 ? std::nullopt
                         : std::optional(QStringLiteral("a trail's distances are more than 0"));
        case LineKind::pick:
            return whole(n) && n >= 1 && n <= 10
                       ? std::nullopt
                       : std::optional(
                             QStringLiteral("pick top takes a whole number from 1 to 10"));
        case LineKind::keep:
            return whole(n) && n >= 1 && n <= 1000
                       ? std::nullopt
                       : std::optional(QStringLiteral("keep while rank takes a whole number"));
        case LineKind::kill:
            return n >= 1 && n <= 90 ? std::nullopt
                                     : std::optional(QStringLiteral("kill at drawdown takes ") +
                                                     range(1, 90, QStringLiteral("%")));
        case LineKind::cap:
            return n > 0 ? std::nullopt : std::optional(QStringLiteral("cap must be more than 0"));
        case LineKind::resize:
            return n >= 1 && n <= 100 ? std::nullopt
                                      : std::optional(QStringLiteral("resize when off by takes ") +
                                                      range(1, 100, QStringLiteral("%")));
        case LineKind::sizeRisk:
            return n >= 0.1 && n <= 5 ? std::nullopt
                                      : std::optional(QStringLiteral("size risk takes ") +
                                                      range(0.1, 5, QStringLiteral("%")));
        case LineKind::wait:
            return whole(n) && n >= 1 && n <= 10
                       ? std::nullopt
                       : std::optional(QStringLiteral("after exit wait takes 1 to 10 rebalances"));
        case LineKind::exitAfter:
            return whole(n) && n >= 1 && n <= 1000
                       ? std::nullopt
                       : std::optional(
                             QStringLiteral("exit after takes a whole number from 1 to 1,000"));
        // The limits come from the line, both ends included: with "(5 .. 50)", 5 and 50 pass and
        // 51 is refused. An input with no such range, or an `at` of -1, accepts any number.
        case LineKind::input: {
            static const QRegularExpression bounds(QStringLiteral(
                "\\(\\s*(-?\\d+(?:\\.\\d+)?)\\s*\\.\\.\\s*(-?\\d+(?:\\.\\d+)?)\\s*\\)"));
            const auto match =
                at >= 0 ? bounds.match(lines.statementAt(at)) : QRegularExpressionMatch();
            if (!match.hasMatch()) {
                return std::nullopt;
            }
            const double least = match.captured(1).toDouble();
            const double most = match.captured(2).toDouble();
            return n >= least && n <= most
                       ? std::nullopt
                       : std::optional(QStringLiteral("its range is ") + range(least, most));
        }
        default:
            return std::nullopt;
    }
}

std::optional<QString> whyNotLength(double value) {
    return whole(value) && value >= 1 && value <= 1000
               ? std::nullopt
               : std::optional(
                     QStringLiteral("a study's length is a whole number from 1 to 1,000"));
}

// Computes now * times + plus in the unit the line has now. Each return sets either `value` or
// `why`, never both.
Reckoned reckon(const Relative& relative, const Value& now) {
    // Refused because two readings fit: 10% more on a 5% stop could be 5.5% or 15%.
    if (relative.percent && now.unit == u"%") {
        return {.why =
                    QStringLiteral(
                        "it is a percentage itself, so \"%1\" could be a share of it or points of "
                        "it: say the new value")
                        .arg(relative.words)};
    }
    // "5 points lower" of a percentage or of a plain number moves it by 5.
    const bool points = relative.unit == u"points" && (now.unit == u"%" || now.unit.isEmpty());
    // "A day later" of an exit after 36 hours: 24 hours later.
    const auto hoursIn = [](const QString& unit) {
        return unit == u"days" ? 24.0 : unit == u"hours" ? 1.0 : 0.0;
    };
    // This has to come before the refusal of differing units, which would otherwise turn down days
    // against hours. The line's unit stays: 1 day added to 36 hours gives 60 hours, and 12 hours
    // added to 2 days gives 2.5 days, which `whyNot` then refuses for an exit as not whole.
    if (relative.plus != 0 && hoursIn(relative.unit) > 0 && hoursIn(now.unit) > 0 &&
        relative.unit != now.unit) {
        const double plus = relative.plus * hoursIn(relative.unit) / hoursIn(now.unit);
        const double value = now.number * relative.times + plus;
        return {.value = Value{std::round(value * 1e9) / 1e9, now.unit}};
    }
    // A pure multiplication has no unit to clash, and an added number without a unit is taken in
    // the line's own, so neither is refused.
    if (relative.plus != 0 && !relative.unit.isEmpty() && relative.unit != now.unit && !points) {
        return {.why = QStringLiteral("it is %1 now, and \"%2\" is in another unit: say the new "
                                      "value")
                           .arg(valueWords(now), relative.words)};
    }
    const double value = now.number * relative.times + relative.plus;
    // A part of it ("by a third") to the hundredth; a count stays whole where it comes out so.
    const double kept = relative.percent || relative.part ? std::round(value * 100) / 100 : value;
    // Rounding to nine decimals drops binary residue, so 0.1 plus 0.2 comes out as 0.3.
    return {.value = Value{std::round(kept * 1e9) / 1e9, now.unit}};
}

// Tells whether an asked value agrees with the direction in the words, negative for lower. An
// equal value agrees either way. Values in different units can't be compared, so 2% asked against
// 3 ATRs passes; an asked value without a unit is taken to be in the line's.
bool goesTheWaySaid(int direction, const Value& now, const Value& asked) {
    if (direction == 0 || (!asked.unit.isEmpty() && asked.unit != now.unit)) {
        return true;
    }
    return direction < 0 ? asked.number <= now.number : asked.number >= now.number;
}

}  // namespace pm::models
