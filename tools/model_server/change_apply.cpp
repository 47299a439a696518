// How a change request sets the line a part of its words names: the value the words ask for,
// reckoned from the line's own where they say so, checked against what the line can take, and
// written with every word of the line they do not speak of kept.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "model_server/change_state.h"
#include "model_server/change_targets.h"
#include "model_server/change_words.h"
#include "model_server/line_editors.h"
#include "model_server/line_values.h"
#include "model_server/statement_numbers.h"
#include "model_server/strategy_lines.h"
#include "strategy_language/checker.h"

namespace pm::models {

namespace {

bool unitsFit(const Said& said) {
    return !said.becomes || said.becomes->unit.isEmpty() ||
           (said.was && (said.was->unit.isEmpty() || said.was->unit == said.becomes->unit));
}

// An input's value: the number after its "=".
const QRegularExpression& inputValue() {
    static const QRegularExpression value(QStringLiteral("(=\\s*)(-?\\d+(?:\\.\\d+)?)"));
    return value;
}

// The input line set to the value asked for: its value, unless the words name one of its
// bounds as it is now ("the 720 in the lookback input").
NumberEdit editInput(const QString& statement, const NumberAsk& ask) {
    const auto value = inputValue().match(statement);
    if (!value.hasMatch()) {
        // A line the trader has half written ("input length (24..720)"): no value to set.
        return NumberNotFound{QStringLiteral("it has no value after an \"=\" to change")};
    }
    const double now = value.captured(2).toDouble();
    if (!ask.was || numberText(*ask.was) == numberText(now)) {
        const double becomes = ask.valueFrom(now);
        return NumberEdited{.statement = statement.left(value.capturedStart(2)) +
                                         numberText(becomes) + statement.mid(value.capturedEnd(2)),
                            .was = now,
                            .value = becomes};
    }
    return editNumber(statement, ask, {});
}

// "… is 2 ATR now, and 3 ATR is more than that, not less": a value that goes the other way than
// the words say ("a bit tighter, like 3 ATR").
QString againstTheWay(const QString& line, const Value& now, const Value& asked) {
    const bool more = asked.number > now.number;
    return QStringLiteral("%1 is %2 now, and %3 is %4 than that, not %5")
        .arg(line, valueWords(now), valueWords(Value{asked.number, now.unit}),
             more ? QStringLiteral("more") : QStringLiteral("less"),
             more ? QStringLiteral("less") : QStringLiteral("more"));
}

// The number the words name in the line at `at`, set to the one they ask for (or reckon from
// it: "double the SMA length"); a study's length that is an input's name sets that input.
void editInPlace(Change& c, qsizetype at, const Said& said) {
    const QString statement = c.lines.statementAt(at);
    if (!said.becomes && !said.relative) {
        c.unclear.append(describe(statement));
        return;
    }
    NumberAsk ask{.becomes = said.becomes ? said.becomes->number : 0,
                  .studies = said.studies,
                  .role = said.role};
    if (said.was) {
        ask.was = said.was->number;
    }
    // "7 days", "the 50-day SMA": a length in time is that many bars of the line's timeframe.
    const auto timed = [](const std::optional<Value>& v) {
        return v && (v->unit == u"days" || v->unit == u"hours");
    };
    const LineKind kind = c.lines.kindAt(at).value_or(LineKind::strategy);
    QString inBars;  // "1200 (50 days in bars of 60 minutes)"
    if (timed(said.becomes) && said.role != NumberRole::threshold && kind != LineKind::exitAfter) {
        const std::optional<double> bars = barsOf(c, at, *said.becomes);
        if (!bars) {
            return;
        }
        ask.becomes = *bars;
        inBars =
            QStringLiteral(" (%1 in bars of %2 minutes)")
                .arg(valueWords(*said.becomes))
                .arg(said.becomes->number * (said.becomes->unit == u"days" ? 1440 : 60) / *bars);
        if (timed(said.was)) {
            ask.was = barsOf(c, at, *said.was).value_or(said.was->number);
        }
    }
    if (said.relative) {
        ask.reckoning =
            NumberAsk::Reckoning{.times = said.relative->times, .plus = said.relative->plus};
    }
    const QStringList inputs = inputNames(c.lines);
    NumberEdit edit = c.lines.kindAt(at) == LineKind::input ? editInput(statement, ask)
                                                            : editNumber(statement, ask, inputs);
    // "From 24 to 48" of a study whose length is an input: that input's value.
    if (std::holds_alternative<NumberNotFound>(edit) && ask.was) {
        for (const QString& input : inputs) {
            const QRegularExpression named(
                QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(input)));
            const std::optional<qsizetype> line = inputLine(c.lines, input);
            if (line && statement.contains(named) &&
                holdsNumber(c.lines.statementAt(*line), *ask.was)) {
                edit = NumberInInput{input};
                break;
            }
        }
    }
    bool length = false;
    if (const auto* input = std::get_if<NumberInInput>(&edit)) {
        const std::optional<qsizetype> line = inputLine(c.lines, input->input);
        if (!line) {
            c.unmapped.append(aboutLine(
                c.lines, at, QStringLiteral("it reads `%1`, which is no input").arg(input->input)));
            return;
        }
        at = *line;
        c.name(at);
        edit = editInput(c.lines.statementAt(at), ask);
        length = true;
    }
    if (const auto* missing = std::get_if<NumberNotFound>(&edit)) {
        c.unmapped.append(aboutLine(c.lines, at, missing->why));
        return;
    }
    const NumberEdited& edited = std::get<NumberEdited>(edit);
    const LineKind edits = c.lines.kindAt(at).value_or(LineKind::strategy);
    const Value value{edited.value, {}};
    std::optional<QString> why = edits == LineKind::input ? whyNot(edits, value, c.lines, at)
                                 : edited.length          ? whyNotLength(edited.value)
                                                          : whyNot(edits, value, c.lines, at);
    if (!why && (length || edited.length)) {
        why = whyNotLength(edited.value);
    }
    if (why) {
        c.unmapped.append(QStringLiteral("%1 cannot take %2%3: %4")
                              .arg(lineWords(c.lines, at), numberText(edited.value), inBars, *why));
    } else if (!goesTheWaySaid(said.direction, Value{edited.was, {}}, value)) {
        c.unmapped.append(againstTheWay(lineWords(c.lines, at), Value{edited.was, {}}, value));
    } else {
        c.lines.setAt(at, edited.statement);
    }
}

// The value the words ask of a line of one value, reckoned from the line's own where they say
// "halve", "one more" or "lower by 0.5 ATR", checked against what the line can take and the way
// the words say it should go; none (and why, in `c.unmapped`) where it cannot stand.
std::optional<Said> settled(Change& c, LineKind kind, qsizetype at, const Said& said) {
    const bool risk = kind == LineKind::weight || kind == LineKind::sizeRisk;
    const LineKind valueKind = risk ? LineKind::sizeRisk : kind;
    qsizetype line = at;  // the line whose value it is, -1 for none
    if (risk) {
        const std::vector<qsizetype> sizing = c.lines.linesOf(LineKind::sizeRisk);
        line = sizing.empty() ? -1 : sizing.front();
    }
    std::optional<Value> now =
        line >= 0 ? valueOf(valueKind, c.lines.statementAt(line)) : std::nullopt;
    const QString named = lineOrKind(c.lines, kind, at);
    // Of a trail, "start … later" moves the distance it starts after; "tighten", "by" the one
    // it follows by.
    static const QRegularExpression trailParts(QStringLiteral(
        "^trail\\s+after\\s+([\\d.]+)\\s+(atr|ticks?)\\s+by\\s+([\\d.]+)\\s+(?:atr|ticks?)"));
    static const QRegularExpression starts(
        QStringLiteral("\\b(?:start\\w*|begin\\w*|kick\\w*|activat\\w*|arm\\w*)\\b"));
    const auto trail = kind == LineKind::trail && line >= 0 && said.relative
                           ? trailParts.match(c.lines.statementAt(line))
                           : QRegularExpressionMatch();
    const bool trailStart = trail.hasMatch() && starts.match(said.words).hasMatch();
    static const QRegularExpression follows(QStringLiteral("\\b(?:by|follow\\w*|distance|gap)\\b"));
    if (trail.hasMatch() && said.relative->times != 1 && !trailStart &&
        !follows.match(said.words).hasMatch()) {
        c.unmapped.append(QStringLiteral("%1 has two distances, after %2 and by %3: say which "
                                         "\"%4\" should change")
                              .arg(named, trail.captured(1) + u' ' + trail.captured(2),
                                   trail.captured(3) + u' ' + trail.captured(2),
                                   said.relative->words));
        return std::nullopt;
    }
    if (trail.hasMatch()) {
        now = Value{
            trail.captured(trailStart ? 1 : 3).toDouble(),
            trail.captured(2).startsWith(u't') ? QStringLiteral("ticks") : QStringLiteral("atr")};
    }
    Said out = said;
    if (said.relative && said.relative->ofPrice &&
        (kind == LineKind::stop || kind == LineKind::target)) {
        c.unmapped.append(
            QStringLiteral("%1 is a distance from the entry, and \"%2\" moves a price: "
                           "say whether it should be %3 wider or tighter")
                .arg(named, said.relative->words.trimmed(),
                     valueWords(Value{std::abs(said.relative->plus), said.relative->unit})));
        return std::nullopt;
    }
    if (said.relative) {
        if (!now) {
            c.unmapped.append(
                at >= 0 ? QStringLiteral("%1 has no one number that \"%2\" could change: say "
                                         "the new value")
                              .arg(named, said.relative->words)
                        : QStringLiteral("it has no %1").arg(kindWords(kind).mid(4)));
            return std::nullopt;
        }
        const Reckoned reckoned = reckon(*said.relative, *now);
        if (!reckoned.value) {
            c.unmapped.append(QStringLiteral("%1: %2").arg(named, reckoned.why));
            return std::nullopt;
        }
        out.becomes = reckoned.value;
        out.was.reset();
        if (trail.hasMatch()) {
            const double start = trailStart ? reckoned.value->number : trail.captured(1).toDouble();
            const double by = trailStart ? trail.captured(3).toDouble() : reckoned.value->number;
            if (reckoned.value->number <= 0) {
                c.unmapped.append(QStringLiteral("%1 cannot be %2: a trail's distances are more "
                                                 "than 0")
                                      .arg(named, valueWords(*reckoned.value)));
                return std::nullopt;
            }
            if (start <= by) {
                c.unmapped.append(QStringLiteral("%1 would start after %2 and follow by %3: a "
                                                 "trail starts further out than it follows")
                                      .arg(named, numberText(start), numberText(by)));
                return std::nullopt;
            }
            out.asked = (trailStart ? QStringLiteral("after ") : QStringLiteral("by ")) +
                        numberText(reckoned.value->number) + u' ' + trail.captured(2);
            return out;
        }
        out.asked = kind == LineKind::pick ? QStringLiteral("top ")
                    : risk                 ? QStringLiteral("risk ")
                                           : QStringLiteral("to ");
        out.asked += valueWords(*reckoned.value);
    }
    if (kind == LineKind::trail) {
        // A trail reads its distances from the words themselves: "after 2 atr by 1 atr".
        for (const NumberPhrase& number : numberPhrases(out.asked)) {
            if (const std::optional<QString> why = whyNot(kind, number.value, c.lines, at)) {
                c.unmapped.append(QStringLiteral("%1 cannot take %2: %3")
                                      .arg(named, valueWords(number.value), *why));
                return std::nullopt;
            }
        }
    }
    if (!out.becomes) {
        return out;
    }
    // "A day and a half" of an exit after: 36 hours, which it counts whole.
    if (kind == LineKind::exitAfter && out.becomes->unit == u"days") {
        const double hours = out.becomes->number * 24;
        if (out.becomes->number != std::floor(out.becomes->number) && hours == std::floor(hours)) {
            out.becomes = Value{hours, QStringLiteral("hours")};
        }
    }
    // A new stop or target of a bare number: in ATRs, or a share of the price?
    const bool distance = kind == LineKind::stop || kind == LineKind::target;
    if (distance && !now && out.becomes->unit.isEmpty()) {
        const QString n = valueWords(*out.becomes);
        c.unmapped.append(
            QStringLiteral("%1 of %2 needs its unit: say \"%2 ATR\" or \"%2%\"").arg(named, n));
        return std::nullopt;
    }
    if (const std::optional<QString> why = whyNot(valueKind, *out.becomes, c.lines, at)) {
        c.unmapped.append(
            QStringLiteral("%1 cannot be %2: %3").arg(named, valueWords(*out.becomes), *why));
        return std::nullopt;
    }
    if (now && !goesTheWaySaid(said.direction, *now, *out.becomes)) {
        c.unmapped.append(againstTheWay(named, *now, *out.becomes));
        return std::nullopt;
    }
    return out;
}

// The line named set from what the words ask for.
void applyValue(Change& c, const Target& target, const Said& asked) {
    const LineKind kind = target.kind;
    const qsizetype at = target.at;
    if (asked.removal) {
        if (at >= 0) {
            c.name(at);
            c.lines.removeAt(at);
        } else {
            c.lines.remove(kind);  // told as so already: "no trail"
        }
        return;
    }
    if (at < 0 && (ofExpressions(kind) || kind == LineKind::input || kind == LineKind::score)) {
        c.unmapped.append(QStringLiteral("it has no %1").arg(kindWords(kind).mid(4)));
        return;
    }
    if (at >= 0) {
        c.name(at);
    }
    c.addable.insert(kind);
    const QString statement = at >= 0 ? c.lines.statementAt(at) : QString();
    // A study in place of another: "use an EMA instead of the SMA".
    if ((ofExpressions(kind) || kind == LineKind::score) && asksForAStudy(asked)) {
        QString why;
        if (const std::optional<Edit> swapped = editStudySwap(c.lines, at, asked, why)) {
            if (!why.isEmpty()) {
                c.unmapped.append(aboutLine(c.lines, kind, at, why));
            } else if (asked.becomes && asked.lengthBeforeStudy) {
                editInPlace(c, at, asked);  // "a 50-day EMA": its length too
            }
            return;
        }
    }
    // "From 10 days to 5 days", "the 14 in the stop": the number the line has once, rewritten
    // in place, where the unit stays what it was.
    const bool inPlace = at >= 0 && asked.was && unitsFit(asked) &&
                         std::ranges::count_if(numbersIn(statement), [&](double n) {
                             return numberText(n) == numberText(asked.was->number);
                         }) == 1;
    const bool sized = (kind == LineKind::stop || kind == LineKind::target) && at >= 0 &&
                       (asked.role == NumberRole::length || asked.role == NumberRole::multiple);
    const bool settable = kind != LineKind::universe && kind != LineKind::rebalance &&
                          kind != LineKind::weight && kind != LineKind::sizeRisk &&
                          kind != LineKind::moveStop && kind != LineKind::score;
    // "The 7 in the stop" of a stop without a 7 is not the stop the trader thinks it has.
    if (settable && at >= 0 && asked.was && !holdsValue(statement, *asked.was)) {
        c.unmapped.append(QStringLiteral("%1 has no %2")
                              .arg(lineWords(c.lines, at), numberText(asked.was->number)));
        return;
    }
    if (ofExpressions(kind) && at >= 0 && !asked.relative) {
        if (const std::optional<QString> why = comparedOtherwise(statement, asked.words)) {
            c.unmapped.append(aboutLine(c.lines, kind, at, *why));
            return;
        }
    }
    if (ofExpressions(kind) || kind == LineKind::input || sized || (settable && inPlace)) {
        editInPlace(c, at, asked);
        return;
    }
    if (kind == LineKind::score) {
        if (editScoreRanking(c.lines, at, asked) == Edit::noValue) {
            editInPlace(c, at, asked);
        } else {
            tellTheNewRanking(c, statement, c.lines.statementAt(at));
        }
        return;
    }
    if (!asked.unplaced.isEmpty() && asked.becomes && kind != LineKind::trail) {
        c.unmapped.append(QStringLiteral("%1: you gave %2 and %3, and it takes one of them: say "
                                         "which")
                              .arg(lineOrKind(c.lines, kind, at),
                                   asked.unplaced.join(QStringLiteral(", ")),
                                   valueWords(*asked.becomes)));
        return;
    }
    if (asked.share && (*asked.share < 1 || *asked.share > 100)) {
        c.unmapped.append(QStringLiteral("%1 cannot sell %2%: sell takes 1% to 100%")
                              .arg(lineOrKind(c.lines, kind, at), numberText(*asked.share)));
        return;
    }
    if (kind == LineKind::rebalance && shiftRebalance(c, at, asked)) {
        return;
    }
    const std::optional<Said> value = settled(c, kind, at, asked);
    if (!value) {
        return;
    }
    const Said& said = *value;
    // "A second target at 9 ATR", "another target": one more beside those there are.
    static const QRegularExpression another(
        QStringLiteral("\\b(?:a\\s+second|another|one\\s+more|an?\\s+(?:extra|new|additional|2nd))"
                       "\\s+(?:profit\\s+)?"
                       "target\\b"));
    if (kind == LineKind::target && at >= 0 && another.match(said.words).hasMatch()) {
        StrategyLines besides(c.lines.text());
        while (!besides.linesOf(LineKind::target).empty()) {
            besides.remove(LineKind::target);
        }
        if (editDistance(besides, -1, kind, said) == Edit::made) {
            c.lines.add(*besides.statement(LineKind::target));
            return;
        }
    }
    Edit edit = Edit::made;
    switch (kind) {
        case LineKind::stop:
        case LineKind::target:
            edit = editDistance(c.lines, at, kind, said);
            break;
        case LineKind::trail: {
            QString why;
            edit = editTrail(c.lines, at, said, why);
            if (!why.isEmpty()) {
                c.unmapped.append(aboutLine(c.lines, kind, at, why));
                return;
            }
        } break;
        case LineKind::pick:
            edit = editPick(c.lines, at, said);
            break;
        case LineKind::rebalance: {
            // "Daily at 7": 07:00 or 19:00?
            static const QRegularExpression hour(
                QStringLiteral("\\bat\\s+(\\d{1,2})(?![\\d:.]|\\s*(?:hours?|h)\\b)"));
            if (const auto bare = hour.match(said.asked); bare.hasMatch()) {
                const int h = bare.captured(1).toInt();
                c.unmapped.append(QStringLiteral("%1 runs at a time of day: say \"%2:00 UTC\"%3")
                                      .arg(lineOrKind(c.lines, kind, at))
                                      .arg(h, 2, 10, QChar(u'0'))
                                      .arg(h >= 1 && h <= 11
                                               ? QStringLiteral(" or \"%1:00 UTC\"").arg(h + 12)
                                               : QString()));
                return;
            }
            edit = editRebalance(c.lines, at, said);
            break;
        }
        case LineKind::weight:
        case LineKind::sizeRisk:
            // Equal weights and a risk per position stand in each other's place.
            for (const LineKind each : {LineKind::weight, LineKind::sizeRisk}) {
                for (const qsizetype line : c.lines.linesOf(each)) {
                    c.name(line);
                }
                c.addable.insert(each);
            }
            edit = weightsByScore(c, said) ? Edit::made : editWeight(c.lines, said);
            break;
        case LineKind::universe: {
            edit = editUniverse(c.lines, at, said, c.contracts);
            const std::optional<QString> now = c.lines.statement(LineKind::universe);
            if (edit == Edit::made && c.universeGiven && now != c.universeGiven) {
                c.unmapped.append(
                    QStringLiteral("the words give the universe twice, as `%1` and as "
                                   "`%2`: say which it should be")
                        .arg(*c.universeGiven, now.value_or(QString())));
            } else if (edit == Edit::made && now) {
                c.universeGiven = now;
            }
        } break;
        case LineKind::moveStop:
            // The stop moves to the entry once the first target fills, at no other distance.
            if (said.becomes) {
                c.unmapped.append(QStringLiteral("a stop moves to the entry only after the first "
                                                 "target (`move stop to entry "
                                                 "after first target`), not after %1: for that, "
                                                 "add a target of %1 as well, or "
                                                 "a trail with breakeven")
                                      .arg(valueWords(*said.becomes)));
                return;
            }
            if (c.lines.linesOf(LineKind::target).empty() ||
                c.lines.linesOf(LineKind::stop).empty()) {
                c.unmapped.append(
                    QStringLiteral(
                        "a stop moves to the entry after the first target, and it has no %1")
                        .arg(c.lines.linesOf(LineKind::stop).empty() ? QStringLiteral("stop")
                                                                     : QStringLiteral("target")));
                return;
            }
            at >= 0 ? c.lines.setAt(at, QStringLiteral("move stop to entry after first target"))
                    : c.lines.set(QStringLiteral("move stop to entry after first target"));
            break;
        default:
            edit = editRule(c.lines, at, kind, said);
            break;
    }
    const QString line = lineOrKind(c.lines, kind, at);
    static const QRegularExpression timeOfDay(QStringLiteral("\\b\\d{1,2}:\\d{2}\\b"));
    const QString time = timeOfDay.match(said.asked).captured();
    const QString example = time.isEmpty() ? QStringLiteral("00:10") : time;
    if (edit == Edit::notUtc) {
        c.unmapped.append(QStringLiteral("%1 runs on UTC times of day: say the time in UTC, for "
                                         "example \"daily at %2 UTC\"")
                              .arg(line, example));
    } else if (edit == Edit::noTime) {
        c.unmapped.append(statement.contains(u':')
                              ? QStringLiteral("%1 cannot run at %2").arg(line, time)
                              : QStringLiteral("%1 runs at no time of day: say \"daily at "
                                               "%2 UTC\" or \"weekly on monday at %2 UTC\"")
                                    .arg(line, example));
    } else if (edit == Edit::noValue && said.becomes) {
        // What it read, where the line cannot take it: "3 ticks" for a stop in ATRs.
        c.unmapped.append(
            QStringLiteral("%1 cannot be set to %2").arg(line, valueWords(*said.becomes)) +
            (kind == LineKind::rebalance
                 ? QStringLiteral(": a rebalance runs hourly, every 2, 3, 4, 6, 8 or 12 hours, "
                                  "daily or weekly")
                 : QString()));
    } else if (edit == Edit::noValue) {
        c.unclear.append(at >= 0 ? describe(statement) : QStringLiteral("no ") + labelOf(kind));
    }
}

// The kinds of line that read bars of a timeframe of their own (`on 1d`).
bool takesTimeframe(LineKind kind) {
    return kind == LineKind::skip || kind == LineKind::score || kind == LineKind::exitIf ||
           kind == LineKind::enter || kind == LineKind::add || kind == LineKind::stop ||
           kind == LineKind::target;
}

// The line read on another timeframe: its `on` changed, or one added (before a target's share).
void setTimeframe(Change& c, qsizetype at, const QString& timeframe) {
    static const QRegularExpression on(QStringLiteral("\\s+on\\s+\\w+(?=\\s*(?:,|$))"));
    static const QRegularExpression sell(QStringLiteral("\\s*,\\s*(?:sell|breakeven)\\b"));
    QString statement = c.lines.statementAt(at);
    const QString wanted = QStringLiteral(" on ") + timeframe;
    if (const auto match = on.match(statement); match.hasMatch()) {
        statement.replace(match.capturedStart(), match.capturedLength(), wanted);
    } else if (const auto share = sell.match(statement); share.hasMatch()) {
        statement.insert(share.capturedStart(), wanted);
    } else {
        statement += wanted;
    }
    c.lines.setAt(at, statement);
}

// The schedule a timeframe stands for, where the words put the rebalance "on the daily".
QString scheduleOf(const QString& timeframe) {
    return timeframe == u"1d"   ? QStringLiteral(" daily")
           : timeframe == u"4h" ? QStringLiteral(" every 4 hours")
                                : QStringLiteral(" hourly");
}

// A trail on the bars of a timeframe ("trail after 3 atr by 1 atr on the hourly"): its ATR is
// of 14 bars of it, which may span a day at most, and a trail in ticks reads no bars.
void applyTrailTimeframe(Change& c, const Target& target, const Said& said) {
    const QString& timeframe = *said.timeframe;
    const int minutes = timeframe == u"5m"    ? 5
                        : timeframe == u"15m" ? 15
                        : timeframe == u"1h"  ? 60
                        : timeframe == u"4h"  ? 240
                                              : 1440;
    const QString named = lineOrKind(c.lines, LineKind::trail, target.at);
    if (14 * minutes > 1440) {
        c.unmapped.append(
            QStringLiteral("%1 cannot read bars of %2: a trail's ATR on %2 spans "
                           "%3 minutes (14 bars), and the most is 1,440: say 1h "
                           "or shorter")
                .arg(named, timeframe, strategy_language::messageNumber(14.0 * minutes)));
        return;
    }
    const qsizetype unmapped = c.unmapped.size();
    if (said.becomes || said.was || said.relative) {
        applyValue(c, target, said);
    } else if (target.at >= 0) {
        c.name(target.at);
    } else {
        c.unmapped.append(QStringLiteral("a trail needs its distances: say \"trail after 3 atr by "
                                         "1 atr on %1\"")
                              .arg(timeframe));
    }
    const std::vector<qsizetype> trails = c.lines.linesOf(LineKind::trail);
    if (c.unmapped.size() != unmapped || trails.empty()) {
        return;
    }
    if (c.lines.statementAt(trails.front()).contains(QStringLiteral(" ticks"))) {
        c.unmapped.append(aboutLine(c.lines, trails.front(),
                                    QStringLiteral("it is in ticks, and a trail in ticks has no "
                                                   "timeframe")));
        return;
    }
    setTimeframe(c, trails.front(), timeframe);
}

// Lines the words speak of as there ("lower the cap", "the cap from 20,000") are changed only
// where the text has them; the kinds a strategy always has, or holds in another's place, are
// set whatever the words.
bool presumedThere(LineKind kind, const Said& said) {
    const bool always = kind == LineKind::moveStop || kind == LineKind::weight ||
                        kind == LineKind::sizeRisk || kind == LineKind::strategy;
    return !always && (said.was || said.presumes);
}

}  // namespace

void apply(Change& c, const Target& target, const Said& said) {
    const LineKind kind = target.kind;
    const qsizetype at = target.at;
    if (kind == LineKind::universe) {
        QString why;
        if (editUniverseItems(c.lines, at, said, c.contracts, why)) {
            c.name(at);
            if (!why.isEmpty()) {
                c.unmapped.append(why);
            }
            return;
        }
        if (said.removal && at >= 0) {
            c.unmapped.append(QStringLiteral(
                "a strategy cannot go without its universe, the contracts it trades"));
            return;
        }
    }
    // The lines a strategy cannot go without; "drop the shorts" is a pick that goes long only.
    const bool required = kind == LineKind::strategy || kind == LineKind::score ||
                          kind == LineKind::pick || kind == LineKind::rebalance;
    if (said.removal && at >= 0 && required) {
        static const QRegularExpression shorts(QStringLiteral("\\bshort|\\bshorts\\b"));
        if (kind == LineKind::pick && shorts.match(said.words).hasMatch()) {
            Said longOnly = said;
            longOnly.asked = QStringLiteral("long only");
            c.name(at);
            editPick(c.lines, at, longOnly);
        } else {
            c.unmapped.append(QStringLiteral("a strategy cannot go without %1: say what it should "
                                             "become")
                                  .arg(lineWords(c.lines, at)));
        }
        return;
    }
    if (at < 0 && !said.removal && presumedThere(kind, said)) {
        c.unmapped.append(QStringLiteral("it has no %1").arg(kindWords(kind).mid(4)));
        return;
    }
    if (!said.codes.empty()) {
        // "… on 1d": the timeframe of the line as written.
        const std::optional<qsizetype> written = applyCode(c, target, said);
        if (written && said.timeframe && takesTimeframe(kind)) {
            setTimeframe(c, *written, *said.timeframe);
        }
        return;
    }
    if (said.timeframe && kind == LineKind::rebalance) {
        Said schedule = said;
        schedule.asked += scheduleOf(*said.timeframe);
        applyValue(c, target, schedule);
        return;
    }
    if (said.timeframe && kind == LineKind::trail && !said.removal) {
        applyTrailTimeframe(c, target, said);
        return;
    }
    if (said.timeframe && !takesTimeframe(kind) && !said.removal) {
        // "Top 5 on the daily": the pick reads no bars; which line should?
        c.unmapped.append(QStringLiteral("%1 reads no bars of its own: say which line \"on %2\" "
                                         "is for (the score?)")
                              .arg(lineOrKind(c.lines, kind, at), *said.timeframe));
        return;
    }
    if (said.timeframe && at >= 0 && takesTimeframe(kind) && !said.removal) {
        const qsizetype unmapped = c.unmapped.size();
        if (said.becomes || said.was) {
            applyValue(c, target, said);
        } else {
            c.name(at);
        }
        if (c.unmapped.size() == unmapped) {
            setTimeframe(c, at, *said.timeframe);
        }
        return;
    }
    applyValue(c, target, said);
}

}  // namespace pm::models
