// How the responder fits a starter to what the trader asked for.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include "model_server/request_words.h"
#include "model_server/responder.h"

namespace pm::models {

namespace {

using Lines = QStringList;

// The keyword must be the whole line or be followed by a space, so "cap" does not find "capital".
// Indentation is ignored, and the result is a place in the list that shifts when a line is
// inserted above it.
qsizetype lineStarting(const Lines& lines, const QString& keyword) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed == keyword || trimmed.startsWith(keyword + u' ')) {
            return i;
        }
    }
    return -1;
}

// Replaces the line of that statement, or puts it after the strategy line.
void setLine(Lines& lines, const QString& keyword, const QString& line) {
    const qsizetype at = lineStarting(lines, keyword);
    if (at >= 0) {
        lines[at] = line;
    } else {
        // Without a strategy line the place is 0 + 1, under the text's first line. That is always
        // in range, since adaptTemplate gets its lines from a split, which yields at least one.
        lines.insert(std::max<qsizetype>(0, lineStarting(lines, QStringLiteral("strategy"))) + 1,
                     line);
    }
}

bool has(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)
        .match(text)
        .hasMatch();
}

}  // namespace

// Categories are gathered first because the second pass leaves out a symbol whose category is
// already named. With ETH in a category "Crypto", the words "GLD, ETH and crypto" give "Crypto,
// GLD". Items are spelled as the contracts spell them, and the result is empty when the words name
// none.
QString universeOf(const QString& userText, const QJsonArray& contracts) {
    // Each group in the order the words name its items: "ETH and GLD" is "ETH, GLD".
    std::vector<std::pair<qsizetype, QString>> categories;
    std::vector<std::pair<qsizetype, QString>> symbols;
    const auto named = [](const std::vector<std::pair<qsizetype, QString>>& items,
                          const QString& item) {
        return std::any_of(items.begin(), items.end(),
                           [&](const auto& each) { return each.second == item; });
    };
    // Gives the place of the first mention, which later sets the order, or -1 for no mention.
    const auto at = [&](const QString& pattern, Qt::CaseSensitivity cs) -> qsizetype {
        const QRegularExpression word(pattern, cs == Qt::CaseInsensitive
                                                   ? QRegularExpression::CaseInsensitiveOption
                                                   : QRegularExpression::NoPatternOption);
        const auto match = word.match(userText);
        return match.hasMatch() ? match.capturedStart() : -1;
    };
    for (const QJsonValue& value : contracts) {
        const QJsonObject contract = value.toObject();
        const QString category = contract.value("category").toString();
        if (category.isEmpty() || named(categories, category)) {
            continue;
        }
        // Many contracts can share a category, so one already found was skipped above. Escaping
        // makes punctuation in the name match as itself and not as pattern syntax.
        if (const qsizetype where =
                at(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(category)),
                   Qt::CaseInsensitive);
            where >= 0) {
            categories.emplace_back(where, category);
        }
    }
    for (const QJsonValue& value : contracts) {
        const QJsonObject contract = value.toObject();
        const QString symbol = contract.value("symbol").toString();
        const QString name = contract.value("name").toString();
        // A symbol counts only in its exact case, so a lower-case everyday word with the same
        // letters does not pull the contract in.
        const qsizetype bySymbol =
            symbol.isEmpty()
                ? -1
                : at(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(symbol)),
                     Qt::CaseSensitive);
        // Short names ("Go") are common words; they count only by their symbol.
        const qsizetype byName =
            name.size() < 3 ? -1
                            : at(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)),
                                 Qt::CaseInsensitive);
        // The earlier mention counts, but -1 must not win the minimum: a symbol at 20 and a name
        // at 5 give 5, while a name alone gives the name's place. If both are missing the result
        // is -1.
        const qsizetype where = bySymbol < 0 ? byName
                                : byName < 0 ? bySymbol
                                             : std::min(bySymbol, byName);
        if (where >= 0 && !named(symbols, symbol) &&
            !named(categories, contract.value("category").toString())) {
            symbols.emplace_back(where, symbol);
        }
    }
    QStringList out;
    for (auto* group : {&categories, &symbols}) {
        // Two contracts of the same name are found at the same place; the stable sort keeps them
        // in the order of the contract list.
        std::stable_sort(group->begin(), group->end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [where, item] : *group) {
            out.append(item);
        }
    }
    return out.join(QStringLiteral(", "));
}

// The tests run from the most specific wording to the least, and the first that matches decides.
// "Weekly on tuesday" has to meet the weekday test before the plain "weekly" one, which would make
// it monday.
std::optional<QString> rebalanceOf(const QString& userText) {
    static const QRegularExpression hours(QStringLiteral("\\bevery\\s+(\\d+)\\s*(?:h\\b|hours?)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto match = hours.match(userText); match.hasMatch()) {
        // The language rebalances every 2, 3, 4, 6, 8 or 12 hours; other counts leave the
        // starter's rebalance.
        const int count = match.captured(1).toInt();
        // One hour and 24 hours have statements of their own: "every 1 hour" becomes hourly and
        // "every 24h" daily.
        if (count == 1) {
            return QStringLiteral("rebalance hourly");
        }
        if (count == 24) {
            return QStringLiteral("rebalance daily at 00:00 UTC");
        }
        if (QList<int>{2, 3, 4, 6, 8, 12}.contains(count)) {
            return QStringLiteral("rebalance every %1h").arg(count);
        }
        // An hour count outside the list ends the search here, so "every 5 hours" changes nothing
        // even if the words also say "daily". A number too large for an int reads as 0 and ends
        // here as well.
        return std::nullopt;
    }
    // "Every friday", "on mondays", "weekly on tuesday": that day of the week.
    static const QRegularExpression weekday(
        QStringLiteral("\\b(?:(?:every|on|each)\\s+|weekly\\s+on\\s+)?(monday|tuesday|wednesday|"
                       "thursday|friday|saturday|sunday)s?\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The words before the day are optional, so a bare "Friday" is enough. The plural s stays
    // outside the group, and the day is put in lower case: "on Mondays" gives "rebalance weekly on
    // monday at 00:00 UTC".
    if (const auto match = weekday.match(userText); match.hasMatch()) {
        return QStringLiteral("rebalance weekly on %1 at 00:00 UTC")
            .arg(match.captured(1).toLower());
    }
    if (has(userText, QStringLiteral("\\bhourly\\b|\\bevery hour\\b"))) {
        return QStringLiteral("rebalance hourly");
    }
    if (has(userText, QStringLiteral("\\bdaily\\b|\\bevery day\\b|\\bonce a day\\b"))) {
        return QStringLiteral("rebalance daily at 00:00 UTC");
    }
    if (has(userText, QStringLiteral("\\bweekly\\b|\\bevery week\\b|\\bonce a week\\b"))) {
        // With no day named, the week starts on monday.
        return QStringLiteral("rebalance weekly on monday at 00:00 UTC");
    }
    return std::nullopt;
}

namespace {

// Takes out thousands commas and keeps the digits as text, so nothing is rounded: "10,000.50"
// becomes "10000.50".
QString numberText(QString digits) {
    return digits.remove(u',');
}

// Rows are tried from the top and the first match is used. The ema row must stay above the sma
// row, whose "moving average" also matches "exponential moving average". The name declared in a
// row's input is the one its score uses, so the two have to be changed together. The average rows
// divide by the average, which makes contracts at different price levels comparable.
const Indicator kIndicators[] = {
    {"\\brsi\\b|relative strength", "input length = 14 (2..100)", "ta.rsi(close, length)"},
    {"\\bcci\\b|commodity channel", "input length = 20 (2..200)", "ta.cci(close, length)"},
    {"\\bmfi\\b|money flow", "input length = 14 (2..100)", "ta.mfi(close, length)"},
    {"williams|%r\\b|\\bwpr\\b", "input length = 14 (2..100)", "ta.wpr(length)"},
    {"\\broc\\b|rate of change", "input lookback = 24 (2..720)", "ta.roc(close, lookback)"},
    {"\\bema\\b|exponential moving average", "input length = 50 (5..500)",
     "(close - ta.ema(close, length)) / ta.ema(close, length)"},
    {"\\bsma\\b|moving average", "input length = 50 (5..500)",
     "(close - ta.sma(close, length)) / ta.sma(close, length)"},
    {"volatility|\\bstdev\\b|standard deviation", "input lookback = 168 (24..720)",
     "ta.stdev(ta.roc(close, 1), lookback)"},
};

}  // namespace

QString indicatorPattern() {
    QStringList patterns;
    for (const Indicator& indicator : kIndicators) {
        patterns.append(QString::fromUtf8(indicator.pattern));
    }
    // The alternatives are joined without a group around them, so a caller that puts more pattern
    // before or after the result has to add one.
    return patterns.join(u'|');
}

const Indicator* indicatorOf(const QString& userText, const QString& besides) {
    for (const Indicator& indicator : kIndicators) {
        // A row is passed over when its score calls the function in `besides`. For "swap the RSI
        // for CCI" with "ta.rsi", the RSI row is skipped and the CCI row is returned; with
        // `besides` empty, RSI would win as the earlier row. The added bracket makes it match a
        // whole function name and not the front of a longer one.
        const bool replaced =
            !besides.isEmpty() && QString::fromUtf8(indicator.score).contains(besides + u'(');
        if (!replaced && has(userText, QString::fromUtf8(indicator.pattern))) {
            return &indicator;
        }
    }
    return nullptr;
}

// Whether the trader asks for the lowest scores: the bot then buys the bottom of the ranking.
bool wantsLowest(const QString& userText) {
    return has(userText, QStringLiteral("\\b(lowest|bottom|weakest|most oversold)\\b"));
}

// How many contracts the trader asks for: "top 2", "the 2 contracts", "two lowest", 1 to 10.
std::optional<int> countOf(const QString& userText) {
    // A word's place in this list plus one is its number, so the order matters.
    static const QStringList words{"one", "two",   "three", "four", "five",
                                   "six", "seven", "eight", "nine", "ten"};
    static const QRegularExpression count(
        QStringLiteral("\\b(?:top|bottom|best|worst|pick|hold|holds|holding)\\s+(\\d+|%1)\\b|"
                       "\\b(\\d+|%1)\\s+(?:contracts?|symbols?|markets?|names?|coins?|lowest|"
                       "highest|strongest|weakest|best|worst)\\b")
            .arg(words.join(u'|')),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = count.match(userText);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Only one side of the pattern takes part in a match and the other group is empty, so joining
    // them gives the count. "Top 2" gives "2"; "two lowest" gives "two", at place 1, hence 2.
    const QString said = (match.captured(1) + match.captured(2)).toLower();
    const int n = words.contains(said) ? static_cast<int>(words.indexOf(said)) + 1 : said.toInt();
    // Only the first match is read: "top 20" gives no count, even if a smaller one follows. A
    // number too long for an int turns into 0 and is refused the same way.
    return n >= 1 && n <= 10 ? std::optional<int>(n) : std::nullopt;
}

// Each step looks for its own words in the request and leaves the starter's line alone when they
// are not there. Trimming drops blank lines at both ends, and the return puts back a single final
// newline.
QString adaptTemplate(const QString& text, const QString& userText, const QJsonArray& contracts) {
    Lines lines = text.trimmed().split(u'\n');

    static const QRegularExpression quoted(QStringLiteral("\"([^\"\\n]{1,40})\""));
    // The first quoted text of 1 to 40 characters on one line becomes the strategy's name.
    if (const auto match = quoted.match(userText); match.hasMatch()) {
        setLine(lines, QStringLiteral("strategy"),
                QStringLiteral("strategy \"%1\"").arg(match.captured(1).trimmed()));
    }

    static const QRegularExpression cap(
        QStringLiteral(
            "(?:use at most|\\bcap(?:\\s+(?:to|of|at))?)\\s+([0-9][0-9,]*(?:\\.[0-9]+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    // "Cap at 10,000" gives "cap 10000".
    if (const auto match = cap.match(userText); match.hasMatch()) {
        setLine(lines, QStringLiteral("cap"),
                QStringLiteral("cap ") + numberText(match.captured(1)));
    }

    if (const QString universe = universeOf(userText, contracts); !universe.isEmpty()) {
        setLine(lines, QStringLiteral("universe"), QStringLiteral("universe ") + universe);
    }

    if (const auto rebalance = rebalanceOf(userText)) {
        setLine(lines, QStringLiteral("rebalance"), *rebalance);
    }

    // The indicator named becomes the score (and its input the first); the score ranks
    // ascending, lowest first, when the trader asks for the bottom of the ranking.
    if (const Indicator* indicator = indicatorOf(userText)) {
        // "RSI" sets "score ta.rsi(close, length)" and "input length = 14 (2..100)". Both lines
        // must be set, since the score refers to the input by name. Only the first input line is
        // replaced; others in the starter stay.
        setLine(lines, QStringLiteral("score"),
                QStringLiteral("score ") + QString::fromUtf8(indicator->score));
        setLine(lines, QStringLiteral("input"), QString::fromUtf8(indicator->input));
    }
    // Has to follow the indicator step, which rewrites the whole score line and would drop the
    // suffix. The check for " ascending" avoids adding it twice to a starter that ranks that way
    // already.
    if (const qsizetype at = lineStarting(lines, QStringLiteral("score"));
        at >= 0 && wantsLowest(userText) && !lines[at].contains(QStringLiteral(" ascending"))) {
        lines[at] = lines[at].trimmed() + QStringLiteral(" ascending");
    }

    if (const qsizetype pick = lineStarting(lines, QStringLiteral("pick")); pick >= 0) {
        static const QRegularExpression top(QStringLiteral("pick top (\\d+)"));
        const std::optional<int> asked = countOf(userText);
        // A count in the request wins over the starter's own, which is read before the line is
        // rewritten below.
        const QString count = asked ? QString::number(*asked) : top.match(lines[pick]).captured(1);
        if (asked) {
            lines[pick] = QStringLiteral("pick top ") + count;
        }
        if (has(userText,
                QStringLiteral("long/short|long and short|\\bgo short\\b|\\bshort the\\b"))) {
            // Both sides take the same count: "pick top 3" and "long and short" give "pick top 3,
            // short bottom 3".
            lines[pick] = QStringLiteral("pick top %1, short bottom %1").arg(count);
        } else if (has(userText, QStringLiteral("\\blong only\\b|\\blong-only\\b"))) {
            lines[pick] = QStringLiteral("pick top ") + count;
        }
    }

    static const QRegularExpression risk(QStringLiteral("risk at most\\s+(\\d+(?:\\.\\d+)?)\\s*%"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const auto match = risk.match(userText); match.hasMatch()) {
        const QString sizing = QStringLiteral("size risk %1% per position").arg(match.captured(1));
        // Sizing by risk takes the place of the weight line, so the two do not stand side by side.
        // Without a weight line it replaces an existing size line, or goes in under the strategy
        // line.
        if (const qsizetype weight = lineStarting(lines, QStringLiteral("weight")); weight >= 0) {
            lines[weight] = sizing;
        } else {
            setLine(lines, QStringLiteral("size"), sizing);
        }
        // A stop the starter has is kept at its own distance; "move stop to entry" does not count
        // as one, as it starts with another word. The new stop is appended because setLine would
        // put it near the top, under the strategy line.
        if (lineStarting(lines, QStringLiteral("stop")) < 0) {
            lines.append(QStringLiteral("stop 3 * ta.atr(14) on 1d"));
        }
    }
    return lines.join(u'\n') + u'\n';
}

}  // namespace pm::models
