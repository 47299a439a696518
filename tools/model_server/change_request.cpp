// How the responder makes a change request: the strategy with the lines the words name changed,
// or what it could not map.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

#include "model_server/change_code.h"
#include "model_server/change_examples.h"
#include "model_server/change_state.h"
#include "model_server/change_stretches.h"
#include "model_server/change_targets.h"
#include "model_server/change_words.h"
#include "model_server/line_editors.h"
#include "model_server/line_values.h"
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

// Each statement the trader writes out between backticks: in place of the line of its kind, or
// beside it for the kinds a strategy may hold several of.
void writtenStatements(Change& c, QString& asked) {
    static const QRegularExpression code(QStringLiteral("`([^`\\n]+)`"));
    QString rest;
    qsizetype from = 0;
    for (auto it = code.globalMatch(asked); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString statement = match.captured(1).trimmed();
        const std::optional<LineKind> kind = kindOf(statement);
        if (!kind) {
            continue;  // an expression: read with the words (change_code.h)
        }
        rest += asked.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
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
    asked = rest + asked.mid(from);
}

// A pick the keep rule would rank below: "keep while rank <= 5" with "pick top 6".
void checkTheLinesAgree(Change& c) {
    const std::optional<QString> pick = c.lines.statement(LineKind::pick);
    const std::optional<QString> keep = c.lines.statement(LineKind::keep);
    const std::optional<Value> top = pick ? valueOf(LineKind::pick, *pick) : std::nullopt;
    const std::optional<Value> rank = keep ? valueOf(LineKind::keep, *keep) : std::nullopt;
    const StrategyLines before(c.lines.original().join(u'\n'));
    const bool changed =
        pick != before.statement(LineKind::pick) || keep != before.statement(LineKind::keep);
    if (top && rank && changed && rank->number < top->number) {
        c.unmapped.append(QStringLiteral("`%1` would be less than `%2`: the keep rule ranks at "
                                         "least as far as the pick")
                              .arg(*keep, *pick));
    }
}

// The inputs the text as it was used and the text as changed uses in no line, each said: "The
// input `lookback` is no longer used by any line."
QStringList inputsLeftUnused(const StrategyLines& lines) {
    const auto used = [](const QStringList& text, const QString& name) {
        const QRegularExpression word(
            QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)));
        return std::any_of(text.begin(), text.end(), [&](const QString& line) {
            const QString statement = statementOf(line);
            return kindOf(statement) != LineKind::input && statement.contains(word);
        });
    };
    QStringList out;
    for (const QString& name : inputNames(lines)) {
        if (used(lines.original(), name) && !used(lines.lines(), name)) {
            out.append(QStringLiteral("The input `%1` is no longer used by any line.").arg(name));
        }
    }
    return out;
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
    const std::vector<qsizetype> ids = c.lines.ids();
    for (const LineHunk& hunk : compareLines(c.lines.original(), now)) {
        for (const qsizetype removed : hunk.removed) {
            if (!c.lines.touched().contains(removed)) {
                c.unmapped.append(
                    QStringLiteral("it would also change `%1`, which you did not name")
                        .arg(c.lines.original()[removed].trimmed()));
            }
        }
        for (const qsizetype added : hunk.added) {
            const qsizetype id = ids[static_cast<std::size_t>(added)];
            const std::optional<qsizetype> origin = c.lines.originAt(id);
            const std::optional<LineKind> kind = c.lines.kindAt(id);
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

// What the words asked for that is so already, as the change leaves the text: a line that
// stands as it stood ("stop 3 × ATR"), or a kind of line it has none of ("no trail"); not a line
// one part set to what another part had just made of it.
QStringList alreadySo(const StrategyLines& lines) {
    QStringList out;
    for (const QString& said : lines.already()) {
        bool so = false;
        for (const qsizetype at : lines.ids()) {
            const std::optional<qsizetype> origin = lines.originAt(at);
            so = so || (origin && describe(lines.statementAt(at)) == said &&
                        statementOf(lines.original()[*origin]) == lines.statementAt(at));
        }
        for (int k = 0; k <= static_cast<int>(LineKind::kill); ++k) {
            const auto kind = static_cast<LineKind>(k);
            so = so ||
                 (said == QStringLiteral("no ") + labelOf(kind) && lines.linesOf(kind).empty());
        }
        if (so && !out.contains(said)) {
            out.append(said);
        }
    }
    return out;
}

// The statements of the lines that stood in the original text, by where they stood.
std::map<qsizetype, QString> statementsByOrigin(const StrategyLines& lines) {
    std::map<qsizetype, QString> out;
    for (const qsizetype i : lines.ids()) {
        if (const std::optional<qsizetype> origin = lines.originAt(i)) {
            out.emplace(*origin, lines.statementAt(i));
        }
    }
    return out;
}

// Whether a later part of an ask sets a number of a line that an earlier part set already
// ("pick 2, top 4"), not another of its numbers ("pick 4 and the short leg to 3").
bool setTwice(const QString& original, const QString& first, const QString& second) {
    const std::vector<double> was = numbersIn(original);
    const std::vector<double> once = numbersIn(first);
    const std::vector<double> twice = numbersIn(second);
    const auto differs = [](const std::vector<double>& a, const std::vector<double>& b,
                            std::size_t i) {
        return (i < a.size()) != (i < b.size()) || (i < a.size() && a[i] != b[i]);
    };
    for (std::size_t i = 0; i < std::max(once.size(), twice.size()); ++i) {
        if (differs(was, once, i) && differs(once, twice, i)) {
            return true;
        }
    }
    return false;
}

// What one part of an ask did: whether it spoke of the strategy at all (a line, a number or code
// that is not dropped), and the line it read where it named one.
struct PartRead {
    bool spoke = false;
    std::optional<Target> target;
};

// What one part of an ask does, against the lines as the parts before it left them: the line it
// names changed, or why not in `c.unmapped`.
PartRead readStretch(Change& c, const Stretch& stretch, std::map<LineKind, QString>& takenOut,
                     std::map<qsizetype, QString>& setBy) {
    const Said& said = stretch.said;
    if (said.range) {
        if (stretch.named && stretch.named->kind != LineKind::input) {
            // "Between 3 and 5 picks": a line of one value.
            c.unmapped.append(QStringLiteral("%1 takes one value, not a range: say which")
                                  .arg(kindWords(stretch.named->kind)));
        } else {
            applyRange(c, stretch.named, said);
        }
        return {.spoke = true};
    }
    if (const std::optional<QString>& word = said.unknownStudy) {
        c.unmapped.append(
            QStringLiteral("the strategy language has no study called \"%1\"; its moving "
                           "averages are SMA, EMA, WMA, HMA, RMA and VWMA")
                .arg(*word));
        return {.spoke = true};
    }
    const Target target = stretch.named ? targetOf(c.lines, *stretch.named, said)
                                        : targetByWhatItHolds(c.lines, said);
    if (target.none) {
        // A number that names no line and stands in none is not dropped, nor is code.
        if (const auto& pair = said.codePair) {
            // Written in place wherever the old stands, as a quoted pair is.
            const QString old = c.codes.value(pair->first);
            if (c.lines.replace(old, c.codes.value(pair->second))) {
                c.nameTouched();
            } else {
                c.unmapped.append(QStringLiteral("no line has `%1`").arg(old));
            }
            return {.spoke = true};
        }
        if (!said.codes.empty()) {
            c.unmapped.append(QStringLiteral("no line is named for `%1`: say which line it is")
                                  .arg(c.codes.value(said.codes.front())));
            return {.spoke = true};
        }
        if (said.timeframe && !said.becomes && !said.relative) {
            c.unmapped.append(
                QStringLiteral("no line is named for \"on %1\": say which line it is for")
                    .arg(*said.timeframe));
            return {.spoke = true};
        }
        if (said.share && !said.becomes && !said.relative) {
            c.unmapped.append(
                QStringLiteral("no target is named to sell %1%").arg(numberText(*said.share)));
            return {.spoke = true};
        }
        if (said.becomes || said.relative) {
            c.unmapped.append(QStringLiteral("no line is named for %1")
                                  .arg(said.becomes
                                           ? valueWords(*said.becomes)
                                           : QStringLiteral("\"%1\"").arg(said.relative->words)));
            return {.spoke = true};
        }
        return {};
    }
    if (said.relative && !said.relative->besides.isEmpty()) {
        c.unmapped.append(
            QStringLiteral("no line is named for \"%1\"").arg(said.relative->besides));
        return {.spoke = true, .target = target};
    }
    // A line an earlier part took out, that this one changes: "delete the stop and move the stop
    // to the hourly" says two things of one line.
    if (const auto out = takenOut.find(target.kind);
        out != takenOut.end() && target.at < 0 && !said.removal) {
        c.unmapped.append(
            QStringLiteral("the words take out %1 and change it too: say which it should be")
                .arg(QStringLiteral("%1 `%2`").arg(kindWords(target.kind), out->second)));
        return {.spoke = true, .target = target};
    }
    const std::map<qsizetype, QString> before = statementsByOrigin(c.lines);
    if (!target.why.isEmpty() && said.every && !target.several.empty()) {
        // "Both", "each": every line the words fit, the last first, so that a removal
        // leaves the others where they stand.
        for (auto at = target.several.rbegin(); at != target.several.rend(); ++at) {
            apply(c, Target{.kind = c.lines.kindAt(*at).value_or(target.kind), .at = *at}, said);
        }
    } else if (!target.why.isEmpty()) {
        c.unmapped.append(target.why);
    } else {
        apply(c, target, said);
    }
    const std::map<qsizetype, QString> after = statementsByOrigin(c.lines);
    for (const auto& [origin, statement] : before) {
        if (!after.contains(origin)) {
            if (const std::optional<LineKind> kind = kindOf(statement)) {
                takenOut.emplace(*kind, statement);
            }
        }
    }
    // A line two stretches of the words set ("pick 2, keep top 4" where "top 4" is the
    // pick's) is asked about: they do not say which.
    // Only a number of its own counts: "rebalance daily, 00:10 UTC" says more of one line.
    const bool numbers = said.becomes || said.relative || said.share;
    std::set<qsizetype> set;
    for (const auto& [origin, statement] : after) {
        if (const auto was = before.find(origin); was != before.end() && was->second != statement) {
            set.insert(origin);
        }
    }
    // A line the stretch removed sets nothing.
    if (const std::optional<qsizetype> named =
            c.lines.holds(target.at) ? c.lines.originAt(target.at) : std::nullopt;
        named && givesValue(said) && after.contains(*named)) {
        set.insert(*named);  // "stop 2 ATR" of a stop of 2 ATR sets it too
    }
    for (const qsizetype origin : numbers ? set : std::set<qsizetype>{}) {
        const QString now = after.at(origin);
        const auto [at, first] = setBy.emplace(origin, now);
        if (!first && at->second != now &&
            setTwice(statementOf(c.lines.original()[origin]), at->second, now)) {
            c.unmapped.append(QStringLiteral("the words give `%1` twice, as `%2` and as `%3`: "
                                             "say which it should be")
                                  .arg(c.lines.original()[origin].trimmed(), at->second, now));
        }
        at->second = now;
    }
    return {.spoke = true, .target = target};
}

// What the reply offers to change: the strategy's lines by their kinds, and the lines it can
// add, with the example given, else one from a number the text has.
QString whatItCanChange(const StrategyLines& lines, const QString& given) {
    QStringList has;
    std::optional<QString> example;
    for (const qsizetype i : lines.ids()) {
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
    if (!given.isEmpty()) {
        example = given;
    }
    return out + QStringLiteral(", for example %1.")
                     .arg(example.value_or(QStringLiteral("\"change the stop to 2 ATR\"")));
}

}  // namespace

QString changeableLines(const QString& text, const QString& example) {
    return whatItCanChange(StrategyLines(text), example);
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
    CodeSpans code = maskCode(asked, inputNames(c.lines) + letNames(c.lines));
    c.codes = code.codes;
    asked = code.words;
    // "Make the exit the same as the skip rule but with …": one line written after another is
    // the trader's to write.
    static const QRegularExpression copying(
        QStringLiteral(
            "\\b(?:the\\s+)?same\\s+as\\s+the\\b|\\bcopy\\s+(?:of\\s+)?the\\b|\\bmirror\\s+the\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (copying.match(asked).hasMatch()) {
        c.unmapped.append(QStringLiteral(
            "I make no line the same as another: write the line you want between backticks"));
    }
    bool spoken = !c.lines.touched().empty() || c.lines.added() || !c.lines.already().isEmpty() ||
                  !c.unmapped.isEmpty();
    // The original lines a stretch of the words has set, with what it made of them; those one
    // took out, by their kind.
    std::map<qsizetype, QString> setBy;
    std::map<LineKind, QString> takenOut;
    struct Before {
        QString text;
        qsizetype unmapped, unclear, already;
    };
    QString example;
    for (const Stretch& stretch : stretchesOf(asked, inputNames(c.lines), contracts)) {
        const Before was{.text = c.lines.text(),
                         .unmapped = c.unmapped.size(),
                         .unclear = c.unclear.size(),
                         .already = c.lines.already().size()};
        const PartRead part = readStretch(c, stretch, takenOut, setBy);
        const std::optional<Target>& read = part.target;
        spoken = spoken || part.spoke;
        const qsizetype at = !read ? -1 : !read->several.empty() ? read->several.front() : read->at;
        const bool held = c.lines.holds(at);
        const LineKind kind = !read  ? LineKind::strategy
                              : held ? c.lines.kindAt(at).value_or(read->kind)
                                     : read->kind;
        if (read && kind != LineKind::strategy && example.isEmpty() &&
            (c.unmapped.size() > was.unmapped || c.unclear.size() > was.unclear)) {
            const Said& said = stretch.said;
            if (held && said.was && holdsNumber(c.lines.statementAt(at), said.was->number)) {
                // "The 14 stands in 2 lines": the number as the words named it, in one of them.
                example = QStringLiteral("\"change the %1 in %2 to %3\"")
                              .arg(numberText(said.was->number), kindWords(kind),
                                   numberText(said.becomes ? said.becomes->number
                                                           : said.was->number + 1));
            } else {
                example = exampleAsk(c.lines, kind, held ? at : -1);
            }
        }
        if (read && !read->none && was.text == c.lines.text() &&
            c.unmapped.size() == was.unmapped && c.unclear.size() == was.unclear &&
            c.lines.already().size() == was.already) {
            // Each part of an ask is read, or the ask is refused: none goes without a word.
            c.unmapped.append(
                QStringLiteral("I could not read what \"%1\" asks of %2")
                    .arg(stretch.said.original.trimmed(),
                         lineOrKind(c.lines, read->kind, c.lines.holds(read->at) ? read->at : -1)));
        }
    }
    if (!spoken) {
        return std::nullopt;
    }
    // Changes it can make beside a line named without a value are not made alone: the ask is
    // read whole, or asked about.
    if (!c.lines.touched().empty() || c.lines.added()) {
        for (const QString& line : c.unclear) {
            c.unmapped.append(QStringLiteral("you did not say what to make of ") + line);
        }
    }
    checkTheLinesAgree(c);
    checkAgainstTheWords(c);
    StrategyChange out{.text = c.lines.text(),
                       .changes = describeChanges(c.lines.original(), c.lines.lines()),
                       .already = alreadySo(c.lines),
                       .unclear = c.unclear,
                       .unmapped = c.unmapped,
                       .notes = c.notes + inputsLeftUnused(c.lines),
                       .example = example};
    return out;
}

}  // namespace pm::models
