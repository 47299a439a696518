/*
 * Splits one line of strategy text into tokens, scanning left to right without backtracking.
 * Blanks are dropped, and text that fits no rule becomes an invalid token instead of stopping with
 * an error, so the caller decides how to report it. The order of the tests matters: strings and
 * comments come first, then numbers, then words, and operators last.
 */
#include "strategy_language/tokens.h"

#include <array>

namespace pm::strategy_language {

namespace {

// Tried in this order, so two-character operators win over their one-character prefixes.
constexpr std::array<const char16_t*, 22> kOperators = {
    u"..", u"<=", u">=", u"==", u"!=", u"(", u")", u"[", u"]", u",", u".",
    u"@",  u"?",  u":",  u"+",  u"-",  u"*", u"/", u"%", u"<", u">", u"="};

// ASCII digits only, unlike QChar::isDigit, which also accepts digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isNameChar(QChar c) {
    return isAsciiLetter(c) || isDigit(c) || c == u'_';
}

}  // namespace

QString tokenKindName(StrategyTokenKind kind) {
    switch (kind) {
        case StrategyTokenKind::word:
            return QStringLiteral("word");
        case StrategyTokenKind::symbol:
            return QStringLiteral("symbol");
        case StrategyTokenKind::number:
            return QStringLiteral("number");
        case StrategyTokenKind::timeframe:
            return QStringLiteral("timeframe");
        case StrategyTokenKind::string:
            return QStringLiteral("string");
        case StrategyTokenKind::op:
            return QStringLiteral("operator");
        case StrategyTokenKind::comment:
            return QStringLiteral("comment");
        case StrategyTokenKind::invalid:
            return QStringLiteral("invalid");
    }
    return {};
}

// Gives the kind followed by the text in parentheses, such as number(1.5).
QString StrategyToken::toString() const {
    return tokenKindName(kind) + u'(' + text + u')';
}

std::vector<StrategyToken> lexLine(QStringView line, int lineNumber, LexOptions options) {
    std::vector<StrategyToken> tokens;
    const qsizetype n = line.size();
    // Past the end this yields a null character, which fails the digit and unit tests, so
    // lookahead needs no bounds check.
    auto at = [&](qsizetype i) { return i < n ? line[i] : QChar(); };
    // The end is exclusive. With an offset of 100, a token starting at index 4 gets column 5 and
    // offset 104.
    auto push = [&](StrategyTokenKind kind, qsizetype start, qsizetype end) {
        tokens.push_back(StrategyToken{kind, line.mid(start, end - start).toString(), lineNumber,
                                       int(start) + 1, options.offset + int(start)});
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t') {
            ++i;
            continue;
        }
        if (c == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0) {
                // Without a closing quote the rest of the line becomes one invalid token. There
                // are no escapes: the next quote ends the string, and the token text keeps both
                // quotes.
                push(StrategyTokenKind::invalid, i, n);
                break;
            }
            push(StrategyTokenKind::string, i, close + 1);
            i = close + 1;
            continue;
        }
        if (c == u'#') {
            push(StrategyTokenKind::comment, i, n);
            break;
        }
        // Lets ".5" start a number, but not when another dot stands just before it, so the end of
        // a run of dots is not taken for a fraction.
        const bool dotNumber = c == u'.' && isDigit(at(i + 1)) && !(i > 0 && line[i - 1] == u'.');
        if (isDigit(c) || dotNumber) {
            const qsizetype start = i;
            while (i < n && isDigit(line[i]))
                ++i;
            bool fraction = false;
            // A digit must follow the dot. That way "1..5" gives 1, ".." and 5.
            if (at(i) == u'.' && isDigit(at(i + 1))) {
                fraction = true;
                ++i;
                while (i < n && isDigit(line[i]))
                    ++i;
            }
            const QChar unit = at(i);
            // A unit counts when it directly follows whole digits and no name character comes
            // after it: "15m" is a timeframe, "15min" is 15 and the word min, and "1.5h" is 1.5
            // and the word h.
            if (!fraction && (unit == u'm' || unit == u'h' || unit == u'd') &&
                !(i + 1 < n && isNameChar(line[i + 1]))) {
                push(StrategyTokenKind::timeframe, start, i + 1);
                ++i;
            } else {
                push(StrategyTokenKind::number, start, i);
            }
            continue;
        }
        if (isAsciiLetter(c) || c == u'_') {
            const qsizetype start = i;
            while (i < n && isNameChar(line[i]))
                ++i;
            // The first character alone decides: "Abc" is a symbol, while "aBC" and "_A" are
            // words.
            const bool upper = c >= u'A' && c <= u'Z';
            push(upper ? StrategyTokenKind::symbol : StrategyTokenKind::word, start, i);
            continue;
        }
        bool matched = false;
        for (const char16_t* op : kOperators) {
            const QStringView opView(op);
            if (line.mid(i).startsWith(opView)) {
                push(StrategyTokenKind::op, i, i + opView.size());
                i += opView.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            push(StrategyTokenKind::invalid, i, i + 1);
            // Steps over one code unit so that the loop moves on; a lone "!" ends up here, since
            // just "!=" is an operator.
            ++i;
        }
    }
    return tokens;
}

}  // namespace pm::strategy_language
