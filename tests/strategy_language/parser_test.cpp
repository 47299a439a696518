/*
 * Parses short programs and checks the resulting tree, the messages and their positions. The tests
 * go from single failing lines, through size and nesting limits, to whole programs with comments
 * and calc blocks, and then to how operators bind. Most of them check that the error list is
 * empty, or has the expected size, before they index into the statements, since a failed line adds
 * no statement and the index would then be out of range. The last tests cover the small helpers
 * for numbers, weekdays and timeframes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qstring_printer.h"

#include "strategy_language/parser.h"

namespace pm::strategy_language {
namespace {

using namespace Qt::StringLiterals;

// One failing line with the single message it must give. The column counts from 1.
struct ErrorCase {
    const char* line;
    int column;
    const char* message;
};

TEST(Parser, MessagesAtTheirPositions) {
    // Columns point at the token that could not be used, or one past the end when the line stops
    // too early: "rebalance daily at 08:30" has 24 characters, so the missing UTC is reported at
    // column 25. In the first row the 8 itself is at column 20.
    const ErrorCase cases[] = {
        {"rebalance daily at 8:30 UTC", 20, "write the time as HH:MM, e.g. 00:00"},
        {"rebalance daily at 24:00 UTC", 20, "24:00 is not a time of day"},
        {"rebalance daily at 08:61 UTC", 20, "8:61 is not a time of day"},
        {"rebalance daily at 08:30", 25,
         "expected 'UTC' after the time, found the end of the line"},
        {"rebalance daily at 08 : 30 UTC", 20, "write the time as HH:MM, e.g. 00:00"},
        {"rebalance daily at 08:.5 UTC", 20, "write the time as HH:MM, e.g. 00:00"},
        {"rebalance weekly on Friday at 16:00 UTC", 21,
         "expected a day, monday to sunday, found 'Friday'"},
        {"rebalance every 4 h", 17, "expected hours after every, e.g. every 4h"},
        {"rebalance sometimes", 11,
         "expected hourly, every <N>h, daily at HH:MM UTC or weekly on <day> at HH:MM UTC, found "
         "'sometimes'"},
        {"cap -5", 5, "expected a number, found '-'"},
        {"pick top 3 short bottom 2", 12, "unexpected 'short'"},
        {"score close on 4h ascending", 19, "unexpected 'ascending'"},
        {"skip when x", 6, "expected 'if' after skip, found 'when'"},
        {"score close@2h", 13, "timeframes are 5m, 15m, 1h, 4h and 1d"},
        {"score x.", 9, "expected a field after the dot, found the end of the line"},
        {"score", 6, "expected a value, found the end of the line"},
        {"score on", 7, "expected a value, found 'on'"},
        {"trail after 2 atr by 10 ticks", 25,
         "a trail's distances are both in atr or both in ticks"},
        {"trail after 2 miles", 15, "expected atr or ticks, found 'miles'"},
        {"strategy \"abc", 10, "the name has no closing \""},
        {"strategy abc", 10, "expected the strategy's name in quotes, found 'abc'"},
        {"Score close", 1, "a line starts with a keyword, not 'Score'"},
        {"5 close", 1, "a line starts with a keyword, not '5'"},
        {"frobnicate x", 1, "unknown statement 'frobnicate'"},
        {"universe except", 10, "expected all, a category or a symbol, found 'except'"},
        {"exit when x", 6, "expected 'if' or 'after' after exit, found 'when'"},
        {"exit after 3 weeks", 14, "expected bars, hours or days, found 'weeks'"},
        {"add if x, up to 2 goes, 50% each", 19, "expected 'times', found 'goes'"},
        {"after exit wait 2 days", 19, "expected 'rebalances', found 'days'"},
        {"input = 5 (1..2)", 7, "expected the input's name, found '='"},
        {"let f(1) = 2", 7, "expected a parameter, found '1'"},
        {"score (close", 13, "expected ')', found the end of the line"},
        {"score close[1", 14, "expected ']', found the end of the line"},
        {"score a ? b", 12, "expected ':', found the end of the line"},
        {"kill at drawdown 5", 19, "expected '%', found the end of the line"},
        {"move stop to exit", 14, "expected 'entry', found 'exit'"},
        {"score \"x\"", 7, "expected a value, found '\"x\"'"},
        {"cap 1e", 6, "unexpected 'e'"},
    };
    // A bad line gives exactly one error, not a chain of follow-up errors, and leaves no
    // half-built statement behind.
    for (const ErrorCase& c : cases) {
        const StrategyProgram program = parseStrategy(QString::fromUtf8(c.line));
        ASSERT_EQ(program.errors.size(), 1u) << c.line;
        EXPECT_EQ(program.errors[0].message, QString::fromUtf8(c.message)) << c.line;
        EXPECT_EQ(program.errors[0].pos, (SourcePos{1, c.column})) << c.line;
        EXPECT_TRUE(program.statements.empty()) << c.line;
    }
}

TEST(Parser, HugeNumbersAndDeepNestingGiveMessages) {
    // A 1 with 400 zeros is past the largest double, about 1.8e308, so the value must be infinity
    // and not a parse error.
    const QString huge = QStringLiteral("cap 1") + QString(400, u'0');
    StrategyProgram program = parseStrategy(huge);
    ASSERT_TRUE(program.errors.empty());
    EXPECT_TRUE(std::isinf(as<CapStatement>(*program.statements[0]).value->value));

    // The opposite end: the value is far too small for a double. Only the absence of an error is
    // checked, not what the value becomes.
    program = parseStrategy(QStringLiteral("cap 0.") + QString(400, u'0') + u'1');
    EXPECT_TRUE(program.errors.empty());

    // A number past the largest double reads as infinity, for the checker's own rules.
    program = parseStrategy(QStringLiteral("score close[1") + QString(400, u'0') + u']');
    ASSERT_TRUE(program.errors.empty());

    // Real nesting (the parser's own recursion) is bounded; chains, signs and fields are read
    // in loops and bounded by the tree's height, both far above the 128 parts a line may have.
    program = parseStrategy(QStringLiteral("score ") + QString(5000, u'('));
    // Thousands of open brackets must end in one message instead of exhausting the call stack.
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_TRUE(program.errors[0].message.startsWith(u"this expression is nested too deeply"))
        << program.errors[0].message.toStdString();
    // Four ways to build a very tall tree without brackets: signs, fields, a chain of additions
    // and repeated "not". Each is 5000 long and must stop with the same message about parts, not
    // the one about nesting.
    for (const QString& text :
         {QStringLiteral("score ") + QString(5000, u'-') + u'x',
          QStringLiteral("score x") + QStringLiteral(".a").repeated(5000),
          QStringLiteral("score x") + QStringLiteral(" + x").repeated(5000),
          QStringLiteral("score ") + QStringLiteral("not ").repeated(5000) + u'x'}) {
        program = parseStrategy(text);
        ASSERT_EQ(program.errors.size(), 1u);
        EXPECT_EQ(program.errors[0].message,
                  QStringLiteral("this line has more than 512 parts; the most is 128"));
    }
    // Long lines that must still parse. The 501 factors are more than the 128 parts named in the
    // message above, yet parsing accepts them, so passing here does not mean that a line is within
    // that limit. The 150 brackets and 250 nested calls show that the nesting limit leaves room
    // for real recursion.
    for (const QString& text :
         {QStringLiteral("score close") + QStringLiteral(" + close").repeated(100),
          QStringLiteral("score close") + QStringLiteral(" * close").repeated(500),
          QStringLiteral("score ") + QString(150, u'(') + QStringLiteral("close") +
              QString(150, u')'),
          QStringLiteral("score ") + QString(120, u'-') + QStringLiteral("close"),
          QStringLiteral("score ") + QStringLiteral("ta.sma(").repeated(250) +
              QStringLiteral("close") + QStringLiteral(", 2)").repeated(250)}) {
        EXPECT_TRUE(parseStrategy(text).errors.empty()) << text.left(40).toStdString();
    }
}

TEST(Parser, StatementsAndComments) {
    const StrategyProgram program = parseStrategy(
        u"# about score\n\nscore ta.roc(close, 168) # fast\n# lost\nscore (\n"
        "rebalance daily at 08:30 UTC\r\nrebalance weekly on friday at 16:00 UTC\n"
        "rebalance every 4h\nrebalance every 1h\nrebalance hourly\nweight equal\n"
        "input lookback = -1 (-5..5)\n# tail");
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_EQ(program.errors[0].pos.line, 5);
    // Nine statement lines were written and one failed, so eight remain, and the indexes below
    // skip the failed one.
    ASSERT_EQ(program.statements.size(), 8u);
    const auto& score = as<ScoreStatement>(*program.statements[0]);
    // A comment on its own line goes to the next statement even across a blank line. The text
    // keeps the space after the #.
    EXPECT_EQ(score.comments, QStringList{u" about score"_s});
    EXPECT_EQ(score.comment, u" fast"_s);
    const auto& daily = as<RebalanceStatement>(*program.statements[1]);
    EXPECT_EQ(daily.rebalanceKind, RebalanceKind::daily);
    EXPECT_EQ(daily.hour, 8);
    EXPECT_EQ(daily.minute, 30);
    EXPECT_TRUE(daily.comments.isEmpty());  // the comment above the failed line went with it
    const auto& weekly = as<RebalanceStatement>(*program.statements[2]);
    EXPECT_EQ(weekly.weekday, 5);
    const auto& every = as<RebalanceStatement>(*program.statements[3]);
    EXPECT_EQ(every.rebalanceKind, RebalanceKind::everyHours);
    EXPECT_EQ(every.hours, 4);
    // "every 1h" becomes the same kind as "hourly". What tells them apart is valuePos, which is
    // set only when the hours were written out.
    const auto& everyOne = as<RebalanceStatement>(*program.statements[4]);
    EXPECT_EQ(everyOne.rebalanceKind, RebalanceKind::hourly);
    EXPECT_TRUE(everyOne.valuePos.has_value());
    EXPECT_FALSE(as<RebalanceStatement>(*program.statements[5]).valuePos.has_value());
    EXPECT_EQ(program.statements[6]->kind, StatementKind::weightEqual);
    const auto& input = as<InputStatement>(*program.statements[7]);
    // The sign is folded into the number's text and value, so no unary node is built for it.
    EXPECT_EQ(input.value->text, u"-1"_s);
    EXPECT_EQ(input.value->value, -1.0);
    // The minimum's position is that of its minus sign, at column 22, not of the digit after it.
    EXPECT_EQ(input.min->pos, (SourcePos{12, 22}));
    // A comment with no statement after it belongs to the program, otherwise formatting would have
    // nowhere to keep it.
    EXPECT_EQ(program.comments, QStringList{u" tail"_s});
}

TEST(Parser, ExpressionShapes) {
    StrategyProgram program = parseStrategy(u"score ta.sma(close, 50)@1d - close[5]");
    ASSERT_TRUE(program.errors.empty());
    const auto& minus = as<BinaryExpr>(*as<ExprStatement>(*program.statements[0]).expr);
    EXPECT_EQ(minus.op, u"-"_s);
    // The @ and the [ ] bind tighter than the minus, so each applies to its own side:
    // (ta.sma(close, 50)@1d) - (close[5]).
    ASSERT_EQ(minus.left->kind, ExprKind::at);
    EXPECT_EQ(as<AtExpr>(*minus.left).expr->kind, ExprKind::call);
    EXPECT_EQ(as<CallExpr>(*as<AtExpr>(*minus.left).expr).name, u"ta.sma"_s);
    EXPECT_EQ(minus.right->kind, ExprKind::history);

    program = parseStrategy(u"exit if not position.profit_percent > 5 and hour == 0");
    ASSERT_TRUE(program.errors.empty());
    // "not" binds looser than a comparison but tighter than "and", so this reads as (not (profit >
    // 5)) and (hour == 0). If "not" bound tighter, it would negate the number instead of the
    // comparison.
    const auto& andExpr = as<BinaryExpr>(*as<ExprStatement>(*program.statements[0]).expr);
    EXPECT_EQ(andExpr.op, u"and"_s);
    const auto& notExpr = as<UnaryExpr>(*andExpr.left);
    EXPECT_EQ(notExpr.op, u"not"_s);
    EXPECT_EQ(as<BinaryExpr>(*notExpr.operand).op, u">"_s);
    // A dotted name such as this one is a single name node holding the full text, not a field
    // taken from another expression.
    EXPECT_EQ(as<NameExpr>(*as<BinaryExpr>(*notExpr.operand).left).name,
              u"position.profit_percent"_s);
    EXPECT_EQ(as<BinaryExpr>(*andExpr.right).op, u"=="_s);

    program = parseStrategy(u"score a ? b : c ? d : e");
    const auto& ternary = as<TernaryExpr>(*as<ExprStatement>(*program.statements[0]).expr);
    // Ternaries group to the right: a ? b : (c ? d : e). The node's position is its question mark,
    // at column 9, not the start of the condition.
    EXPECT_EQ(ternary.otherwise->kind, ExprKind::ternary);
    EXPECT_EQ(ternary.pos, (SourcePos{1, 9}));

    // A sign binds tighter than multiplication, so this is (-a) * b.
    program = parseStrategy(u"score -a * b");
    EXPECT_EQ(as<BinaryExpr>(*as<ExprStatement>(*program.statements[0]).expr).left->kind,
              ExprKind::unary);

    // A hyphen joins a category name only when no spaces surround it. "large-cap" and "layer-2"
    // are accepted, and the single error comes from the spaced "large - cap".
    program = parseStrategy(u"universe BTC, large-cap, layer-2, large - cap");
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_EQ(program.errors[0].message, u"unexpected '-'"_s);

    // Covers an index over the universe, one with an exception, and "na" both as a plain value and
    // as a function call.
    program =
        parseStrategy(u"score index(universe).close + index(defi except ETH).volume + na + na(x)");
    ASSERT_TRUE(program.errors.empty());
}

TEST(Parser, CalcBlocks) {
    const StrategyProgram program =
        parseStrategy(u"calc x  \n  a = 1\n\n  b = 2\n\tc\n\nscore close\n");
    ASSERT_TRUE(program.errors.empty());
    ASSERT_EQ(program.statements.size(), 2u);
    const auto& calc = as<CalcStatement>(*program.statements[0]);
    EXPECT_EQ(calc.lines, (QStringList{u"calc x"_s, u"  a = 1"_s, u""_s, u"  b = 2"_s, u"\tc"_s}));
    EXPECT_EQ(program.statements[1]->pos.line, 7);
}

TEST(Parser, CanonicalNumbersAndDays) {
    // Works on the digits as text: extra leading zeros and trailing zeros after the dot go, a
    // missing leading zero is added, and "000" keeps one digit. The zero in "10" has to stay.
    const std::pair<const char*, const char*> cases[] = {
        {"007", "7"}, {"0.50", "0.5"}, {".5", "0.5"}, {"1.0", "1"}, {"000", "0"}, {"10", "10"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(canonicalNumber(QString::fromLatin1(in)), QString::fromLatin1(out));
    // Weekdays run from 1 for monday to 7 for sunday, which matches the 5 expected for friday
    // above.
    EXPECT_EQ(weekdayName(1), u"monday"_s);
    EXPECT_EQ(weekdayName(7), u"sunday"_s);
}

TEST(SyntaxTree, PositionsErrorsTimeframes) {
    EXPECT_EQ((SourcePos{2, 5}), (SourcePos{2, 5}));
    // Equal positions must hash alike, or lookups in a hashed container would miss them.
    EXPECT_EQ(qHash(SourcePos{2, 5}), qHash(SourcePos{2, 5}));
    EXPECT_EQ((StrategyError{{2, 5}, u"bad"_s}).toString(), u"line 2, col 5: bad"_s);
    EXPECT_EQ(parseTimeframe(u"4h"), StrategyTimeframe::h4);
    // The match is on exact labels, not on length of time: "240m" is as long as "4h" and is still
    // refused, and so is the capital H.
    EXPECT_FALSE(parseTimeframe(u"2h"));
    EXPECT_FALSE(parseTimeframe(u"4H"));
    EXPECT_FALSE(parseTimeframe(u"240m"));
}

}  // namespace
}  // namespace pm::strategy_language
