/*
 * Checks that strategy text parses and prints in one canonical form, and that the table of
 * built-in functions reports the right limits. The formatter cases go through parseStrategy and
 * then formatStrategy, comparing whole strings, so spacing, blank lines and statement order all
 * count. Expression printing is tested on its own, because it also returns the positions of
 * function names and can show input values. The last test queries the shared function table
 * directly, without parsing anything.
 */
#include <gtest/gtest.h>

#include "qstring_printer.h"

#include "strategy_language/formatter.h"
#include "strategy_language/functions.h"
#include "strategy_language/parser.h"

namespace pm::strategy_language {
namespace {

using namespace Qt::StringLiterals;

// Parse errors are not looked at here, so a case may contain a line the parser rejects and still
// check what gets printed for the rest.
QString format(const QString& text) {
    return formatStrategy(parseStrategy(text));
}

TEST(Formatter, ProgramsTable) {
    // Each pair is the input and its exact output. Statements are regrouped into blocks parted by
    // a blank line, but those of one kind keep their written order: "target 2" stays ahead of
    // "target 1". In a universe list, categories come before symbols and repeats go, so "BTC,
    // defi, ETH, BTC" becomes "defi, BTC, ETH". A 1h timeframe is dropped where the statement
    // accepts one, as in "add if a>b on 1h".
    const std::pair<QString, QString> cases[] = {
        {u"kill at drawdown 20%\nscore close\nstrategy \"x\""_s,
         u"strategy \"x\"\n\nscore close\n\nkill at drawdown 20%\n"_s},
        {u"target 2\nscore close\ntarget 1\nskip if close > 1"_s,
         u"skip if close > 1\nscore close\n\ntarget 2\ntarget 1\n"_s},
        {u"strategy \"x\"\n# the set\nuniverse BTC, defi, ETH, BTC\nscore close"_s,
         u"strategy \"x\"\n# the set\nuniverse defi, BTC, ETH\n\nscore close\n"_s},
        {u"# one\n#two  \n"_s, u"# one\n#two\n"_s},
        {u"score close #  trailing  \n# after"_s, u"score close #  trailing\n\n# after\n"_s},
        {u""_s, u""_s},
        {u"exit after 1 bars on 4h\nexit after 3 day\nexit after 0.5 hour on 1h"_s,
         u"exit after 1 bar on 4h\nexit after 3 days\nexit after 0.5 hours on 1h\n"_s},
        // Where a statement takes no timeframe, a written 1h stays, for the checker to refuse.
        {u"trail after 20 ticks by 10 ticks on 1h\ntrail after 2 atr by 1 atr on 1h"_s,
         u"trail after 20 ticks by 10 ticks on 1h\ntrail after 2 atr by 1 atr\n"_s},
        // A category named universe never comes first inside index(...).
        {u"score index(ETH, universe).close"_s, u"score index(ETH, universe).close\n"_s},
        {u"score index(universe, ETH).close\nscore index(BTC except universe).close"_s,
         u"score index(BTC except universe).close\n"_s},
        {u"universe universe, ETH"_s, u"universe universe, ETH\n"_s},
        // An indented calc line starts its own block, never the one above it.
        {u"calc a\n  b\nscore x\n  calc c\n   d"_s, u"calc a\n  b\ncalc c\n   d\n\nscore x\n"_s},
        {u"trail after 20 tick by 10 tick"_s, u"trail after 20 ticks by 10 ticks\n"_s},
        {u"rebalance daily at 09:05 UTC\nrebalance weekly on sunday at 00:00 UTC"_s,
         u"rebalance daily at 09:05 UTC\nrebalance weekly on sunday at 00:00 UTC\n"_s},
        {u"rebalance every 1h\nrebalance every 04h"_s, u"rebalance hourly\nrebalance every 4h\n"_s},
        {u"score -x\nskip if not x"_s, u"skip if not x\nscore -x\n"_s},
        {u"cap 007\nkill at drawdown 1.50%"_s, u"cap 7\n\nkill at drawdown 1.5%\n"_s},
        {u"add if a>b on 1h,up to 1 time,50% each\nafter exit wait 1 rebalances"_s,
         u"add if a > b, up to 1 time, 50% each\n\nafter exit wait 1 rebalance\n"_s},
        {u"target  x on 4h , sell 50 %\nsize risk 1 % per position\npick top 3,short bottom 2"_s,
         u"pick top 3, short bottom 2\nsize risk 1% per position\n\ntarget x on 4h, sell 50%\n"_s},
        {u"let f ( a,b ) = a*(b+1)\nlet g() = 1\ninput n = -1 (-5..05)\nscore x ascending on 15m"_s,
         u"input n = -1 (-5..5)\nlet f(a, b) = a * (b + 1)\nlet g() = 1\n\nscore x ascending on 15m\n"_s},
        {u"trail after 2 atr by 1 atr on 4h, breakeven\nmove stop to entry after first target"_s,
         u"move stop to entry after first target\ntrail after 2 atr by 1 atr on 4h, breakeven\n"_s},
        {u"score index( universe ).close+index(b,a except Z,all).volume@1d[2]"_s,
         u"score index(universe).close + index(a, b except all, Z).volume@1d[2]\n"_s},
        {u"universe all\nweight equal\nresize when off by 5%\nkeep while rank <= 4"_s,
         u"universe all\n\nweight equal\nkeep while rank <= 4\nresize when off by 5%\n"_s},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
    // input tells which one failed.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(format(in), out) << in.toStdString();
}

TEST(Formatter, NameSpansAndInputs) {
    // The word "score" belongs to the statement, not the expression, so the offsets below count
    // from "ta.sma".
    const StrategyProgram program = parseStrategy(u"score ta.sma(close, 50) / close - 1"_s);
    const PrintedExpression printed =
        printExpression(*as<ExprStatement>(*program.statements[0]).expr);
    ASSERT_EQ(printed.names.size(), 1u);
    // The end offset is exclusive: "ta.sma" fills positions 0 to 5, giving 0 and 6. The plain
    // series name close gets no span.
    EXPECT_EQ(printed.names[0], (NameSpan{u"ta.sma"_s, 0, 6, true}));

    const InputValues inputs{{u"fast"_s, u"10"_s}};
    // The parsed program dies when this lambda returns, so the printed result has to stand without
    // it.
    const auto printWith = [&](const QString& line) {
        const StrategyProgram p = parseStrategy(line);
        return printExpression(*as<ExprStatement>(*p.statements[0]).expr, inputs);
    };
    // As a whole call argument the substituted input needs no parentheses; as an operand of *
    // below it does, or "fast = 10 * 2" would read as a different value.
    EXPECT_EQ(printWith(u"score ta.ema(close, fast) > close"_s).text,
              u"ta.ema(close, fast = 10) > close"_s);
    EXPECT_EQ(printWith(u"score fast * 2"_s).text, u"(fast = 10) * 2"_s);
    // Names used without a call, ta.tr and ta.vwap, still get spans, while x gets none. The flag
    // is true for the ta. names and false for f.
    const PrintedExpression mixed = printWith(u"score f(ta.tr, x) + ta.vwap"_s);
    EXPECT_EQ(mixed.text, u"f(ta.tr, x) + ta.vwap"_s);
    ASSERT_EQ(mixed.names.size(), 3u);
    EXPECT_EQ(mixed.names[0], (NameSpan{u"f"_s, 0, 1, false}));
    EXPECT_EQ(mixed.names[1], (NameSpan{u"ta.tr"_s, 2, 7, true}));
    EXPECT_EQ(mixed.names[2], (NameSpan{u"ta.vwap"_s, 14, 21, true}));
}

// Re-formatting formatted text changes nothing and never adds a parse error.
TEST(Formatter, RoundTripIsStable) {
    // These inputs need not be in canonical form already; the third has surplus parentheses and
    // spaces.
    const QString texts[] = {
        u"strategy \"Momentum\" # main\ncap 1000\nuniverse all except energy, XYZ\n"
        "input fast = 10 (2..50)\ninput slow = 50 (10..200)\nlet trend = ta.ema(close, fast) > "
        "ta.ema(close, slow)\nlet f(x, y) = (x - y) / y\nscore f(close, ta.sma(close, slow)@1d) on "
        "4h\n"
        "skip if not trend and -volume < -1 ? true : false\npick top 3, short bottom 1\n"
        "rebalance weekly on monday at 09:30 UTC\nexit if position.bars_held > 10\n"
        "stop ta.atr(14) * 2\ntarget ta.atr(14) * 3, sell 50%\ntarget ta.atr(14) * 6\n"
        "calc\n  x = 1\n\n  y = 2\n# done\n"_s,
        u"# only comments\n\n#x"_s,
        u"score ((close))[ (1) ]@4h.a.b"_s,
    };
    for (const QString& text : texts) {
        const StrategyProgram first = parseStrategy(text);
        // The message reads errors[0] only when the assertion fails, which is when the list has an
        // entry.
        ASSERT_TRUE(first.errors.empty()) << first.errors[0].toString().toStdString();
        const QString once = formatStrategy(first);
        const StrategyProgram second = parseStrategy(once);
        EXPECT_TRUE(second.errors.empty()) << once.toStdString();
        // The second pass is compared with the first output, not with the original text, which
        // formatting may change.
        EXPECT_EQ(formatStrategy(second), once);
    }
}

TEST(Functions, Table) {
    const StrategyFunctions& table = strategyFunctions();
    // The size and the two totals near the end are fixed numbers, so adding or removing a function
    // means updating them. The first and last names pin the table's order.
    EXPECT_EQ(table.size(), 49u);
    EXPECT_EQ(table.all().front().name, u"ta.sma"_s);
    EXPECT_EQ(table.all().back().name, u"nz"_s);
    EXPECT_EQ(table.find(u"ta.vvma"), nullptr);
    // Lookup needs the full name, prefix included; a miss gives a null pointer.
    EXPECT_EQ(table.find(u"sma"), nullptr);
    EXPECT_EQ(table.find(u"ta.sma")->signature(), u"(source, length)"_s);
    EXPECT_EQ(table.find(u"ta.tr")->signature(), u"()"_s);
    // The signature doesn't mark optional parameters: replacement may be left out, as the minimum
    // of 1 for nz below shows.
    EXPECT_EQ(table.find(u"nz")->signature(), u"(x, replacement)"_s);
    const std::tuple<const char16_t*, int, int> counts[] = {{u"ta.linreg", 2, 3},
                                                            {u"ta.change", 1, 2},
                                                            {u"nz", 1, 2},
                                                            {u"ta.alma", 4, 4},
                                                            {u"ta.tr", 0, 0}};
    for (const auto& [name, least, most] : counts) {
        EXPECT_EQ(table.find(name)->minArgs(), least);
        EXPECT_EQ(table.find(name)->maxArgs(), most);
    }
    const auto h1 = StrategyTimeframe::h1;
    // Arguments are given by position, with 0 filling the source slot. Lookback counts bars before
    // the current one, so a 20-bar average needs 19.
    EXPECT_EQ(table.find(u"ta.sma")->lookback({0, 20}, h1), 19);
    // RSI works on changes between bars, so 20 changes take one bar more than a 20-bar average.
    EXPECT_EQ(table.find(u"ta.rsi")->lookback({0, 20}, h1), 20);
    // Warmup here is three times the length: 3 * 20 = 60.
    EXPECT_EQ(table.find(u"ta.ema")->warmup({0, 20}), 60);
    // Two windows chained: 9 - 1 = 8 bars, plus 3 - 1 = 2 for the smoothing over the square root
    // of 9.
    EXPECT_EQ(table.find(u"ta.hma")->lookback({0, 9}, h1), 10);
    // The slow and signal windows add up, (26 - 1) + (9 - 1) = 33, while the warmup follows the
    // slow length alone, 3 * 26 = 78.
    EXPECT_EQ(table.find(u"ta.macd")->lookback({0, 12, 26, 9}, h1), 33);
    EXPECT_EQ(table.find(u"ta.macd")->warmup({0, 12, 26, 9}), 78);
    // The lookback covers one day less the current bar, so it depends on the timeframe: 24 - 1 at
    // one hour, 1 - 1 at one day, 288 - 1 at five minutes.
    EXPECT_EQ(table.find(u"ta.vwap")->lookback({}, h1), 23);
    EXPECT_EQ(table.find(u"ta.vwap")->lookback({}, StrategyTimeframe::d1), 0);
    EXPECT_EQ(table.find(u"ta.vwap")->lookback({}, StrategyTimeframe::m5), 287);
    EXPECT_EQ(table.find(u"ta.barssince")->lookback({0}, h1), 0);
    // No argument gives a length to derive this from, so the warmup is a fixed count.
    EXPECT_EQ(table.find(u"ta.valuewhen")->warmup({0, 0, 0}), 1000);
    int bare = 0;
    int reading = 0;
    for (const StrategyFunction& f : table.all()) {
        bare += f.bare;
        reading += f.readsBars;
    }
    EXPECT_EQ(bare, 3);
    EXPECT_EQ(reading, 9);
    // Parameters are indexed from zero, so this is the third one. Its bound of 0 is exclusive:
    // values must be above 0, not equal to it.
    const FunctionParam& mult = table.find(u"ta.bb")->params[2];
    EXPECT_TRUE(mult.minExclusive);
    EXPECT_EQ(mult.lowerBound(), 0);
    EXPECT_EQ(table.find(u"ta.hma")->params[1].lowerBound(), 2);
    EXPECT_EQ(table.find(u"ta.alma")->params[2].upperBound(), 1);
}

}  // namespace
}  // namespace pm::strategy_language
