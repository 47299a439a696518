/*
 * Generates random programs and checks properties that must hold for each of them, instead of
 * fixed results. The first test uses loose word soup, which mostly exercises error paths and
 * checks that formatted text is stable. The second fills statement templates with random
 * expressions, formats the program, parses it again and compares the two trees through the dump
 * functions. Those dumps leave out positions and smooth over the changes that the formatter is
 * allowed to make, so a difference between them means that formatting changed the program. Both
 * tests end by checking that enough text really parsed.
 */
#include <gtest/gtest.h>

#include <random>

#include "qstring_printer.h"
#include "strategy_language/checker.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"
#include "strategy_language/rule_renderer.h"
#include "test_catalog.h"

namespace pm::strategy_language {
namespace {

using namespace Qt::StringLiterals;

// Texts made of the language's own words and symbols, so that many lines parse.
QString randomText(std::mt19937& random) {
    // Some pieces are fragments, such as ".hist" and "@1d", that make sense only after another
    // piece, and the last is a non-ASCII letter that the lexer has to reject.
    static const QStringList pieces = {
        u"strategy"_s, u"\"n\""_s,  u"universe"_s,  u"all"_s,    u"except"_s, u"defi"_s,
        u"BTC"_s,      u"score"_s,  u"skip"_s,      u"if"_s,     u"pick"_s,   u"top"_s,
        u"short"_s,    u"bottom"_s, u"rebalance"_s, u"hourly"_s, u"every"_s,  u"4h"_s,
        u"daily"_s,    u"at"_s,     u"09"_s,        u":"_s,      u"30"_s,     u"UTC"_s,
        u"input"_s,    u"n"_s,      u"="_s,         u"("_s,      u")"_s,      u".."_s,
        u"let"_s,      u"f"_s,      u"x"_s,         u","_s,      u"close"_s,  u"ta.sma"_s,
        u"ta.macd"_s,  u".hist"_s,  u"@1d"_s,       u"["_s,      u"]"_s,      u"1"_s,
        u"0.5"_s,      u"-"_s,      u"+"_s,         u"*"_s,      u"/"_s,      u"<"_s,
        u"=="_s,       u"and"_s,    u"or"_s,        u"not"_s,    u"?"_s,      u"on"_s,
        u"stop"_s,     u"target"_s, u"sell"_s,      u"%"_s,      u"trail"_s,  u"after"_s,
        u"atr"_s,      u"by"_s,     u"exit"_s,      u"bars"_s,   u"# c"_s,    u"position.size"_s,
        u"index"_s,    u"calc"_s,   u"weight"_s,    u"equal"_s,  u"true"_s,   u"na"_s,
        u"\t"_s,       u"\u00e9"_s};
    QString text;
    // Gives 0 to 11 lines of 0 to 9 pieces, so empty texts and blank lines occur as well.
    const int lines = int(random() % 12);
    for (int l = 0; l < lines; ++l) {
        const int count = int(random() % 10);
        for (int i = 0; i < count; ++i) {
            text += pieces[int(random() % pieces.size())];
            // About one time in three no space follows, so neighbours run together: "top" and "if"
            // become the single word "topif".
            if (random() % 3 != 0)
                text += u' ';
        }
        // Roughly one line in eight ends in \r\n, mixed with plain newlines in the same text.
        text += random() % 8 == 0 ? u"\r\n"_s : u"\n"_s;
    }
    return text;
}

TEST(Properties, FormattingIsStableAndChecksAreConsistent) {
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced. Adding a
    // piece or another random draw changes the texts that follow.
    std::mt19937 random(20261216);
    const TestCatalog catalog;
    int parsedLines = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomText(random);
        const StrategyProgram program = parseStrategy(text);
        parsedLines += int(program.statements.size());
        const QString once = formatStrategy(program);
        const StrategyProgram again = parseStrategy(once);
        // This holds even when the source had errors, since the formatted text has to be valid on
        // its own.
        ASSERT_TRUE(again.errors.empty()) << text.toStdString() << "\n---\n" << once.toStdString();
        ASSERT_EQ(formatStrategy(again), once) << text.toStdString();
        for (const RenderedRule& rule : renderStrategy(program))
            (void)rule.toJson();
        const StrategyCheck check = checkProgram(program, catalog);
        ASSERT_EQ(check.strategy.has_value(), check.errors.empty());
        // The comparison is strict, so two errors at the same position still count as sorted.
        ASSERT_TRUE(std::is_sorted(check.errors.begin(), check.errors.end(),
                                   [](const StrategyError& a, const StrategyError& b) {
                                       return a.pos.line != b.pos.line
                                                  ? a.pos.line < b.pos.line
                                                  : a.pos.column < b.pos.column;
                                   }));
    }
    EXPECT_GT(parsedLines, 100);  // the generator reaches past the parse errors
}

// --- parse(format(x)) is parse(x) -----------------------------------------------------------

// A random expression of the language's own forms, `depth` levels deep at most.
QString randomExpr(std::mt19937& random, int depth) {
    // Includes forms that the formatter may rewrite, such as 007, along with the index variants
    // and a number of 22 digits that must not come back in another notation.
    static const QStringList atoms = {u"close"_s,
                                      u"x"_s,
                                      u"1"_s,
                                      u"0.5"_s,
                                      u"007"_s,
                                      u"BTC"_s,
                                      u"true"_s,
                                      u"na"_s,
                                      u"position.size"_s,
                                      u"ta.sma(close, 20)"_s,
                                      u"f(close)"_s,
                                      u"volume"_s,
                                      u"index(universe).close"_s,
                                      u"index(ETH, universe).close"_s,
                                      u"index(all except BTC, universe).close"_s,
                                      u"index(defi, ETH).close"_s,
                                      u"1000000000000000000000"_s};
    // Depth 0 ends the recursion, and one draw in four stops early, which mixes short and tall
    // expressions.
    if (depth <= 0 || random() % 4 == 0)
        return atoms[int(random() % atoms.size())];
    static const QStringList ops = {u"+"_s,  u"-"_s,  u"*"_s,   u"/"_s,  u"<"_s,
                                    u"<="_s, u"=="_s, u"and"_s, u"or"_s, u"!="_s};
    const QString a = randomExpr(random, depth - 1);
    // Nine values but only seven branches: 7 and 8 both go to the default, so binary operators
    // come up twice as often as each other form.
    switch (random() % 9) {
        case 0:
            // No brackets are added around the operand, so the parser decides the grouping: "-"
            // before "close + x" negates only close. That does no harm, because trees are compared
            // only after parsing, never with the way the text was built.
            return u'-' + a;
        case 1:
            return u"not "_s + a;
        case 2:
            return u'(' + a + u')';
        case 3:
            return a + u"[1]"_s;
        case 4:
            return a + u"@1d"_s;
        case 5:
            return randomExpr(random, depth - 1) + u" ? "_s + a + u" : "_s +
                   randomExpr(random, depth - 1);
        case 6:
            return u"ta.ema("_s + a + u", 10)"_s;
        default:
            return a + u' ' + ops[int(random() % ops.size())] + u' ' +
                   randomExpr(random, depth - 1);
    }
}

QString randomProgram(std::mt19937& random) {
    const QStringList templates = {u"score §"_s,
                                   u"score § ascending on 4h"_s,
                                   u"skip if § on 1h"_s,
                                   u"exit if §"_s,
                                   u"exit after 2 hours on 1h"_s,
                                   u"exit after 3 bars on 4h"_s,
                                   u"exit after 1 day on 1d"_s,
                                   u"trail after 20 ticks by 10 ticks on 1h"_s,
                                   u"trail after 2 atr by 1 atr on 1h, breakeven"_s,
                                   u"let f(x) = §"_s,
                                   u"let y = §"_s,
                                   u"input n = 5 (1..10)"_s,
                                   u"stop §"_s,
                                   u"target § on 1h, sell 50%"_s,
                                   u"weight §"_s,
                                   u"enter only if § on 15m"_s,
                                   u"add if §, up to 2 times, 25% each"_s,
                                   u"universe all except BTC"_s,
                                   u"universe universe, ETH"_s,
                                   u"calc a\n  b"_s,
                                   u"  calc c\n   d"_s,
                                   u"# a comment"_s,
                                   u"pick top 3, short bottom 2"_s,
                                   u"rebalance daily at 08:30 UTC"_s,
                                   u"cap 5"_s,
                                   u"score § # trailing"_s,
                                   u"score close[1¤]"_s,
                                   u"kill at drawdown 20%"_s};
    QString text;
    const int lines = 1 + int(random() % 8);
    for (int l = 0; l < lines; ++l) {
        // Taken as a copy, because the marks are replaced in place.
        QString line = templates[int(random() % templates.size())];
        // \u00a7 stands for an expression, \u00a4 for 400 zeros (a number past any double).
        line.replace(u'\u00a4', QString(400, u'0'));
        // Ends because no generated expression contains the mark itself. A depth of 4 keeps the
        // lines short enough to read in a failure message.
        while (line.contains(u'\u00a7'))
            line.replace(line.indexOf(u'\u00a7'), 1, randomExpr(random, 4));
        text += line + u'\n';
    }
    return text;
}

// The tree without positions, in the formatter's order of statements, with what the formatter
// may canonicalise (universe order, the default 1h where a timeframe is optional) made canonical.
QString dumpExpr(const Expr& e) {
    // Brackets and labels surround the children, so that different groupings cannot give the same
    // text: a - (b - c) and (a - b) - c differ in the dump.
    switch (e.kind) {
        case ExprKind::number:
            // Uses the number's text, not its value, since two different numbers that are both
            // past the largest double would compare equal as infinity.
            return u"n:"_s + as<NumberExpr>(e).text;
        case ExprKind::index: {
            const auto& index = as<IndexExpr>(e);
            // The selection may be absent, and that gets a label of its own before anything reads
            // through it.
            if (!index.selection)
                return u"index(own)"_s;
            // Each list is sorted by itself, so reordering passes, while a name that moved from
            // the items to the exceptions still shows.
            return u"index("_s + sortedItems(index.selection->items).join(u',') + u'/' +
                   sortedItems(index.selection->except).join(u',') + u')';
        }
        case ExprKind::call: {
            const auto& call = as<CallExpr>(e);
            QString text = u"call:"_s + call.name + u'(';
            for (const ExprPtr& arg : call.args)
                text += dumpExpr(*arg) + u';';
            return text + u')';
        }
        case ExprKind::field:
            return u"field("_s + dumpExpr(*as<FieldExpr>(e).target) + u')' + as<FieldExpr>(e).field;
        case ExprKind::history:
            return u"hist("_s + dumpExpr(*as<HistoryExpr>(e).expr) + u',' +
                   dumpExpr(*as<HistoryExpr>(e).index) + u')';
        case ExprKind::at:
            return u"at("_s + dumpExpr(*as<AtExpr>(e).expr) + u')' +
                   timeframeLabel(as<AtExpr>(e).timeframe);
        case ExprKind::unary:
            return u"un("_s + as<UnaryExpr>(e).op + u' ' + dumpExpr(*as<UnaryExpr>(e).operand) +
                   u')';
        case ExprKind::binary: {
            const auto& b = as<BinaryExpr>(e);
            return u"bin("_s + dumpExpr(*b.left) + u' ' + b.op + u' ' + dumpExpr(*b.right) + u')';
        }
        case ExprKind::ternary: {
            const auto& t = as<TernaryExpr>(e);
            return u"tern("_s + dumpExpr(*t.condition) + u',' + dumpExpr(*t.then) + u',' +
                   dumpExpr(*t.otherwise) + u')';
        }
        case ExprKind::group:
            // Written brackets are a node of their own, so the dump notices a pair that formatting
            // dropped or added, even where the meaning would stay the same.
            return u"group("_s + dumpExpr(*as<GroupExpr>(e).inner) + u')';
        default:
            return printExpression(e).text;  // leaves: names, symbols, booleans, na
    }
}

QString dumpTimeframe(const std::optional<StrategyTimeframe>& tf, bool keepHourly) {
    // A missing timeframe and 1h count as equal unless keepHourly is set: "score x" and "score x
    // on 1h" both give "-". Callers set it where a written 1h must survive formatting.
    if (!tf || (*tf == StrategyTimeframe::h1 && !keepHourly))
        return u"-"_s;
    return timeframeLabel(*tf);
}

QString dumpStatement(const Statement& s) {
    // The trailing comment is trimmed, because formatting may change the space around it. A
    // statement without one gives "-", which keeps it apart from an empty comment.
    QString text = QString::number(int(s.kind)) + u'|' + s.comments.join(u'/') + u'|' +
                   s.comment.value_or(u"-"_s).trimmed() + u'|';
    if (isExprStatement(s.kind)) {
        const auto& e = as<ExprStatement>(s);
        text += dumpExpr(*e.expr) + u'|' + dumpTimeframe(e.timeframe, false) + u'|';
    }
    switch (s.kind) {
        case StatementKind::let: {
            const auto& let = as<LetStatement>(s);
            // A let without a parameter list gives "-" in the brackets, so a plain value and a
            // function cannot be confused.
            return text + let.name + u'(' + (let.params ? let.params->join(u',') : u"-"_s) +
                   u")="_s + dumpExpr(*let.body);
        }
        case StatementKind::exitAfter: {
            const auto& exit = as<ExitAfterStatement>(s);
            // For bars 1h is the default and is left out, while for hours and days it is kept:
            // "exit after 2 hours on 1h" ends in 1h, "exit after 3 bars on 1h" in "-".
            return text + exit.count->text + u' ' + QString::number(int(exit.unit)) + u' ' +
                   dumpTimeframe(exit.timeframe, exit.unit != ExitAfterUnit::bars);
        }
        case StatementKind::trail: {
            const auto& trail = as<TrailStatement>(s);
            // Here the ticks unit keeps a written 1h, and for atr it counts the same as leaving
            // the timeframe out.
            return text + trail.after->text + u' ' + trail.by->text + u' ' +
                   QString::number(int(trail.unit)) + u' ' +
                   dumpTimeframe(trail.timeframe, trail.unit == TrailUnit::ticks) +
                   (trail.breakeven ? u" be"_s : u""_s);
        }
        case StatementKind::calc:
            // The lines are compared exactly as stored, so a change of indentation inside a block
            // counts as a difference.
            return text + as<CalcStatement>(s).lines.join(u'\n');
        default:
            // Remaining kinds without an expression are compared by their formatted text, which
            // already has the universe's names in the formatter's order.
            return isExprStatement(s.kind) ? text : text + formatStatement(s);
    }
}

QStringList dumpProgram(const StrategyProgram& program) {
    // Sorts a copy, since the program is const. The sort must be stable: statements of equal rank
    // keep their source order, and swapping two of them would show up as a false difference.
    std::vector<StatementPtr> order = program.statements;
    std::stable_sort(order.begin(), order.end(), [](const StatementPtr& a, const StatementPtr& b) {
        return statementRank(*a) < statementRank(*b);
    });
    QStringList out;
    for (const StatementPtr& s : order)
        out.append(dumpStatement(*s));
    // Comments left over at the end of the program are added last, so losing one fails the
    // comparison. The entry is there even when there are none.
    out.append(u"#"_s + program.comments.join(u'/'));
    return out;
}

// Formatting moves statements to other lines, so positions are left out and the messages are
// sorted. Repeats are kept, so the same message must occur equally often on both sides.
QStringList messagesOf(const StrategyCheck& check) {
    QStringList messages;
    for (const StrategyError& error : check.errors)
        messages.append(error.message);
    messages.sort();
    return messages;
}

TEST(Properties, FormattedProgramsParseBackToTheSameTreeAndCheckTheSame) {
    std::mt19937 random(20261217);
    const TestCatalog catalog;
    int statements = 0;
    int clean = 0;
    for (int round = 0; round < 2000; ++round) {
        const QString text = randomProgram(random);
        const StrategyProgram program = parseStrategy(text);
        statements += int(program.statements.size());
        const QString formatted = formatStrategy(program);
        const StrategyProgram again = parseStrategy(formatted);
        ASSERT_TRUE(again.errors.empty()) << text.toStdString() << "\n---\n"
                                          << formatted.toStdString() << "\n---\n"
                                          << again.errors.front().toString().toStdString();
        // Runs for programs with errors too, because a failed line has no statement in either
        // tree.
        ASSERT_EQ(dumpProgram(again), dumpProgram(program)) << text.toStdString() << "\n---\n"
                                                            << formatted.toStdString();
        // Lines that failed to parse are not formatted: only a clean program checks the same.
        if (!program.errors.empty())
            continue;
        ++clean;
        ASSERT_EQ(messagesOf(checkProgram(again, catalog)),
                  messagesOf(checkProgram(program, catalog)))
            << text.toStdString() << "\n---\n"
            << formatted.toStdString();
    }
    // Guards against a generator that quietly stops producing valid lines. With 1 to 8 templates a
    // round, 2000 rounds give about 9000, so 4000 parsed statements leave wide room for failed
    // ones. The second limit makes sure that the comparison of check messages really ran.
    EXPECT_GT(statements, 4000);
    EXPECT_GT(clean, 300);
}

}  // namespace
}  // namespace pm::strategy_language
