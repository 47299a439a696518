#include "model_server/change_words.h"

#include "model_server/change_code.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <set>

namespace pm::models {

namespace {

// --- Timeframes: "the 50 SMA on the daily" reads that line's bars, not the schedule.

const QRegularExpression& timeframePattern() {
    static const QRegularExpression pattern = wordsPattern(QStringLiteral(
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
}  // namespace

QString withoutTimeframes(QString words) {
    for (auto it = timeframePattern().globalMatch(words); it.hasNext();) {
        const auto match = it.next();
        words.replace(match.capturedStart(), match.capturedLength(),
                      QString(match.capturedLength(), u' '));
    }
    return words;
}

namespace {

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

}  // namespace

QString studyAlternation() {
    QStringList out;
    for (const Study& study : kStudies) {
        out.append(QString::fromLatin1(study.words));
    }
    return out.join(u'|');
}

namespace {

// The studies a number before their name sizes ("the 50 SMA", "a 10-period RSI"): all but the
// ATR, after a number a unit of distance; and those a number after their name sizes ("an EMA
// 30", "ROC 12"): the moving averages and the rate of change, where an oscillator's number may
// as well be its level ("RSI 30").
QString sizedAlternation(bool after) {
    QStringList out;
    for (const Study& study : kStudies) {
        const QString function = QString::fromLatin1(study.function);
        const bool average = akinStudies(function, QStringLiteral("ta.sma"));
        if (function != u"ta.atr" && (!after || average || function == u"ta.roc")) {
            out.append(QString::fromLatin1(study.words));
        }
    }
    return out.join(u'|');
}

// "2 ATR", "2x the ATR": the ATR as a unit of distance, not a study named.
bool atrAsUnit(const QString& words, qsizetype at) {
    static const QRegularExpression before(
        QStringLiteral("\\d(?:\\.\\d+)?\\s*(?:x|×|\\*|times)?\\s*(?:the\\s+)?$"));
    return before.match(words.left(at)).hasMatch();
}

}  // namespace

QStringList studiesIn(const QString& words) {
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        for (const Study& study : kStudies) {
            out.push_back(wordsPattern(QString::fromLatin1(study.words)));
        }
        return out;
    }();
    static const QRegularExpression movingAverage =
        wordsPattern(QStringLiteral("\\bmoving\\s+averages?\\b"));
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

namespace {

// Whether the number sizes the study it is written with: "a 50-day SMA", "the 50 SMA", "a
// 10-period RSI", "an EMA 30", "ROC(12)".
bool sizesAStudy(const QString& words, const NumberPhrase& n) {
    static const QRegularExpression before =
        wordsPattern(QStringLiteral("^\\s*-?\\s*(?:(?:day|bar|hour|period)s?\\s+)?(?:") +
                     sizedAlternation(false) + u')');
    static const QRegularExpression after = wordsPattern(
        QStringLiteral("(?:") + sizedAlternation(true) + QStringLiteral(")\\s*\\(?\\s*$"));
    static const QRegularExpression notDigit(QStringLiteral("[^\\d.]"));
    const qsizetype digits = words.indexOf(notDigit, n.start + (n.value.number < 0 ? 1 : 0));
    const bool plain = n.value.unit.isEmpty() || n.value.unit == u"days" ||
                       n.value.unit == u"hours" || n.value.unit == u"bars";
    return plain && (before.match(words.mid(digits < 0 ? words.size() : digits)).hasMatch() ||
                     (n.value.unit.isEmpty() && n.value.number > 0 &&
                      after.match(words.left(n.start)).hasMatch()));
}

// A length written with the study it sizes.
bool lengthBeforeStudy(const QString& words) {
    const std::vector<NumberPhrase> numbers = numberPhrases(words);
    return std::any_of(numbers.begin(), numbers.end(),
                       [&](const NumberPhrase& n) { return sizesAStudy(words, n); });
}

// The value a stretch has now and the one it asks for, from where its numbers stand: "B instead
// of A", "A -> B", "from A to B", "the A in … to B"; otherwise the last number is the new one.
void readValues(const QString& words, std::vector<NumberPhrase> numbers, Said& said) {
    // "(currently 6)", "was 6", "it's 6 now", "the 6 is too short": the value it has now.
    static const QRegularExpression nowBefore = wordsPattern(QStringLiteral(
        "\\b(?:was|currently|presently|(?:right\\s+)?now\\s+(?:it'?s|at|is)|it'?s\\s+(?:at\\s+)?"
        "now|from)\\s+(?:at\\s+)?$"));
    static const QRegularExpression nowAfter =
        wordsPattern(QStringLiteral("^\\s*(?:now\\b|at\\s+the\\s+moment\\b|(?:[a-z]+\\s+)?(?:is|"
                                    "are|'s)\\s+(?:way\\s+|much\\s+|a\\s+bit\\s+)?"
                                    "too\\s+\\w+)"));
    static const QRegularExpression later =
        wordsPattern(QStringLiteral("\\b(?:to|into|->|→|=>)\\b"));
    // Alone ("…, was 6") or beside the new value ("12 (currently 6)"): "what if the pick was 5"
    // asks for 5.
    static const QRegularExpression alone =
        wordsPattern(QStringLiteral("^\\W*(?:it\\s+)?(?:was|currently|presently|now)\\s+(?:at\\s+)?"
                                    "-?\\d+(?:\\.\\d+)?\\s*\\w*\\W*$"));
    const bool marked = numbers.size() >= 2 || alone.match(words).hasMatch();
    if (!later.match(words).hasMatch()) {
        for (auto it = numbers.begin(); it != numbers.end(); ++it) {
            if ((marked && nowBefore.match(words.left(it->start)).hasMatch()) ||
                nowAfter.match(words.mid(it->end)).hasMatch()) {
                said.was = it->value;
                numbers.erase(it);
                break;
            }
        }
    }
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
    // "75 not 70" as "75 instead of 70".
    static const QRegularExpression instead(QStringLiteral(
        "\\b(?:instead\\s+of|rather\\s+than)\\b|\\bnot\\b(?=\\s+(?:the\\s+)?-?\\d)"));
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
    // "Swap the 14 RSI for a 9", "replace the 20 with 50": the old number, then the new.
    static const QRegularExpression swapFor(
        QStringLiteral("\\b(?:swap|replace|switch|trade|exchange)\\b[^,;]*?\\b(for|with)\\b"));
    if (const auto match = swapFor.match(words); match.hasMatch()) {
        const std::optional<Value> old = lastBefore(match.capturedStart(1));
        const std::optional<Value> now = firstAfter(match.capturedEnd(1));
        if (old && now) {
            said.was = old;
            said.becomes = now;
            return;
        }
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
    // "A 50-day SMA", "an EMA 30": the number that sizes the study named, else the last.
    for (const NumberPhrase& n : numbers) {
        if (sizesAStudy(words, n)) {
            said.becomes = n.value;
            said.role = NumberRole::length;
            return;
        }
    }
    said.becomes = numbers.back().value;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        said.unplaced.append(valueWords(numbers[i].value));
    }
}

NumberRole roleOf(const QString& words) {
    static const QRegularExpression threshold(QStringLiteral(
        "\\b(?:above|below|over|under|threshold|level|exceeds?|greater\\s+than|less\\s+than|"
        "higher\\s+than|lower\\s+than|cross(?:es|ing)?)\\b|[<>]"));
    static const QRegularExpression multiple(
        QStringLiteral("\\b(?:mult(?:iplier)?|multiple|deviations?|width)\\b"));
    static const QRegularExpression length = wordsPattern(
        QStringLiteral("\\b(?:length|period|lookback|look-back|look\\s+back|window|span)\\b"));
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

}  // namespace

bool removes(const QString& words) {
    // Also a removal said as a wish: "I don't want the keep rule anymore", "no need for a
    // target", "lose the trail", "stop using the filter".
    static const QRegularExpression removal(QStringLiteral(
        "\\b(?:remove|drop|delete|no(?!\\s+(?:more|less|longer|fewer)\\s+than\\b)|without|"
        "get\\s+rid\\s+of|take\\s+out|turn\\s+off|disable|scrap|ditch|axe|eliminate|"
        "do\\s+away\\s+with|throw\\s+(?:out|away)|do\\s*n[o']?t\\s+(?:want|need)|"
        "(?:would|'d)\\s+rather\\s+not\\s+have|anymore|any\\s+more(?!\\s+than\\b)|lose|"
        "stop\\s+using|cut\\s+out|leave\\s+out|kill\\s+off|strip\\s+out|take\\s+(?:the\\s+|its\\s+|"
        "my\\s+)?"
        "[a-z -]{1,25}?\\s+out|(?<!sell\\s)(?<!sells\\s)(?<!selling\\s)off(?!\\s+by\\b))\\b"));
    return removal.match(words).hasMatch();
}

namespace {

// --- What the words do to the line's own value

struct Direction {
    int sign = 0;
    QString word;
    qsizetype end = 0;  // where the word ends
};

// Which way the words move the value: "tighter", "lower", "cut" lower it, "wider", "raise",
// "longer" raise it ("lower than", "higher than" compare; they move nothing).
Direction directionOf(const QString& words) {
    static const QRegularExpression down = wordsPattern(QStringLiteral(
        "\\b(?:tighten\\w*|tighter|narrow\\w*|lower(?:ed|ing)?|reduc\\w*|decreas\\w*|"
        "shorten\\w*|shorter|smaller|sooner|earlier|cut|down(?=\\s+by\\b)|in(?=\\s+by\\b))\\b"
        "(?!\\s+than\\b)"));
    static const QRegularExpression up = wordsPattern(QStringLiteral(
        "\\b(?:loosen\\w*|looser|widen\\w*|wider|raise[sd]?|raising|increas\\w*|lengthen\\w*|"
        "longer|larger|bigger|higher|later|extend\\w*|up(?=\\s+by\\b)|out(?=\\s+by\\b))\\b"
        "(?!\\s+than\\b)"));
    const auto lowered = down.match(words);
    const auto raised = up.match(words);
    if (lowered.hasMatch() == raised.hasMatch()) {
        return {};
    }
    return lowered.hasMatch() ? Direction{-1, lowered.captured(), lowered.capturedEnd()}
                              : Direction{1, raised.captured(), raised.capturedEnd()};
}

// A change the words reckon from the line's own value: a factor ("halve", "double", "triple"),
// a count more or fewer ("1 more pick", "2 fewer"), a share of it ("10% wider") or an amount by
// which a verb moves it ("lower the stop by 0.5 ATR"). The number phrases it reads are taken out
// of `numbers`: they are not the value the line should have.
std::optional<Relative> relativeOf(const QString& words, std::vector<NumberPhrase>& numbers,
                                   const Direction& direction) {
    static const std::pair<QRegularExpression, double> factors[] = {
        {wordsPattern(QStringLiteral("\\bhalv(?:e[sd]?|ing)\\b|\\b(?:in|by)\\s+half\\b|"
                                     "\\bhalf\\s+(?:the|its|as)\\b")),
         0.5},
        {wordsPattern(QStringLiteral("\\bdoubl(?:e[sd]?|ing)\\b|\\btwice\\b")), 2},
        {wordsPattern(QStringLiteral("\\btripl(?:e[sd]?|ing)\\b|\\btreble[sd]?\\b|\\bthrice\\b")),
         3},
    };
    for (const auto& [pattern, times] : factors) {
        if (const auto match = pattern.match(words); match.hasMatch()) {
            return Relative{.times = times, .words = match.captured()};
        }
    }
    // "Cut the cap by a third", "raise it by a quarter": a part of the value, the way the verb
    // moves it.
    static const QRegularExpression part = wordsPattern(QStringLiteral(
        "\\bby\\s+(?:a|one)\\s+(third|quarter|fifth|tenth)\\b|\\bby\\s+(2|two)\\s+thirds\\b"));
    if (const auto match = part.match(words); match.hasMatch() && direction.sign != 0) {
        const QString which = match.captured(1).toLower();
        const double share = !match.captured(2).isEmpty() ? 2.0 / 3
                             : which == u"third"          ? 1.0 / 3
                             : which == u"quarter"        ? 0.25
                             : which == u"fifth"          ? 0.2
                                                          : 0.1;
        return Relative{.times = 1 + direction.sign * share,
                        .part = true,
                        .words = direction.word + u' ' + match.captured()};
    }
    // "2 more", "2 picks more", "2 extra picks".
    static const QRegularExpression count = wordsPattern(QStringLiteral(
        "^\\s*(?:(?:picks?|contracts?|names?|positions?|holdings?|coins?|symbols?|markets?|"
        "ranks?|rebalances?|places?|spots?)\\s+)?(more|extra|fewer|less)\\b(?!\\s+than\\b)"));
    static const QRegularExpression share = wordsPattern(
        QStringLiteral("^\\s*(?:(more|wider|looser|higher|larger|bigger|longer|later)|"
                       "(less|tighter|narrower|lower|smaller|shorter|sooner|earlier))\\b"
                       "(?!\\s+than\\b)"));
    static const QRegularExpression by = wordsPattern(QStringLiteral("\\bby\\s+$"));
    // Only the line's name between the verb and the share: no "to", "at" or comma.
    static const QRegularExpression bare = wordsPattern(QStringLiteral(
        "^(?![^,;:]*\\b(?:to|at|of|from|like|say|around|about|is|be|into)\\b)[a-z' ]*$"));
    static const QRegularExpression fromNow = wordsPattern(QStringLiteral(
        "^\\s*(?:(above|over|higher\\s+than)|(below|under|lower\\s+than))\\s+(?:where\\s+it\\s+is|"
        "what\\s+it\\s+is|(?:the\\s+|its\\s+)?current(?:\\s+(?:one|level|value|stop|target))?|"
        "(?:it\\s+is\\s+)?now)\\b"));
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        const Value value = it->value;
        const QString after = words.mid(it->end);
        const QString said = words.mid(it->start, it->end - it->start);
        std::optional<Relative> out;
        if (const auto moved = fromNow.match(after); moved.hasMatch()) {
            // "0.5 ATR below where it is": moved from its own value.
            const double sign = moved.captured(1).isEmpty() ? -1 : 1;
            out = Relative{.plus = sign * value.number,
                           .unit = value.unit,
                           .words = said + moved.captured(0),
                           .ofPrice = true};
        } else if (const auto more = count.match(after); more.hasMatch() && value.unit != u"%") {
            const bool fewer = more.captured(1) == u"fewer" || more.captured(1) == u"less";
            out = Relative{.plus = fewer ? -value.number : value.number,
                           .unit = value.unit,
                           .words = said + u' ' + more.captured(1)};
        } else if (const auto part = share.match(after); part.hasMatch()) {
            // "10% wider" is a share of the value; "1 ATR tighter", "2 days sooner" an amount.
            const double sign = part.captured(1).isEmpty() ? -1 : 1;
            out = value.unit == u"%" ? Relative{.times = 1 + sign * value.number / 100,
                                                .percent = true,
                                                .words = said + part.captured(0)}
                                     : Relative{.plus = sign * value.number,
                                                .unit = value.unit,
                                                .words = said + part.captured(0)};
        } else if (direction.sign != 0 && value.unit == u"%" && it->start > direction.end &&
                   bare.match(words.mid(direction.end, it->start - direction.end)).hasMatch()) {
            // "Raise the cap 20%": a share of it, as "by 20%".
            out = Relative{.times = 1 + direction.sign * value.number / 100,
                           .percent = true,
                           .words = direction.word + QStringLiteral(" by ") + said};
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
    static const QRegularExpression another = wordsPattern(QStringLiteral("\\banother\\b"));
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
        wordsPattern(QStringLiteral("\\b(?:instead\\s+of|rather\\s+than|in\\s+place\\s+of)\\s+"
                                    "(?:the\\s+|an?\\s+|its\\s+)?") +
                     study),
        wordsPattern(QStringLiteral("\\b(?:from|replace|swap|switch|change|exchange|trade)\\s+"
                                    "(?:out\\s+)?(?:the\\s+|an?\\s+|its\\s+)?") +
                     study),
        wordsPattern(study + QStringLiteral("\\s*(?:->|→|=>)")),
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

// A word the words put in place of a study, which names none the language has: "use the median
// instead of the SMA", "swap the SMA for a KAMA".
std::optional<QString> unknownStudyIn(const QString& words) {
    const QString study = QStringLiteral("(?:") + studyAlternation() + u')';
    static const QRegularExpression patterns[] = {
        wordsPattern(
            QStringLiteral("\\b(?:use|try|take)\\s+(?:an?\\s+|the\\s+)?([a-z]+)\\s+"
                           "(?:(?:for|in)\\s+[^,;]{1,40}?\\s+)?(?:instead\\s+of|in\\s+place\\s+of|"
                           "rather\\s+than)\\s+(?:the\\s+|an?\\s+)?") +
            study),
        wordsPattern(
            QStringLiteral("\\b(?:swap|replace|switch|change|exchange|trade)\\s+(?:out\\s+)?"
                           "(?:the\\s+|an?\\s+|its\\s+)?") +
            study +
            QStringLiteral("\\b[^,;]{0,40}?\\b(?:for|with|to|into)\\s+(?:an?\\s+|the\\s+)?"
                           // A word that ends what is put in place ("for a KAMA", "with a
                           // median in the skip rule"), not one a value follows ("to trigger
                           // over 75").
                           "([a-z]+)\\b(?=\\s*(?:$|[,;.!?)]|\\b(?:instead|in|for|on|please|and|"
                           "then|rather|one|line|rule|average)\\b))")),
    };
    static const QStringList plain{
        "one",    "it",       "this",    "that",   "them",      "another", "other", "new",
        "same",   "longer",   "shorter", "faster", "slower",    "number",  "value", "length",
        "period", "lookback", "level",   "ta",     "something", "trigger", "fire",  "exit",
        "sell",   "buy",      "be",      "go",     "use",       "read",    "run"};
    static const std::vector<QRegularExpression> studies = [] {
        std::vector<QRegularExpression> out;
        for (const Study& each : kStudies) {
            out.push_back(wordsPattern(QString::fromLatin1(each.words)));
        }
        out.push_back(wordsPattern(QStringLiteral("\\bmoving\\s+averages?\\b")));
        return out;
    }();
    for (const QRegularExpression& pattern : patterns) {
        const auto match = pattern.match(words);
        if (!match.hasMatch()) {
            continue;
        }
        const QString word = match.captured(1);
        const qsizetype at = match.capturedStart(1);
        const bool known = std::any_of(studies.begin(), studies.end(), [&](const auto& each) {
            return each
                .match(words, at, QRegularExpression::NormalMatch,
                       QRegularExpression::AnchorAtOffsetMatchOption)
                .hasMatch();
        });
        if (!known && !plain.contains(word)) {
            return word;
        }
    }
    return std::nullopt;
}

// What the words ask for once what it changes from is left out: "from 3 ATR to 2 ATR" asks for
// 2 ATR, "2 ATR instead of 3" and "rather than 3" too.
QString withoutThePast(QString words) {
    static const QRegularExpression from(QStringLiteral("\\bfrom\\b[^,;]*?\\bto\\b"));
    static const QRegularExpression instead(
        QStringLiteral("\\b(?:instead\\s+of|rather\\s+than|not(?=\\s+(?:the\\s+)?-?\\d))\\b[^,;]*?("
                       "?=\\s+and\\b|[,;]|$)"));
    static const QRegularExpression arrow(QStringLiteral("^(.*?)\\S*\\s*(?:->|→|=>)"));
    words.replace(from, QStringLiteral(" to "));
    words.remove(instead);
    words.replace(arrow, QStringLiteral("\\1 to "));
    return words;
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
    // "The range of length to 24..480", "a lookback range of 48 to 720": an input's bounds.
    static const QRegularExpression bounds(
        QStringLiteral("(-?\\d+(?:\\.\\d+)?)\\s*\\.\\.\\s*(-?\\d+(?:\\.\\d+)?)|\\brange\\b[^\\d-]*("
                       "-?\\d+(?:\\.\\d+)?)\\s*"
                       "(?:to|-|and)\\s*(-?\\d+(?:\\.\\d+)?)"));
    if (const auto match = bounds.match(said.words); match.hasMatch()) {
        const bool dotted = !match.captured(1).isEmpty();
        said.range = {match.captured(dotted ? 1 : 3).toDouble(),
                      match.captured(dotted ? 2 : 4).toDouble()};
        return said;
    }
    std::vector<NumberPhrase> numbers = numberPhrases(said.words);
    // "Sell 40%": the share a target sells, none of its distance.
    static const QRegularExpression sell(QStringLiteral("\\bsell(?:s|ing)?\\s+(?:off\\s+)?$"));
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        if (it->value.unit == u"%" && sell.match(said.words.left(it->start)).hasMatch()) {
            said.share = it->value.number;
            numbers.erase(it);
            break;
        }
    }
    said.relative = relativeOf(said.words, numbers, direction);
    readValues(said.words, numbers, said);
    said.studies = studiesIn(said.words);
    said.studyReplaced = studyReplacedIn(said.words, said.studies);
    said.unknownStudy = unknownStudyIn(said.words);
    // A number that sizes a study is its length, whatever the words compare ("exit when close
    // is below the 50 SMA").
    if (said.role != NumberRole::length) {
        said.role = roleOf(said.words);
    }
    said.lengthBeforeStudy = lengthBeforeStudy(said.words);
    said.removal = removes(said.words) && !said.becomes && !said.relative;
    said.codes = codesIn(words);
    static const QRegularExpression pair(
        QStringLiteral("([\\x{E000}-\\x{EFFF}])\\s*(?:(to|into|with|for|->|\u2192|=>)|(instead\\s+"
                       "of|rather\\s+than|"
                       "in\\s+place\\s+of))\\s*([\\x{E000}-\\x{EFFF}])"));
    if (const auto match = pair.match(said.words); match.hasMatch()) {
        const int first = codesIn(match.captured(1)).front();
        const int second = codesIn(match.captured(4)).front();
        said.codePair =
            match.captured(3).isEmpty() ? std::pair(first, second) : std::pair(second, first);
    }
    return said;
}

bool givesValue(const Said& said) {
    return said.becomes || said.relative || said.removal || said.studyReplaced ||
           !said.codes.empty();
}

bool akinStudies(const QString& a, const QString& b) {
    static const QStringList averages{"ta.sma", "ta.ema", "ta.wma", "ta.hma", "ta.rma", "ta.vwma"};
    return averages.contains(a) && averages.contains(b);
}

}  // namespace pm::models
