/*
 * Turns a stretch of a change request into the strategy line it means, or into words a reply can
 * use to ask which. A stretch that names a kind goes through targetOf, which starts from the lines
 * of that kind and narrows them by study, then by old number, then by ordinal. A stretch without a
 * kind goes through targetByWhatItHolds, which searches across kinds by study, old number or
 * length. Both read StrategyLines without changing it and share the helpers that filter lists of
 * line ids, which keep the order they are given. A result of -1 with an empty `why` means there is
 * no such line; with a `why`, the choice failed.
 */
#include "model_server/change_targets.h"

#include <QRegularExpression>

#include <algorithm>

#include "model_server/line_values.h"
#include "model_server/request_words.h"
#include "model_server/statement_numbers.h"

namespace pm::models {

// Kinds without a phrase of their own fall to labelOf, with "the " put before it. The phrases go
// into the middle of reply sentences, so each begins with a lower-case article.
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

// targetOf is stricter with these kinds: a study or old number that none of several lines has ends
// in a refusal, where other kinds keep their candidates.
bool ofExpressions(LineKind kind) {
    return kind == LineKind::skip || kind == LineKind::exitIf || kind == LineKind::enter ||
           kind == LineKind::add || kind == LineKind::let;
}

// Adds one entry per input line, an empty one if the pattern does not match, so that position n
// here is position n in linesOf(LineKind::input). inputLine relies on that match; skipping a line
// here would make it return the wrong one.
QStringList inputNames(const StrategyLines& lines) {
    static const QRegularExpression input(QStringLiteral("^input\\s+(\\w+)"));
    QStringList out;
    for (const qsizetype at : lines.linesOf(LineKind::input)) {
        out.append(input.match(lines.statementAt(at)).captured(1));
    }
    return out;
}

QStringList letNames(const StrategyLines& lines) {
    static const QRegularExpression let(QStringLiteral("^let\\s+(\\w+)"));
    QStringList out;
    for (const qsizetype at : lines.linesOf(LineKind::let)) {
        out.append(let.match(lines.statementAt(at)).captured(1));
    }
    return out;
}

// Looks the name up by position in inputNames and takes the line id at the same position. Where
// two inputs share a name, the first is found.
std::optional<qsizetype> inputLine(const StrategyLines& lines, const QString& name) {
    const QStringList names = inputNames(lines);
    const std::vector<qsizetype> at = lines.linesOf(LineKind::input);
    const qsizetype index = names.indexOf(name);
    if (index < 0) {
        return std::nullopt;
    }
    return at[static_cast<std::size_t>(index)];
}

QString lineWords(const StrategyLines& lines, qsizetype at) {
    const std::optional<LineKind> kind = lines.kindAt(at);
    // Both texts go in with one arg call, so a percent sign and digit inside the statement are not
    // taken for a place to fill.
    return QStringLiteral("%1 `%2`").arg(kind ? kindWords(*kind) : QStringLiteral("a line"),
                                         lines.statementAt(at));
}

// A reason that starts with "it " has the line put in place of "it": mid(2) drops the two letters
// and keeps the space, so "it has no 30" gives "the skip rule `…` has no 30". Other reasons follow
// a colon.
QString aboutLine(const StrategyLines& lines, qsizetype at, const QString& why) {
    return why.startsWith(QStringLiteral("it "))
               ? lineWords(lines, at) + why.mid(2)
               : QStringLiteral("%1: %2").arg(lineWords(lines, at), why);
}

QString linesWords(const StrategyLines& lines, const std::vector<qsizetype>& at) {
    QStringList out;
    for (const qsizetype each : at) {
        out.append(QStringLiteral("`%1`").arg(lines.statementAt(each)));
    }
    // With no lines this gives an empty string and with one line just that line; takeLast below
    // needs a list that is not empty.
    if (out.size() < 2) {
        return out.join(QString());
    }
    const QString last = out.takeLast();
    return out.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// A new value or a length role normally means a number of the study is being changed, so either
// one rules out a swap unless the length stands before the study: "a 50-day EMA" still asks for an
// EMA, "the RSI to 80" does not.
bool asksForAStudy(const Said& said) {
    return !said.studies.isEmpty() && !said.relative && said.role != NumberRole::threshold &&
           (said.role != NumberRole::length || said.lengthBeforeStudy) &&
           (!said.becomes || said.lengthBeforeStudy);
}

// One of the studies is enough for a line to count, and a line is listed once however many it
// calls. An empty list of studies matches nothing.
std::vector<qsizetype> linesUsingStudies(const StrategyLines& lines,
                                         const std::vector<qsizetype>& at,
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

namespace {

QString studiesWords(const QStringList& studies) {
    QStringList names;
    for (const QString& study : studies) {
        names.append(studyName(study));
    }
    // Different codes can share a name and callers may pass the same call several times, so
    // duplicates go after the naming, not before.
    names.removeDuplicates();
    return names.join(QStringLiteral(" or "));
}

// What the lines of a kind lack, said of them: "the skip rule `…` uses no EMA", "its 2 lines
// of the skip rule, `…` and `…`, use no EMA".
QString ofLines(const StrategyLines& lines, LineKind kind, const std::vector<qsizetype>& at,
                const QString& lacking) {
    if (at.size() == 1) {
        return QStringLiteral("%1 %2").arg(lineWords(lines, at.front()), lacking);
    }
    // The reasons are written for one line; only a leading "has" or "uses" is turned to the
    // plural, so a reason with another verb would pass through unchanged.
    QString plural = lacking;
    plural.replace(QRegularExpression(QStringLiteral("^has ")), QStringLiteral("have "));
    plural.replace(QRegularExpression(QStringLiteral("^uses ")), QStringLiteral("use "));
    return QStringLiteral("its %1 lines of %2, %3, %4")
        .arg(at.size())
        .arg(kindWords(kind), linesWords(lines, at), plural);
}

bool speaksOfTime(const Said& said) {
    static const QRegularExpression after(QStringLiteral("\\bafter\\b"));
    // Here the days or bars belong to the study, so only the word "after" still points to time.
    if (said.lengthBeforeStudy) {
        return after.match(said.words).hasMatch();  // "the 50-day SMA" is a study's length
    }
    static const QRegularExpression time(
        QStringLiteral("\\bafter\\b|\\b(?:days?|hours?|bars?)\\b"));
    // Units are compared in the plural because numberPhrases spells them so even for one: "1 day"
    // carries "days". A missing value is not timed.
    const auto timed = [](const std::optional<Value>& v) {
        return v && (v->unit == u"days" || v->unit == u"hours" || v->unit == u"bars");
    };
    return timed(said.was) || timed(said.becomes) || time.match(said.words).hasMatch();
}

// The lines that call one of the studies, or, where the words ask for a study in place of
// another and none calls it, one akin to it: "use an EMA" of a line with an SMA.
std::vector<qsizetype> callingOrAkin(const StrategyLines& lines, const std::vector<qsizetype>& at,
                                     const Said& said) {
    std::vector<qsizetype> out = linesUsingStudies(lines, at, said.studies);
    // Exact calls win. Akin studies are tried only for a swap, so a request to change a number of
    // an EMA does not land on a line that has just an SMA.
    if (!out.empty() || !asksForAStudy(said)) {
        return out;
    }
    for (const qsizetype each : at) {
        const QStringList calls = callsIn(lines.statementAt(each));
        if (std::any_of(calls.begin(), calls.end(), [&](const QString& call) {
                return std::any_of(said.studies.begin(), said.studies.end(),
                                   [&](const QString& s) { return akinStudies(call, s); });
            })) {
            out.push_back(each);
        }
    }
    return out;
}

// An empty result is left to the caller, since a number no line holds is a refusal in some cases
// and ignored in others.
std::vector<qsizetype> holding(const StrategyLines& lines, const std::vector<qsizetype>& at,
                               const Value& value) {
    std::vector<qsizetype> out;
    for (const qsizetype each : at) {
        if (holdsValue(lines.statementAt(each), value)) {
            out.push_back(each);
        }
    }
    return out;
}

}  // namespace

Target targetOf(const StrategyLines& lines, const Named& named, const Said& said) {
    if (named.kind == LineKind::input) {
        // The name may no longer be among the inputs; -1 then reports it as a line the text does
        // not have.
        return {LineKind::input, inputLine(lines, named.input).value_or(-1)};
    }
    LineKind kind = named.kind;
    if (named.eitherExit) {
        // "The exit": the exit after where the words speak of time, the exit rule where they
        // speak of a study or a level, else whichever the strategy has.
        const bool ifs = !lines.linesOf(LineKind::exitIf).empty();
        const bool afters = !lines.linesOf(LineKind::exitAfter).empty();
        const bool timed = speaksOfTime(said);
        const bool conditioned =
            !said.studies.isEmpty() || said.role == NumberRole::threshold || !said.codes.empty();
        // When just one of the two signs is present it decides, even if the strategy has no line
        // of that kind; the empty list of candidates below then gives -1. With both signs or
        // neither, the lines the strategy has decide.
        if (timed != conditioned) {
            kind = timed ? LineKind::exitAfter : LineKind::exitIf;
        } else if (ifs && afters) {
            return {LineKind::exitIf, -1,
                    QStringLiteral("it has an exit rule and an exit after; say which")};
        } else {
            // At most one of the two kinds exists here. If neither does, the words decide which
            // kind is reported as absent: exit after if they speak of time, else the exit rule.
            kind = afters || (!ifs && timed) ? LineKind::exitAfter : LineKind::exitIf;
        }
    }
    std::vector<qsizetype> candidates = lines.linesOf(kind);
    if (candidates.empty()) {
        return {kind, -1};
    }
    // The score is left out, so naming a study it does not use still leads to the score line.
    if (!said.studies.isEmpty() && kind != LineKind::score) {
        const std::vector<qsizetype> using_ = callingOrAkin(lines, candidates, said);
        if (!using_.empty()) {
            candidates = using_;
        } else if (ofExpressions(kind)) {
            return {kind, -1,
                    ofLines(lines, kind, candidates,
                            QStringLiteral("uses no ") + studiesWords(said.studies))};
        }
    }
    // A lone candidate is not checked for the old number, so a returned line does not prove that
    // the number is in it.
    if (said.was && candidates.size() > 1) {
        const std::vector<qsizetype> with = holding(lines, candidates, *said.was);
        if (with.empty() && ofExpressions(kind)) {
            return {kind, -1,
                    ofLines(lines, kind, candidates,
                            QStringLiteral("has no ") + numberText(said.was->number))};
        }
        candidates = with.empty() ? candidates : with;
    }
    // Of several targets, the one the words count ("the first target", "the second").
    if (kind == LineKind::target && candidates.size() > 1) {
        static const std::pair<QRegularExpression, int> ordinals[] = {
            {QRegularExpression(QStringLiteral("\\b(?:first|1st)\\b")), 0},
            {QRegularExpression(QStringLiteral("\\b(?:second|2nd)\\b")), 1},
            {QRegularExpression(QStringLiteral("\\b(?:third|3rd)\\b")), 2},
            {QRegularExpression(QStringLiteral("\\b(?:last|final)\\b")), -1}};
        // Counts patterns, not matches: "first" and "1st" together are one ordinal, while "first"
        // and "last" are two and lead to a question.
        const auto counted =
            std::count_if(std::begin(ordinals), std::end(ordinals),
                          [&](const auto& o) { return o.first.match(said.words).hasMatch(); });
        if (counted > 1) {
            return {kind, -1,
                    QStringLiteral("the words count more than one of its targets, %1: say which "
                                   "each change is for")
                        .arg(linesWords(lines, lines.linesOf(LineKind::target)))};
        }
        for (const auto& [pattern, index] : ordinals) {
            if (pattern.match(said.words).hasMatch()) {
                // Ordinals count through all the targets, not the candidates left after narrowing
                // by study or number, so "the second" keeps its meaning in the text.
                const std::vector<qsizetype> all = lines.linesOf(LineKind::target);
                // "The third target" of two gives 2 >= 2 and the reply lists what there is. The
                // cast keeps the comparison signed; unsigned, the -1 that stands for "last" would
                // become huge and land here too.
                if (index >= static_cast<int>(all.size())) {
                    return {kind, -1,
                            QStringLiteral("it has %1 targets, %2")
                                .arg(all.size())
                                .arg(linesWords(lines, all))};
                }
                return {kind, index < 0 ? all.back() : all[static_cast<std::size_t>(index)]};
            }
        }
    }
    if (candidates.size() > 1) {
        return {kind, -1,
                QStringLiteral("it has %1 lines of %2, %3: say which")
                    .arg(candidates.size())
                    .arg(kindWords(kind), linesWords(lines, candidates)),
                false, candidates};
    }
    return {kind, candidates.front()};
}

// The clues are tried in a fixed order: a study settles the result whether or not a line uses it,
// then an old number does the same, and a length is tried last.
Target targetByWhatItHolds(const StrategyLines& lines, const Said& said) {
    std::vector<qsizetype> eligible;
    for (const qsizetype i : lines.ids()) {
        const std::optional<LineKind> kind = lines.kindAt(i);
        // A rebalance's numbers are a time of day; a name and a universe hold none.
        if (kind && *kind != LineKind::strategy && *kind != LineKind::universe &&
            *kind != LineKind::rebalance) {
            eligible.push_back(i);
        }
    }
    // Needs at least one line, and only eligible ones, whose kind is known to have a value. In the
    // "say which" case the kind is just a filler; `several` carries the lines.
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
        std::vector<qsizetype> with = callingOrAkin(lines, eligible, said);
        if (with.empty()) {
            const std::vector<qsizetype> score = lines.linesOf(LineKind::score);
            // A study that no line uses can still be meant as a new way to score, but only if the
            // words ask for a study and not for a number of one.
            if (indicatorOf(said.asked) && !score.empty() && asksForAStudy(said)) {
                return {LineKind::score, score.front()};
            }
            // "The RSI to 80" of a text without an RSI: neither a score by it nor a number.
            const QString none = QStringLiteral("no line uses %1").arg(studiesWords(said.studies));
            return {LineKind::strategy, -1,
                    said.becomes && said.role == NumberRole::any
                        ? QStringLiteral("%1, so there is no %2 to set to %3")
                              .arg(none, studiesWords(said.studies), valueWords(*said.becomes))
                        : none};
        }
        // The old number only narrows here: if none of these lines holds it, the match by study
        // stands. Without a study, below, the same miss ends the search.
        if (said.was && with.size() > 1) {
            const std::vector<qsizetype> narrowed = holding(lines, with, *said.was);
            with = narrowed.empty() ? with : narrowed;
        }
        // Collects what the lines call, not what was asked for: "use an EMA" that matches two
        // lines by an akin SMA must name the SMA as what stands in them.
        QStringList held;
        for (const qsizetype at : with) {
            for (const QString& call : callsIn(lines.statementAt(at))) {
                if (said.studies.contains(call) ||
                    std::any_of(said.studies.begin(), said.studies.end(),
                                [&](const QString& s) { return akinStudies(call, s); })) {
                    held.append(call);
                }
            }
        }
        return single(with, studiesWords(held));
    }
    if (said.was) {
        const std::vector<qsizetype> with = holding(lines, eligible, *said.was);
        if (with.empty()) {
            return {LineKind::strategy, -1,
                    QStringLiteral("no line has %1").arg(numberText(said.was->number))};
        }
        return single(with, numberText(said.was->number));
    }
    if ((said.becomes || said.relative) && said.role == NumberRole::length) {
        std::vector<qsizetype> with;
        for (const qsizetype at : eligible) {
            // The edit is a probe whose text is dropped; it only tells whether the line has a
            // length to change. A relative change has no new value, so 1 fills in.
            const NumberEdit edit =
                editNumber(lines.statementAt(at),
                           NumberAsk{.becomes = said.becomes ? said.becomes->number : 1,
                                     .role = NumberRole::length},
                           inputNames(lines));
            if (!std::holds_alternative<NumberNotFound>(edit)) {
                with.push_back(at);
            }
        }
        if (!with.empty()) {
            return single(with, QStringLiteral("a length"));
        }
    }
    // Unlike a failed search, this carries no `why`: the stretch gave no clue to a line, or a
    // length that no eligible line has.
    return {.none = true};
}

}  // namespace pm::models
