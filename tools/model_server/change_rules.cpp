/*
 * Edits strategy lines by taking a statement apart with a regular expression, swapping one piece
 * and writing the rest back as it stood. The functions work on one shared Change: they read a
 * statement by its line id, where a negative id stands for a line the text does not have, and
 * write through `c.lines`. A request that cannot be carried out leaves the lines alone and adds a
 * sentence to `c.unmapped`, so an empty result or an unchanged line has to be read together with
 * that list. The patterns carry no case-insensitive option, so keywords and the trader's words
 * have to arrive in lower case to match.
 */
#include "model_server/change_state.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "model_server/statement_numbers.h"

namespace pm::models {

QString lineOrKind(const StrategyLines& lines, LineKind kind, qsizetype at) {
    if (at >= 0) {
        return lineWords(lines, at);
    }
    // The first four characters of kindWords give way to "a ", which relies on its wording opening
    // with an article and a space, as "the " does. A weight is spelled out apart from that.
    return kind == LineKind::weight ? QStringLiteral("a weight line")
                                    : QStringLiteral("a ") + kindWords(kind).mid(4);
}

QString aboutLine(const StrategyLines& lines, LineKind kind, qsizetype at, const QString& why) {
    // A line the text holds goes to the overload without a kind; the wording below serves only an
    // id that is not held.
    if (lines.holds(at)) {
        return aboutLine(lines, at, why);
    }
    const QString line = lineOrKind(lines, kind, at);
    // A reason that opens with "it " loses only those two letters, so its space joins it to the
    // line's name: "it has no range" becomes "a weight line has no range". Any other reason
    // follows a colon.
    return why.startsWith(QStringLiteral("it ")) ? line + why.mid(2)
                                                 : QStringLiteral("%1: %2").arg(line, why);
}

namespace {

// Which way the words compare ("below", "drops under" -1; "above", "over" 1), where they do.
int sideInWords(const QString& words) {
    static const QRegularExpression below(QStringLiteral(
        "\\b(?:below|under|beneath|less\\s+than|lower\\s+than|drops?|falls?|dips?)\\b"));
    static const QRegularExpression above(QStringLiteral(
        "\\b(?:above|over|beyond|greater\\s+than|higher\\s+than|exceeds?|rises?|climbs?)\\b"));
    // Words of both directions, as in "drops after it was above", cancel out to 0 just as no such
    // word does, so callers read 0 as "no side given" and not as a side of its own.
    const bool down = below.match(words).hasMatch();
    const bool up = above.match(words).hasMatch();
    return down == up ? 0 : down ? -1 : 1;
}

}  // namespace

std::optional<QString> comparedOtherwise(const QString& statement, const QString& words) {
    // A trailing timeframe stays out of the right-hand capture, so that `> close on 1h` still
    // leaves exactly `close` to compare with below.
    static const QRegularExpression comparison(QStringLiteral(
        "^\\w+(?:\\s+only)?\\s+if\\s+(.*?)\\s*(<=|>=|<|>)\\s*(.*?)(?:\\s+on\\s+\\w+)?$"));
    // A further operator, `and` or `or` on either side means the rule has no single direction to
    // hold against the words, so such a rule is never disputed.
    static const QRegularExpression anyOther(QStringLiteral("[<>=!]|\\band\\b|\\bor\\b"));
    const int said = sideInWords(words);
    const auto match = comparison.match(statement);
    if (said == 0 || !match.hasMatch() || match.captured(1).contains(anyOther) ||
        match.captured(3).contains(anyOther)) {
        return std::nullopt;
    }
    const bool less = match.captured(2).startsWith(u'<');
    // "Close is below the SMA" of `ta.sma(close, 20) > close`: the close stands on the right.
    const bool turned = match.captured(3).trimmed() == u"close" && words.contains(u"close");
    // Each factor flips the side once. For `exit if ta.sma(close, 20) > close` and "close is below
    // the sma", the operator gives 1, the turned operands make it -1, and the words say -1: they
    // agree and nothing is reported.
    const int side = (less ? -1 : 1) * (turned ? -1 : 1);
    if (side == said) {
        return std::nullopt;
    }
    return QStringLiteral(
               "it compares `%1` %2 `%3`, and you said %4: to turn it round, write "
               "the rule you want between backticks")
        .arg(match.captured(1), match.captured(2), match.captured(3),
             said < 0 ? QStringLiteral("below") : QStringLiteral("above"));
}

namespace {

// An expression's place in a line: the keywords before it and what stands after it (the
// score's `ascending`, a timeframe, a target's share, an add's count); none for a line of no
// expression.
struct ExpressionPlace {
    QString before, after;
};

std::optional<ExpressionPlace> expressionPlace(LineKind kind, const QString& statement) {
    // The second group, the expression, is matched lazily so that the optional tail falls to the
    // third. `score ta.roc(close, 20) ascending on 1d` gives "score" and " ascending on 1d". The
    // tail keeps its leading space or comma, so a caller appends it directly to the new
    // expression.
    static const QRegularExpression parts(QStringLiteral(
        "^(skip\\s+if|exit\\s+if|enter\\s+only\\s+if|add\\s+if|score|weight|stop|target)\\s+(.*?)"
        "((?:\\s+ascending)?(?:\\s+on\\s+\\w+)?(?:\\s*,\\s*(?:sell\\s+[\\d.]+\\s*%|up\\s+to\\b.*))?"
        ")$"));
    static const std::pair<LineKind, const char*> keywords[] = {
        {LineKind::skip, "skip if"},        {LineKind::exitIf, "exit if"},
        {LineKind::enter, "enter only if"}, {LineKind::score, "score"},
        {LineKind::weight, "weight"},       {LineKind::stop, "stop"},
        {LineKind::target, "target"}};
    if (!statement.isEmpty()) {
        const auto match = parts.match(statement);
        // `weight equal` would match with "equal" as its expression. It is handled here with the
        // weight lines of no known shape: an expression may replace all that follows the keyword.
        // For another kind, a line that does not match takes no expression.
        if (!match.hasMatch() || statement == u"weight equal") {
            return kind == LineKind::weight ? std::optional(ExpressionPlace{"weight", {}})
                                            : std::nullopt;
        }
        return ExpressionPlace{match.captured(1), match.captured(3)};
    }
    // Reached only for a line still to be written. A kind without an entry cannot be created from
    // a bare expression, even where the pattern above reads an existing line of it, as with `add
    // if`.
    for (const auto& [each, keyword] : keywords) {
        if (each == kind) {
            return ExpressionPlace{QString::fromLatin1(keyword), {}};
        }
    }
    return std::nullopt;
}

// The call of one of the studies in a statement, whole ("ta.sma(close, 20)"), where it stands
// once (or written the same each time); none otherwise.
std::optional<QString> callOf(const QString& statement, const QStringList& studies) {
    QStringList found;
    for (const QString& study : studies) {
        for (qsizetype at = statement.indexOf(study + u'('); at >= 0;
             at = statement.indexOf(study + u'(', at + 1)) {
            // The scan starts on the opening bracket itself, so depth goes to 1 at once and
            // returns to 0 at the bracket that closes the call. In `ta.sma(ta.ema(close, 5), 20)`
            // it runs 1, 2, 1, 0 and takes the whole outer call. A call that is never closed adds
            // nothing.
            int depth = 0;
            for (qsizetype i = at + study.size(); i < statement.size(); ++i) {
                depth += statement[i] == u'(' ? 1 : statement[i] == u')' ? -1 : 0;
                if (depth == 0) {
                    found.append(statement.mid(at, i + 1 - at));
                    break;
                }
            }
        }
    }
    // The same call written twice counts as one, and the caller's replace then changes both
    // places. Two different calls give none, since the words do not tell them apart.
    found.removeDuplicates();
    return found.size() == 1 ? std::optional(found.front()) : std::nullopt;
}

}  // namespace

// The cases run from the narrowest edit to the widest: a named piece of code swapped, one study's
// call swapped, then the whole expression rewritten or a line added. Each returns on success, so a
// later case sees only what the earlier ones passed over.
std::optional<qsizetype> applyCode(Change& c, const Target& target, const Said& said) {
    const LineKind kind = target.kind;
    const qsizetype at = target.at;
    const QString named = lineOrKind(c.lines, kind, at);
    // The pair holds indexes into `c.codes`, not text. Without an existing line there is nothing
    // to search, and the request is treated as plain code below.
    if (const auto& pair = said.codePair; pair && at >= 0) {
        // "Replace `a` with `b` in the exit rule": in that line alone.
        const QString old = c.codes.value(pair->first);
        const QString statement = c.lines.statementAt(at);
        if (!statement.contains(old)) {
            c.unmapped.append(aboutLine(c.lines, at, QStringLiteral("it has no `%1`").arg(old)));
            return std::nullopt;
        }
        // A change is proposed only where every touched line is also named, so an edit that
        // skipped this would be held back.
        c.name(at);
        c.lines.setAt(at, QString(statement).replace(old, c.codes.value(pair->second)));
        return at;
    }
    if (said.codes.size() > 1) {
        QStringList written;
        for (const int code : said.codes) {
            written.append(QStringLiteral("`%1`").arg(c.codes.value(code)));
        }
        c.unmapped.append(QStringLiteral("%1 takes one expression, and you wrote %2: say which")
                              .arg(named, written.join(QStringLiteral(" and "))));
        return std::nullopt;
    }
    // `said.codes` must hold at least one index by now: the check above rules out several, not
    // none, and front() of an empty list is undefined.
    const QString code = c.codes.value(said.codes.front());
    const QString statement = at >= 0 ? c.lines.statementAt(at) : QString();
    const std::optional<ExpressionPlace> place = expressionPlace(kind, statement);
    if (!place) {
        c.unmapped.append(QStringLiteral("%1 takes no expression such as `%2`: write the line you "
                                         "want between backticks")
                              .arg(named, code));
        return std::nullopt;
    }
    if (at >= 0) {
        c.name(at);
    }
    // Inserted even where a line of the kind exists, because the words may still add another
    // beside it further down.
    c.addable.insert(kind);
    // Code that compares or joins conditions is a whole rule and cannot stand where a call stood.
    // `ta.sma(close, 50)` can replace the call in `skip if close < ta.sma(close, 20)`, while
    // `ta.rsi(close, 14) > 75` has to replace everything after `skip if`.
    static const QRegularExpression compares(QStringLiteral("[<>]|[=!]=|\\band\\b|\\bor\\b"));
    if (at >= 0 && !said.studies.isEmpty() && !code.contains(compares)) {
        if (const std::optional<QString> call = callOf(statement, said.studies)) {
            c.lines.setAt(at, QString(statement).replace(*call, code));
            return at;
        }
    }
    // "Add a skip rule …" beside the one there is: a kind a strategy holds several of.
    static const QRegularExpression adding(
        QStringLiteral("\\b(?:add|another|second|third|extra|new|also)\\b"));
    // Only these kinds gain a second line; for any other, "new" or "another" still rewrites the
    // line there is. The added line starts without the old one's timeframe or share, which belong
    // to the old expression.
    const bool beside =
        at >= 0 && adding.match(said.words).hasMatch() &&
        (kind == LineKind::skip || kind == LineKind::exitIf || kind == LineKind::target);
    // A score written "… ascending" ranks the lowest first; "descending" the highest.
    QString after = beside ? QString() : place->after;
    static const QRegularExpression ascending(QStringLiteral("\\s*\\bascending\\b"));
    if (kind == LineKind::score) {
        static const QRegularExpression lowest(
            QStringLiteral("\\bascending\\b|\\blowest\\s+first\\b"));
        static const QRegularExpression highest(
            QStringLiteral("\\bdescending\\b|\\bhighest\\s+first\\b"));
        // "Highest first" wins where both are said. The keyword is put in front of the tail
        // because a timeframe has to follow it: " on 1d" becomes " ascending on 1d".
        if (highest.match(said.words).hasMatch()) {
            after.remove(ascending);
        } else if (lowest.match(said.words).hasMatch() && !after.contains(ascending)) {
            after.prepend(QStringLiteral(" ascending"));
        }
    }
    const QString line = place->before + u' ' + code + after;
    if (at >= 0 && !beside) {
        c.lines.setAt(at, line);
        return at;
    }
    // Without `beside` the id is negative here, as an existing line has returned above.
    beside ? c.lines.add(line) : c.lines.set(line);
    // The new line's id is found again by its text: it has no origin in the original text and
    // reads exactly as written. The origin test keeps an identical older line from being returned,
    // and searching from the end takes the last of several equal ones.
    const std::vector<qsizetype> ids = c.lines.ids();
    for (auto i = ids.rbegin(); i != ids.rend(); ++i) {
        if (!c.lines.originAt(*i) && c.lines.statementAt(*i) == line) {
            return *i;
        }
    }
    return std::nullopt;
}

void applyRange(Change& c, const std::optional<Named>& named, const Said& said) {
    QString name = named && named->kind == LineKind::input ? named->input : QString();
    if (name.isEmpty()) {
        // These patterns only serve the reply. "range of length" and "length's range" both yield
        // "length", while a bare "the range" yields an article, which is dropped in favour of the
        // general question.
        static const QRegularExpression of(
            QStringLiteral("\\brange\\s+of\\s+(?:the\\s+|its\\s+)?(\\w+)"));
        static const QRegularExpression before(QStringLiteral("\\b(\\w+)(?:'s)?\\s+range\\b"));
        const auto match = of.match(said.words);
        const QString word =
            match.hasMatch() ? match.captured(1) : before.match(said.words).captured(1);
        c.unmapped.append(
            !word.isEmpty() && word != u"the" && word != u"a" && word != u"its"
                ? QStringLiteral("only an input has a range, and it has no input called \"%1\"")
                      .arg(word)
                : QStringLiteral("only an input has a range: say which input"));
        return;
    }
    const std::optional<qsizetype> line = inputLine(c.lines, name);
    if (!line) {
        c.unmapped.append(QStringLiteral("it has no input called \"%1\"").arg(name));
        return;
    }
    const qsizetype at = *line;
    // The old bounds are matched but not captured, so everything else is put back as written.
    // `input length = 120 (24..240)` splits into "input length = ", "120", " (" and ")", and a
    // range of 24 to 480 makes it `input length = 120 (24..480)`.
    static const QRegularExpression parts(
        QStringLiteral("^(input\\s+\\w+\\s*=\\s*)(-?[\\d.]+)(\\s*\\()\\s*-?[\\d.]+\\s*\\.\\.\\s*-?["
                       "\\d.]+\\s*(\\).*)$"));
    const QString statement = c.lines.statementAt(at);
    const auto match = parts.match(statement);
    // The range is read without a check, so a caller must come here only when the words gave one.
    const auto [low, high] = *said.range;
    // Converted before the match is tested; a failed match gives 0, which the first branch below
    // keeps from being used.
    const double value = match.captured(2).toDouble();
    if (!match.hasMatch()) {
        c.unmapped.append(aboutLine(c.lines, at, QStringLiteral("it has no range to change")));
    } else if (low >= high) {
        c.unmapped.append(QStringLiteral("a range goes from low to high, and %1..%2 does not")
                              .arg(numberText(low), numberText(high)));
    } else if (value < low || value > high) {
        // The bounds themselves are allowed values. An input at 120 given 200..480 is asked about,
        // not moved to 200, so a range request never changes the value.
        c.unmapped.append(
            QStringLiteral("%1 is %2, outside %3..%4: say its new value too")
                .arg(lineWords(c.lines, at), numberText(value), numberText(low), numberText(high)));
    } else {
        c.name(at);
        c.lines.setAt(at, match.captured(1) + match.captured(2) + match.captured(3) +
                              numberText(low) + QStringLiteral("..") + numberText(high) +
                              match.captured(4));
    }
}

namespace {

// The minutes of a bar the line reads: its own `on`, else an hour.
int barMinutes(const QString& statement) {
    // Only the first `on` counts: `on 15m` gives 15, `on 4h` 240 and `on 1d` 1440.
    static const QRegularExpression on(QStringLiteral("\\bon\\s+(\\d+)([mhd])\\b"));
    const auto match = on.match(statement);
    if (!match.hasMatch()) {
        return 60;
    }
    const int count = match.captured(1).toInt();
    return match.captured(2) == u"m"   ? count
           : match.captured(2) == u"h" ? count * 60
                                       : count * 1440;
}

}  // namespace

std::optional<double> barsOf(Change& c, qsizetype at, const Value& length) {
    // Any unit other than "days" is taken as hours, so lengths in other units must not be passed
    // in.
    const double minutes = length.number * (length.unit == u"days" ? 1440 : 60);
    std::vector<qsizetype> reading{at};
    // An input has no timeframe of its own, so the bars are those of the lines that mention its
    // name as a whole word. Other inputs are passed over.
    if (c.lines.kindAt(at) == LineKind::input) {
        static const QRegularExpression name(QStringLiteral("^input\\s+(\\w+)"));
        const QRegularExpression used(
            QStringLiteral("\\b%1\\b").arg(name.match(c.lines.statementAt(at)).captured(1)));
        reading.clear();
        for (const qsizetype i : c.lines.ids()) {
            if (c.lines.kindAt(i) != LineKind::input && c.lines.statementAt(i).contains(used)) {
                reading.push_back(i);
            }
        }
    }
    std::set<int> bars;
    for (const qsizetype each : reading) {
        bars.insert(barMinutes(c.lines.statementAt(each)));
    }
    // The set collapses equal timeframes, so several lines on the same bars still give one answer.
    // An input that no such line mentions leaves the set empty and gets no count either.
    if (bars.size() != 1) {
        c.unmapped.append(aboutLine(c.lines, at,
                                    QStringLiteral("it counts bars, and the lines that read it "
                                                   "read bars of different lengths: say how many "
                                                   "bars")));
        return std::nullopt;
    }
    const double count = minutes / *bars.begin();
    // The tolerance absorbs floating-point error from fractional lengths. 7 days on `4h` bars is
    // 10080 / 240 = 42; 30 hours on `1d` bars is 1800 / 1440 = 1.25 and is asked about.
    if (std::abs(count - std::round(count)) > 1e-9) {
        c.unmapped.append(aboutLine(
            c.lines, at,
            QStringLiteral("it counts bars of %1 minutes, and %2 is %3 of them: say how many bars")
                .arg(*bars.begin())
                .arg(valueWords(length), numberText(count))));
        return std::nullopt;
    }
    return std::round(count);
}

void tellTheNewRanking(Change& c, const QString& before, const QString& after) {
    // The timeframe is left uncaptured, so a score that differs only there, or only in
    // `ascending`, counts as the same ranking and gets no note.
    static const QRegularExpression parts(
        QStringLiteral("^score\\s+(.*?)(\\s+ascending)?(?:\\s+on\\s+\\w+)?$"));
    const auto was = parts.match(before);
    const auto now = parts.match(after);
    const QStringList calls = callsIn(now.captured(1));
    // Matches an expression that is one call from end to end, with one level of brackets inside
    // its arguments. `ta.roc(close, 20)` matches and is replaced without a note; `close /
    // ta.sma(close, 20) - 1` does not, so the reply mentions it.
    static const QRegularExpression oneCall(
        QStringLiteral("^[\\w.]+\\((?:[^()]|\\([^()]*\\))*\\)$"));
    if (!was.hasMatch() || !now.hasMatch() || calls.isEmpty() ||
        was.captured(1) == now.captured(1) || oneCall.match(was.captured(1)).hasMatch()) {
        return;
    }
    c.notes.append(
        QStringLiteral("The score no longer ranks by `%1`: it ranks the %2 %3 first.")
            .arg(was.captured(1),
                 now.captured(2).isEmpty() ? QStringLiteral("highest") : QStringLiteral("lowest"),
                 studyName(calls.front())));
}

// False means only that the words ask for no shift, so the caller may try other readings. True
// covers the refusals too, where the question is already in `c.unmapped`.
bool shiftRebalance(Change& c, qsizetype at, const Said& said) {
    static const QRegularExpression shift(QStringLiteral(
        "(?:(\\d+(?:\\.\\d+)?|an?)\\s*(hours?|minutes?|mins?)\\s+(later|earlier|sooner)|"
        "\\b(later|earlier|sooner|back|forward)\\s+(?:by\\s+)?(\\d+(?:\\.\\d+)?|an?)\\s*(hours?|"
        "minutes?|"
        "mins?))\\b"));
    const auto match = shift.match(said.asked);
    if (!match.hasMatch()) {
        return false;
    }
    // The pattern has two word orders with their own groups: 1 to 3 for "2 hours later", 4 to 6
    // for "back by 30 minutes". Whether group 1 is filled tells which one matched.
    const bool before = !match.captured(1).isEmpty();
    const QString amount = match.captured(before ? 1 : 5);
    const QString unit = match.captured(before ? 2 : 6);
    const QString way = match.captured(before ? 3 : 4);
    // "a" and "an" count as one.
    const double count = amount.front().isDigit() ? amount.toDouble() : 1;
    // Beyond two days any shift moves into another day: the figure is held there before it
    // becomes a whole number of minutes.
    const int minutes =
        static_cast<int>(std::min(count * (unit.startsWith(u'h') ? 60 : 1), 2.0 * 24 * 60));
    // "back" means later, as in "push it back"; "earlier", "sooner" and "forward" all move the
    // time toward the start of the day.
    const int sign = way == u"later" || way == u"back" ? 1 : -1;
    static const QRegularExpression timeOfDay(QStringLiteral("\\b(\\d{2}):(\\d{2})\\b"));
    const QString statement = at >= 0 ? c.lines.statementAt(at) : QString();
    const auto now = timeOfDay.match(statement);
    // This also catches a missing line, whose statement is empty, so `at` is a real line
    // everywhere below.
    if (!now.hasMatch()) {
        c.unmapped.append(QStringLiteral("%1 runs at no time of day to move")
                              .arg(lineOrKind(c.lines, LineKind::rebalance, at)));
        return true;
    }
    int moved = now.captured(1).toInt() * 60 + now.captured(2).toInt() + sign * minutes;
    const bool daily = statement.contains(QStringLiteral(" daily "));
    if (daily) {
        // The remainder of a negative number is negative in C++, hence the added day. 01:00 moved
        // two hours earlier is 60 - 120 = -60, which becomes 1380, or 23:00. On a schedule that is
        // not daily, the same -60 is refused below.
        moved = (moved % (24 * 60) + 24 * 60) % (24 * 60);  // every day: past midnight is fine
    }
    if (moved < 0 || moved >= 24 * 60) {
        c.unmapped.append(QStringLiteral("%1 would move into another day: say the day and the "
                                         "time")
                              .arg(lineWords(c.lines, at)));
        return true;
    }
    c.name(at);
    // Only the matched time is overwritten, so the days and the rest of the line stay. Both parts
    // are padded to two digits: 545 minutes is written 09:05, the form this function can read
    // again.
    c.lines.setAt(at, QString(statement).replace(now.capturedStart(), now.capturedLength(),
                                                 QStringLiteral("%1:%2")
                                                     .arg(moved / 60, 2, 10, QChar(u'0'))
                                                     .arg(moved % 60, 2, 10, QChar(u'0'))));
    return true;
}

// Unlike the edits above, this one names no line and marks no kind as addable, so a caller has to
// do so for the change to be accepted.
bool weightsByScore(Change& c, const Said& said) {
    static const QRegularExpression byScore(QStringLiteral("\\bweight\\s+by\\s+score\\b"));
    if (!byScore.match(said.asked).hasMatch()) {
        return false;
    }
    static const QRegularExpression parts(
        QStringLiteral("^score\\s+(.*?)(\\s+ascending)?(\\s+on\\s+\\w+)?$"));
    const std::vector<qsizetype> score = c.lines.linesOf(LineKind::score);
    // A missing score gives an empty match, so it gets the same answer as a score line the pattern
    // cannot read.
    const auto match =
        score.empty() ? QRegularExpressionMatch() : parts.match(c.lines.statementAt(score.front()));
    if (!match.hasMatch()) {
        c.unmapped.append(QStringLiteral("it has no score to weight by"));
    } else if (!match.captured(2).isEmpty()) {
        c.unmapped.append(aboutLine(
            c.lines, score.front(),
            QStringLiteral("it ranks the lowest first, so weights by it would give the first "
                           "pick the least: write the weight line you want between backticks")));
    } else {
        const std::vector<qsizetype> weights = c.lines.linesOf(LineKind::weight);
        const std::vector<qsizetype> sizing = c.lines.linesOf(LineKind::sizeRisk);
        // The timeframe capture includes its leading space: `score ta.roc(close, 20) on 1d`
        // becomes `weight ta.roc(close, 20) on 1d`.
        const QString line = QStringLiteral("weight ") + match.captured(1) + match.captured(3);
        // The first weight line is rewritten; failing that, a risk sizing line gives up its place,
        // so that the text does not end with both ways of sizing. A new line is written only where
        // neither exists.
        !weights.empty()  ? c.lines.setAt(weights.front(), line)
        : !sizing.empty() ? c.lines.setAt(sizing.front(), line)
                          : c.lines.set(line);
        c.notes.append(QStringLiteral(
            "A pick whose score is 0 or below gets no position: a weight of 0 or less leaves "
            "it out."));
    }
    return true;
}

}  // namespace pm::models
