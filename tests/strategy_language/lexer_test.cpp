/*
 * Runs lexLine on single lines and compares the tokens it returns with expected ones. The table
 * test flattens a whole token list into one string through kinds, which covers token kinds and
 * text but not places. The other two tests look at the tokens directly, because columns, offsets
 * and the handling of single UTF-16 units do not show in that string.
 */
#include <gtest/gtest.h>

#include "qstring_printer.h"

#include <QStringList>

#include "strategy_language/tokens.h"

namespace pm::strategy_language {
namespace {

// An empty token list joins to an empty string, which is what the blank-line rows expect.
QString kinds(const std::vector<StrategyToken>& tokens) {
    QStringList parts;
    for (const StrategyToken& t : tokens)
        parts.append(t.toString());
    return parts.join(u' ');
}

TEST(Lexer, TokenKindsTable) {
    struct Case {
        const char* line;
        const char* tokens;
    };
    // The rows pin down where one token ends and the next begins. "1..5" must not lose a dot to
    // the number, while "1.2.3" splits into 1.2 and .3. "2h" is a timeframe here although the
    // parser refuses it later, and "4h_" is not one because the word goes on after the h.
    const Case cases[] = {
        {"", ""},
        {" \t ", ""},
        {"score ta.roc(close, 168) # fast",
         "word(score) word(ta) operator(.) word(roc) operator(() word(close) operator(,) "
         "number(168) operator()) comment(# fast)"},
        {"strategy \"abc", "word(strategy) invalid(\"abc)"},
        {"ta.sma(close, 50)@1d",
         "word(ta) operator(.) word(sma) operator(() word(close) operator(,) number(50) "
         "operator()) operator(@) timeframe(1d)"},
        {"(high - low)[1]",
         "operator(() word(high) operator(-) word(low) operator()) operator([) number(1) "
         "operator(])"},
        {"5min 1.5h 2h 7d 4h_",
         "number(5) word(min) number(1.5) word(h) timeframe(2h) timeframe(7d) "
         "number(4) word(h_)"},
        {"08:30 UTC", "number(08) operator(:) number(30) symbol(UTC)"},
        {"1..5", "number(1) operator(..) number(5)"},
        {"..5", "operator(..) number(5)"},
        {".5", "number(.5)"},
        {"1.2.3", "number(1.2) number(.3)"},
        {"5.", "number(5) operator(.)"},
        {"a != b !", "word(a) operator(!=) word(b) invalid(!)"},
        {"a <= b >= c == d",
         "word(a) operator(<=) word(b) operator(>=) word(c) operator(==) word(d)"},
        {"x\ry", "word(x) invalid(\r) word(y)"},
        {"\"a#b\" # c", "string(\"a#b\") comment(# c)"},
        {"BTC _x Score", "symbol(BTC) word(_x) symbol(Score)"},
        {"50%", "number(50) operator(%)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kinds(lexLine(QString::fromUtf8(c.line), 1)), QString::fromUtf8(c.tokens))
            << c.line;
    }
}

TEST(Lexer, NonAsciiAndSurrogatesAreInvalidPerCodeUnit) {
    // Five code units: a, a no-break space, b and the two halves of a surrogate pair. Each half is
    // a token of its own, so the last one is at column 5.
    const QString line = QString::fromUtf8("a\u00a0b") + QString::fromUtf8("\U0001F600");
    const auto tokens = lexLine(line, 1);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[1].kind, StrategyTokenKind::invalid);
    EXPECT_EQ(tokens[3].kind, StrategyTokenKind::invalid);
    EXPECT_EQ(tokens[4].kind, StrategyTokenKind::invalid);
    EXPECT_EQ(tokens[4].column, 5);
}

TEST(Lexer, PositionsAndOffsets) {
    const auto tokens = lexLine(u"   # note", 3);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].column, 4);
    EXPECT_EQ(tokens[0].line, 3);

    // The offset counts from the given start (100 + 4 = 104), while the column counts from 1
    // within the line.
    const auto withOffset = lexLine(u"abc x", 7, {.offset = 100});
    ASSERT_EQ(withOffset.size(), 2u);
    EXPECT_EQ(withOffset[1].offset, 104);
    EXPECT_EQ(withOffset[1].column, 5);
    EXPECT_TRUE(withOffset[0].isWord(u"abc"));
    EXPECT_FALSE(withOffset[0].isOp(u"abc"));
}

}  // namespace
}  // namespace pm::strategy_language
