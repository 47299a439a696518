#include "model_server/change_stretches.h"

#include "model_server/change_code.h"
#include "model_server/change_tokens.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace pm::models {

namespace {

// --- Where the words speak of a kind of line

struct Mention {
    qsizetype start = 0, end = 0;
    Named named;
};

// "The second at 5 ATR": a target by its count, where the clause names targets.
const QString kOrdinalTarget = QStringLiteral(
    "\\b(?:the\\s+)?(?:first|second|third|1st|2nd|3rd|last)(?=\\s+(?:one\\s+)?(?:at|to|of|should)"
    "\\b)");

const QString kCounts = QStringLiteral("\\d+|one|two|three|four|five|six|seven|eight|nine|ten");

std::vector<std::pair<Named, QRegularExpression>> mentionPatterns() {
    const auto kind = [](LineKind k) { return Named{.kind = k}; };
    // The first pattern to claim a stretch of the words has it: a trailing stop is the trail's,
    // "move the stop" the rule's, "2 lowest" the pick count's, "exit after" the exit after's.
    return {
        {kind(LineKind::trail), wordsPattern(QStringLiteral("\\btrail(?:ing)?(?:\\s+stop)?s?\\b"))},
        {kind(LineKind::moveStop),
         wordsPattern(QStringLiteral(
             "\\bmove\\s+(?:the\\s+)?stop\\s+to\\s+(?:the\\s+)?(?:entry|break[- ]?even)"
             "(?:\\s+after\\s+(?:the\\s+)?first\\s+target)?\\b|\\bmove\\s+of\\s+the\\s+stop\\b|"
             "\\bstop\\s+move\\b|\\bbreak[- ]?even\\s+(?:move|rule)\\b"))},
        {kind(LineKind::exitAfter),
         wordsPattern(
             QStringLiteral("\\bexit\\s+after\\b|\\bhold\\s+(?:for|at\\s+most)\\b|"
                            "\\bnever\\s+hold\\b|\\bhold\\s+(?:\\w+\\s+){0,2}?no\\s+(?:more|"
                            "longer)\\s+than\\b|\\bmax(?:imum)?\\s+hold(?:ing)?(?:\\s+"
                            "(?:time|period))?\\b|"
                            "\\bhold(?:ing)?\\s+(?:(?:the\\s+|each\\s+)?positions?|them|"
                            "trades?|time|period)\\b"))},
        {kind(LineKind::wait),
         wordsPattern(QStringLiteral(
             "\\bafter\\s+(?:an\\s+)?exit,?\\s+wait\\b|\\b(?:the|its)\\s+wait(?:ing)?(?:\\s+(?:"
             "time\\s+)?after\\s+(?:an\\s+|each\\s+|every\\s+)?exits?)?\\b|\\bcool(?:ing)?[- "
             "]?"
             "(?:down|off)\\b|\\bwait(?:ing)?\\s+after\\s+(?:an\\s+|"
             "each\\s+)?"
             "exits?\\b|\\bwait\\s+\\d+\\s+rebalances?(?:\\s+after\\s+(?:an?\\s+|each\\s+|every\\s+"
             ")?"
             "exits?)?\\b"))},
        {kind(LineKind::exitIf), wordsPattern(QStringLiteral("\\bexit\\s+if\\b"))},
        {Named{.kind = LineKind::exitIf, .eitherExit = true},
         wordsPattern(QStringLiteral("\\bexit(?:s|ing)?\\b|\\bsell\\s+(?:when|if)\\b"))},
        {kind(LineKind::stop),
         wordsPattern(QStringLiteral(
             "\\bstop(?:[- "
             "]?loss)?(?:es|s)?\\b(?!\\s+(?:using|trading|taking|doing|buying|selling)\\b)"))},
        {kind(LineKind::target),
         wordsPattern(QStringLiteral("\\b(?:profit\\s+)?targets?\\b|\\btake[- ]profits?\\b|"
                                     "\\bsell(?:s|ing)?\\s+(?:off\\s+)?\\d+(?:\\.\\d+)?\\s*%|") +
                      kOrdinalTarget)},
        {kind(LineKind::pick),
         wordsPattern(
             QStringLiteral(
                 "\\bpick(?:s|ed)?\\b|\\b(?:top|best|strongest|hold(?:s|ing)?|held)\\s+(?:%1)\\b|"
                 "\\b(?:fewer|more|less)\\s+(?:names|contracts|coins|positions|symbols|markets|"
                 "holdings)\\b|\\b(?:no\\s+more\\s+than|at\\s+most|up\\s+to|max(?:imum)?(?:\\s+of)?"
                 ")\\s+"
                 "(?:%1)\\s+(?:positions|names|contracts|coins|holdings)\\b|"
                 "\\b(?:%1)\\s+(?:contracts?|symbols?|markets?|names?|coins?|lowest|"
                 "highest|strongest|weakest|best|worst)\\b|long/short|long\\s+and\\s+short|"
                 "\\bgo\\s+short\\b|\\bshort\\s+(?:the\\s+)?bottom(?:\\s+\\d+)?\\b|"
                 "\\bshort\\s+(?:the|side|leg|book)\\b|\\bshorts\\b|"
                 "\\bshorting\\b|\\blong[- ]only\\b")
                 .arg(kCounts))},
        {kind(LineKind::rebalance),
         wordsPattern(QStringLiteral(
             "(?<!\\d\\s)\\brebalanc\\w*|\\bschedule\\b|\\bhourly\\b|\\bdaily\\b|\\bweekly\\b|"
             "\\b(?:trade|run|check)s?\\s+every\\b|"
             "\\bevery\\s+"
             "(?:\\d+\\s*(?:h\\b|hours?)|hour|day|week)\\b|\\bonce\\s+a\\s+(?:day|week)\\b|"
             "\\b(?:every|on|each)\\s+(?:mon|tues|wednes|thurs|fri|satur|sun)days?\\b|"
             "(?<![\\d:])\\b\\d{1,2}:\\d{2}\\b"))},
        {kind(LineKind::weight),
         wordsPattern(QStringLiteral(
             "\\bweight\\s+by\\s+score\\b|\\bweight\\w*|\\bequal(?:ly)?\\b|\\brisk\\b"))},
        {kind(LineKind::keep),
         wordsPattern(QStringLiteral(
             "\\bkeep\\s+(?:while|rule|holding|(?:the\\s+)?(?:top|best)|up\\s+to|at\\s+most|ranks?)"
             "\\b|"
             "\\bkeep\\s+(?:the\\s+)?\\d+\\b(?!\\s*(?:picks?|contracts?|symbols?|markets?|names?|"
             "coins?|positions?|holdings?|%|atrs?|days?|hours?|bars?)\\b)|"
             "\\brank\\s+(?:is\\s+)?at\\s+most\\b|"
             // The rule as a noun: "the keep at 10", "set keep to 8".
             "\\b(?:the|set|change|make)\\s+keep\\b(?!\\s+(?:the|it|its|my|everything|all)\\b)|"
             "\\bkeep\\s+(?:at|to)\\s+(?:rank\\s+)?\\d+\\b"))},
        {kind(LineKind::kill),
         wordsPattern(QStringLiteral("\\bkill\\b|\\bmax(?:imum)?\\s+drawdown\\b|\\bdrawdown\\b"))},
        {kind(LineKind::cap),
         wordsPattern(QStringLiteral(
             "\\bcap\\b|\\buse\\s+at\\s+most\\b|\\bbuying\\s+power\\b|\\blimit\\s+(?:it|the\\s+bot|"
             "spending|the\\s+money)\\s+to\\b|\\bspend\\s+(?:at\\s+most|up\\s+to|no\\s+more\\s+"
             "than)\\b|"
             "\\bbudget\\b|(?<=\\d)\\s*zld\\b"))},
        {kind(LineKind::skip),
         wordsPattern(QStringLiteral("\\bskip(?:s|ped|ping)?\\b|\\bfilter\\b"))},
        {kind(LineKind::enter),
         wordsPattern(
             QStringLiteral("\\benter\\s+only\\b|\\bentry\\s+(?:rule|condition|filter)\\b"))},
        {kind(LineKind::add),
         wordsPattern(QStringLiteral("\\badd\\s+(?:if|rule)\\b|\\bpyramid\\w*"))},
        {kind(LineKind::resize), wordsPattern(QStringLiteral("\\bresiz\\w*"))},
        {kind(LineKind::score),
         wordsPattern(QStringLiteral(
             "\\bscore\\b|\\branking\\b|\\brank(?:ed|s)?\\s+(?:it\\s+)?by\\b|"
             "\\bsort(?:ed)?\\s+by\\b|\\blowest\\b|\\bbottom\\b|\\bweakest\\b|"
             "\\bmost\\s+oversold\\b|\\bhighest\\b|\\bstrongest\\b|"
             "\\brank(?:ing|ed|s)?\\s+(?:it\\s+|them\\s+)?(?:the\\s+)?(?:other\\s+way|"
             "reverse\\w*|opposite|backwards)\\b|\\b(?:reverse|flip|invert)\\s+the\\s+"
             "(?:ranking|order|sort)\\b"))},
        {kind(LineKind::universe),
         wordsPattern(
             QStringLiteral("\\buniverse\\b|\\ball\\s+(?:the\\s+)?contracts\\b|\\beverything\\b"))},
    };
}

// Where a word stands whole in a text, not inside a longer one, as start and end.
std::vector<std::pair<qsizetype, qsizetype>> wholeWordsAt(const QString& text, const QString& word,
                                                          Qt::CaseSensitivity cs) {
    const auto inWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for (qsizetype at = text.indexOf(word, 0, cs); at >= 0; at = text.indexOf(word, at + 1, cs)) {
        const qsizetype end = at + word.size();
        const bool starts = !inWord(word.front()) || at == 0 || !inWord(text[at - 1]);
        const bool ends = !inWord(word.back()) || end == text.size() || !inWord(text[end]);
        if (starts && ends) {
            out.emplace_back(at, end);
        }
    }
    return out;
}

std::vector<Mention> mentionsIn(const QString& said, const QStringList& inputs,
                                const QJsonArray& contracts) {
    static const std::vector<std::pair<Named, QRegularExpression>> patterns = mentionPatterns();
    // "On the daily" is a line's timeframe, never the schedule.
    const QString clause = withoutTimeframes(said);
    std::vector<Mention> found;
    for (const auto& [named, pattern] : patterns) {
        for (auto it = pattern.globalMatch(clause); it.hasNext();) {
            const auto match = it.next();
            found.push_back({match.capturedStart(), match.capturedEnd(), named});
        }
    }
    // A contract or a category named is the universe's: symbols as written, categories and
    // names (3 letters or more) in any case.
    for (const QJsonValue& value : contracts) {
        const QJsonObject contract = value.toObject();
        const QString name = contract.value("name").toString();
        const std::pair<QString, bool> named[] = {{contract.value("symbol").toString(), true},
                                                  {contract.value("category").toString(), false},
                                                  {name.size() >= 3 ? name : QString(), false}};
        for (const auto& [word, symbol] : named) {
            if (word.isEmpty()) {
                continue;
            }
            for (const auto& [start, end] :
                 wholeWordsAt(clause, word, symbol ? Qt::CaseSensitive : Qt::CaseInsensitive)) {
                found.push_back({start, end, Named{.kind = LineKind::universe}});
            }
        }
    }
    // An input by its name, unless the name says what a study's number is ("the SMA length",
    // "the length of the RSI" are the study's, whichever line has it).
    static const QRegularExpression studyBefore =
        wordsPattern(QStringLiteral("(?:") + studyAlternation() + QStringLiteral(")(?:'s)?\\s+$"));
    static const QRegularExpression studyAfter = wordsPattern(
        QStringLiteral("^\\s+of\\s+(?:the\\s+|its\\s+)?(?:") + studyAlternation() + u')');
    for (const QString& input : inputs) {
        const QRegularExpression pattern =
            wordsPattern(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(input)));
        for (auto it = pattern.globalMatch(clause); it.hasNext();) {
            const auto match = it.next();
            if (studyBefore.match(clause.left(match.capturedStart())).hasMatch() ||
                studyAfter.match(clause.mid(match.capturedEnd())).hasMatch()) {
                continue;
            }
            found.push_back({match.capturedStart(), match.capturedEnd(),
                             Named{.kind = LineKind::input, .input = input}});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Mention& a, const Mention& b) { return a.start < b.start; });
    // "The keep rule to the top 4", "keep while rank is in the top 6": the value of the line
    // named before it, not the pick.
    static const QRegularExpression top = wordsPattern(QStringLiteral("^top\\s+\\d+$"));
    static const QRegularExpression to = wordsPattern(QStringLiteral("\\bto\\s+(?:the\\s+)?$"));
    static const QRegularExpression joined =
        wordsPattern(QStringLiteral("[,;&]|\\b(?:and|plus|with|then)\\b"));
    static const QRegularExpression ordinal = wordsPattern(QStringLiteral("^") + kOrdinalTarget);
    const bool targets = std::any_of(found.begin(), found.end(), [&](const Mention& m) {
        return m.named.kind == LineKind::target &&
               !ordinal.match(clause.mid(m.start, m.end - m.start)).hasMatch();
    });
    std::vector<Mention> kept;
    for (const Mention& m : found) {
        const QString said = clause.mid(m.start, m.end - m.start);
        const bool sinceKeep =
            !kept.empty() && kept.back().named.kind == LineKind::keep &&
            !joined.match(clause.mid(kept.back().end, m.start - kept.back().end)).hasMatch();
        const bool valueOfTheLast = !kept.empty() && m.named.kind == LineKind::pick &&
                                    kept.back().named != m.named && top.match(said).hasMatch() &&
                                    (to.match(clause.left(m.start)).hasMatch() || sinceKeep);
        const bool countOnly =
            m.named.kind == LineKind::target && ordinal.match(said).hasMatch() && !targets;
        if ((kept.empty() || m.start >= kept.back().end) && !valueOfTheLast && !countOnly) {
            kept.push_back(m);
        }
    }
    return kept;
}

// The request's clauses: its sentences (a decimal point is none), and the parts of a sentence
// that a comma, "but" or "also" begin.
QStringList clausesOf(const QString& request) {
    static const QRegularExpression end(
        QStringLiteral("[.;!?]+(?=\\s|$)|\\n|,|\\s+\\b(?:but|also|then)\\b"));
    QStringList out;
    for (const QString& part : request.split(end)) {
        if (!part.trimmed().isEmpty()) {
            out.append(part.trimmed());
        }
    }
    return out;
}

// Words that speak of a line there is: where the text has none, they change nothing.
bool presumesALine(const QString& clause) {
    static const QRegularExpression changing = wordsPattern(QStringLiteral(
        "\\b(?:change|lower|raise|reduce|increase|decrease|tighten|loosen|widen|narrow|bump|"
        "cut|move|shorten|lengthen|adjust|modify|tweak|edit|halve|double|replace)\\b|"
        "\\bmake\\s+(?:it|the)\\b"));
    static const QRegularExpression adding =
        wordsPattern(QStringLiteral("\\b(?:add|include|put|give|with|plus|new)\\b"));
    return changing.match(clause).hasMatch() && !adding.match(clause).hasMatch();
}

// "Both", "each", "in all of them": every line the words single out.
bool speaksOfEvery(const QString& clause) {
    static const QRegularExpression every = wordsPattern(QStringLiteral(
        "\\b(?:both|each)\\b|\\bevery\\s+(?:rule|line|one)\\b|"
        "\\ball\\s+(?:of\\s+)?(?:them|these|those|its\\s+lines|the\\s+\\w+\\s+(?:rules|lines))\\b|"
        "\\bin\\s+all\\b|\\beverywhere\\b|\\bin\\s+every\\s+(?:line|rule|place)\\b"));
    return every.match(clause).hasMatch();
}

// Words between two mentions that only join them: "the skip and the exit rule".
bool connects(const QString& between) {
    static const QRegularExpression joining = wordsPattern(QStringLiteral(
        "^(?:\\s|,|&|\\band\\b|\\bor\\b|\\bthe\\b|\\bits\\b|\\bboth\\b|\\beach\\b|\\bplus\\b|"
        "\\bas\\s+well\\s+as\\b)*$"));
    return joining.match(between).hasMatch();
}

// The kinds of line whose value is a number the words may give once for several.
bool numbered(const std::optional<Named>& named) {
    static const std::set<LineKind> kinds{
        LineKind::skip, LineKind::exitIf, LineKind::exitAfter, LineKind::enter, LineKind::add,
        LineKind::stop, LineKind::target, LineKind::trail,     LineKind::kill,  LineKind::cap,
        LineKind::keep, LineKind::wait,   LineKind::resize,    LineKind::input};
    return named && kinds.contains(named->kind);
}

// A mention with nothing of its own after it but joining words ("the skip and the exit rule"),
// of a kind whose value is a number the words give once for all.
bool bareMention(const QString& own, const Named& named) {
    static const QRegularExpression filler = wordsPattern(QStringLiteral(
        "^(?:\\s|[.,;!?&]|\\b(?:and|or|the|its|both|each|rules?|lines?|too|as\\s+well)\\b)*$"));
    return numbered(named) && filler.match(own).hasMatch();
}

// Bare mentions joined to one that gives a number take what it says, and a timeframe one of
// them names holds for each: "the stop and the target to 3 ATR", "the SMA to 50 in both the
// skip and the exit rule on the daily".
void shareValues(std::vector<Stretch>& stretches, const std::vector<bool>& joined,
                 const std::vector<bool>& receives) {
    std::size_t first = 0;
    while (first < stretches.size()) {
        std::size_t last = first;
        while (last + 1 < stretches.size() && joined[last + 1]) {
            ++last;
        }
        std::optional<Said> shared;
        std::optional<QString> timeframe;
        for (std::size_t i = first; i <= last; ++i) {
            if (!shared && givesValue(stretches[i].said) && !stretches[i].said.removal &&
                numbered(stretches[i].named)) {
                shared = stretches[i].said;
            }
            if (!timeframe && stretches[i].said.timeframe) {
                timeframe = stretches[i].said.timeframe;
            }
        }
        for (std::size_t i = first; shared && last > first && i <= last; ++i) {
            Said& said = stretches[i].said;
            if (receives[i] && !givesValue(said)) {
                said = *shared;
            }
            if (said.becomes && !said.timeframe && numbered(stretches[i].named)) {
                said.timeframe = timeframe;
            }
        }
        first = last + 1;
    }
}

// Where the stretch of the mention at `start` begins: right after the last "and", "with",
// "plus" or "&" since the mention before it (which ends at `since`) where words of its own stand
// between ("stop 3 ATR and [4 picks]", "halve the stop and [double the target]"), else at the
// mention, so that "the stop and the target to 3 ATR" joins the two.
qsizetype beginning(const QString& clause, qsizetype since, qsizetype start) {
    static const QRegularExpression joiner =
        wordsPattern(QStringLiteral("\\b(?:and|with|plus)\\b|&"));
    static const QRegularExpression filler =
        wordsPattern(QStringLiteral("^(?:\\s|\\b(?:the|a|an|its|my|both|each|then)\\b)*$"));
    qsizetype after = -1;
    for (auto it = joiner.globalMatch(clause.mid(since, start - since)); it.hasNext();) {
        after = since + it.next().capturedEnd();
    }
    if (after < 0 || filler.match(clause.mid(after, start - after)).hasMatch()) {
        return start;
    }
    return after;
}

// Whether a clause that names no line says more of the line the clause before named without a
// value for it: "make the stop a bit tighter, like 1.5 ATR instead of 2".
bool continuesTheLast(const std::vector<Stretch>& before, const Said& said) {
    // "Stop 2 ATR, on the hourly", "a target at 6 ATR, selling half": more of the line before.
    if (!before.empty() && before.back().named && (said.timeframe || said.share) && !said.becomes &&
        !said.was && !said.relative && said.studies.isEmpty() && said.codes.empty() &&
        !said.removal) {
        return true;
    }
    // "Make the roc period 12, not 6", "…, was 6": the value it has now, of the change before.
    if (!before.empty() && said.was && !said.becomes && !said.relative && said.studies.isEmpty() &&
        said.codes.empty() && !before.back().said.was) {
        return true;
    }
    // "The roc lookback of 6 is too short, make it 12": the new value of what the clause before
    // said is now.
    if (!before.empty() && before.back().said.was && !before.back().said.becomes &&
        !before.back().said.relative && (said.becomes || said.relative) && !said.was) {
        return true;
    }
    if (before.empty() || !before.back().named || (!said.becomes && !said.relative)) {
        return false;
    }
    const Stretch& last = before.back();
    return !givesValue(last.said) && !last.said.timeframe &&
           (numbered(last.named) || last.named->kind == LineKind::pick ||
            last.named->kind == LineKind::weight);
}

// A stretch of a clause that names no line but gives a value, set off from the mentions around
// it by "and", "plus" or "&": "[sma 50] and top 5", "pick 4 and [the 20 sma to 30]".
struct Piece {
    qsizetype start = 0;  // after its joiner
    qsizetype end = 0;
    qsizetype joiner = 0;  // where the joiner before it starts (its start for the first piece)
};

bool givesItsOwn(const QString& words) {
    const QString plain = withoutTimeframes(words);
    return !numberPhrases(plain).empty() || !studiesIn(plain).isEmpty() || !codesIn(plain).empty();
}

std::vector<Piece> freePieces(const QString& clause, const std::vector<Mention>& mentions) {
    // "With" gives what a line has ("skip anything with RSI over 65"): it sets off no piece.
    static const QRegularExpression joiner = wordsPattern(QStringLiteral("\\b(?:and|plus)\\b|&"));
    const auto inMention = [&](qsizetype at) {
        return std::any_of(mentions.begin(), mentions.end(),
                           [&](const Mention& m) { return at >= m.start && at < m.end; });
    };
    // The clause's parts between joiners: [joiner start, part start, part end).
    std::vector<Piece> parts{{0, 0, 0}};
    for (auto it = joiner.globalMatch(clause); it.hasNext();) {
        const auto match = it.next();
        if (inMention(match.capturedStart())) {
            continue;  // "long and short"
        }
        parts.back().end = match.capturedStart();
        parts.push_back({match.capturedEnd(), 0, match.capturedStart()});
    }
    parts.back().end = clause.size();
    std::vector<Piece> out;
    if (parts.size() < 2) {
        return out;
    }
    for (const Piece& part : parts) {
        const bool named = std::any_of(mentions.begin(), mentions.end(), [&](const Mention& m) {
            return m.start >= part.start && m.start < part.end;
        });
        if (!named && givesItsOwn(clause.mid(part.start, part.end - part.start))) {
            out.push_back(part);
        }
    }
    return out;
}

// Words between two items of a list that only join them: "and", ",", "+", "plus", "&".
bool listsItems(const QString& between) {
    static const QRegularExpression joining = wordsPattern(QStringLiteral(
        "^(?:\\s|,|&|\\+|/|\\band\\b|\\bplus\\b|\\bthe\\b|\\bas\\s+well\\s+as\\b|\\balso\\b)*$"));
    return joining.match(between).hasMatch();
}

// Whether two mentions name one line: the same, or "the exit" beside an exit rule or an exit
// after ("exit if … instead of the SMA exit").
bool sameLine(const Named& a, const Named& b) {
    const auto exit = [](const Named& n) {
        return n.kind == LineKind::exitIf || n.kind == LineKind::exitAfter;
    };
    return a == b || ((a.eitherExit || b.eitherExit) && exit(a) && exit(b));
}

// The stretches of a clause's mentions, each with the words that go with it, none of the free
// pieces' words among them.
std::vector<Stretch> mentionStretches(const QString& clause, const std::vector<Mention>& mentions,
                                      const std::vector<Piece>& free, bool every) {
    if (mentions.empty()) {
        return {};
    }
    // Where each mention's stretch begins: "stop 3 ATR and [4 picks]"; the first after a free
    // piece before it.
    std::vector<qsizetype> begins{0};
    for (const Piece& piece : free) {
        if (!mentions.empty() && piece.end <= mentions.front().start) {
            begins.front() = std::max(begins.front(), piece.end);
        }
    }
    for (std::size_t i = 1; i < mentions.size(); ++i) {
        begins.push_back(beginning(clause, mentions[i - 1].end, mentions[i].start));
    }
    // A stretch ends where the next begins, or at the joiner of a free piece after it.
    const auto endOf = [&](qsizetype from, qsizetype next) {
        for (const Piece& piece : free) {
            if (piece.joiner > from && piece.joiner < next) {
                return piece.joiner;
            }
        }
        return next;
    };
    // A verb before the first mention ("remove the stop and the trail") holds for each.
    const bool removal = removes(clause.left(mentions.front().start).toLower());
    std::vector<Stretch> stretches;
    std::vector<bool> joined;    // to the stretch before by "and" or a comma alone
    std::vector<bool> receives;  // a bare mention, which takes the value of those joined
    for (std::size_t i = 0; i < mentions.size(); ++i) {
        std::size_t next = i + 1;
        // One line named twice in a row ("the SMA exit … the exit") is one stretch, unless a
        // joiner sets the second apart ("the first target at 2.5 ATR and the second at 5").
        static const QRegularExpression apart =
            wordsPattern(QStringLiteral("\\b(?:and|plus)\\b|&"));
        // "… and sell 25%" says more of the target before it.
        static const QRegularExpression share = wordsPattern(QStringLiteral(
            "^sell(?:s|ing)?\\b(?![^,;]*\\b(?:first|second|third|1st|2nd|3rd|last|final)\\b)"));
        // A list of contracts and categories is one universe, whatever joins its items:
        // "indices and GLD", "ETH, GLD", "agri + indices", "ETH plus GLD".
        const auto gap = [&](std::size_t k) {
            return clause.mid(mentions[k - 1].end, mentions[k].start - mentions[k - 1].end);
        };
        while (next < mentions.size() && sameLine(mentions[next].named, mentions[i].named) &&
               (!apart.match(gap(next)).hasMatch() ||
                share.match(clause.mid(mentions[next].start)).hasMatch() ||
                (mentions[i].named.kind == LineKind::universe && listsItems(gap(next))))) {
            ++next;
        }
        const qsizetype from = begins[i];
        const qsizetype to =
            endOf(mentions[i].start, next < mentions.size() ? begins[next] : clause.size());
        Said said = readSaid(clause.mid(from, to - from));
        said.at = from;
        // "…, remove the kill switch": the verb since the mention before.
        const qsizetype since = i == 0 ? 0 : mentions[i - 1].end;
        const QString between = clause.mid(since, mentions[i].start - since);
        const bool lead = removes(between.toLower());
        const bool joins = !stretches.empty() && connects(between);
        // "Remove the stop and the trail": the verb holds for the mentions joined to its own,
        // not for one with a verb of its own ("delete the stop and move the stop to 1h").
        static const QRegularExpression ownVerb = wordsPattern(QStringLiteral(
            "\\b(?:move|change|set|make|add|put|raise|lower|increase|decrease|bump|cut|tighten|"
            "widen|loosen|swap|replace|use|try|give|halve|double|shift|push|read|"
            "rebalance|rename|call)\\b"));
        const bool inherited = removal && (i == 0 || !ownVerb.match(between).hasMatch());
        said.removal = said.removal || ((inherited || lead) && !said.becomes && !said.relative);
        said.every = every;
        joined.push_back(joins);
        // Words that speak of a line there is ("change the stop"): the stretch's own, or those
        // of the stretch it is joined to ("change the stop and the target to 3 ATR").
        said.presumes = joins ? stretches.back().said.presumes : presumesALine(said.original);
        // What the stretch says besides its mentions.
        const qsizetype ownFrom = i == 0 ? mentions[i].start : from;
        QString own = clause.mid(ownFrom, to - ownFrom);
        for (std::size_t k = i; k < next; ++k) {
            if (mentions[k].end <= to) {
                own.replace(mentions[k].start - ownFrom, mentions[k].end - mentions[k].start,
                            QString(mentions[k].end - mentions[k].start, u' '));
            }
        }
        receives.push_back(bareMention(withoutTimeframes(own), mentions[i].named));
        stretches.push_back({mentions[i].named, std::move(said)});
        i = next - 1;
    }
    shareValues(stretches, joined, receives);
    return stretches;
}

}  // namespace

// The words with the commas of a list of contracts and categories made "+", so that no clause
// ends inside it: "the universe to indices, GLD, ETH".
QString listsKeptWhole(QString words, const QJsonArray& contracts) {
    QStringList items;
    for (const QJsonValue& value : contracts) {
        const QJsonObject contract = value.toObject();
        for (const char* field : {"symbol", "category", "name"}) {
            const QString item = contract.value(QLatin1String(field)).toString();
            if (item.size() >= 3 || (field[0] == 's' && !item.isEmpty())) {
                items.append(QRegularExpression::escape(item));
            }
        }
    }
    items.removeDuplicates();
    if (items.isEmpty()) {
        return words;
    }
    // Longer names first, so that "Gold miners" is not read as "Gold".
    std::sort(items.begin(), items.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    const QString item = QStringLiteral("(?:") + items.join(u'|') + u')';
    const QRegularExpression comma = wordsPattern(
        QStringLiteral("\\b(%1)\\s*,(?=\\s*(?:(?:and|&|\\+|plus)\\s+)?(?:the\\s+)?%1\\b)")
            .arg(item));
    return words.replace(comma, QStringLiteral("\\1 +"));
}

std::vector<Stretch> stretchesOf(const QString& request, const QStringList& inputs,
                                 const QJsonArray& contracts) {
    // "Keep everything else", "nothing else", "leave the stop as it is": no wish of their own.
    static const QRegularExpression rest = wordsPattern(QStringLiteral(
        "\\b(?:keep|leave)\\s+(?:everything|all|the\\s+rest)(?:\\s+else)?"
        "(?:\\s+(?:the\\s+same|as\\s+(?:it\\s+)?is|alone|unchanged))?|\\bnothing\\s+else\\b|"
        "\\b(?:keep|leave)\\s+(?:the\\s+|its\\s+)?[\\w -]{1,30}?\\s+(?:as\\s+(?:it\\s+)?is|alone|"
        "unchanged|the\\s+same)\\b"));
    // "Don't touch the stop", "but not the stop", "keep the stop" with no value: a line the
    // words leave as it is, which they ask nothing of.
    static const QRegularExpression untouched = wordsPattern(QStringLiteral(
        "\\b(?:do\\s*n[o']?t|never)\\s+(?:touch|change|alter|modify|move|adjust)\\s+(?:the\\s+|"
        "my\\s+|its\\s+)?"
        "[a-z -]{1,30}?(?=\\s*(?:[,.;!?]|\\band\\b|\\bbut\\b|\\bjust\\b|$))|"
        "\\bbut\\s+not\\s+(?:the\\s+|my\\s+)?[a-z -]{1,30}?(?=\\s*(?:[,.;!?]|\\band\\b|$))|"
        "\\b(?:keep|leave)\\s+(?:the\\s+|my\\s+|its\\s+)[a-z "
        "-]{1,30}?(?=\\s*(?:[,.;!?]|\\band\\b|\\bbut\\b|$))"));
    // "Two changes:", "3 things -", "a few tweaks please": a count of the changes, no value.
    static const QRegularExpression counted = wordsPattern(QStringLiteral(
        "(?:\\b(?:make|do|try)\\s+(?:these\\s+|the\\s+following\\s+)?)?"
        "\\b(?:\\d+|a\\s+few|few|several|some|multiple)\\s+(?:(?:quick|small|little|more|minor|"
        "other)\\s+)?(?:changes?|things?|edits?|tweaks?|updates?|adjustments?|fixes|requests?|"
        "items?)\\b(?:\\s+(?:please|pls|for\\s+(?:you|it|me)|to\\s+it))?\\s*[:;,-]?"));
    const QString words = normalWords(request).remove(rest).remove(untouched).remove(counted);
    std::vector<Stretch> out;
    // "All but ETH", "everything but crypto": no "but" that begins a clause.
    static const QRegularExpression allBut = wordsPattern(
        QStringLiteral("\\b(everything|anything|all(?:\\s+(?:the\\s+)?contracts)?)\\s+but\\b"));
    for (const QString& clause : clausesOf(listsKeptWhole(
             QString(words).replace(allBut, QStringLiteral("\\1 except")), contracts))) {
        const std::vector<Mention> mentions = mentionsIn(clause, inputs, contracts);
        const bool every = speaksOfEvery(clause);
        const std::vector<Piece> free = freePieces(clause, mentions);
        if (mentions.empty() && free.size() < 2) {
            Said said = readSaid(clause);
            said.presumes = presumesALine(clause);
            said.every = every;
            if (continuesTheLast(out, said)) {
                Stretch& last = out.back();
                Said more = readSaid(last.said.original + QStringLiteral(", ") + clause);
                more.presumes = last.said.presumes || said.presumes;
                more.every = last.said.every || every;
                last.said = std::move(more);
            } else if (said.becomes || said.was || !said.studies.isEmpty() || said.removal ||
                       said.timeframe || said.share || said.relative || !said.codes.empty() ||
                       said.range) {
                out.push_back({std::nullopt, std::move(said)});
            }
            continue;
        }
        std::vector<Stretch> stretches = mentionStretches(clause, mentions, free, every);
        // "A target at 9 ATR, selling a quarter": the share of the target the clause before
        // named, not another target.
        if (stretches.size() == 1 && free.empty() && !out.empty() && out.back().named &&
            stretches.front().named == out.back().named &&
            out.back().named->kind == LineKind::target && stretches.front().said.share &&
            !stretches.front().said.becomes && !stretches.front().said.relative) {
            Stretch& last = out.back();
            Said more = readSaid(last.said.original + QStringLiteral(", ") + clause);
            more.presumes = last.said.presumes;
            more.every = last.said.every;
            last.said = std::move(more);
            continue;
        }
        // The pieces that name no line ("sma 50 and top 5"), each a stretch of its own, in
        // the order of the words.
        std::vector<std::pair<qsizetype, Stretch>> ordered;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            ordered.emplace_back(stretches[i].said.at, std::move(stretches[i]));
        }
        for (const Piece& piece : free) {
            Said said = readSaid(clause.mid(piece.start, piece.end - piece.start));
            said.at = piece.start;
            said.presumes = presumesALine(said.original);
            said.every = every;
            ordered.emplace_back(piece.start, Stretch{std::nullopt, std::move(said)});
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [at, stretch] : ordered) {
            out.push_back(std::move(stretch));
        }
    }
    return out;
}

}  // namespace pm::models
