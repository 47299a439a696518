#include <gtest/gtest.h>

#include <limits>

#include "qstring_printer.h"
#include "strategy_language/checker.h"
#include "test_catalog.h"

namespace pm::strategy_language {
namespace {

using namespace Qt::StringLiterals;

const QString kBase =
    u"strategy \"s\"\nuniverse all\nscore close\npick top 3\nrebalance hourly\n"_s;

StrategyCheck check(const QString& text) {
    static const TestCatalog catalog;
    return checkStrategy(text, catalog);
}

// "line:column message" for each error.
QStringList errorsOf(const QString& text) {
    QStringList out;
    for (const StrategyError& e : check(text).errors) {
        out.append(u"%1:%2 %3"_s.arg(e.pos.line).arg(e.pos.column).arg(e.message));
    }
    return out;
}

TEST(Checker, BaseProgramPassesAndBuildsTheStrategy) {
    const StrategyCheck result = check(kBase);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].toString().toStdString();
    ASSERT_TRUE(result.strategy);
    EXPECT_EQ(result.strategy->name, u"s"_s);
    EXPECT_EQ(result.strategy->pickTop, 3);
    EXPECT_EQ(result.strategy->score.text, u"close"_s);
    EXPECT_EQ(result.strategy->universe.key(), u"all,-"_s);
}

TEST(Checker, ProgramLevelMessages) {
    EXPECT_EQ(
        errorsOf(u""_s),
        (QStringList{u"1:1 a strategy starts with its name: strategy \"<name>\""_s,
                     u"1:1 a strategy needs a universe line"_s,
                     u"1:1 a strategy needs a score line"_s, u"1:1 a strategy needs a pick line"_s,
                     u"1:1 a strategy needs a rebalance line"_s}));
    EXPECT_EQ(
        errorsOf(u"universe all\nstrategy \"s\"\nscore close\npick top 3\nrebalance hourly"_s),
        QStringList{u"2:1 the strategy line comes first"_s});
    EXPECT_EQ(
        errorsOf(kBase +
                 u"stop 1\ntarget 1\ntarget 2, sell 10%\ntarget 3, sell 10%\ntarget 4\ntarget 5"_s),
        QStringList{u"10:1 a strategy has at most 3 targets"_s});
    EXPECT_EQ(errorsOf(kBase + u"score open"_s), QStringList{u"6:1 only one score line"_s});
    EXPECT_EQ(errorsOf(kBase + u"weight 1\nweight equal"_s),
              QStringList{u"7:1 only one weight line"_s});
    EXPECT_EQ(errorsOf(u"strategy \"%1\"\n"_s.arg(QString(40, u'x')) + kBase.mid(13)),
              QStringList{});
    EXPECT_EQ(errorsOf(u"strategy \"%1\"\n"_s.arg(QString(41, u'x')) + kBase.mid(13)),
              QStringList{u"1:10 the name must be 1 to 40 characters"_s});
    EXPECT_EQ(errorsOf(u"strategy \"   \"\n"_s + kBase.mid(13)),
              QStringList{u"1:10 the name must be 1 to 40 characters"_s});
    EXPECT_EQ(errorsOf(kBase + u"calc\n  x = 1"_s),
              QStringList{u"6:1 calc blocks come in phase 2"_s});
    EXPECT_EQ(errorsOf(u"score (\nfoo"_s),
              (QStringList{u"1:8 expected a value, found the end of the line"_s,
                           u"2:1 unknown statement 'foo'"_s}));
    EXPECT_FALSE(check(u"score ("_s).strategy);
}

TEST(Checker, LongLinesGetThePartsMessageAndHugeNumbersTheirOwn) {
    // A flat sum of 101 terms is no nesting: the line's parts are counted.
    EXPECT_EQ(errorsOf(kBase + u"weight close"_s + u" + close"_s.repeated(100)),
              QStringList{u"6:1 this line has 201 parts once its lets and functions are written "
                          u"out; the most is 128"_s});
    // 150 parentheses around close are one part; 120 signs are 121.
    EXPECT_EQ(errorsOf(kBase.left(kBase.indexOf(u"score"_s)) + u"score "_s + QString(150, u'(') +
                       u"close"_s + QString(150, u')') + u"\npick top 3\nrebalance hourly\n"_s),
              QStringList{});
    EXPECT_TRUE(errorsOf(kBase + u"weight "_s + QString(120, u'-') + u"close"_s).isEmpty());
    // A number past the largest double gets the rule's own message, not a parse error.
    EXPECT_EQ(errorsOf(kBase + u"skip if close[1"_s + QString(400, u'0') + u"] > 1"_s),
              QStringList{u"6:15 a history index is a whole number from 0 to 1,000"_s});
}

TEST(Checker, MessageNumbersNeverUseAnExponent) {
    EXPECT_EQ(messageNumber(1e21), u"1,000,000,000,000,000,000,000"_s);
    EXPECT_EQ(messageNumber(-1.5e22), u"-15,000,000,000,000,000,000,000"_s);
    EXPECT_EQ(messageNumber(123456789e20), u"12,345,678,900,000,000,000,000,000,000"_s);
    EXPECT_EQ(messageNumber(999999999999999868928.0), u"999,999,999,999,999,900,000"_s);
    EXPECT_EQ(messageNumber(1440), u"1,440"_s);
    EXPECT_EQ(messageNumber(150.5), u"150.5"_s);
    EXPECT_EQ(messageNumber(-2500), u"-2,500"_s);
    EXPECT_EQ(messageNumber(std::numeric_limits<double>::infinity()), u"infinity"_s);
    const QStringList errors = errorsOf(kBase + u"weight ta.sma(close, 1000000000000000000000)"_s);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(u"not 1,000,000,000,000,000,000,000"_s))
        << errors[0].toStdString();
}

TEST(Checker, StatementBounds) {
    struct Case {
        const char16_t* extra;
        const char16_t* error;  // empty: passes
    };
    const Case cases[] = {
        {u"cap 0", u"6:5 cap must be more than 0"},
        {u"cap 1", u""},
        {u"keep while rank <= 2", u"6:20 keep while rank <= 2 is less than pick top 3"},
        {u"keep while rank <= 3", u""},
        {u"keep while rank <= 1001", u"6:20 keep while rank takes a whole number"},
        {u"resize when off by 0.5%", u"6:20 resize when off by takes 1% to 100%"},
        {u"exit after 1001 bars", u"6:12 exit after takes a whole number from 1 to 1,000"},
        {u"exit after 2 hours on 4h", u"6:23 only exit after \u2026 bars takes a timeframe"},
        {u"exit after 2 bars on 4h", u""},
        {u"add if close > 1, up to 6 times, 50% each", u"6:25 add if can add 1 to 5 times"},
        {u"add if close > 1, up to 5 times, 5% each", u"6:34 each add is 10% to 100%"},
        {u"after exit wait 11 rebalances", u"6:17 after exit wait takes 1 to 10 rebalances"},
        {u"after exit wait 10 rebalances", u""},
        {u"kill at drawdown 91%", u"6:18 kill at drawdown takes 1% to 90%"},
        {u"kill at drawdown 90%", u""},
        {u"move stop to entry after first target",
         u"6:1 move stop to entry needs a stop and a target"},
        {u"input n = 5 (1..10)\ninput n = 2 (1..3)", u"7:7 n is defined twice"},
        {u"input close = 5 (1..10)", u"6:7 close is a built-in name"},
        {u"input n = 5 (10..1)", u"6:14 input n's range must go from low to high"},
        {u"input n = 50 (1..10)", u"6:11 input n = 50 is outside its range 1..10"},
        {u"let f(a, b, c, d, e) = 1", u"6:5 a function takes at most 4 parameters"},
        {u"let f(a, a) = 1", u"6:5 parameter a is listed twice"},
        {u"let f(low) = 1", u"6:5 low is a built-in name"},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromUtf16(c.error);
        EXPECT_EQ(errorsOf(kBase + QString::fromUtf16(c.extra)),
                  expected.isEmpty() ? QStringList{} : QStringList{expected})
            << QString::fromUtf16(c.extra).toStdString();
    }
    // A cap is an amount: one of 22 digits is (the bot sizes it as any other), one past the
    // largest double is not.
    EXPECT_EQ(errorsOf(kBase + u"cap 1"_s + QString(21, u'0')), QStringList{});
    EXPECT_EQ(errorsOf(kBase + u"cap 1"_s + QString(400, u'0')),
              QStringList{u"6:5 cap is too large to be an amount"_s});
    const QString noPick = u"strategy \"s\"\nuniverse all\nscore close\nrebalance every 5h\n"_s;
    EXPECT_EQ(
        errorsOf(noPick + u"pick top 11, short bottom 0"_s),
        (QStringList{u"4:17 every takes 2, 3, 4, 6, 8 or 12 hours; or write hourly or daily"_s,
                     u"5:10 pick top takes 1 to 10"_s, u"5:27 short bottom takes 1 to 10"_s}));
    EXPECT_EQ(errorsOf(kBase + u"size risk 6% per position\nweight 1"_s),
              (QStringList{u"6:1 size risk needs a stop line"_s,
                           u"6:1 size risk replaces weight: use one or the other"_s,
                           u"6:11 size risk takes 0.1% to 5%"_s}));
    EXPECT_TRUE(
        errorsOf(u"strategy \"s\"\nuniverse all\nscore close\npick top 3\nrebalance every 1h"_s)
            .isEmpty());
    EXPECT_EQ(errorsOf(u"let x = 1\ninput x = 1 (0..2)\n"_s + kBase),
              (QStringList{u"1:5 x is defined twice"_s, u"3:1 the strategy line comes first"_s}));
    EXPECT_EQ(errorsOf(kBase + u"universe defi, nope, ZZZ except all, energy"_s),
              QStringList{u"6:1 only one universe line"_s});
    EXPECT_EQ(errorsOf(u"strategy \"s\"\nuniverse defi, nope, ZZZ except all, energy\nscore "
                       u"close\npick top 3\n"
                       "rebalance hourly"_s),
              (QStringList{u"2:16 unknown category nope"_s, u"2:22 unknown contract ZZZ"_s,
                           u"2:33 except takes categories and symbols"_s}));
}

TEST(Checker, TargetsAndTrail) {
    const QString stop = kBase + u"stop 1\n"_s;
    EXPECT_EQ(errorsOf(stop + u"target 1, sell 60%\ntarget 2, sell 50%\ntarget 3, sell 10%"_s),
              (QStringList{u"8:16 the targets sell 110% in all; the most is 100%"_s,
                           u"9:16 the targets sell 120% in all; the most is 100%"_s}));
    EXPECT_EQ(errorsOf(stop + u"target 1\ntarget 2"_s),
              QStringList{u"8:1 only one target can leave out sell: it closes what is left"_s});
    EXPECT_EQ(
        errorsOf(stop + u"target 1, sell 100%\ntarget 2"_s),
        QStringList{u"8:1 this target closes what is left, but the others already sell 100%"_s});
    EXPECT_EQ(errorsOf(stop + u"target 1, sell 0.5%"_s),
              QStringList{u"7:16 sell takes 1% to 100%"_s});
    EXPECT_EQ(
        errorsOf(kBase + u"trail after 2 atr by 1 atr on 4h"_s),
        (QStringList{
            u"6:1 trail needs a stop line: it moves a stop, it places none"_s,
            u"6:31 a trail's ATR on 4h spans 3,360 minutes (14 bars); the most is 1,440: use 1h or "
            "shorter"_s}));
    EXPECT_EQ(errorsOf(stop + u"trail after 1.5 ticks by 2 ticks on 1h"_s),
              (QStringList{
                  u"7:13 ticks are whole numbers"_s,
                  u"7:13 a trail starts further out than it follows: after must be more than by"_s,
                  u"7:37 a trail in ticks has no timeframe"_s}));
    EXPECT_EQ(errorsOf(stop + u"trail after 0 atr by 0 atr on 1d"_s),
              (QStringList{
                  u"7:13 the trail starts after more than 0 atr"_s,
                  u"7:13 a trail starts further out than it follows: after must be more than by"_s,
                  u"7:22 the trail follows by more than 0 atr"_s,
                  u"7:31 a trail's ATR on 1d spans 20,160 minutes (14 bars); the most is 1,440: "
                  u"use 1h or "
                  "shorter"_s}));
    EXPECT_TRUE(errorsOf(stop + u"trail after 2 atr by 1 atr on 1h, breakeven"_s).isEmpty());
}

// Expressions on a score line (or the line named), with the one error expected.
TEST(Checker, ExpressionMessages) {
    struct Case {
        const char16_t* lines;  // added to the base program, after line 5
        const char16_t* error;
    };
    const Case cases[] = {
        {u"skip if ta.macd(close, 12, 26, 9)",
         u"6:9 ta.macd gives several values: read one with .macd, .signal and .hist"},
        {u"skip if ta.macd(close, 12, 26, 9).hist > 0", u""},
        {u"skip if ta.macd(close, 12, 26, 9).line > 0",
         u"6:34 ta.macd has no field .line: it has .macd, .signal and .hist"},
        {u"input n = 5 (1..2000)\nskip if ta.sma(close, n) > 0",
         u"7:23 ta.sma's length must be from 1 to 1,000, not 1 to 2,000 over its inputs' ranges"},
        {u"input n = 5 (1..200)\nskip if ta.sma(close, n) > 0", u""},
        {u"skip if ta.sma(close, 0) > 0", u"6:23 ta.sma's length must be from 1 to 1,000, not 0"},
        {u"skip if ta.bb(close, 20, 0).upper > 0", u"6:26 ta.bb's mult must be more than 0, not 0"},
        {u"skip if ta.hma(close, 1) > 0", u"6:23 ta.hma's length must be from 2 to 1,000, not 1"},
        {u"skip if ta.sma(close, 2.5) > 0", u"6:23 ta.sma's length must be a whole number"},
        {u"skip if ta.sma(close, close) > 0",
         u"6:23 ta.sma's length must be a number or an input, not a series"},
        {u"skip if ta.sma(close > 1, 5) > 0",
         u"6:16 ta.sma's source must be a number, not a condition"},
        {u"skip if ta.barssince(close) > 0",
         u"6:22 ta.barssince's condition must be a condition, not a number"},
        {u"skip if ta.sma(close) > 0", u"6:9 ta.sma takes 2 arguments (source, length)"},
        {u"skip if ta.linreg(close) > 0",
         u"6:9 ta.linreg takes 2 or 3 arguments (source, length, offset)"},
        {u"input n = 3 (0..10)\nskip if close[n] > 0", u""},
        {u"input n = 3 (0..1500)\nskip if close[n] > 0",
         u"7:15 a history index is a whole number from 0 to 1,000"},
        {u"skip if close[1.5] > 0", u"6:15 a history index is a whole number from 0 to 1,000"},
        {u"skip if close[close] > 0",
         u"6:15 a history index must be a number or an input, not a series"},
        {u"skip if ta.tr > 0", u""},
        {u"skip if ta.tr() > 0", u"6:9 ta.tr takes no arguments: write ta.tr"},
        {u"skip if ta.sma > 0", u"6:9 ta.sma is a function: call it as ta.sma(source, length)"},
        {u"let a = b + 1\nlet b = 2", u"6:9 a uses b, which is defined after it"},
        {u"let f(x) = f(x)", u"6:12 f calls itself"},
        {u"let a = b\nlet b = a", u"6:9 a uses itself through b"},
        {u"let f(n) = ta.sma(close, n)", u""},
        {u"let f(n) = ta.sma(close, n)\nskip if f(0) > 0",
         u"7:9 in f: ta.sma's length must be from 1 to 1,000, not 0"},
        {u"exit if position.bars_held > 3", u""},
        {u"skip if position.bars_held > 3",
         u"6:9 position.bars_held can only be read in exit if and add if"},
        {u"let held = position.bars_held\nskip if held > 3",
         u"7:9 position.bars_held can only be read in exit if and add if"},
        {u"let g(x) = x > position.size\nskip if g(1)",
         u"7:9 position.size can only be read in exit if and add if"},
        {u"skip if XYZ.close > 0", u"6:9 unknown contract XYZ"},
        {u"skip if ABC.vwap > 0",
         u"6:12 ABC.vwap: a contract's values are open, high, low, close, volume, hl2, hlc3 and "
         u"ohlc4"},
        {u"skip if index(all).high > 0", u"6:19 an index has .close and .volume, not .high"},
        {u"skip if index(all) > 0", u"6:9 index(\u2026) needs .close or .volume"},
        {u"skip if BTC > 0", u"6:9 BTC needs a value: BTC.close, BTC.volume, \u2026"},
        {u"skip if dayofweek == dayofweek.monday", u""},
        {u"skip if dayofweek == dayofweek.funday",
         u"6:22 unknown name dayofweek.funday: dayofweek.sunday \u2026 dayofweek.saturday"},
        {u"skip if position.foo > 1",
         u"6:9 unknown name position.foo: position.bars_held, position.profit_percent, "
         u"position.entry_price, "
         u"position.size and position.adds"},
        {u"skip if foo > 1", u"6:9 unknown name foo"},
        {u"skip if foo(1) > 1", u"6:9 unknown function foo"},
        {u"let k = 1\nskip if k(1) > 1", u"7:9 k is not a function"},
        {u"let f(a, b) = a + b\nskip if f(1) > 1", u"7:9 f takes 2 arguments (a, b)"},
        {u"let f(a, b) = a + b\nskip if f > 1", u"7:9 f is a function: call it as f(a, b)"},
        {u"let f(a) = a(1)", u"6:12 a is a parameter, not a function"},
        {u"skip if close", u"6:9 skip if needs a condition, not a number"},
        {u"weight close > 1", u"6:8 weight needs a number, not a condition"},
        {u"skip if 1 ? close : 2 > 1", u"6:11 ? needs a condition before it, not a number"},
        {u"skip if true ? close : true",
         u"6:14 both sides of : must be numbers or both conditions"},
        {u"skip if true + 1 > 0", u"6:14 + needs numbers, not a condition"},
        {u"skip if true < 1", u"6:14 < compares numbers, not conditions"},
        {u"skip if true == 1", u"6:14 == compares two numbers or two conditions"},
        {u"skip if 1 and true", u"6:11 and needs conditions, not a number"},
        {u"skip if not 1", u"6:9 not needs a condition, not a number"},
        {u"skip if -true", u"6:9 - needs a number, not a condition"},
        {u"stop 2 * n\ninput n = 1 (0..5)", u"6:6 stop is a distance in price: more than 0"},
        {u"stop 2 * n\ninput n = 1 (1..5)", u""},
        // na at the input's current value (a division by 0 there) is judged over the range too:
        // a divisor whose range holds 0 takes the quotient anywhere from -infinity to infinity,
        // whether that range crosses 0, ends at it, or lies at or above it.
        {u"stop 10 / n\ninput n = 0 (-1..1)", u"6:6 stop is a distance in price: more than 0"},
        {u"stop 10 / n\ninput n = 0 (0..5)", u"6:6 stop is a distance in price: more than 0"},
        {u"stop 10 / (n - 1)\ninput n = 1 (1..5)", u"6:6 stop is a distance in price: more than 0"},
        {u"stop 3 + 10 / n\ninput n = 0 (0..5)", u"6:6 stop is a distance in price: more than 0"},
        {u"stop 1\ntarget 1 / n\ninput n = 0 (-2..2)",
         u"7:8 target is a distance in price: more than 0"},
        // Only a value that is na wherever the inputs lie passes.
        {u"stop 10 / 0", u""},
        {u"stop 2 - 10 / (n * 0)\ninput n = 2 (1..5)", u""},
        {u"stop math.abs(-(n / 0))\ninput n = 2 (1..5)", u""},
        {u"stop math.max(1 / 0, n)\ninput n = 0 (0..5)", u"6:6 stop is a distance in price: more than 0"},
        {u"stop ta.atr(14) * 2 - 100", u""},
        {u"stop na", u""},
        {u"input n = 50 (1..10)\nskip if ta.sma(close, n) > 0",
         u"6:11 input n = 50 is outside its range 1..10"},
        {u"skip if index(defi, nope).close > 0", u"6:21 unknown category nope"},
        {u"let f(x) = index(nope).close + x\nskip if f(1) > 0", u"6:18 unknown category nope"},
        {u"skip if index(universe).volume > 0 and index(BTC except defi).close > 0", u""},
        {u"let m = ta.macd(close, 12, 26, 9)\nskip if m.hist > 0", u""},
        {u"let m = ta.macd(close, 12, 26, 9)\nskip if m > 0",
         u"7:9 ta.macd gives several values: read one with .macd, .signal and .hist"},
        {u"skip if close.foo > 0", u"6:14 this value has no field .foo"},
        {u"skip if ta.sma(close, 3).foo > 0", u"6:25 ta.sma has no field .foo"},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromUtf16(c.error);
        EXPECT_EQ(errorsOf(kBase + QString::fromUtf16(c.lines)),
                  expected.isEmpty() ? QStringList{} : QStringList{expected})
            << QString::fromUtf16(c.lines).toStdString();
    }
}

TEST(Checker, FoldingAndRanges) {
    const auto scoreTree = [](const QString& lines) {
        const StrategyCheck result =
            check(u"strategy \"s\"\nuniverse all\npick top 3\nrebalance hourly\n"_s + lines);
        EXPECT_TRUE(result.errors.empty())
            << (result.errors.empty() ? "" : result.errors[0].toString().toStdString());
        return result.strategy ? result.strategy->score.expr : StrategyExprPtr();
    };
    const auto constantOf = [&](const QString& lines) {
        const StrategyExprPtr e = scoreTree(lines);
        EXPECT_TRUE(e && e->kind == StrategyExprKind::constant);
        return e && e->kind == StrategyExprKind::constant ? as<ConstExpr>(*e).value : -12345.0;
    };
    EXPECT_EQ(constantOf(u"score 2 * 3 + 1"_s), 7);
    EXPECT_TRUE(std::isnan(constantOf(u"score 10 / 0"_s)));
    EXPECT_EQ(constantOf(u"score dayofweek.monday"_s), 2);
    EXPECT_EQ(constantOf(u"score dayofweek.sunday"_s), 1);
    EXPECT_EQ(constantOf(u"input n = 5 (1..10)\nscore math.max(3, n)"_s), 5);
    EXPECT_EQ(constantOf(u"score math.round(2.5) + math.abs(-3) + math.min(1, 2)"_s), 7);
    EXPECT_EQ(scoreTree(u"score math.log(10)"_s)->kind, StrategyExprKind::call);
    // The range shows in bounds: math.max(3, n) spans 3 to 10, so a length of it past 1000 fails.
    EXPECT_EQ(
        errorsOf(kBase + u"input n = 5 (1..10)\nskip if ta.sma(close, math.max(3, n) * 200) > 0"_s),
        QStringList{
            u"7:23 ta.sma's length must be from 1 to 1,000, not 600 to 2,000 over its inputs' ranges"_s});
    EXPECT_EQ(errorsOf(kBase + u"input n = 0 (-1..1)\nskip if ta.sma(close, 10 / n) > 0"_s),
              QStringList{u"7:23 ta.sma's length must be a whole number"_s});
    EXPECT_EQ(errorsOf(kBase + u"input n = 1 (-1..1)\nskip if ta.alma(close, 5, 10 / n, 1) > 0"_s),
              QStringList{u"7:27 ta.alma's offset must be from 0 to 1, not -infinity to infinity "
                          u"over its inputs' "
                          "ranges"_s});
    const StrategyExprPtr tree = scoreTree(u"input n = 5 (1..200)\nscore ta.sma(close, n)"_s);
    ASSERT_EQ(tree->kind, StrategyExprKind::call);
    EXPECT_EQ(as<ConstExpr>(*as<CallOpExpr>(*tree).args[1]).value, 5);
    const StrategyExprPtr change = scoreTree(u"score ta.change(close)"_s);
    ASSERT_EQ(as<CallOpExpr>(*change).args.size(), 2u);
    EXPECT_EQ(as<ConstExpr>(*as<CallOpExpr>(*change).args[1]).value, 1);
}

TEST(Checker, LinesCarrySidesLookbackAndSchedule) {
    const StrategyCheck result =
        check(kBase.chopped(17) +
              u"rebalance weekly on friday at 16:00 UTC\nskip if (ta.rsi(close, 14) > 70) on 4h\n"
              "exit if BTC.close > index(defi).close\nenter only if true\n"_s);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].toString().toStdString();
    const Strategy& s = *result.strategy;
    ASSERT_EQ(s.skips.size(), 1u);
    EXPECT_EQ(s.skips[0].left, u"ta.rsi(close, 14)"_s);
    EXPECT_EQ(s.skips[0].right, u"70"_s);
    EXPECT_EQ(s.skips[0].timeframe, StrategyTimeframe::h4);
    EXPECT_EQ(s.skips[0].lookback.toString(), u"{4h: 15+42}"_s);
    EXPECT_EQ(s.exits[0].symbols, QSet<QString>{u"BTC"_s});
    EXPECT_EQ(s.exits[0].universes.size(), 1);
    EXPECT_FALSE(s.enter->left.has_value());
    EXPECT_EQ(s.schedule.kind, RebalanceKind::weekly);
    EXPECT_EQ(s.schedule.periodHours, 168);
    EXPECT_EQ(s.schedule.weekday, 5);
    EXPECT_EQ(s.schedule.hour, 16);
}

TEST(Checker, LineNodeLimit) {
    // 64 closes and 63 additions are 127 nodes; one more close makes 129.
    QString expr = u"close"_s;
    for (int i = 0; i < 63; ++i)
        expr += u" + close"_s;
    EXPECT_TRUE(errorsOf(kBase + u"weight "_s + expr).isEmpty());
    EXPECT_EQ(
        errorsOf(kBase + u"weight "_s + expr + u" + close"_s),
        QStringList{
            u"6:1 this line has 129 parts once its lets and functions are written out; the most is 128"_s});
    // Written-out lets count: 4 * 4 * 4 closes and 63 additions.
    EXPECT_TRUE(errorsOf(kBase + u"let f(x) = x + x + x + x\nweight f(f(f(close)))"_s).isEmpty());
    EXPECT_EQ(errorsOf(kBase + u"let f(x) = x + x + x + x\nweight f(f(f(close))) + 1"_s).size(), 1);
}

// A chain of lets that doubles at every level ends with one located message, quickly.
TEST(Checker, WorkIsBounded) {
    QString text = kBase + u"let f1(x) = x + 1\n"_s;
    for (int i = 2; i <= 20; ++i)
        text += u"let f%1(x) = f%2(f%2(x))\n"_s.arg(i).arg(i - 1);
    text += u"weight f20(close)\n"_s;
    const QStringList errors = errorsOf(text);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u" in f"_s)) << errors[0].toStdString();
    EXPECT_TRUE(
        errors[0].endsWith(u"this line is too large to check once its lets are written out"_s));

    // Lets without parameters share their value, so a doubling chain of them stays cheap and the
    // node count reports the written-out size.
    QString shared = kBase + u"let a0 = close\n"_s;
    for (int i = 1; i <= 19; ++i)
        shared += u"let a%1 = a%2 + a%2\n"_s.arg(i).arg(i - 1);
    shared += u"weight a19\n"_s;
    const QStringList sharedErrors = errorsOf(shared);
    ASSERT_EQ(sharedErrors.size(), 1);
    EXPECT_EQ(
        sharedErrors[0],
        u"26:1 this line has 1,048,575 parts once its lets and functions are written out; the most is 128"_s);
}

TEST(Checker, LetLimits) {
    // Twenty lets, each calling the one before: written out twenty deep, and allowed.
    QString chain = kBase + u"let g1(x) = x + 1\n"_s;
    for (int i = 2; i <= 20; ++i)
        chain += u"let g%1(x) = g%2(x) + 1\n"_s.arg(i).arg(i - 1);
    EXPECT_TRUE(errorsOf(chain + u"weight g20(close)"_s).isEmpty());
    // A twenty-first let is reported once, at its line.
    EXPECT_EQ(errorsOf(chain + u"let g21(x) = g20(x)\nlet g22(x) = 1\nweight g21(close)"_s),
              QStringList{u"26:1 a strategy has at most 20 lets"_s});
    QString inputs = kBase;
    for (int i = 1; i <= 11; ++i)
        inputs += u"input i%1 = 1 (0..2)\n"_s.arg(i);
    EXPECT_EQ(errorsOf(inputs), QStringList{u"16:1 a strategy has at most 10 inputs"_s});
}

TEST(CheckedModel, IsDueAgainstMinuteSearch) {
    const std::int64_t start = 1767225600000;  // 2026-01-01 00:00 UTC, a Thursday
    const RebalanceSchedule schedules[] = {{RebalanceKind::hourly, 1, 0, 0, 1},
                                           {RebalanceKind::everyHours, 4, 0, 0, 1},
                                           {RebalanceKind::everyHours, 12, 0, 0, 1},
                                           {RebalanceKind::daily, 24, 14, 30, 1},
                                           {RebalanceKind::weekly, 168, 16, 0, 5}};
    for (const RebalanceSchedule& s : schedules) {
        int due = 0;
        for (std::int64_t minute = 0; minute < 14 * 24 * 60; ++minute) {
            const std::int64_t ms = start + minute * 60000 + 59999;
            const int m = int(minute % 60);
            const int h = int(minute / 60 % 24);
            const int d = int((minute / 1440 + 3) % 7) + 1;  // Thursday is 4
            bool expected = false;
            switch (s.kind) {
                case RebalanceKind::hourly:
                    expected = m == 0;
                    break;
                case RebalanceKind::everyHours:
                    expected = m == 0 && h % s.periodHours == 0;
                    break;
                case RebalanceKind::daily:
                    expected = h == s.hour && m == s.minute;
                    break;
                case RebalanceKind::weekly:
                    expected = d == s.weekday && h == s.hour && m == s.minute;
                    break;
            }
            ASSERT_EQ(s.isDue(ms), expected) << int(s.kind) << " minute " << minute;
            due += expected;
        }
        EXPECT_GT(due, 0);
    }
    const RebalanceSchedule hourly{RebalanceKind::hourly, 1, 0, 0, 1};
    const std::int64_t tenAm = start + 10 * 3600000;
    EXPECT_TRUE(hourly.isDue(tenAm));
    EXPECT_TRUE(hourly.isDue(tenAm + 59999));
    EXPECT_FALSE(hourly.isDue(tenAm + 60000));
}

TEST(CheckedModel, UniverseKeys) {
    EXPECT_EQ(StrategyUniverse(true, {}, {}, {u"energy"_s}, {u"XYZ"_s}).key(),
              u"all,-,energy,XYZ"_s);
    EXPECT_EQ(StrategyUniverse(false, {u"tech"_s}, {u"ABC"_s}, {}, {}).key(), u"tech,ABC,-"_s);
    const StrategyUniverse a(false, {}, {u"XYZ"_s, u"ABC"_s, u"ABC"_s}, {}, {});
    EXPECT_EQ(a.key(), u"ABC,XYZ,-"_s);
    EXPECT_EQ(a, StrategyUniverse(false, {}, {u"ABC"_s, u"XYZ"_s}, {}, {}));
    EXPECT_EQ(qHash(a), qHash(StrategyUniverse(false, {}, {u"ABC"_s, u"XYZ"_s}, {}, {})));
}

TEST(CheckedModel, LookbackExamples) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"score ta.rsi(close, 14)", u"{1h: 15+42}"},
        {u"score (close < ta.sma(close, 50)@1d) ? 1 : 0", u"{1h: 1+0, 1d: 51+0}"},
        {u"score close[5]", u"{1h: 6+0}"},
        {u"score ta.atr(14) on 4h", u"{4h: 15+42}"},
        {u"score ta.vwap", u"{1h: 24+0}"},
        {u"score ta.tr on 1d", u"{1d: 2+0}"},
        {u"score (index(all).close > index(all).close@1d) ? 1 : 0", u"{1h: 1+25, 1d: 2+0}"},
        {u"score ta.sma(close, 20)[3]", u"{1h: 23+0}"},
        {u"score ta.atr(14)[3]", u"{1h: 18+42}"},
        {u"score close@4h[2]", u"{1h: 3+0, 4h: 2+0}"},
        {u"score ta.ema(close@1d, 10) on 4h", u"{4h: 10+30, 1d: 3+0}"},
    };
    for (const auto& [line, expected] : cases) {
        const StrategyCheck result =
            check(u"strategy \"s\"\nuniverse all\npick top 3\nrebalance hourly\n"_s +
                  QString::fromUtf16(line));
        ASSERT_TRUE(result.strategy) << result.errors[0].toString().toStdString();
        EXPECT_EQ(result.strategy->score.lookback.toString(), QString::fromUtf16(expected))
            << QString::fromUtf16(line).toStdString();
    }
    const StrategyCheck sma =
        check(QString(kBase).replace(u"score close"_s, u"score ta.sma(close, 20) > 100 ? 1 : 0"_s));
    ASSERT_TRUE(sma.strategy);
    const auto& cond = as<ConditionalExpr>(*sma.strategy->score.expr);
    EXPECT_EQ(nodeCount(*cond.condition), 5);
}

}  // namespace
}  // namespace pm::strategy_language
