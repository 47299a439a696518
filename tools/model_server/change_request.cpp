// How the responder makes a change request: the strategy with the lines the words name changed,
// or what it could not map.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <set>

#include "model_server/change_words.h"
#include "model_server/line_editors.h"
#include "model_server/request_words.h"
#include "model_server/responder.h"
#include "model_server/statement_numbers.h"
#include "model_server/strategy_lines.h"

namespace pm::models {

namespace {

// A phrase that names the strategy: call it "X", name it "X", rename it to "X", named "X".
std::optional<QString> namedAs(const QString& userText) {
    static const QRegularExpression naming(
        QStringLiteral("\\b(?:call(?:ed)?|name[d]?|rename)\\b[^\"\\n]{0,12}\"([^\"\\n]{1,40})\""),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = naming.match(userText);
    return match.hasMatch() ? std::optional(match.captured(1).trimmed()) : std::nullopt;
}

// --- The lines a change names

// A kind of line as the replies name it: "the skip rule".
QString kindWords(LineKind kind) {
    switch (kind) {
        case LineKind::strategy:
            return QStringLiteral("the name");
        case LineKind::skip:
            return QStringLiteral("the skip rule");
        case LineKind::pick:
            return QStringLiteral("the pick");
        case LineKind::weight:
            return QStringLiteral("the weights");
        case LineKind::sizeRisk:
            return QStringLiteral("the sizing");
        case LineKind::keep:
            return QStringLiteral("the keep rule");
        case LineKind::resize:
            return QStringLiteral("the resize rule");
        case LineKind::enter:
            return QStringLiteral("the entry rule");
        case LineKind::exitIf:
            return QStringLiteral("the exit rule");
        case LineKind::add:
            return QStringLiteral("the add rule");
        case LineKind::moveStop:
            return QStringLiteral("the move of the stop");
        case LineKind::wait:
            return QStringLiteral("the wait after an exit");
        case LineKind::kill:
            return QStringLiteral("the kill switch");
        default:
            return QStringLiteral("the ") + labelOf(kind);
    }
}

bool ofExpressions(LineKind kind) {
    return kind == LineKind::skip || kind == LineKind::exitIf || kind == LineKind::enter ||
           kind == LineKind::add || kind == LineKind::let;
}

QStringList inputNames(const StrategyLines& lines) {
    static const QRegularExpression input(QStringLiteral("^input\\s+(\\w+)"));
    QStringList out;
    for (const qsizetype at : lines.linesOf(LineKind::input)) {
        out.append(input.match(lines.statementAt(at)).captured(1));
    }
    return out;
}

qsizetype inputLine(const StrategyLines& lines, const QString& name) {
    const QStringList names = inputNames(lines);
    const std::vector<qsizetype> at = lines.linesOf(LineKind::input);
    const qsizetype index = names.indexOf(name);
    return index < 0 ? -1 : at[static_cast<std::size_t>(index)];
}

// "the skip rule `skip if close < ta.sma(close, 20) on 1d`": the statement as code, which the
// app's reply shows in its own face.
QString lineWords(const StrategyLines& lines, qsizetype at) {
    const std::optional<LineKind> kind = lines.kindAt(at);
    return QStringLiteral("%1 `%2`").arg(kind ? kindWords(*kind) : QStringLiteral("a line"),
                                         lines.statementAt(at));
}

// What the words could not single out in a line, said of that line: "it has no 30" of the skip
// rule reads "the skip rule `…` has no 30".
QString aboutLine(const StrategyLines& lines, qsizetype at, const QString& why) {
    return why.startsWith(QStringLiteral("it "))
               ? lineWords(lines, at) + why.mid(2)
               : QStringLiteral("%1: %2").arg(lineWords(lines, at), why);
}

QString studiesWords(const QStringList& studies) {
    QStringList names;
    for (const QString& study : studies) {
        names.append(studyName(study));
    }
    names.removeDuplicates();
    return names.join(QStringLiteral(" or "));
}

// "`a`", "`a` and `b`", "`a`, `b` and `c`".
QString linesWords(const StrategyLines& lines, const std::vector<qsizetype>& at) {
    QStringList out;
    for (const qsizetype each : at) {
        out.append(QStringLiteral("`%1`").arg(lines.statementAt(each)));
    }
    if (out.size() < 2) {
        return out.join(QString());
    }
    const QString last = out.takeLast();
    return out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// What the lines of a kind lack, said of them: "the skip rule `…` uses no EMA", "its 2 lines
// of the skip rule, `…` and `…`, use no EMA".
QString ofLines(const StrategyLines& lines, LineKind kind, const std::vector<qsizetype>& at,
                const QString& lacking) {
    if (at.size() == 1) {
        return QStringLiteral("%1 %2").arg(lineWords(lines, at.front()), lacking);
    }
    QString plural = lacking;
    plural.replace(QRegularExpression(QStringLiteral("^has ")), QStringLiteral("have "));
    plural.replace(QRegularExpression(QStringLiteral("^uses ")), QStringLiteral("use "));
    return QStringLiteral("its %1 lines of %2, %3, %4")
        .arg(at.size())
        .arg(kindWords(kind), linesWords(lines, at), plural);
}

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

bool speaksOfTime(const Said& said) {
    static const QRegularExpression time(
        QStringLiteral("\\bafter\\b|\\b(?:days?|hours?|bars?)\\b"));
    const auto timed = [](const std::optional<Value>& v) {
        return v && (v->unit == u"days" || v->unit == u"hours" || v->unit == u"bars");
    };
    return timed(said.was) || timed(said.becomes) || time.match(said.words).hasMatch();
}

std::vector<qsizetype> calling(const StrategyLines& lines, const std::vector<qsizetype>& at,
                               const QStringList& studies) {
    std::vector<qsizetype> out;
    for (const qsizetype each : at) {
        const QStringList calls = callsIn(lines.statementAt(each));
        if (std::any_of(studies.begin(), studies.end(),
                        [&](const QString& s) { return calls.contains(s); })) {
            out.push_back(each);
        }
    }
    return out;
}

std::vector<qsizetype> holding(const StrategyLines& lines, const std::vector<qsizetype>& at,
                               double value) {
    std::vector<qsizetype> out;
    for (const qsizetype each : at) {
        if (holdsNumber(lines.statementAt(each), value)) {
            out.push_back(each);
        }
    }
    return out;
}

Target targetOf(const StrategyLines& lines, const Named& named, const Said& said) {
    if (named.kind == LineKind::input) {
        return {LineKind::input, inputLine(lines, named.input)};
    }
    LineKind kind = named.kind;
    if (named.eitherExit) {
        // "The exit": the exit after where the words speak of time, the exit rule where they
        // speak of a study or a level, else whichever the strategy has.
        const bool ifs = !lines.linesOf(LineKind::exitIf).empty();
        const bool afters = !lines.linesOf(LineKind::exitAfter).empty();
        const bool timed = speaksOfTime(said);
        const bool conditioned = !said.studies.isEmpty() || said.role == NumberRole::threshold;
        if (timed != conditioned) {
            kind = timed ? LineKind::exitAfter : LineKind::exitIf;
        } else if (ifs && afters) {
            return {LineKind::exitIf, -1,
                    QStringLiteral("it has an exit rule and an exit after; say which")};
        } else {
            kind = afters || (!ifs && timed) ? LineKind::exitAfter : LineKind::exitIf;
        }
    }
    std::vector<qsizetype> candidates = lines.linesOf(kind);
    if (candidates.empty()) {
        return {kind, -1};
    }
    if (!said.studies.isEmpty() && kind != LineKind::score) {
        const std::vector<qsizetype> using_ = calling(lines, candidates, said.studies);
        if (!using_.empty()) {
            candidates = using_;
        } else if (ofExpressions(kind)) {
            return {kind, -1,
                    ofLines(lines, kind, candidates,
                            QStringLiteral("uses no ") + studiesWords(said.studies))};
        }
    }
    if (said.was && candidates.size() > 1) {
        const std::vector<qsizetype> with = holding(lines, candidates, said.was->number);
        if (with.empty() && ofExpressions(kind)) {
            return {kind, -1,
                    ofLines(lines, kind, candidates,
                            QStringLiteral("has no ") + numberText(said.was->number))};
        }
        candidates = with.empty() ? candidates : with;
    }
    // Two targets: the first, as the language reads a target without a share.
    if (candidates.size() > 1 && kind != LineKind::target) {
        return {kind, -1,
                QStringLiteral("it has %1 lines of %2, %3: say which")
                    .arg(candidates.size())
                    .arg(kindWords(kind), linesWords(lines, candidates)),
                false, candidates};
    }
    return {kind, candidates.front()};
}

// The line the words mean where they name no kind: the one that uses the study named or holds
// the number named, or, for an indicator no line uses, the score.
Target targetByWhatItHolds(const StrategyLines& lines, const Said& said) {
    std::vector<qsizetype> eligible;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<LineKind> kind = lines.kindAt(i);
        // A rebalance's numbers are a time of day; a name and a universe hold none.
        if (kind && *kind != LineKind::strategy && *kind != LineKind::universe &&
            *kind != LineKind::rebalance) {
            eligible.push_back(i);
        }
    }
    const auto single = [&](const std::vector<qsizetype>& at, const QString& what) -> Target {
        if (at.size() == 1) {
            return {*lines.kindAt(at.front()), at.front()};
        }
        return {LineKind::strategy, -1,
                QStringLiteral("%1 stands in %2 lines, %3: say which")
                    .arg(what)
                    .arg(at.size())
                    .arg(linesWords(lines, at)),
                false, at};
    };
    if (!said.studies.isEmpty()) {
        std::vector<qsizetype> with = calling(lines, eligible, said.studies);
        if (with.empty()) {
            const std::vector<qsizetype> score = lines.linesOf(LineKind::score);
            if (indicatorOf(said.asked) && !score.empty() &&
                (said.role != NumberRole::length || said.lengthBeforeStudy)) {
                return {LineKind::score, score.front()};
            }
            return {LineKind::strategy, -1,
                    QStringLiteral("no line uses %1").arg(studiesWords(said.studies))};
        }
        if (said.was && with.size() > 1) {
            const std::vector<qsizetype> narrowed = holding(lines, with, said.was->number);
            with = narrowed.empty() ? with : narrowed;
        }
        return single(with, studiesWords(said.studies));
    }
    if (said.was) {
        const std::vector<qsizetype> with = holding(lines, eligible, said.was->number);
        if (with.empty()) {
            return {LineKind::strategy, -1,
                    QStringLiteral("no line has %1").arg(numberText(said.was->number))};
        }
        return single(with, numberText(said.was->number));
    }
    if (said.becomes && said.role == NumberRole::length) {
        std::vector<qsizetype> with;
        for (const qsizetype at : eligible) {
            const NumberEdit edit =
                editNumber(lines.statementAt(at),
                           NumberAsk{.becomes = said.becomes->number, .role = NumberRole::length},
                           inputNames(lines));
            if (!std::holds_alternative<NumberNotFound>(edit)) {
                with.push_back(at);
            }
        }
        if (!with.empty()) {
            return single(with, QStringLiteral("a length"));
        }
    }
    return {.none = true};
}

// --- The change

struct Change {
    StrategyLines lines;
    const QJsonArray& contracts;
    std::set<qsizetype> named;   // the original lines the words name
    std::set<LineKind> addable;  // the kinds of line the words name where the text has none
    QStringList unclear;
    QStringList unmapped;

    void name(qsizetype at) {
        if (const std::optional<qsizetype> origin = lines.originAt(at)) {
            named.insert(*origin);
        }
    }
    void nameTouched() { named.insert(lines.touched().begin(), lines.touched().end()); }
};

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
NumberEdit editInput(const QString& statement, std::optional<double> was, double becomes) {
    const auto value = inputValue().match(statement);
    if (!was || numberText(*was) == numberText(value.captured(2).toDouble())) {
        return NumberEdited{statement.left(value.capturedStart(2)) + numberText(becomes) +
                            statement.mid(value.capturedEnd(2))};
    }
    return editNumber(statement, NumberAsk{.was = was, .becomes = becomes}, {});
}

// The number the words name in the line at `at`, set to the one they ask for; a study's length
// that is an input's name sets that input.
void editInPlace(Change& c, qsizetype at, const Said& said) {
    const QString statement = c.lines.statementAt(at);
    if (!said.becomes) {
        c.unclear.append(describe(statement));
        return;
    }
    NumberAsk ask{.becomes = said.becomes->number, .studies = said.studies, .role = said.role};
    if (said.was) {
        ask.was = said.was->number;
    }
    const QStringList inputs = inputNames(c.lines);
    NumberEdit edit = c.lines.kindAt(at) == LineKind::input
                          ? editInput(statement, ask.was, ask.becomes)
                          : editNumber(statement, ask, inputs);
    // "From 24 to 48" of a study whose length is an input: that input's value.
    if (std::holds_alternative<NumberNotFound>(edit) && ask.was) {
        for (const QString& input : inputs) {
            const QRegularExpression named(
                QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(input)));
            if (statement.contains(named) &&
                holdsNumber(c.lines.statementAt(inputLine(c.lines, input)), *ask.was)) {
                edit = NumberInInput{input};
                break;
            }
        }
    }
    if (const auto* input = std::get_if<NumberInInput>(&edit)) {
        at = inputLine(c.lines, input->input);
        c.name(at);
        edit = editInput(c.lines.statementAt(at), ask.was, ask.becomes);
    }
    if (const auto* edited = std::get_if<NumberEdited>(&edit)) {
        c.lines.setAt(at, edited->statement);
    } else if (const auto* missing = std::get_if<NumberNotFound>(&edit)) {
        c.unmapped.append(aboutLine(c.lines, at, missing->why));
    }
}

// The line named set from what the words ask for.
void applyValue(Change& c, const Target& target, const Said& said) {
    const LineKind kind = target.kind;
    const qsizetype at = target.at;
    if (said.removal) {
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
    // "From 10 days to 5 days", "the 14 in the stop": the number the line has once, rewritten
    // in place, where the unit stays what it was.
    const bool inPlace = at >= 0 && said.was && unitsFit(said) &&
                         std::ranges::count_if(numbersIn(statement), [&](double n) {
                             return numberText(n) == numberText(said.was->number);
                         }) == 1;
    const bool sized = (kind == LineKind::stop || kind == LineKind::target) && at >= 0 &&
                       (said.role == NumberRole::length || said.role == NumberRole::multiple);
    const bool settable = kind != LineKind::universe && kind != LineKind::rebalance &&
                          kind != LineKind::weight && kind != LineKind::sizeRisk &&
                          kind != LineKind::moveStop && kind != LineKind::score;
    // "The 7 in the stop" of a stop without a 7 is not the stop the trader thinks it has.
    if (settable && at >= 0 && said.was && !holdsNumber(statement, said.was->number)) {
        c.unmapped.append(QStringLiteral("%1 has no %2")
                              .arg(lineWords(c.lines, at), numberText(said.was->number)));
        return;
    }
    if (ofExpressions(kind) || kind == LineKind::input || sized || (settable && inPlace)) {
        editInPlace(c, at, said);
        return;
    }
    Edit edit = Edit::made;
    switch (kind) {
        case LineKind::score:
            if (editScoreRanking(c.lines, at, said) == Edit::noValue) {
                editInPlace(c, at, said);
            }
            break;
        case LineKind::stop:
        case LineKind::target:
            edit = editDistance(c.lines, at, kind, said);
            break;
        case LineKind::trail:
            edit = editTrail(c.lines, at, said);
            break;
        case LineKind::pick:
            edit = editPick(c.lines, at, said);
            break;
        case LineKind::rebalance:
            edit = editRebalance(c.lines, at, said);
            break;
        case LineKind::weight:
        case LineKind::sizeRisk:
            // Equal weights and a risk per position stand in each other's place.
            for (const LineKind each : {LineKind::weight, LineKind::sizeRisk}) {
                for (const qsizetype line : c.lines.linesOf(each)) {
                    c.name(line);
                }
                c.addable.insert(each);
            }
            edit = editWeight(c.lines, said);
            break;
        case LineKind::universe:
            edit = editUniverse(c.lines, at, said, c.contracts);
            break;
        case LineKind::moveStop:
            at >= 0 ? c.lines.setAt(at, QStringLiteral("move stop to entry after first target"))
                    : c.lines.set(QStringLiteral("move stop to entry after first target"));
            break;
        default:
            edit = editRule(c.lines, at, kind, said);
            break;
    }
    // A line the strategy has, or the kind of line it would be ("a rebalance schedule").
    const QString line =
        at >= 0 ? lineWords(c.lines, at) : QStringLiteral("a ") + kindWords(kind).mid(4);
    if (edit == Edit::noTime) {
        c.unmapped.append(statement.contains(u':')
                              ? QStringLiteral("%1 cannot run at that time of day").arg(line)
                              : QStringLiteral("%1 runs at no time of day: say \"daily at "
                                               "00:10 UTC\" or \"weekly on monday at 00:10 UTC\"")
                                    .arg(line));
    } else if (edit == Edit::noValue && said.becomes) {
        // What it read, where the line cannot take it: "3 ticks" for a stop in ATRs.
        c.unmapped.append(
            QStringLiteral("%1 cannot be set to %2").arg(line, valueWords(*said.becomes)));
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
    static const QRegularExpression sell(QStringLiteral("\\s*,\\s*sell\\b"));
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

// Lines the words speak of as there ("lower the cap", "the cap from 20,000") are changed only
// where the text has them; the kinds a strategy always has, or holds in another's place, are
// set whatever the words.
bool presumedThere(LineKind kind, const Said& said) {
    const bool always = kind == LineKind::moveStop || kind == LineKind::weight ||
                        kind == LineKind::sizeRisk || kind == LineKind::strategy;
    return !always && (said.was || said.presumes);
}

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
    if (at < 0 && !said.removal && presumedThere(kind, said)) {
        c.unmapped.append(QStringLiteral("it has no %1").arg(kindWords(kind).mid(4)));
        return;
    }
    if (said.timeframe && kind == LineKind::rebalance) {
        Said schedule = said;
        schedule.asked += scheduleOf(*said.timeframe);
        applyValue(c, target, schedule);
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

// Each statement the trader writes out between backticks: in place of the line of its kind, or
// beside it for the kinds a strategy may hold several of.
void writtenStatements(Change& c, QString& asked) {
    static const QRegularExpression code(QStringLiteral("`([^`\\n]+)`"));
    for (auto it = code.globalMatch(asked); it.hasNext();) {
        const QString statement = it.next().captured(1).trimmed();
        const std::optional<LineKind> kind = kindOf(statement);
        if (!kind) {
            continue;
        }
        const bool several = *kind == LineKind::skip || *kind == LineKind::exitIf ||
                             *kind == LineKind::target || *kind == LineKind::input ||
                             *kind == LineKind::let;
        c.addable.insert(*kind);
        if (several) {
            c.lines.add(statement);
        } else {
            if (const std::vector<qsizetype> at = c.lines.linesOf(*kind); !at.empty()) {
                c.name(at.front());
            }
            c.lines.set(statement);
        }
    }
    asked.remove(code);
}

// Before it is proposed, the text as changed is compared with the text it started from line by
// line: every line that differs must be one the words named.
void checkAgainstTheWords(Change& c) {
    for (const qsizetype touched : c.lines.touched()) {
        if (!c.named.contains(touched)) {
            c.unmapped.append(QStringLiteral("it would also change `%1`, which you did not name")
                                  .arg(c.lines.original()[touched].trimmed()));
        }
    }
    const QStringList now = c.lines.lines();
    for (const LineHunk& hunk : compareLines(c.lines.original(), now)) {
        for (const qsizetype removed : hunk.removed) {
            if (!c.lines.touched().contains(removed)) {
                c.unmapped.append(
                    QStringLiteral("it would also change `%1`, which you did not name")
                        .arg(c.lines.original()[removed].trimmed()));
            }
        }
        for (const qsizetype added : hunk.added) {
            const std::optional<qsizetype> origin = c.lines.originAt(added);
            const std::optional<LineKind> kind = c.lines.kindAt(added);
            const bool named =
                origin ? c.lines.touched().contains(*origin) : kind && c.addable.contains(*kind);
            if (!named) {
                c.unmapped.append(QStringLiteral("it would also add `%1`, which you did not name")
                                      .arg(now[added].trimmed()));
            }
        }
    }
    c.unmapped.removeDuplicates();
}

// What the reply offers to change: the strategy's lines by their kinds, and the lines it can
// add, with an example from a number the text has.
QString whatItCanChange(const StrategyLines& lines) {
    QStringList has;
    std::optional<QString> example;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<LineKind> kind = lines.kindAt(i);
        if (!kind || *kind == LineKind::strategy) {
            continue;
        }
        has.append(lineWords(lines, i));
        const std::vector<double> numbers = numbersIn(lines.statementAt(i));
        if (!example && *kind != LineKind::rebalance && numbers.size() == 1) {
            const double n = numbers.front();
            example =
                QStringLiteral("\"change the %1 in %2 to %3\"")
                    .arg(numberText(n), kindWords(*kind), numberText(n >= 10 ? n - 5 : n + 1));
        }
    }
    QStringList missing;
    for (const LineKind kind :
         {LineKind::stop, LineKind::target, LineKind::trail, LineKind::cap, LineKind::kill}) {
        if (lines.linesOf(kind).empty()) {
            missing.append(kindWords(kind).mid(4));
        }
    }
    QString out =
        QStringLiteral("I can change any of its lines: %1").arg(has.join(QStringLiteral(", ")));
    if (!missing.isEmpty()) {
        out += QStringLiteral("; or add a %1").arg(missing.join(QStringLiteral(", a ")));
    }
    return out + QStringLiteral(", for example %1.")
                     .arg(example.value_or(QStringLiteral("\"change the stop to 2 ATR\"")));
}

}  // namespace

QString changeableLines(const QString& text) {
    return whatItCanChange(StrategyLines(text));
}

std::optional<StrategyChange> changeStrategy(const QString& text, const QString& userText,
                                             const QJsonArray& contracts) {
    Change c{.lines = StrategyLines(text), .contracts = contracts};
    QString asked = userText;
    // "old" to "new": written in place where the old text stands (the quote names those
    // lines); otherwise the new one is what the trader asks for.
    static const QRegularExpression pair(
        QStringLiteral("\"([^\"\\n]+)\"\\s*(?:to|into|with|->|\u2192)\\s*\"([^\"\\n]+)\""),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = pair.globalMatch(userText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (c.lines.replace(match.captured(1), match.captured(2))) {
            asked.replace(match.captured(0), QString());
        } else {
            asked.replace(match.captured(0), match.captured(2));
        }
    }
    c.nameTouched();
    if (const std::optional<QString> name = namedAs(userText)) {
        if (const std::vector<qsizetype> at = c.lines.linesOf(LineKind::strategy); !at.empty()) {
            c.name(at.front());
        }
        c.addable.insert(LineKind::strategy);
        c.lines.set(QStringLiteral("strategy \"%1\"").arg(*name));
    }
    // What else is quoted is a name, where the trader says so (above), never a wish.
    static const QRegularExpression quoted(QStringLiteral("\"[^\"\\n]*\""));
    asked.remove(quoted);
    writtenStatements(c, asked);
    bool spoken = !c.lines.touched().empty() || c.lines.added() || !c.lines.already().isEmpty();
    for (const Stretch& stretch : stretchesOf(asked, inputNames(c.lines), contracts)) {
        const Target target = stretch.named ? targetOf(c.lines, *stretch.named, stretch.said)
                                            : targetByWhatItHolds(c.lines, stretch.said);
        if (target.none) {
            continue;
        }
        spoken = true;
        if (!target.why.isEmpty() && stretch.said.every && !target.several.empty()) {
            // "Both", "each": every line the words fit, the last first, so that a removal
            // leaves the others where they stand.
            for (auto at = target.several.rbegin(); at != target.several.rend(); ++at) {
                apply(c, Target{.kind = c.lines.kindAt(*at).value_or(target.kind), .at = *at},
                      stretch.said);
            }
            continue;
        }
        if (!target.why.isEmpty()) {
            c.unmapped.append(target.why);
            continue;
        }
        apply(c, target, stretch.said);
    }
    if (!spoken) {
        return std::nullopt;
    }
    checkAgainstTheWords(c);
    StrategyChange out{.text = c.lines.text(),
                       .changes = describeChanges(c.lines.original(), c.lines.lines()),
                       .already = c.lines.already(),
                       .unclear = c.unclear,
                       .unmapped = c.unmapped};
    return out;
}

}  // namespace pm::models
