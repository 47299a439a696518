#include "model_server/change_tokens.h"

#include "model_server/statement_numbers.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace pm::models {

QRegularExpression wordsPattern(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

namespace {

// --- Numbers in words

// What a word is to a number written in words.
enum class Role { none, unit, teen, tens, hundred, scale, joiner, article };

struct NumberWord {
    Role role = Role::none;
    double value = 0;
};

constexpr std::array<const char*, 20> kUnits{
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<const char*, 8> kTens{"twenty", "thirty",  "forty",  "fifty",
                                           "sixty",  "seventy", "eighty", "ninety"};

NumberWord numberWord(const QString& word) {
    const QString w = word.toLower();
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        if (w == QLatin1String(kUnits[i])) {
            return {i < 10 ? Role::unit : Role::teen, static_cast<double>(i)};
        }
    }
    for (std::size_t i = 0; i < kTens.size(); ++i) {
        if (w == QLatin1String(kTens[i])) {
            return {Role::tens, 20.0 + 10.0 * static_cast<double>(i)};
        }
    }
    if (w == u"hundred") {
        return {Role::hundred, 100};
    }
    if (w == u"thousand") {
        return {Role::scale, 1e3};
    }
    if (w == u"million") {
        return {Role::scale, 1e6};
    }
    if (w == u"and") {
        return {Role::joiner, 0};
    }
    if (w == u"a" || w == u"an") {
        return {Role::article, 1};
    }
    return {};
}

// Whether a lone "one" stands as a number: before a unit or what it counts, or after a word that
// a number follows; "the one with the RSI" is no number.
bool oneCounts(const QString& before, const QString& after) {
    static const QRegularExpression unit = wordsPattern(QStringLiteral(
        "^\\s*(?:-\\s*)?(?:atrs?|%|percent|days?|hours?|hrs?|weeks?|bars?|ticks?|rebalances?|"
        "contracts?|picks?|symbols?|markets?|coins?|more|fewer|less|extra|and\\s+a\\s+half|"
        "point)\\b"));
    static const QRegularExpression lead = wordsPattern(QStringLiteral(
        "\\b(?:to|by|at|of|from|than|top|pick|hold|after|wait|under|over|above|below|is|be|"
        "just|only|minus|negative)\\s+$"));
    return unit.match(after).hasMatch() || lead.match(before).hasMatch();
}

struct Word {
    qsizetype start = 0;
    qsizetype end = 0;
    NumberWord number;
};

// One number written in words from words[first]: its value and the index past its last word;
// none where no number starts there.
struct WordRun {
    double value = 0;
    std::size_t end = 0;
};

std::optional<WordRun> runAt(const QString& text, const std::vector<Word>& words,
                             std::size_t first) {
    static const QRegularExpression joining(QStringLiteral("^[ \\t-]+$"));
    const auto roleAt = [&](std::size_t i) {
        return i < words.size() ? words[i].number.role : Role::none;
    };
    const auto joined = [&](std::size_t i) {  // words[i] follows words[i - 1] within a number
        return i < words.size() &&
               joining.match(text.mid(words[i - 1].end, words[i].start - words[i - 1].end))
                   .hasMatch();
    };
    double total = 0, group = 0;
    Role last = Role::none;
    std::size_t i = first;
    for (; i < words.size(); ++i) {
        if (i > first && !joined(i)) {
            break;
        }
        const NumberWord w = words[i].number;
        const bool afterNothing = last == Role::none || last == Role::joiner;
        const bool afterMore = afterNothing || last == Role::hundred || last == Role::scale;
        bool taken = true;
        switch (w.role) {
            case Role::unit:
                taken = (w.value == 0 ? last == Role::none : afterMore || last == Role::tens);
                group += w.value;
                break;
            case Role::teen:
            case Role::tens:
                taken = afterMore;
                group += w.value;
                break;
            case Role::hundred:
                taken = (last == Role::unit || last == Role::teen || last == Role::article) &&
                        group < 100;
                group = std::max(group, 1.0) * 100;
                break;
            case Role::scale:
                taken = last != Role::none && last != Role::joiner && last != Role::scale;
                total += std::max(group, 1.0) * w.value;
                group = 0;
                break;
            case Role::joiner: {
                // "one hundred and twenty", "two and a half" (read by the caller).
                const Role next = roleAt(i + 1);
                taken = (last == Role::hundred || last == Role::scale) && joined(i + 1) &&
                        (next == Role::unit || next == Role::teen || next == Role::tens);
                break;
            }
            case Role::article:
                // "a hundred", "a thousand", "a million".
                taken = last == Role::none && joined(i + 1) &&
                        (roleAt(i + 1) == Role::hundred || roleAt(i + 1) == Role::scale);
                break;
            case Role::none:
                taken = false;
                break;
        }
        if (!taken) {
            break;
        }
        last = w.role;
    }
    if (i == first) {
        return std::nullopt;
    }
    return WordRun{total + group, i};
}

QString withDigitsForWords(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    std::vector<Word> words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        words.push_back({match.capturedStart(), match.capturedEnd(), numberWord(match.captured())});
    }
    QString out;
    qsizetype from = 0;
    for (std::size_t i = 0; i < words.size();) {
        const std::optional<WordRun> run = runAt(text, words, i);
        if (!run) {
            ++i;
            continue;
        }
        const qsizetype start = words[i].start;
        const qsizetype end = words[run->end - 1].end;
        const bool lone = run->end == i + 1 && run->value == 1;
        if (lone && !oneCounts(text.left(start), text.mid(end))) {
            i = run->end;
            continue;
        }
        out += text.mid(from, start - from) + numberText(run->value);
        from = end;
        i = run->end;
    }
    return out + text.mid(from);
}

// --- One spelling

void replaceAll(QString& text, const QRegularExpression& pattern,
                const std::function<QString(const QRegularExpressionMatch&)>& with) {
    QString out;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += text.mid(from, match.capturedStart() - from) + with(match);
        from = match.capturedEnd();
    }
    text = out + text.mid(from);
}

// Digits with their separators and a scale: "3,500", "3.5k", "2 thousand", "1.5 million".
QString plainDigits(QString text) {
    static const QRegularExpression thousands(QStringLiteral("(\\d),(\\d{3})\\b"));
    while (text.contains(thousands)) {
        text.replace(thousands, QStringLiteral("\\1\\2"));
    }
    static const QRegularExpression scaled = wordsPattern(
        QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)(?:\\s*(k)|\\s+(hundred|thousand|million))"
                       "\\b"));
    replaceAll(text, scaled, [](const QRegularExpressionMatch& m) {
        const QString scale = (m.captured(2) + m.captured(3)).toLower();
        const double times = scale == u"hundred" ? 100 : scale == u"million" ? 1e6 : 1e3;
        return numberText(m.captured(1).toDouble() * times);
    });
    // "The 20s", "both 20's": that number, in each line that has it.
    static const QRegularExpression plural(QStringLiteral("(?<![\\w.])(\\d{1,3})'?s\\b"));
    text.replace(plural, QStringLiteral("each \\1"));
    // "A day and a half", "2 hours and a half": that many and a half.
    static const QRegularExpression unitAndHalf = wordsPattern(QStringLiteral(
        "\\b(?:(?:a|an|one)|(\\d+))\\s+(day|hour|week|atr)s?\\s+and\\s+a\\s+half\\b"));
    replaceAll(text, unitAndHalf, [](const QRegularExpressionMatch& m) {
        const double count = m.captured(1).isEmpty() ? 1 : m.captured(1).toDouble();
        return numberText(count + 0.5) + u' ' + m.captured(2) + u's';
    });
    static const QRegularExpression half =
        wordsPattern(QStringLiteral("\\b(\\d+)\\s+and\\s+a\\s+half\\b"));
    static const QRegularExpression point =
        wordsPattern(QStringLiteral("\\b(\\d+)\\s+point\\s+(\\d+)\\b"));
    text.replace(half, QStringLiteral("\\1.5"));
    text.replace(point, QStringLiteral("\\1.\\2"));
    return text;
}

// "Minus 2", "negative 2": "-2". Weeks and fortnights as days, "hrs" as hours; "a week", "an
// hour" where they are a length of time ("exit after a week", not "once a week").
QString oneSpellingOfUnits(QString text) {
    static const QRegularExpression sign =
        wordsPattern(QStringLiteral("\\b(?:minus|negative)\\s+(?=\\d)"));
    text.replace(sign, QStringLiteral("-"));
    static const QRegularExpression article = wordsPattern(QStringLiteral(
        "\\b(after|for|to|within|in|of|most|least|than|by|with|hold)\\s+(?:a|an|one)\\s+"
        "(week|day|hour|fortnight)\\b"));
    text.replace(article, QStringLiteral("\\1 1 \\2"));
    static const QRegularExpression weeks = wordsPattern(
        QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)\\s*-?\\s*(weeks?|wks?|fortnights?)\\b"));
    replaceAll(text, weeks, [](const QRegularExpressionMatch& m) {
        const double days = m.captured(2).toLower().startsWith(u'f') ? 14 : 7;
        return numberText(m.captured(1).toDouble() * days) + QStringLiteral(" days");
    });
    static const QRegularExpression hours =
        wordsPattern(QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)\\s*(?:hrs?)\\b"));
    text.replace(hours, QStringLiteral("\\1 hours"));
    // "2 weeks and 3 days", "1 day and 12 hours": one length.
    static const QRegularExpression days = wordsPattern(
        QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)\\s+days?\\s*(?:,|and|plus)?\\s+(\\d+"
                       "(?:\\.\\d+)?)\\s+(days?|hours?)\\b"));
    replaceAll(text, days, [](const QRegularExpressionMatch& m) {
        const double first = m.captured(1).toDouble();
        const double second = m.captured(2).toDouble();
        return m.captured(3).toLower().startsWith(u'd')
                   ? numberText(first + second) + QStringLiteral(" days")
                   : numberText(first * 24 + second) + QStringLiteral(" hours");
    });
    // "Between 24 and 480": a range, which no "and" splits.
    static const QRegularExpression between = wordsPattern(
        QStringLiteral("\\bbetween\\s+(-?\\d+(?:\\.\\d+)?)\\s+and\\s+(-?\\d+(?:\\.\\d+)?)\\b"));
    text.replace(between, QStringLiteral("\\1..\\2"));
    return text;
}

// The units a part of one stands before: "half an ATR", "a quarter of an ATR".
const QString kPartUnits = QStringLiteral("(atrs?|percent|points?|days?|hours?|bars?|ticks?)\\b");

// "Half an ATR" reads "0.5 atr", "a quarter of an ATR" "0.25 atr", "3 quarters of an ATR"
// "0.75 atr"; "by an ATR", "an ATR wider" read "1 atr". "By half" alone is no amount: it halves.
QString partsOfUnits(QString text) {
    // "Sell half", "sell a quarter": a share of the position.
    static const QRegularExpression sellPart =
        wordsPattern(QStringLiteral("\\b(sell(?:s|ing)?(?:\\s+off)?)\\s+(?:a\\s+|one\\s+)?(half|"
                                    "quarter|third)\\b(?!\\s+(?:an?|of))"));
    replaceAll(text, sellPart, [](const QRegularExpressionMatch& m) {
        const QString part = m.captured(2).toLower();
        return m.captured(1) + (part == u"half"      ? QStringLiteral(" 50%")
                                : part == u"quarter" ? QStringLiteral(" 25%")
                                                     : QStringLiteral(" 33%"));
    });
    // "150% of the ATR": 1.5 ATR.
    static const QRegularExpression shareOfAtr = wordsPattern(
        QStringLiteral("(?<![\\w.])(\\d+(?:\\.\\d+)?)\\s*(?:%|percent)\\s+of\\s+(?:the\\s+"
                       "|an?\\s+|one\\s+)?atrs?\\b"));
    replaceAll(text, shareOfAtr, [](const QRegularExpressionMatch& m) {
        return numberText(m.captured(1).toDouble() / 100) + QStringLiteral(" atr");
    });
    static const QRegularExpression half = wordsPattern(
        QStringLiteral("\\b(?:a\\s+)?half\\s+(?:of\\s+)?(?:an?\\s+|one\\s+|the\\s+)?") +
        kPartUnits);
    text.replace(half, QStringLiteral("0.5 \\1"));
    static const QRegularExpression quarters = wordsPattern(
        QStringLiteral("(?:\\b(?:an?|one)\\s+|(?<![\\w.])(\\d+)\\s+)?\\bquarters?\\s+(?:of\\s+)?"
                       "(?:an?\\s+|one\\s+)?") +
        kPartUnits);
    replaceAll(text, quarters, [](const QRegularExpressionMatch& m) {
        const double count = m.captured(1).isEmpty() ? 1 : m.captured(1).toDouble();
        return numberText(count * 0.25) + u' ' + m.captured(2);
    });
    static const QRegularExpression one = wordsPattern(
        QStringLiteral("\\b(by|to|of|at|than|with|and)\\s+an?\\s+(atr|bar|tick|point|percent)\\b|"
                       "\\ban?\\s+(atr|bar|tick|point|day|hour|minute)\\s+(?=(?:more|less|wider|"
                       "tighter|looser|lower|higher|"
                       "longer|shorter|sooner|later|earlier)\\b)"));
    replaceAll(text, one, [](const QRegularExpressionMatch& m) {
        return m.captured(1).isEmpty() ? QStringLiteral("1 ") + m.captured(3) + u' '
                                       : m.captured(1) + QStringLiteral(" 1 ") + m.captured(2);
    });
    // "A week sooner": 7 days.
    static const QRegularExpression week = wordsPattern(QStringLiteral(
        "\\b(?:an?|one)\\s+week\\s+(?=(?:more|less|longer|shorter|sooner|later|earlier)\\b)"));
    text.replace(week, QStringLiteral("7 days "));
    return text;
}

// "9am", "9:30 pm", "noon", "midnight": a time of day as "09:00", "21:30", "12:00", "00:00".
QString timesOfDay(QString text) {
    static const QRegularExpression clock = wordsPattern(
        QStringLiteral("(?<![\\w.:])(\\d{1,2})(?:[:.](\\d{2}))?\\s*([ap])\\.?\\s?m\\b\\.?"));
    replaceAll(text, clock, [](const QRegularExpressionMatch& m) {
        const int hour = m.captured(1).toInt();
        const int minute = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        if (hour < 1 || hour > 12 || minute > 59) {
            return m.captured();
        }
        const int in24 = hour % 12 + (m.captured(3).toLower() == u"p" ? 12 : 0);
        return QStringLiteral("%1:%2")
            .arg(in24, 2, 10, QChar(u'0'))
            .arg(minute, 2, 10, QChar(u'0'));
    });
    static const QRegularExpression noon = wordsPattern(QStringLiteral("\\b(?:noon|midday)\\b"));
    static const QRegularExpression midnight = wordsPattern(QStringLiteral("\\bmidnight\\b"));
    text.replace(noon, QStringLiteral("12:00"));
    text.replace(midnight, QStringLiteral("00:00"));
    // "Half past midnight", "a quarter to 9pm": that many minutes from the time said.
    static const QRegularExpression part = wordsPattern(QStringLiteral(
        "\\b(?:a\\s+)?(half|quarter)\\s+(past|after|to|before)\\s+(\\d{2}):(\\d{2})\\b"));
    replaceAll(text, part, [](const QRegularExpressionMatch& m) {
        const int by = m.captured(1).toLower() == u"half" ? 30 : 15;
        const bool later =
            m.captured(2).toLower() == u"past" || m.captured(2).toLower() == u"after";
        const int minutes =
            ((m.captured(3).toInt() * 60 + m.captured(4).toInt() + (later ? by : -by)) % 1440 +
             1440) %
            1440;
        return QStringLiteral("%1:%2")
            .arg(minutes / 60, 2, 10, QChar(u'0'))
            .arg(minutes % 60, 2, 10, QChar(u'0'));
    });
    return text;
}

// How often, in the words a schedule is written in: "twice a day" reads "every 12 hours",
// "3 times a day" "every 8 hours", "once an hour" "hourly", "every other hour" "every 2 hours";
// "twice a week" reads "every 84 hours", which no schedule takes.
QString oneSpellingOfFrequencies(QString text) {
    static const QRegularExpression perDay = wordsPattern(
        QStringLiteral("\\b(?:(twice|thrice)|(\\d+)\\s*(?:times|x))\\s+(?:(?:a|per|each|"
                       "every)\\s+(day|week)|(daily|"
                       "weekly))\\b"));
    replaceAll(text, perDay, [](const QRegularExpressionMatch& m) {
        const QString word = m.captured(1).toLower();
        const double count = word == u"twice"    ? 2
                             : word == u"thrice" ? 3
                                                 : m.captured(2).toDouble();
        const bool week = (m.captured(3) + m.captured(4)).toLower().startsWith(u'w');
        if (count <= 0) {
            return m.captured();
        }
        const double hours = (week ? 168 : 24) / count;
        if (hours == 24) {
            return QStringLiteral("daily");
        }
        return hours == 168 ? QStringLiteral("weekly")
                            : QStringLiteral("every %1 hours").arg(numberText(hours));
    });
    static const QRegularExpression hourly = wordsPattern(
        QStringLiteral("\\b(?:once\\s+(?:an|per|each|every)\\s+hour|each\\s+hour)\\b"));
    text.replace(hourly, QStringLiteral("hourly"));
    static const QRegularExpression daily =
        wordsPattern(QStringLiteral("\\b(?:once\\s+(?:per|each|every)\\s+day|each\\s+day)\\b"));
    text.replace(daily, QStringLiteral("daily"));
    static const QRegularExpression other = wordsPattern(
        QStringLiteral("\\bevery\\s+(?:other|second)\\s+hour\\b|\\bevery\\s+two\\s+hours\\b"));
    text.replace(other, QStringLiteral("every 2 hours"));
    // Weights by the score, however said: "weight by score", "score weights", "weights in
    // proportion to the score".
    static const QRegularExpression byScore = wordsPattern(QStringLiteral(
        "\\b(?:weight(?:s|ed|ing)?|size[sd]?|sizing)\\s+(?:(?:them|it|positions|holdings|picks)\\s+"
        ")?"
        "(?:by|on|with|from|proportional(?:ly)?\\s+to|in\\s+proportion\\s+to|according\\s+to)\\s+"
        "(?:the(?:ir)?\\s+|its\\s+)?scores?\\b|\\bscore[- "
        "](?:weight(?:s|ed|ing)?|based\\s+weights?)\\b"));
    text.replace(byScore, QStringLiteral("weight by score"));
    static const QRegularExpression halfDay =
        wordsPattern(QStringLiteral("\\bevery\\s+half\\s+(?:a\\s+)?day\\b"));
    text.replace(halfDay, QStringLiteral("every 12 hours"));
    return text;
}

// The words a change is read by, for a word one letter off: a swap of two letters for a short
// word, also one letter more, less (or, from six letters on, another) for a longer one.
const std::array<const char*, 32> kKnownWords{
    "stop",    "pick",    "skip",     "exit",     "kill",     "trail",     "score",    "picks",
    "daily",   "halve",   "wider",    "widen",    "target",   "filter",    "weight",   "weekly",
    "hourly",  "length",  "period",   "double",   "triple",   "looser",    "loosen",   "tighter",
    "tighten", "instead", "lookback", "schedule", "universe", "rebalance", "drawdown", "trailing"};

// Whether two words differ by one swap of neighbouring letters.
bool swapped(const QString& a, const QString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    qsizetype i = 0;
    while (i < a.size() && a[i] == b[i]) {
        ++i;
    }
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.mid(i + 2) == b.mid(i + 2);
}

// Whether `a` becomes `b` by one letter put in, taken out or, with `other`, changed.
bool oneLetterOff(const QString& a, const QString& b, bool other) {
    const qsizetype n = a.size(), m = b.size();
    if (std::abs(n - m) > 1 || a == b) {
        return false;
    }
    qsizetype i = 0;
    while (i < std::min(n, m) && a[i] == b[i]) {
        ++i;
    }
    if (n == m) {
        return other && a.mid(i + 1) == b.mid(i + 1);
    }
    return n < m ? a.mid(i) == b.mid(i + 1) : a.mid(i + 1) == b.mid(i);
}

// Words of their own that stand one letter off a word a change is read by ("have" of "halve",
// "top" of "stop", "tail" of "trail"): never read as a slip.
bool aWordOfItsOwn(const QString& w) {
    static const QStringList words{
        "top",   "tops",  "have",    "hale",    "tail",   "tails", "rail",   "rails",  "core",
        "sore",  "wide",  "weigh",   "weighs",  "height", "loser", "loose",  "fitter", "filler",
        "filer", "tripe", "lighter", "lighten", "meekly", "exist", "ill",    "skill",  "skimp",
        "stoop", "stomp", "prick",   "picky",   "dally",  "valve", "sip",    "ski",    "pic",
        "pics",  "scare", "store",   "snore",   "shore",  "stole", "waiter", "kit"};
    return words.contains(w);
}

std::optional<QString> knownWordFor(const QString& word) {
    const QString w = word.toLower();
    if (aWordOfItsOwn(w)) {
        return std::nullopt;
    }
    std::optional<QString> found;
    for (const char* known : kKnownWords) {
        const QString k = QString::fromLatin1(known);
        if (w == k || (w.size() > 3 && (w.startsWith(k) || k.startsWith(w)))) {
            return std::nullopt;  // the word itself, or a form of it ("targets", "picked")
        }
        // A swap of two letters; from four letters on, one letter more or less ("stp", "kil",
        // "targt"); from six, one other ("targer").
        const bool near =
            swapped(w, k) || (k.size() >= 4 && oneLetterOff(w, k, /*other=*/k.size() >= 6));
        if (near) {
            if (found) {
                return std::nullopt;  // near two words: neither
            }
            found = k;
        }
    }
    return found;
}

QString knownSpellings(QString text) {
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z]{3,}\\b"));
    replaceAll(text, word, [](const QRegularExpressionMatch& m) {
        const QString w = m.captured();
        // A symbol ("ETH") is written as it is.
        if (w == w.toUpper()) {
            return w;
        }
        return knownWordFor(w).value_or(w);
    });
    return text;
}

// "A couple" is 2, "a dozen" 12, "half a dozen" 6: counts a trader writes for numbers.
QString countsInWords(QString text) {
    static const QRegularExpression halfDozen =
        wordsPattern(QStringLiteral("\\bhalf\\s+a\\s+dozen\\b"));
    static const QRegularExpression dozen =
        wordsPattern(QStringLiteral("\\b(?:a\\s+|one\\s+)?dozen\\b(?:\\s+of\\b)?"));
    static const QRegularExpression couple =
        wordsPattern(QStringLiteral("\\b(?:a\\s+)?couple\\b(?:\\s+(?:of|more)\\b)?"));
    text.replace(halfDozen, QStringLiteral("6"));
    text.replace(dozen, QStringLiteral("12"));
    replaceAll(text, couple, [](const QRegularExpressionMatch& m) {
        return m.captured().endsWith(QStringLiteral("more"), Qt::CaseInsensitive)
                   ? QStringLiteral("2 more")
                   : QStringLiteral("2");
    });
    return text;
}

// Shorthand: a number glued to the word before it ("top7", "stop2.5") or to its unit ("8pct"),
// "pct" for "%", "@" for "at".
QString shorthand(QString text) {
    static const QRegularExpression glued = wordsPattern(QStringLiteral(
        "\\b(top|bottom|pick|picks|hold|keep|rank|stop|stp|target|tgt|kill|kil|cap|wait|after|"
        "at|every|risk|trail|by|to|length|period|lookback)(?=-?\\d)"));
    text.replace(glued, QStringLiteral("\\1 "));
    static const QRegularExpression percent =
        wordsPattern(QStringLiteral("(?<=\\d)\\s*(?:pct|perc|per\\s+cent)\\b"));
    text.replace(percent, QStringLiteral("%"));
    static const QRegularExpression at(QStringLiteral("\\s*@\\s*"));
    text.replace(at, QStringLiteral(" at "));
    return text;
}

// A time of day written without its colon: "0200", "at 0930", "2130 UTC", "1500z" read "02:00",
// "09:30", "21:30", "15:00"; a number of four digits otherwise is a number ("cap at 1500").
QString timesWithoutColon(QString text) {
    static const QRegularExpression clock = wordsPattern(
        QStringLiteral("(?<![\\w.:,])(?:(0\\d|1\\d|2[0-3])([0-5]\\d)(?=\\s*(?:utc|gmt|z|hrs|h)\\b)|"
                       "(0\\d)([0-5]\\d)(?![\\w.:%]))"));
    replaceAll(text, clock, [](const QRegularExpressionMatch& m) {
        const bool zoned = !m.captured(1).isEmpty();
        return m.captured(zoned ? 1 : 3) + u':' + m.captured(zoned ? 2 : 4);
    });
    static const QRegularExpression zulu =
        wordsPattern(QStringLiteral("(?<=\\d\\d:\\d\\d)\\s*(?:z|hrs|h)\\b"));
    text.replace(zulu, QStringLiteral(" UTC"));
    // "At 8 UTC": an hour of UTC's day.
    static const QRegularExpression hourUtc =
        wordsPattern(QStringLiteral("\\b(at|to|from)\\s+(\\d|1\\d|2[0-3])\\s*(?:utc|gmt|z)\\b"));
    replaceAll(text, hourUtc, [](const QRegularExpressionMatch& m) {
        return QStringLiteral("%1 %2:00 UTC")
            .arg(m.captured(1))
            .arg(m.captured(2).toInt(), 2, 10, QChar(u'0'));
    });
    // "Rebalance at 1500": a schedule's time.
    static const QRegularExpression scheduled = wordsPattern(QStringLiteral(
        "(\\b(?:rebalanc\\w*|schedul\\w*|daily|weekly|runs?)\\b[^,;.\\d]{0,30}?\\b(?:at|to|for)"
        "\\s+)(1\\d|2[0-3])([0-5]\\d)(?![\\w.:%])"));
    text.replace(scheduled, QStringLiteral("\\1\\2:\\3"));
    return text;
}

}  // namespace

QString normalWords(const QString& request) {
    const QString digits = withDigitsForWords(countsInWords(shorthand(request)));
    return knownSpellings(oneSpellingOfFrequencies(
        partsOfUnits(oneSpellingOfUnits(timesOfDay(timesWithoutColon(plainDigits(digits)))))));
}

std::vector<NumberPhrase> numberPhrases(const QString& words) {
    // A sign stands before the digits, not after a word, digit or bracket ("50-day", "x-1").
    static const QRegularExpression number = wordsPattern(QStringLiteral(
        "(?:(?<![\\w.:)\\]])(-))?(?<![\\w.:])(\\d+(?:\\.\\d+)?)(?:\\s*-?\\s*(?:(?:x|×|\\*|times)"
        "\\s*)?"
        "(?:the\\s+)?(atrs?\\b|%|percent\\b|ticks?\\b|bars?\\b|hours?\\b|h\\b|days?\\b|"
        "points?\\b|pts?\\b|min(?:ute)?s?\\b))?"
        "(?![a-z\\d:])"));
    std::vector<NumberPhrase> out;
    for (auto it = number.globalMatch(words); it.hasNext();) {
        const auto match = it.next();
        QString unit = match.captured(3).toLower();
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
        } else if (unit.startsWith(u'p')) {
            unit = QStringLiteral("points");
        } else if (unit.startsWith(u'm')) {
            unit = QStringLiteral("minutes");
        }
        const double magnitude = match.captured(2).toDouble();
        out.push_back({match.capturedStart(), match.capturedEnd(),
                       Value{match.captured(1).isEmpty() ? magnitude : -magnitude, unit}});
    }
    return out;
}

QString valueWords(const Value& value) {
    const QString number = numberText(value.number);
    if (value.unit.isEmpty()) {
        return number;
    }
    if (value.unit == u"%") {
        return number + u'%';
    }
    if (value.unit == u"atr") {
        return number + QStringLiteral(" ATR");
    }
    return number + u' ' + (std::abs(value.number) == 1 ? value.unit.chopped(1) : value.unit);
}

}  // namespace pm::models
