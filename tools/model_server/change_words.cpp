#include "model_server/change_words.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace pm::models {

namespace {

QRegularExpression re(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// The studies a trader names, by the words for them.
struct Study {
    const char* words;
    const char* function;
    const char* name;  // as a reply writes it
};

constexpr std::array<Study, 18> kStudies{{
    {"\\bsma\\b|simple moving average", "ta.sma", "SMA"},
    {"\\bema\\b|exponential moving average", "ta.ema", "EMA"},
    {"\\bwma\\b|weighted moving average", "ta.wma", "WMA"},
    {"\\bhma\\b|hull moving average", "ta.hma", "HMA"},
    {"\\bvwma\\b", "ta.vwma", "VWMA"},
    {"\\brma\\b", "ta.rma", "RMA"},
    {"\\brsi\\b|relative strength", "ta.rsi", "RSI"},
    {"\\batrs?\\b|average true range", "ta.atr", "ATR"},
    {"\\broc\\b|rate of change", "ta.roc", "ROC"},
    {"\\bcci\\b|commodity channel", "ta.cci", "CCI"},
    {"\\bmfi\\b|money flow", "ta.mfi", "MFI"},
    {"\\bwilliams\\b|%r\\b|\\bwpr\\b", "ta.wpr", "Williams %R"},
    {"\\bmacd\\b", "ta.macd", "MACD"},
    {"\\bbollinger\\b|\\bbb\\b", "ta.bb", "Bollinger Bands"},
    {"\\bstdev\\b|standard deviation|volatility", "ta.stdev", "standard deviation"},
    {"\\bstoch(?:astic)?\\b", "ta.stoch", "Stochastic"},
    {"\\bsupertrend\\b", "ta.supertrend", "Supertrend"},
    {"\\bmom\\b", "ta.mom", "momentum"},
}};

QString studyAlternation() {
    QStringList out;
    for (const Study& study : kStudies) {
        out.append(QString::fromLatin1(study.words));
    }
    return out.join(u'|');
}

// "2 ATR", "2x the ATR": the ATR as a unit of distance, not a study named.
bool atrAsUnit(const QString& words, qsizetype at) {
    static const QRegularExpression before(
        QStringLiteral("\\d(?:\\.\\d+)?\\s*(?:x|×|\\*|times)?\\s*(?:the\\s+)?$"));
    return before.match(words.left(at)).hasMatch();
}

QStringList studiesIn(const QString& words) {
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        for (const Study& study : kStudies) {
            out.push_back(re(QString::fromLatin1(study.words)));
        }
        return out;
    }();
    static const QRegularExpression movingAverage = re(QStringLiteral("\\bmoving\\s+average\\b"));
    QStringList out;
    for (std::size_t i = 0; i < kStudies.size(); ++i) {
        const QString function = QString::fromLatin1(kStudies[i].function);
        for (auto it = patterns[i].globalMatch(words); it.hasNext();) {
            const auto match = it.next();
            if (function == u"ta.atr" && atrAsUnit(words, match.capturedStart())) {
                continue;
            }
            if (!out.contains(function)) {
                out.append(function);
            }
        }
    }
    // "the moving average": whichever of them the line has.
    if (movingAverage.match(words).hasMatch()) {
        for (const char* each : {"ta.sma", "ta.ema", "ta.wma", "ta.hma"}) {
            if (!out.contains(QString::fromLatin1(each))) {
                out.append(QString::fromLatin1(each));
            }
        }
    }
    static const QRegularExpression written(QStringLiteral("\\bta\\.(\\w+)"));
    for (auto it = written.globalMatch(words); it.hasNext();) {
        const QString function = QStringLiteral("ta.") + it.next().captured(1);
        if (!out.contains(function)) {
            out.append(function);
        }
    }
    return out;
}

struct Number {
    qsizetype start = 0;
    Value value;
};

std::vector<Number> numbersOf(const QString& words) {
    static const QRegularExpression number(
        QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)(?:\\s*-?\\s*(?:(?:x|×|\\*|times)\\s*)?(?:"
                       "the\\s+)?(atrs?\\b|%|"
                       "percent\\b|ticks?\\b|bars?\\b|hours?\\b|h\\b|days?\\b))?(?![a-z\\d])"));
    std::vector<Number> out;
    for (auto it = number.globalMatch(words); it.hasNext();) {
        const auto match = it.next();
        QString unit = match.captured(2).toLower();
        if (unit.startsWith(u"atr")) {
            unit = QStringLiteral("atr");
        } else if (unit == u"percent") {
            unit = QStringLiteral("%");
        } else if (unit.startsWith(u"tick")) {
            unit = QStringLiteral("ticks");
        } else if (unit.startsWith(u"bar")) {
            unit = QStringLiteral("bars");
        } else if (unit.startsWith(u'h')) {
            unit = QStringLiteral("hours");
        } else if (unit.startsWith(u"day")) {
            unit = QStringLiteral("days");
        }
        out.push_back({match.capturedStart(), Value{match.captured(1).toDouble(), unit}});
    }
    return out;
}

// The value a stretch has now and the one it asks for, from where its numbers stand: "B instead
// of A", "A -> B", "from A to B", "the A in … to B"; otherwise the last number is the new one.
void readValues(const QString& words, Said& said) {
    const std::vector<Number> numbers = numbersOf(words);
    if (numbers.empty()) {
        return;
    }
    const auto lastBefore = [&](qsizetype at) -> std::optional<Value> {
        std::optional<Value> out;
        for (const Number& n : numbers) {
            if (n.start < at) {
                out = n.value;
            }
        }
        return out;
    };
    const auto firstAfter = [&](qsizetype at) -> std::optional<Value> {
        for (const Number& n : numbers) {
            if (n.start >= at) {
                return n.value;
            }
        }
        return std::nullopt;
    };
    static const QRegularExpression instead(
        QStringLiteral("\\b(?:instead\\s+of|rather\\s+than)\\b"));
    static const QRegularExpression arrow(QStringLiteral("->|→|=>"));
    static const QRegularExpression to(QStringLiteral("\\b(?:to|into)\\b"));
    if (const auto match = instead.match(words); match.hasMatch()) {
        said.becomes = lastBefore(match.capturedStart());
        said.was = firstAfter(match.capturedEnd());
        return;
    }
    if (const auto match = arrow.match(words); match.hasMatch()) {
        said.was = lastBefore(match.capturedStart());
        said.becomes = firstAfter(match.capturedEnd());
        return;
    }
    std::vector<QRegularExpressionMatch> tos;
    for (auto it = to.globalMatch(words); it.hasNext();) {
        tos.push_back(it.next());
    }
    for (auto it = tos.rbegin(); it != tos.rend(); ++it) {
        if (const std::optional<Value> after = firstAfter(it->capturedEnd())) {
            said.becomes = after;
            said.was = lastBefore(it->capturedStart());
            return;
        }
    }
    // "A 50-day SMA": the number that sizes the study named, else the last.
    static const QRegularExpression attached = re(
        QStringLiteral("^\\s*-?\\s*(?:day|bar|hour|period)s?\\s+(?:") + studyAlternation() + u')');
    static const QRegularExpression notDigit(QStringLiteral("[^\\d.]"));
    for (const Number& n : numbers) {
        const qsizetype digits = words.indexOf(notDigit, n.start);
        if (attached.match(words.mid(digits < 0 ? words.size() : digits)).hasMatch()) {
            said.becomes = n.value;
            return;
        }
    }
    said.becomes = numbers.back().value;
}

// "A 50-day SMA", "a 10-period RSI": a length written before the study it sizes.
bool lengthBeforeStudy(const QString& words) {
    static const QRegularExpression attached =
        re(QStringLiteral("\\d\\s*-?\\s*(?:day|bar|hour|period)s?\\s+(?:") + studyAlternation() +
           u')');
    return attached.match(words).hasMatch();
}

NumberRole roleOf(const QString& words) {
    static const QRegularExpression threshold(QStringLiteral(
        "\\b(?:above|below|over|under|threshold|level|exceeds?|greater\\s+than|less\\s+than|"
        "higher\\s+than|lower\\s+than|cross(?:es|ing)?)\\b|[<>]"));
    static const QRegularExpression multiple(
        QStringLiteral("\\b(?:mult(?:iplier)?|multiple|deviations?|width)\\b"));
    static const QRegularExpression length =
        re(QStringLiteral("\\b(?:length|period|lookback|look-back|look\\s+back|window|span)\\b"));
    static const QRegularExpression arrow(QStringLiteral("->|=>"));
    QString plain = words;
    plain.remove(arrow);
    if (threshold.match(plain).hasMatch()) {
        return NumberRole::threshold;
    }
    if (multiple.match(plain).hasMatch()) {
        return NumberRole::multiple;
    }
    if (length.match(plain).hasMatch() || lengthBeforeStudy(plain)) {
        return NumberRole::length;
    }
    return NumberRole::any;
}

bool removes(const QString& words) {
    static const QRegularExpression removal(
        QStringLiteral("\\b(?:remove|drop|delete|no|without|get\\s+rid\\s+of|take\\s+out|"
                       "turn\\s+off|disable)\\b"));
    return removal.match(words).hasMatch();
}

// What the words ask for once what it changes from is left out: "from 3 ATR to 2 ATR" asks for
// 2 ATR, "2 ATR instead of 3" and "rather than 3" too.
QString withoutThePast(QString words) {
    static const QRegularExpression from(QStringLiteral("\\bfrom\\b[^,;]*?\\bto\\b"));
    static const QRegularExpression instead(
        QStringLiteral("\\b(?:instead\\s+of|rather\\s+than)\\b[^,;]*?(?=\\s+and\\b|[,;]|$)"));
    static const QRegularExpression arrow(QStringLiteral("^(.*?)\\S*\\s*(?:->|→|=>)"));
    words.replace(from, QStringLiteral(" to "));
    words.remove(instead);
    words.replace(arrow, QStringLiteral("\\1 to "));
    return words;
}

// --- Where the words speak of a kind of line

struct Mention {
    qsizetype start = 0, end = 0;
    Named named;
};

const QString kCounts = QStringLiteral("\\d+|one|two|three|four|five|six|seven|eight|nine|ten");

std::vector<std::pair<Named, QRegularExpression>> mentionPatterns() {
    const auto kind = [](LineKind k) { return Named{.kind = k}; };
    // The first pattern to claim a stretch of the words has it: a trailing stop is the trail's,
    // "move the stop" the rule's, "2 lowest" the pick count's, "exit after" the exit after's.
    return {
        {kind(LineKind::trail), re(QStringLiteral("\\btrail(?:ing)?(?:\\s+stop)?s?\\b"))},
        {kind(LineKind::moveStop), re(QStringLiteral("\\bmove\\s+(?:the\\s+)?stop\\b"))},
        {kind(LineKind::exitAfter),
         re(QStringLiteral("\\bexit\\s+after\\b|\\bhold\\s+(?:for|at\\s+most)\\b"))},
        {kind(LineKind::wait),
         re(QStringLiteral(
             "\\bafter\\s+(?:an\\s+)?exit,?\\s+wait\\b|\\bwait\\s+after\\s+(?:an\\s+)?"
             "exits?\\b|\\bwait\\s+\\d+\\s+rebalances?\\b"))},
        {kind(LineKind::exitIf), re(QStringLiteral("\\bexit\\s+if\\b"))},
        {Named{.kind = LineKind::exitIf, .eitherExit = true},
         re(QStringLiteral("\\bexit(?:s|ing)?\\b|\\bsell\\s+(?:when|if)\\b"))},
        {kind(LineKind::stop), re(QStringLiteral("\\bstop(?:[- ]loss)?s?\\b"))},
        {kind(LineKind::target),
         re(QStringLiteral("\\b(?:profit\\s+)?targets?\\b|\\btake[- ]profits?\\b"))},
        {kind(LineKind::pick),
         re(QStringLiteral(
                "\\bpick(?:s|ed)?\\b|\\b(?:top|hold(?:s|ing)?)\\s+(?:%1)\\b|"
                "\\b(?:%1)\\s+(?:contracts?|symbols?|markets?|names?|coins?|lowest|"
                "highest|strongest|weakest|best|worst)\\b|long/short|long\\s+and\\s+short|"
                "\\bgo\\s+short\\b|\\bshort\\s+(?:the|bottom)\\b|\\blong[- ]only\\b")
                .arg(kCounts))},
        {kind(LineKind::rebalance),
         re(QStringLiteral(
             "(?<!\\d\\s)\\brebalanc\\w*|\\bschedule\\b|\\bhourly\\b|\\bdaily\\b|\\bweekly\\b|"
             "\\bevery\\s+"
             "(?:\\d+\\s*(?:h\\b|hours?)|hour|day|week)\\b|\\bonce\\s+a\\s+(?:day|week)\\b"))},
        {kind(LineKind::weight), re(QStringLiteral("\\bweight\\w*|\\bequal(?:ly)?\\b|\\brisk\\b"))},
        {kind(LineKind::keep), re(QStringLiteral("\\bkeep\\s+(?:while|rule|holding|the\\s+top)\\b|"
                                                 "\\brank\\s+(?:is\\s+)?at\\s+most\\b"))},
        {kind(LineKind::kill),
         re(QStringLiteral("\\bkill\\b|\\bmax(?:imum)?\\s+drawdown\\b|\\bdrawdown\\b"))},
        {kind(LineKind::cap),
         re(QStringLiteral("\\bcap\\b|\\buse\\s+at\\s+most\\b|\\bbuying\\s+power\\b"))},
        {kind(LineKind::skip), re(QStringLiteral("\\bskip(?:s|ped|ping)?\\b|\\bfilter\\b"))},
        {kind(LineKind::enter),
         re(QStringLiteral("\\benter\\s+only\\b|\\bentry\\s+(?:rule|condition|filter)\\b"))},
        {kind(LineKind::add), re(QStringLiteral("\\badd\\s+(?:if|rule)\\b|\\bpyramid\\w*"))},
        {kind(LineKind::resize), re(QStringLiteral("\\bresiz\\w*"))},
        {kind(LineKind::score),
         re(QStringLiteral("\\bscore\\b|\\branking\\b|\\brank(?:ed|s)?\\s+(?:it\\s+)?by\\b|"
                           "\\bsort(?:ed)?\\s+by\\b|\\blowest\\b|\\bbottom\\b|\\bweakest\\b|"
                           "\\bmost\\s+oversold\\b|\\bhighest\\b|\\bstrongest\\b"))},
        {kind(LineKind::universe),
         re(QStringLiteral("\\buniverse\\b|\\ball\\s+(?:the\\s+)?contracts\\b|\\beverything\\b"))},
    };
}

std::vector<Mention> mentionsIn(const QString& clause, const QStringList& inputs,
                                const QJsonArray& contracts) {
    static const std::vector<std::pair<Named, QRegularExpression>> patterns = mentionPatterns();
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
            const QRegularExpression pattern(
                QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word)),
                symbol ? QRegularExpression::NoPatternOption
                       : QRegularExpression::CaseInsensitiveOption);
            for (auto it = pattern.globalMatch(clause); it.hasNext();) {
                const auto match = it.next();
                found.push_back({match.capturedStart(), match.capturedEnd(),
                                 Named{.kind = LineKind::universe}});
            }
        }
    }
    // An input by its name, unless the name says what a study's number is ("the SMA length",
    // "the length of the RSI" are the study's, whichever line has it).
    static const QRegularExpression studyBefore =
        re(QStringLiteral("(?:") + studyAlternation() + QStringLiteral(")(?:'s)?\\s+$"));
    static const QRegularExpression studyAfter =
        re(QStringLiteral("^\\s+of\\s+(?:the\\s+|its\\s+)?(?:") + studyAlternation() + u')');
    for (const QString& input : inputs) {
        const QRegularExpression pattern =
            re(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(input)));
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
    std::vector<Mention> kept;
    for (const Mention& m : found) {
        if (kept.empty() || m.start >= kept.back().end) {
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

}  // namespace

QString studyName(const QString& function) {
    for (const Study& study : kStudies) {
        if (function == QString::fromLatin1(study.function)) {
            return QString::fromLatin1(study.name);
        }
    }
    return function;
}

Said readSaid(const QString& words) {
    Said said;
    said.original = words;
    said.words = words.toLower();
    said.asked = withoutThePast(said.words);
    readValues(said.words, said);
    said.studies = studiesIn(said.words);
    said.role = roleOf(said.words);
    said.lengthBeforeStudy = lengthBeforeStudy(said.words);
    said.removal = removes(said.words) && !said.becomes;
    return said;
}

std::vector<Stretch> stretchesOf(const QString& request, const QStringList& inputs,
                                 const QJsonArray& contracts) {
    static const QRegularExpression thousands(QStringLiteral("(\\d),(\\d{3})\\b"));
    // "Keep everything else", "nothing else", "leave the stop as it is": no wish of their own.
    static const QRegularExpression rest(QStringLiteral(
        "\\b(?:keep|leave)\\s+(?:everything|all|the\\s+rest)(?:\\s+else)?"
        "(?:\\s+(?:the\\s+same|as\\s+(?:it\\s+)?is|alone|unchanged))?|\\bnothing\\s+else\\b|"
        "\\b(?:keep|leave)\\s+(?:the\\s+|its\\s+)?[\\w -]{1,30}?\\s+(?:as\\s+(?:it\\s+)?is|alone|"
        "unchanged|the\\s+same)\\b"));
    QString words = request;
    words.replace(thousands, QStringLiteral("\\1\\2"));
    words.remove(re(rest.pattern()));
    std::vector<Stretch> out;
    for (const QString& clause : clausesOf(words)) {
        const std::vector<Mention> mentions = mentionsIn(clause, inputs, contracts);
        if (mentions.empty()) {
            Said said = readSaid(clause);
            if (said.becomes || said.was || !said.studies.isEmpty() || said.removal) {
                out.push_back({std::nullopt, std::move(said)});
            }
            continue;
        }
        // A verb before the first mention ("remove the stop and the trail") holds for each.
        const bool removal = removes(clause.left(mentions.front().start).toLower());
        for (std::size_t i = 0; i < mentions.size(); ++i) {
            std::size_t next = i + 1;
            while (next < mentions.size() && mentions[next].named == mentions[i].named) {
                ++next;
            }
            const qsizetype from = i == 0 ? 0 : mentions[i].start;
            const qsizetype to = next < mentions.size() ? mentions[next].start : clause.size();
            Said said = readSaid(clause.mid(from, to - from));
            // "…, remove the kill switch": the verb since the mention before.
            const qsizetype since = i == 0 ? 0 : mentions[i - 1].end;
            const bool lead = removes(clause.mid(since, mentions[i].start - since).toLower());
            said.removal = said.removal || ((removal || lead) && !said.becomes);
            out.push_back({mentions[i].named, std::move(said)});
            i = next - 1;
        }
    }
    return out;
}

}  // namespace pm::models
