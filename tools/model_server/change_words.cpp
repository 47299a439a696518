#include "model_server/change_words.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <set>

namespace pm::models {

namespace {

QRegularExpression re(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// --- Timeframes: "the 50 SMA on the daily" reads that line's bars, not the schedule.

const QRegularExpression& timeframePattern() {
    static const QRegularExpression pattern = re(QStringLiteral(
        "\\b(?:on\\s+(?:the\\s+)?|to\\s+the\\s+)(daily|hourly|1d|1h|4h|15m|5m|4[- ]?hours?|"
        "15[- ]?min(?:ute)?s?|"
        "5[- ]?min(?:ute)?s?)(?:\\s+(?:bars?|candles?|charts?|timeframe))?(?![\\w:])|"
        "\\b(daily|hourly|1d|1h|4h|15m|5m|4[- ]?hour|15[- ]?minute|5[- ]?minute)\\s+"
        "(?:bars?|candles?|charts?|timeframe)\\b"));
    return pattern;
}

QString timeframeNamed(const QString& said) {
    const QString word = said.toLower();
    if (word.startsWith(u"daily") || word == u"1d") {
        return QStringLiteral("1d");
    }
    if (word.startsWith(u"hourly") || word == u"1h") {
        return QStringLiteral("1h");
    }
    return word.startsWith(u'4')    ? QStringLiteral("4h")
           : word.startsWith(u"15") ? QStringLiteral("15m")
                                    : QStringLiteral("5m");
}

// The words with every timeframe phrase blanked out, each character a space, so that what
// stands around it keeps its place.
QString withoutTimeframes(QString words) {
    for (auto it = timeframePattern().globalMatch(words); it.hasNext();) {
        const auto match = it.next();
        words.replace(match.capturedStart(), match.capturedLength(),
                      QString(match.capturedLength(), u' '));
    }
    return words;
}

std::optional<QString> timeframeIn(const QString& words) {
    const auto match = timeframePattern().match(words);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return timeframeNamed(match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
}

// The studies a trader names, by the words for them.
struct Study {
    const char* words;
    const char* function;
    const char* name;  // as a reply writes it
};

constexpr std::array<Study, 18> kStudies{{
    {"\\bsmas?\\b|simple moving averages?", "ta.sma", "SMA"},
    {"\\bemas?\\b|exponential moving averages?", "ta.ema", "EMA"},
    {"\\bwmas?\\b|weighted moving averages?", "ta.wma", "WMA"},
    {"\\bhmas?\\b|hull moving averages?", "ta.hma", "HMA"},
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
    static const QRegularExpression movingAverage = re(QStringLiteral("\\bmoving\\s+averages?\\b"));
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
    // "the moving average": whichever of them the line has, where the words name none.
    const bool averageNamed = std::any_of(out.begin(), out.end(), [](const QString& function) {
        return akinStudies(function, QStringLiteral("ta.sma"));
    });
    if (!averageNamed && movingAverage.match(words).hasMatch()) {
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

// The value a stretch has now and the one it asks for, from where its numbers stand: "B instead
// of A", "A -> B", "from A to B", "the A in … to B"; otherwise the last number is the new one.
void readValues(const QString& words, const std::vector<NumberPhrase>& numbers, Said& said) {
    if (numbers.empty()) {
        return;
    }
    const auto lastBefore = [&](qsizetype at) -> std::optional<Value> {
        std::optional<Value> out;
        for (const NumberPhrase& n : numbers) {
            if (n.start < at) {
                out = n.value;
            }
        }
        return out;
    };
    const auto firstAfter = [&](qsizetype at) -> std::optional<Value> {
        for (const NumberPhrase& n : numbers) {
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
    for (const NumberPhrase& n : numbers) {
        const qsizetype digits = words.indexOf(notDigit, n.start + (n.value.number < 0 ? 1 : 0));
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
                       "turn\\s+off|disable|scrap|ditch|axe|eliminate|do\\s+away\\s+with|"
                       "throw\\s+(?:out|away))\\b"));
    return removal.match(words).hasMatch();
}

// --- What the words do to the line's own value

struct Direction {
    int sign = 0;
    QString word;
};

// Which way the words move the value: "tighter", "lower", "cut" lower it, "wider", "raise",
// "longer" raise it ("lower than", "higher than" compare; they move nothing).
Direction directionOf(const QString& words) {
    static const QRegularExpression down = re(QStringLiteral(
        "\\b(?:tighten\\w*|tighter|narrow\\w*|lower(?:ed|ing)?|reduc\\w*|decreas\\w*|"
        "shorten\\w*|shorter|smaller|cut|down(?=\\s+by\\b))\\b(?!\\s+than\\b)"));
    static const QRegularExpression up = re(QStringLiteral(
        "\\b(?:loosen\\w*|looser|widen\\w*|wider|raise[sd]?|raising|increas\\w*|lengthen\\w*|"
        "longer|larger|bigger|higher|extend\\w*|up(?=\\s+by\\b))\\b(?!\\s+than\\b)"));
    const auto lowered = down.match(words);
    const auto raised = up.match(words);
    if (lowered.hasMatch() == raised.hasMatch()) {
        return {};
    }
    return lowered.hasMatch() ? Direction{-1, lowered.captured()} : Direction{1, raised.captured()};
}

// A change the words reckon from the line's own value: a factor ("halve", "double", "triple"),
// a count more or fewer ("1 more pick", "2 fewer"), a share of it ("10% wider") or an amount by
// which a verb moves it ("lower the stop by 0.5 ATR"). The number phrases it reads are taken out
// of `numbers`: they are not the value the line should have.
std::optional<Relative> relativeOf(const QString& words, std::vector<NumberPhrase>& numbers,
                                   const Direction& direction) {
    static const std::pair<QRegularExpression, double> factors[] = {
        {re(QStringLiteral("\\bhalv(?:e[sd]?|ing)\\b|\\b(?:in|by)\\s+half\\b|"
                           "\\bhalf\\s+(?:the|its|as)\\b")),
         0.5},
        {re(QStringLiteral("\\bdoubl(?:e[sd]?|ing)\\b|\\btwice\\b")), 2},
        {re(QStringLiteral("\\btripl(?:e[sd]?|ing)\\b|\\btreble[sd]?\\b|\\bthrice\\b")), 3},
    };
    for (const auto& [pattern, times] : factors) {
        if (const auto match = pattern.match(words); match.hasMatch()) {
            return Relative{.times = times, .words = match.captured()};
        }
    }
    static const QRegularExpression count =
        re(QStringLiteral("^\\s*(more|extra|fewer|less)\\b(?!\\s+than\\b)"));
    static const QRegularExpression share =
        re(QStringLiteral("^\\s*(?:(more|wider|looser|higher|larger|bigger|longer)|"
                          "(less|tighter|narrower|lower|smaller|shorter))\\b(?!\\s+than\\b)"));
    static const QRegularExpression by = re(QStringLiteral("\\bby\\s+$"));
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        const Value value = it->value;
        const QString after = words.mid(it->end);
        const QString said = words.mid(it->start, it->end - it->start);
        std::optional<Relative> out;
        if (const auto more = count.match(after); more.hasMatch() && value.unit != u"%") {
            const bool fewer = more.captured(1) == u"fewer" || more.captured(1) == u"less";
            out = Relative{.plus = fewer ? -value.number : value.number,
                           .unit = value.unit,
                           .words = said + u' ' + more.captured(1)};
        } else if (const auto part = share.match(after); part.hasMatch() && value.unit == u"%") {
            const double sign = part.captured(1).isEmpty() ? -1 : 1;
            out = Relative{.times = 1 + sign * value.number / 100,
                           .percent = true,
                           .words = said + part.captured(0)};
        } else if (direction.sign != 0 && by.match(words.left(it->start)).hasMatch()) {
            out = value.unit == u"%"
                      ? Relative{.times = 1 + direction.sign * value.number / 100,
                                 .percent = true,
                                 .words = direction.word + QStringLiteral(" by ") + said}
                      : Relative{.plus = direction.sign * value.number,
                                 .unit = value.unit,
                                 .words = direction.word + QStringLiteral(" by ") + said};
        }
        if (out) {
            numbers.erase(it);
            // "1 fewer pick and 1 more keep": the second names no line of its own.
            if (const std::optional<Relative> beside = relativeOf(words, numbers, direction)) {
                out->besides = beside->words;
            }
            return out;
        }
    }
    static const QRegularExpression another = re(QStringLiteral("\\banother\\b"));
    if (const auto match = another.match(words); match.hasMatch() && numbers.empty()) {
        return Relative{.plus = 1, .words = match.captured()};
    }
    return std::nullopt;
}

// The study the words put another in place of: "instead of the SMA", "swap the SMA for an
// EMA", "from SMA to EMA", "SMA -> EMA".
std::optional<QString> studyReplacedIn(const QString& words, const QStringList& studies) {
    if (studies.size() < 2) {
        return std::nullopt;
    }
    const QString study = QStringLiteral("(") + studyAlternation() + u')';
    static const QRegularExpression patterns[] = {
        re(QStringLiteral("\\b(?:instead\\s+of|rather\\s+than|in\\s+place\\s+of)\\s+"
                          "(?:the\\s+|an?\\s+|its\\s+)?") +
           study),
        re(QStringLiteral("\\b(?:from|replace|swap|switch|change|exchange|trade)\\s+"
                          "(?:out\\s+)?(?:the\\s+|an?\\s+|its\\s+)?") +
           study),
        re(study + QStringLiteral("\\s*(?:->|→|=>)")),
    };
    for (const QRegularExpression& pattern : patterns) {
        if (const auto match = pattern.match(words); match.hasMatch()) {
            const QStringList named = studiesIn(match.captured(1));
            if (!named.isEmpty() && studies.contains(named.front())) {
                return named.front();
            }
        }
    }
    return std::nullopt;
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
        {kind(LineKind::moveStop),
         re(QStringLiteral(
             "\\bmove\\s+(?:the\\s+)?stop\\s+to\\s+(?:the\\s+)?(?:entry|break[- ]?even)"
             "(?:\\s+after\\s+(?:the\\s+)?first\\s+target)?\\b"))},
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
             "(?:\\d+\\s*(?:h\\b|hours?)|hour|day|week)\\b|\\bonce\\s+a\\s+(?:day|week)\\b|"
             "(?<![\\d:])\\b\\d{1,2}:\\d{2}\\b"))},
        {kind(LineKind::weight), re(QStringLiteral("\\bweight\\w*|\\bequal(?:ly)?\\b|\\brisk\\b"))},
        {kind(LineKind::keep),
         re(QStringLiteral(
             "\\bkeep\\s+(?:while|rule|holding|the\\s+top|up\\s+to|at\\s+most|ranks?)\\b|"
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
    // "The keep rule to the top 4": the value of the line named before it, not the pick.
    static const QRegularExpression top = re(QStringLiteral("^top\\s+\\d+$"));
    static const QRegularExpression to = re(QStringLiteral("\\bto\\s+(?:the\\s+)?$"));
    std::vector<Mention> kept;
    for (const Mention& m : found) {
        const bool valueOfTheLast = !kept.empty() && m.named.kind == LineKind::pick &&
                                    kept.back().named != m.named &&
                                    top.match(clause.mid(m.start, m.end - m.start)).hasMatch() &&
                                    to.match(clause.left(m.start)).hasMatch();
        if ((kept.empty() || m.start >= kept.back().end) && !valueOfTheLast) {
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
    static const QRegularExpression changing = re(QStringLiteral(
        "\\b(?:change|lower|raise|reduce|increase|decrease|tighten|loosen|widen|narrow|bump|"
        "cut|move|shorten|lengthen|adjust|modify|tweak|edit|halve|double|replace)\\b|"
        "\\bmake\\s+(?:it|the)\\b"));
    static const QRegularExpression adding =
        re(QStringLiteral("\\b(?:add|include|put|give|with|plus|new)\\b"));
    return changing.match(clause).hasMatch() && !adding.match(clause).hasMatch();
}

// "Both", "each", "in all of them": every line the words single out.
bool speaksOfEvery(const QString& clause) {
    static const QRegularExpression every = re(QStringLiteral(
        "\\b(?:both|each)\\b|\\bevery\\s+(?:rule|line|one)\\b|"
        "\\ball\\s+(?:of\\s+)?(?:them|these|those|its\\s+lines|the\\s+\\w+\\s+(?:rules|lines))\\b|"
        "\\bin\\s+all\\b"));
    return every.match(clause).hasMatch();
}

// Words between two mentions that only join them: "the skip and the exit rule".
bool connects(const QString& between) {
    static const QRegularExpression joining = re(QStringLiteral(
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
    static const QRegularExpression filler = re(QStringLiteral(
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
    static const QRegularExpression joiner = re(QStringLiteral("\\b(?:and|with|plus)\\b|&"));
    static const QRegularExpression filler =
        re(QStringLiteral("^(?:\\s|\\b(?:the|a|an|its|my|both|each|then)\\b)*$"));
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
    if (before.empty() || !before.back().named || (!said.becomes && !said.relative)) {
        return false;
    }
    const Stretch& last = before.back();
    return !givesValue(last.said) && !last.said.timeframe &&
           (numbered(last.named) || last.named->kind == LineKind::pick);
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
    said.timeframe = timeframeIn(words);
    said.words = withoutTimeframes(words).toLower();
    said.asked = withoutThePast(said.words);
    const Direction direction = directionOf(said.words);
    said.direction = direction.sign;
    std::vector<NumberPhrase> numbers = numberPhrases(said.words);
    said.relative = relativeOf(said.words, numbers, direction);
    readValues(said.words, numbers, said);
    said.studies = studiesIn(said.words);
    said.studyReplaced = studyReplacedIn(said.words, said.studies);
    said.role = roleOf(said.words);
    said.lengthBeforeStudy = lengthBeforeStudy(said.words);
    said.removal = removes(said.words) && !said.becomes && !said.relative;
    return said;
}

bool givesValue(const Said& said) {
    return said.becomes || said.relative || said.removal || said.studyReplaced;
}

bool akinStudies(const QString& a, const QString& b) {
    static const QStringList averages{"ta.sma", "ta.ema", "ta.wma", "ta.hma", "ta.rma", "ta.vwma"};
    return averages.contains(a) && averages.contains(b);
}

std::vector<Stretch> stretchesOf(const QString& request, const QStringList& inputs,
                                 const QJsonArray& contracts) {
    // "Keep everything else", "nothing else", "leave the stop as it is": no wish of their own.
    static const QRegularExpression rest = re(QStringLiteral(
        "\\b(?:keep|leave)\\s+(?:everything|all|the\\s+rest)(?:\\s+else)?"
        "(?:\\s+(?:the\\s+same|as\\s+(?:it\\s+)?is|alone|unchanged))?|\\bnothing\\s+else\\b|"
        "\\b(?:keep|leave)\\s+(?:the\\s+|its\\s+)?[\\w -]{1,30}?\\s+(?:as\\s+(?:it\\s+)?is|alone|"
        "unchanged|the\\s+same)\\b"));
    const QString words = normalWords(request).remove(rest);
    std::vector<Stretch> out;
    for (const QString& clause : clausesOf(words)) {
        const std::vector<Mention> mentions = mentionsIn(clause, inputs, contracts);
        const bool presumes = presumesALine(clause);
        const bool every = speaksOfEvery(clause);
        if (mentions.empty()) {
            Said said = readSaid(clause);
            said.presumes = presumes;
            said.every = every;
            if (continuesTheLast(out, said)) {
                Stretch& last = out.back();
                Said more = readSaid(last.said.original + QStringLiteral(", ") + clause);
                more.presumes = last.said.presumes || presumes;
                more.every = last.said.every || every;
                last.said = std::move(more);
            } else if (said.becomes || said.was || !said.studies.isEmpty() || said.removal ||
                       said.relative) {
                out.push_back({std::nullopt, std::move(said)});
            }
            continue;
        }
        // Where each mention's stretch begins: "stop 3 ATR and [4 picks]".
        std::vector<qsizetype> begins{0};
        for (std::size_t i = 1; i < mentions.size(); ++i) {
            begins.push_back(beginning(clause, mentions[i - 1].end, mentions[i].start));
        }
        // A verb before the first mention ("remove the stop and the trail") holds for each.
        const bool removal = removes(clause.left(mentions.front().start).toLower());
        std::vector<Stretch> stretches;
        std::vector<bool> joined;    // to the stretch before by "and" or a comma alone
        std::vector<bool> receives;  // a bare mention, which takes the value of those joined
        for (std::size_t i = 0; i < mentions.size(); ++i) {
            std::size_t next = i + 1;
            while (next < mentions.size() && mentions[next].named == mentions[i].named) {
                ++next;
            }
            const qsizetype from = begins[i];
            const qsizetype to = next < mentions.size() ? begins[next] : clause.size();
            Said said = readSaid(clause.mid(from, to - from));
            // "…, remove the kill switch": the verb since the mention before.
            const qsizetype since = i == 0 ? 0 : mentions[i - 1].end;
            const QString between = clause.mid(since, mentions[i].start - since);
            const bool lead = removes(between.toLower());
            said.removal = said.removal || ((removal || lead) && !said.becomes && !said.relative);
            said.presumes = presumes;
            said.every = every;
            joined.push_back(i > 0 && connects(between));
            // What the stretch says besides its mentions.
            const qsizetype ownFrom = i == 0 ? mentions[i].start : from;
            QString own = clause.mid(ownFrom, to - ownFrom);
            for (std::size_t k = i; k < next; ++k) {
                own.replace(mentions[k].start - ownFrom, mentions[k].end - mentions[k].start,
                            QString(mentions[k].end - mentions[k].start, u' '));
            }
            receives.push_back(bareMention(withoutTimeframes(own), mentions[i].named));
            stretches.push_back({mentions[i].named, std::move(said)});
            i = next - 1;
        }
        shareValues(stretches, joined, receives);
        out.insert(out.end(), stretches.begin(), stretches.end());
    }
    return out;
}

}  // namespace pm::models
