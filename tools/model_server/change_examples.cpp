/*
 * Words one change request, in quotes, that a reply can offer for a given line of a strategy.
 * exampleAsk reads the line's statement and, through valueOf, its present value, then picks a
 * wording by the line's kind. Where a kind takes a single number, another steps away from the
 * present one; rules made of free conditions go through byItsNumber, which changes the first
 * number in the statement. Fixed defaults stand in where there is no line or no value.
 */
#include "model_server/change_examples.h"

#include <QRegularExpression>

#include "model_server/change_targets.h"
#include "model_server/line_values.h"
#include "model_server/statement_numbers.h"

namespace pm::models {

namespace {

// A value near the one the line has, that it does not have: one less, or one more where that
// would leave the least it can take.
double another(double now, double least, double step = 1) {
    // With a least of 1, a 5 becomes 4, and a 1 becomes 2 since 0 would fall below the least. With
    // a step of 5, 15 becomes 10, and 5 becomes 10 as well.
    return now - step >= least ? now - step : now + step;
}

QString quoted(const QString& ask) {
    return u'"' + ask + u'"';
}

// "change the 20 in the skip rule to 15": a rule by a number it holds.
std::optional<QString> byItsNumber(const StrategyLines& lines, LineKind kind, qsizetype at) {
    // A negative `at` must not reach statementAt, so it reads as a line without numbers; the
    // caller then falls back to another wording.
    const std::vector<double> numbers =
        at >= 0 ? numbersIn(lines.statementAt(at)) : std::vector<double>{};
    if (numbers.empty()) {
        return std::nullopt;
    }
    const double n = numbers.front();
    // A first number of 20 is asked down to 15, and one of 5 up to 6. Taking 5 off from 10 upwards
    // keeps the result at 5 or more.
    return QStringLiteral("change the %1 in %2 to %3")
        .arg(numberText(n), kindWords(kind), numberText(n >= 10 ? n - 5 : n + 1));
}

}  // namespace

QString exampleAsk(const StrategyLines& lines, LineKind kind, qsizetype at) {
    const QString statement = at >= 0 ? lines.statementAt(at) : QString();
    // Empty for a line the text lacks and for a statement valueOf reads no value from; the number
    // branches below must handle both.
    const std::optional<Value> now = at >= 0 ? valueOf(kind, statement) : std::nullopt;
    switch (kind) {
        case LineKind::stop:
        case LineKind::target: {
            const QString name =
                kind == LineKind::stop ? QStringLiteral("stop") : QStringLiteral("target");
            // A stop of 5% is offered as 4%, in the line's own unit. Any other unit, or no value,
            // goes on to the ATR wording.
            if (now && now->unit == u"%") {
                return quoted(QStringLiteral("set the %1 to %2%")
                                  .arg(name, numberText(another(now->number, 1))));
            }
            // ATR multiples move by half: 2.5 becomes 2, and 1 becomes 1.5. Without a value a stop
            // gets 2 and a target 4.
            const double atr =
                now ? another(now->number, 1, 0.5) : (kind == LineKind::stop ? 2 : 4);
            return quoted(QStringLiteral("set the %1 to %2 ATR").arg(name, numberText(atr)));
        }
        case LineKind::trail:
            return quoted(QStringLiteral("trail after 3 atr by 1 atr"));
        case LineKind::pick:
            return quoted(QStringLiteral("pick the top %1")
                              .arg(numberText(now ? another(now->number, 1) : 3)));
        case LineKind::rebalance:
            return quoted(statement.contains(QStringLiteral("daily"))
                              ? QStringLiteral("rebalance every 4 hours")
                              : QStringLiteral("rebalance daily at 00:10 UTC"));
        case LineKind::universe: {
            // The lazy group ends before "except", so "universe A, B except C" yields "A, B" and
            // an excluded symbol is not offered for dropping.
            static const QRegularExpression items(
                QStringLiteral("^universe\\s+(.*?)(?:\\s+except\\b.*)?$"));
            const QStringList listed =
                items.match(statement).captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts);
            // A symbol is dropped where at least two are listed, so the example never asks for an
            // empty universe. A missing line lists none and gets the "add" wording.
            return quoted(listed.size() > 1
                              ? QStringLiteral("drop %1 from the universe").arg(listed.back())
                              : QStringLiteral("add GLD to the universe"));
        }
        case LineKind::weight:
            return quoted(statement == u"weight equal"
                              ? QStringLiteral("risk at most 1% per position")
                              : QStringLiteral("equal weights"));
        case LineKind::sizeRisk:
            return quoted(QStringLiteral("equal weights"));
        case LineKind::keep:
            return quoted(QStringLiteral("keep while rank is at most %1")
                              .arg(numberText(now ? now->number + 1 : 6)));
        case LineKind::kill:
            return quoted(QStringLiteral("kill at %1% drawdown")
                              .arg(numberText(now ? another(now->number, 1, 5) : 15)));
        case LineKind::cap:
            // A cap of 12000 becomes 7000, while 5000 becomes 10000 because 0 is under the least
            // of 1000.
            return quoted(QStringLiteral("set the cap to %1")
                              .arg(numberText(now ? another(now->number, 1000, 5000) : 10000)));
        case LineKind::exitAfter: {
            const QString unit = now ? now->unit : QStringLiteral("days");
            const double count = now ? another(now->number, 1) : 5;
            // The unit of the line is kept, so a count in hours is not turned into days.
            return quoted(QStringLiteral("exit after %1").arg(valueWords(Value{count, unit})));
        }
        case LineKind::wait:
            return quoted(QStringLiteral("after an exit wait %1 rebalances")
                              .arg(numberText(now ? another(now->number, 1) : 2)));
        case LineKind::resize:
            return quoted(QStringLiteral("resize when off by %1%")
                              .arg(numberText(now ? another(now->number, 1, 5) : 10)));
        case LineKind::moveStop:
            return quoted(QStringLiteral("remove the move of the stop"));
        case LineKind::input: {
            static const QRegularExpression name(QStringLiteral("^input\\s+(\\w+)"));
            return quoted(
                QStringLiteral("set %1 to %2")
                    .arg(name.match(statement).captured(1),
                         numberText(now ? another(now->number, 1, now->number >= 20 ? 10 : 1)
                                        : 10)));
        }
        case LineKind::score:
            if (const std::optional<QString> number = byItsNumber(lines, kind, at)) {
                return quoted(*number);
            }
            return quoted(QStringLiteral("rank by RSI"));
        case LineKind::strategy:
            // Returned without quoted, because the name inside already carries quotes.
            return QStringLiteral("call it \"My bot\"");
        case LineKind::skip:
        case LineKind::exitIf:
        case LineKind::enter:
        case LineKind::add:
            if (at < 0) {
                // A rule the text has none of yet, written out.
                const QString rule = kind == LineKind::skip     ? QStringLiteral("skip if")
                                     : kind == LineKind::exitIf ? QStringLiteral("exit if")
                                     : kind == LineKind::enter  ? QStringLiteral("enter only if")
                                                                : QStringLiteral("add if");
                // The backticks hold the whole rule, so its commas and numbers are read as one
                // piece of code. These strings carry their outer quotes themselves. An add rule
                // also states its limits, hence its separate text.
                return kind == LineKind::add
                           ? QStringLiteral(
                                 "\"add `add if close > ta.sma(close, 50) on 1d, up to 2 "
                                 "times, 50% each`\"")
                           : QStringLiteral("\"add `%1 close < ta.sma(close, 50) on 1d`\"")
                                 .arg(rule);
            }
            // A rule that is there is worded like the kinds below: by its first number, or by its
            // removal if it holds none.
            [[fallthrough]];
        default:
            if (const std::optional<QString> number = byItsNumber(lines, kind, at)) {
                return quoted(*number);
            }
            return quoted(QStringLiteral("remove %1").arg(kindWords(kind)));
    }
}

}  // namespace pm::models
