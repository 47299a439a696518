/*
 * Holds a strategy text as lines that can be edited one statement at a time, and words the
 * difference between two texts. Both jobs tell a statement by its opening keywords through kindOf
 * and do not parse the expression after them. An edit finds a line by id or kind, cuts it up with
 * partsOf, puts the new statement back between the old indentation and comment, and notes the
 * outcome in touched_, added_ or already_. For the wording, describeChanges aligns two lists of
 * lines with compareLines, pairs removed lines with added ones of a like kind, and has
 * describeChange write each pair.
 */
#include "model_server/strategy_lines.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace pm::models {

namespace {

// infoOf uses the enum's value as the row's index, so a new LineKind needs its row at the same
// position here. The ranks end at 45, below the 100 that insert gives a statement with no known
// keyword.
struct KindInfo {
    LineKind kind;
    int rank;           // the formatter's order
    const char* label;  // the keywords the reply names it by
    const char* lead;   // the pattern of those keywords at the start of the statement
};

// In the order of LineKind.
constexpr std::array<KindInfo, 23> kKinds{{
    {LineKind::strategy, 0, "name", "strategy"},
    {LineKind::cap, 1, "cap", "cap"},
    {LineKind::universe, 2, "universe", "universe"},
    {LineKind::input, 10, "input", "input"},
    {LineKind::let, 11, "let", "let"},
    {LineKind::skip, 20, "skip if", "skip\\s+if"},
    {LineKind::score, 21, "score", "score"},
    {LineKind::pick, 22, "pick", "pick"},
    {LineKind::weight, 23, "weight", "weight"},
    {LineKind::sizeRisk, 24, "size risk", "size\\s+risk"},
    {LineKind::rebalance, 25, "rebalance", "rebalance"},
    {LineKind::keep, 26, "keep while rank <=", "keep\\s+while\\s+rank\\s*<="},
    {LineKind::resize, 27, "resize when off by", "resize\\s+when\\s+off\\s+by"},
    {LineKind::enter, 30, "enter only if", "enter\\s+only\\s+if"},
    {LineKind::exitIf, 31, "exit if", "exit\\s+if"},
    {LineKind::exitAfter, 32, "exit after", "exit\\s+after"},
    {LineKind::add, 33, "add if", "add\\s+if"},
    {LineKind::stop, 40, "stop", "stop"},
    {LineKind::target, 41, "target", "target"},
    {LineKind::moveStop, 42, "move stop to entry", "move"},
    {LineKind::trail, 43, "trail", "trail"},
    {LineKind::wait, 44, "after exit wait", "after\\s+exit\\s+wait"},
    {LineKind::kill, 45, "kill at drawdown", "kill\\s+at\\s+drawdown"},
}};

const KindInfo& infoOf(LineKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

// The pattern of each kind's keywords at the start of a statement, made once: every line of a
// change is told by its keyword many times over.
const QRegularExpression& leadOf(LineKind kind) {
    static const std::array<QRegularExpression, kKinds.size()> leads = [] {
        std::array<QRegularExpression, kKinds.size()> out;
        for (std::size_t i = 0; i < kKinds.size(); ++i) {
            // The (?!\w) keeps a keyword from matching the front of a longer word: "cap 5000" is a
            // cap, "capital" is not. The closing \s* takes the blanks after the keyword too, so
            // that removing the match leaves the bare value.
            out[i] = QRegularExpression(
                QStringLiteral("^%1(?!\\w)\\s*").arg(QString::fromLatin1(kKinds[i].lead)));
        }
        return out;
    }();
    return leads[static_cast<std::size_t>(kind)];
}

// A line in its three parts: the indentation, the statement and a trailing comment (with the
// blanks before it); a blank or comment line has no statement.
struct Parts {
    QString indent, statement, comment;
};

// The three parts put together again give the line exactly, which setAt counts on. "  stop 3 *
// ta.atr(14) on 1d  # wide" becomes two blanks, the stop statement, and "  # wide" with its
// leading blanks.
Parts partsOf(const QString& line) {
    Parts parts;
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace()) {
        ++start;
    }
    parts.indent = line.left(start);
    bool quoted = false;
    qsizetype hash = line.size();
    // A # between double quotes is part of the quoted text, as in strategy "Top #1"; the first one
    // outside quotes starts the comment. After a quote that is never closed, a # stays in the
    // statement.
    for (qsizetype i = start; i < line.size(); ++i) {
        if (line[i] == u'"') {
            quoted = !quoted;
        } else if (line[i] == u'#' && !quoted) {
            hash = i;
            break;
        }
    }
    qsizetype end = hash;
    // On a line that is all comment, hash equals start, so nothing is stepped back over and the
    // statement comes out empty.
    while (end > start && line[end - 1].isSpace()) {
        --end;
    }
    parts.statement = line.mid(start, end - start);
    parts.comment = line.mid(end);
    return parts;
}

// An ATR distance, "3 * ta.atr(14) on 1d": its multiple, then the rest (length, timeframe).
const QRegularExpression& atrDistance() {
    // The ATR length must be written in digits: "2 * ta.atr(length)" does not match and is shown
    // as it stands.
    static const QRegularExpression atr(QStringLiteral(
        "(-?\\d+(?:\\.\\d+)?)\\s*\\*\\s*(ta\\.atr\\(\\s*\\d+\\s*\\)(?:\\s+on\\s+\\w+)?)"));
    return atr;
}

// Gives an empty string for a value without an ATR distance, so two such values count as equal in
// describeChange.
QString atrRest(const QString& value) {
    return atrDistance().match(value).captured(2);
}

QString withAtrShort(QString value) {
    return value.replace(atrDistance(), QStringLiteral("\\1 × ATR"));
}

// The statement's keywords and its value (the value of an input without its "=").
std::pair<QString, QString> labelAndValue(const QString& statement) {
    const std::optional<LineKind> kind = kindOf(statement);
    if (!kind) {
        return {statement, QString()};
    }
    const KindInfo& info = infoOf(*kind);
    // The lead of this kind is just "move"; removing it would leave "stop to entry" as if that
    // were a value.
    if (*kind == LineKind::moveStop) {
        return {statement, QString()};
    }
    QString value = statement;
    value.remove(leadOf(info.kind));
    QString label = QString::fromLatin1(info.label);
    if (*kind == LineKind::input || *kind == LineKind::let) {
        // The name moves into the label: "input length = 14 (2..100)" gives "input length" and "14
        // (2..100)". Two inputs of different names therefore have different labels, and
        // describeChange writes both in full.
        static const QRegularExpression named(QStringLiteral("^(\\w+)\\s*=?\\s*"));
        const auto match = named.match(value);
        label += u' ' + match.captured(1);
        value = value.mid(match.capturedLength());
    }
    return {label, value.trimmed()};
}

QString joined(const QString& label, const QString& value) {
    return value.isEmpty() ? label : label + u' ' + value;
}

}  // namespace

// No two leads can match the same statement, so the order of the rows does not decide the result.
// Matching is case-sensitive: "Stop 3" has no kind.
std::optional<LineKind> kindOf(const QString& statement) {
    const QString s = statement.trimmed();
    if (s.isEmpty() || s.startsWith(u'#')) {
        return std::nullopt;
    }
    for (const KindInfo& info : kKinds) {
        if (leadOf(info.kind).match(s).hasMatch()) {
            return info.kind;
        }
    }
    return std::nullopt;
}

QString labelOf(LineKind kind) {
    return QString::fromLatin1(infoOf(kind).label);
}

QString describe(const QString& statement) {
    const auto [label, value] = labelAndValue(statement.trimmed());
    return joined(label, withAtrShort(value));
}

QString describeChange(const QString& before, const QString& after) {
    const auto [was, old] = labelAndValue(before.trimmed());
    const auto [is, now] = labelAndValue(after.trimmed());
    const std::optional<LineKind> kind = kindOf(before);
    // Different labels mean a different keyword or a renamed input or let, where "label old → new"
    // would hide half the change. A move stop line has no value to put after the arrow, so it is
    // written whole as well.
    if (was != is || kind == LineKind::moveStop) {
        return describe(before) + QStringLiteral(" → ") + describe(after);
    }
    // A rule of expressions reads as a whole: the line as it was and as it is (weights by an
    // expression too).
    if (kind == LineKind::skip || kind == LineKind::score || kind == LineKind::exitIf ||
        kind == LineKind::enter || kind == LineKind::add || kind == LineKind::let ||
        kind == LineKind::weight) {
        return before.trimmed() + QStringLiteral(" → ") + after.trimmed();
    }
    // "3 × ATR → 2 × ATR" where only the multiple changed; every word where more did.
    const bool sameAtr = atrRest(old) == atrRest(now);
    // From "stop 3 * ta.atr(14) on 1d" to "stop 2 * ta.atr(14) on 1d" both rests are "ta.atr(14)
    // on 1d", which gives "stop 3 × ATR → 2 × ATR". With ta.atr(20) on the second side the rests
    // differ, and both distances are written out so that the new length shows.
    return joined(was, sameAtr ? withAtrShort(old) : old) + QStringLiteral(" → ") +
           (sameAtr ? withAtrShort(now) : now);
}

QString statementOf(const QString& line) {
    return partsOf(line).statement;
}

NoSuchLine::NoSuchLine(qsizetype id)
    : std::out_of_range("the change read line " + std::to_string(id) +
                        ", which the text does not hold") {}

// Splitting yields at least one line even for an empty text, and a final newline yields a last
// blank line, so joining the lines gives the same text back. Ids start equal to places, and
// nextId_ starts just past them.
StrategyLines::StrategyLines(const QString& text) : original_(text.split(u'\n')) {
    for (qsizetype i = 0; i < original_.size(); ++i) {
        lines_.push_back(Line{.text = original_[i], .id = i, .origin = i});
    }
    nextId_ = original_.size();
}

// The reference points into lines_, so it must not be used after a line is inserted or erased.
const StrategyLines::Line& StrategyLines::lineOf(qsizetype at) const {
    const auto line =
        std::ranges::find_if(lines_, [at](const Line& each) { return each.id == at; });
    if (line == lines_.end()) {
        throw NoSuchLine(at);
    }
    return *line;
}

StrategyLines::Line& StrategyLines::lineOf(qsizetype at) {
    // as_const picks the const overload; without it this function would call itself for ever.
    return const_cast<Line&>(std::as_const(*this).lineOf(at));
}

// A copy of the ids, so a caller can go on looping over it while lines are added or removed.
std::vector<qsizetype> StrategyLines::ids() const {
    std::vector<qsizetype> out;
    out.reserve(lines_.size());
    for (const Line& line : lines_) {
        out.push_back(line.id);
    }
    return out;
}

bool StrategyLines::holds(qsizetype at) const {
    return std::ranges::any_of(lines_, [at](const Line& each) { return each.id == at; });
}

QString StrategyLines::text() const {
    return lines().join(u'\n');
}

QStringList StrategyLines::lines() const {
    QStringList out;
    for (const Line& line : lines_) {
        out.append(line.text);
    }
    return out;
}

QString StrategyLines::statementAt(qsizetype at) const {
    return partsOf(lineOf(at).text).statement;
}

std::optional<LineKind> StrategyLines::kindAt(qsizetype at) const {
    return kindOf(statementAt(at));
}

std::optional<qsizetype> StrategyLines::originAt(qsizetype at) const {
    return lineOf(at).origin;
}

std::vector<qsizetype> StrategyLines::linesOf(LineKind kind) const {
    std::vector<qsizetype> out;
    for (const Line& line : lines_) {
        if (kindOf(partsOf(line.text).statement) == kind) {
            out.push_back(line.id);
        }
    }
    return out;
}

qsizetype StrategyLines::find(LineKind kind) const {
    const std::vector<qsizetype> all = linesOf(kind);
    // Ids start at 0, so -1 can stand for "no such line".
    return all.empty() ? -1 : all.front();
}

std::optional<QString> StrategyLines::statement(LineKind kind) const {
    const qsizetype at = find(kind);
    return at < 0 ? std::nullopt : std::optional(statementAt(at));
}

void StrategyLines::setAt(qsizetype at, const QString& statement) {
    Line& line = lineOf(at);
    const Parts parts = partsOf(line.text);
    // Runs of blanks are evened out before comparing, so a statement that differs only in spacing
    // leaves the line as it was written and is listed in already_.
    if (parts.statement.simplified() == statement.simplified()) {
        already_.append(describe(parts.statement));
        return;
    }
    line.text = parts.indent + statement + parts.comment;
    // A line added since the start has no origin, and changing it leaves touched_ alone: that set
    // holds places in the original text only.
    if (line.origin) {
        touched_.insert(*line.origin);
    }
}

void StrategyLines::set(const QString& statement) {
    const std::optional<LineKind> kind = kindOf(statement);
    // A statement with no known keyword has no line to replace and is inserted.
    const qsizetype at = kind ? find(*kind) : -1;
    if (at < 0) {
        insert(statement);
        return;
    }
    setAt(at, statement);
}

void StrategyLines::add(const QString& statement) {
    for (const Line& line : lines_) {
        // Compares with every line, whatever its kind, and ignores indentation, trailing comments
        // and spacing.
        if (partsOf(line.text).statement.simplified() == statement.simplified()) {
            already_.append(describe(statement));
            return;
        }
    }
    insert(statement);
}

void StrategyLines::insert(const QString& statement) {
    const std::optional<LineKind> kind = kindOf(statement);
    const int rank = kind ? infoOf(*kind).rank : 100;
    // Places in the text, not ids: after the last line that comes before it in the formatter's
    // order, else before the first statement, else (a text of comments and blank lines only)
    // after the last comment, so that the text's end stays its end.
    qsizetype after = -1, first = -1, written = 0;
    for (qsizetype i = 0; i < size(); ++i) {
        const QString& text = lines_[static_cast<std::size_t>(i)].text;
        written = text.trimmed().isEmpty() ? written : i + 1;
        const std::optional<LineKind> here = kindOf(partsOf(text).statement);
        if (!here) {
            continue;
        }
        first = first < 0 ? i : first;
        // With <=, a line of the same kind goes below those already there: a second target lands
        // under the first. The rank of 100 puts an unknown statement after the last known one.
        if (infoOf(*here).rank <= rank) {
            after = i;
        }
    }
    // With ranks 0, 2, 25 and 40 in the text, a weight (23) goes right after the universe (2). For
    // "# notes" and a closing blank line, written is 1, so the new line goes between them and the
    // final newline is kept.
    const qsizetype place = after >= 0 ? after + 1 : first >= 0 ? first : written;
    lines_.insert(lines_.begin() + place,
                  Line{.text = statement, .id = nextId_++, .origin = std::nullopt});
    added_ = true;
}

void StrategyLines::removeAt(qsizetype at) {
    const Line& line = lineOf(at);
    // The origin must be noted before the erase, which leaves this reference pointing at something
    // else.
    if (line.origin) {
        touched_.insert(*line.origin);
    }
    // The place is worked out from the address because an id stops matching its place once lines
    // have been added or removed.
    lines_.erase(lines_.begin() + (&line - lines_.data()));
}

void StrategyLines::remove(LineKind kind) {
    const qsizetype at = find(kind);
    if (at < 0) {
        already_.append(QStringLiteral("no ") + labelOf(kind));
        return;
    }
    removeAt(at);
}

bool StrategyLines::replace(const QString& from, const QString& to) {
    bool found = false;
    // Works on the statement alone, so the same words in a trailing comment stay. Every occurrence
    // within a statement is replaced.
    for (const qsizetype i : ids()) {
        const QString statement = statementAt(i);
        if (!statement.contains(from)) {
            continue;
        }
        found = true;
        setAt(i, QString(statement).replace(from, to));
    }
    return found;
}

std::vector<LineHunk> compareLines(const QStringList& before, const QStringList& after) {
    const std::size_t n = static_cast<std::size_t>(before.size());
    const std::size_t m = static_cast<std::size_t>(after.size());
    // Common-subsequence lengths of every pair of suffixes; strategy texts are short.
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // common[i][j] is the length of the longest common run of lines, gaps allowed, from i and j to
    // the ends. It is filled from the end because each cell reads the next row and column; the
    // extra row and column of zeros are the empty suffixes.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] = before[qsizetype(i)] == after[qsizetype(j)]
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    std::vector<LineHunk> hunks;
    LineHunk open;
    const auto close = [&] {
        if (!open.removed.empty() || !open.added.empty()) {
            // The vectors' contents are unspecified after the move, so open is reset before it
            // gathers the next stretch.
            hunks.push_back(std::move(open));
            open = {};
        }
    };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && before[qsizetype(i)] == after[qsizetype(j)]) {
            close();
            ++i;
            ++j;
        } else if (j >= m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            open.removed.push_back(qsizetype(i++));
        } else {
            open.added.push_back(qsizetype(j++));
        }
    }
    // Texts that differ at their end leave a hunk open when the walk stops.
    close();
    return hunks;
}

QStringList describeChanges(const QStringList& before, const QStringList& after) {
    QStringList out;
    const auto described = [](const QString& line) {
        const QString statement = statementOf(line);
        return statement.isEmpty() ? QStringLiteral("\"%1\"").arg(line.trimmed())
                                   : describe(statement);
    };
    for (const LineHunk& hunk : compareLines(before, after)) {
        // A line changed in place pairs with the next added line of its kind; the rest were
        // removed or added.
        std::vector<bool> paired(hunk.added.size(), false);
        // Equal weights and a risk per position stand in each other's place.
        const auto family = [](const QString& line) {
            const std::optional<LineKind> kind = kindOf(statementOf(line));
            return kind == LineKind::sizeRisk ? std::optional(LineKind::weight) : kind;
        };
        for (const qsizetype was : hunk.removed) {
            const std::optional<LineKind> kind = family(before[was]);
            std::optional<std::size_t> match;
            // A blank line or comment has no kind, so it is never paired and is told as removed or
            // added. Pairing stays within the hunk and takes added lines in order, each once.
            for (std::size_t k = 0; kind && k < hunk.added.size() && !match; ++k) {
                if (!paired[k] && family(after[hunk.added[k]]) == kind) {
                    match = k;
                }
            }
            if (match) {
                paired[*match] = true;
                // A weight paired with a size risk has another label, so describeChange writes
                // both statements in full.
                out.append(describeChange(statementOf(before[was]),
                                          statementOf(after[hunk.added[*match]])));
            } else {
                out.append(QStringLiteral("removed ") + described(before[was]));
            }
        }
        for (std::size_t k = 0; k < hunk.added.size(); ++k) {
            if (!paired[k]) {
                out.append(QStringLiteral("added ") + described(after[hunk.added[k]]));
            }
        }
    }
    return out;
}

}  // namespace pm::models
