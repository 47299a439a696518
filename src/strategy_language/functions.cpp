/*
 * Holds the table of built-in functions for strategy expressions: their parameters, named outputs,
 * result type, and two rules that turn argument values into bar counts. Small builders make one
 * StrategyFunction each, buildTable() puts them in order, and instance() hands out the one shared
 * table, built on first use and constant from then on. The rules read arguments by position, so a
 * function's parameter order and the indexes in its rules must change together.
 */
#include "strategy_language/functions.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace pm::strategy_language {

namespace {

using V = std::vector<long long>;

// Index into the argument values; a short list (never produced by the checker) reads as 0.
long long arg(const V& v, std::size_t i) {
    return i < v.size() ? v[i] : 0;
}

// Assumes the length is the second argument. A window of 20 bars includes the current one, so it
// reaches 19 bars back.
long long lookbackL(const V& v, StrategyTimeframe) {
    return arg(v, 1) - 1;
}
long long lookbackL1(const V& v, StrategyTimeframe) {
    return arg(v, 1);
}
long long lookbackNone(const V&, StrategyTimeframe) {
    return 0;
}
// Extra bars for recursive smoothing, whose result depends on where it starts: a length of 14
// gives 42. Like lookbackL, it reads the second argument.
long long smooth1(const V& v) {
    return 3 * arg(v, 1);
}
long long noWarmup(const V&) {
    return 0;
}

FunctionParam series(QString name) {
    return {std::move(name), ArgKind::series};
}
FunctionParam condition(QString name) {
    return {std::move(name), ArgKind::condition};
}
FunctionParam length(QString name) {
    return {std::move(name), ArgKind::length};
}
FunctionParam count(QString name) {
    return {std::move(name), ArgKind::count};
}
// The bound is 0 with minExclusive set, so 0 itself is outside the range. lowerBound() still
// returns 0, so a range check has to read minExclusive as well.
FunctionParam positiveConstant(QString name) {
    return {std::move(name), ArgKind::constant, 0, std::nullopt, true};
}

// Fields not passed here keep their defaults: a number result, no named outputs, and neither bare
// nor readsBars. The wrappers below change those.
StrategyFunction make(QString name, std::vector<FunctionParam> params, LookbackRule lookback,
                      WarmupRule warmup = noWarmup) {
    StrategyFunction f;
    f.name = std::move(name);
    f.params = std::move(params);
    f.lookback = std::move(lookback);
    f.warmup = std::move(warmup);
    return f;
}

StrategyFunction window(QString name, bool smooth) {
    return make(std::move(name), {series("source"), length("length")}, lookbackL,
                smooth ? WarmupRule(smooth1) : WarmupRule(noWarmup));
}

StrategyFunction math1(QString name) {
    return make(std::move(name), {series("x")}, lookbackNone);
}

StrategyFunction math2(QString name, QString a = "a", QString b = "b") {
    return make(std::move(name), {series(std::move(a)), series(std::move(b))}, lookbackNone);
}

StrategyFunction cross(QString name) {
    StrategyFunction f = make(std::move(name), {series("a"), series("b")},
                              [](const V&, StrategyTimeframe) { return 1LL; });
    f.result = StrategyType::condition;
    return f;
}

// A pivot is known only once the bars to its right exist, so the rule spans both sides: left 4 and
// right 2 give 6.
StrategyFunction pivot(QString name) {
    return make(std::move(name), {series("source"), length("left"), length("right")},
                [](const V& v, StrategyTimeframe) { return arg(v, 1) + arg(v, 2); });
}

StrategyFunction readingBars(StrategyFunction f) {
    f.readsBars = true;
    return f;
}

StrategyFunction withOutputs(StrategyFunction f, QStringList outputs) {
    f.outputs = std::move(outputs);
    return f;
}

// There are no arguments to bring data in, so readsBars is set together with bare, and the
// lookback can depend on nothing but the timeframe.
StrategyFunction bareFunction(QString name, LookbackRule lookback) {
    StrategyFunction f = make(std::move(name), {}, std::move(lookback));
    f.bare = true;
    f.readsBars = true;
    return f;
}

std::vector<StrategyFunction> buildTable() {
    std::vector<StrategyFunction> t;
    t.push_back(window("ta.sma", false));
    t.push_back(window("ta.ema", true));
    t.push_back(window("ta.rma", true));
    t.push_back(window("ta.wma", false));
    {
        FunctionParam len = length("length");
        len.min = 2;
        t.push_back(make("ta.hma", {series("source"), len}, [](const V& v, StrategyTimeframe) {
            // Two windows run one after the other, n bars and then floor(sqrt(n)) bars, each
            // adding its size less one: n = 16 gives 15 + 3 = 18. The test on n keeps a negative
            // value out of the square root.
            const long long n = arg(v, 1);
            const long long root = n > 0 ? (long long)std::floor(std::sqrt(double(n))) : 0;
            return n + root - 2;
        }));
    }
    t.push_back(readingBars(make("ta.vwma", {series("source"), length("length")}, lookbackL)));
    {
        FunctionParam offset{"offset", ArgKind::constant, 0, 1};
        t.push_back(make("ta.alma",
                         {series("source"), length("length"), offset, positiveConstant("sigma")},
                         lookbackL));
    }
    {
        FunctionParam offset = count("offset");
        offset.defaultValue = 0;
        t.push_back(make("ta.linreg", {series("source"), length("length"), offset}, lookbackL));
    }
    t.push_back(window("ta.stdev", false));
    t.push_back(window("ta.variance", false));
    t.push_back(window("ta.dev", false));
    t.push_back(window("ta.highest", false));
    t.push_back(window("ta.lowest", false));
    {
        FunctionParam len = length("length");
        len.defaultValue = 1;
        t.push_back(make("ta.change", {series("source"), len}, lookbackL1));
    }
    t.push_back(make("ta.mom", {series("source"), length("length")}, lookbackL1));
    t.push_back(make("ta.roc", {series("source"), length("length")}, lookbackL1));
    t.push_back(make("ta.rsi", {series("source"), length("length")}, lookbackL1, smooth1));
    // The length is the first argument here, as there is no source, so lookbackL1 and smooth1,
    // which read the second, do not fit.
    t.push_back(readingBars(make(
        "ta.atr", {length("length")}, [](const V& v, StrategyTimeframe) { return arg(v, 0); },
        [](const V& v) { return 3 * arg(v, 0); })));
    t.push_back(bareFunction("ta.tr", [](const V&, StrategyTimeframe) { return 1LL; }));
    t.push_back(make("ta.percentrank", {series("source"), length("length")}, lookbackL1));
    t.push_back(make("ta.correlation", {series("a"), series("b"), length("length")},
                     [](const V& v, StrategyTimeframe) { return arg(v, 2) - 1; }));
    t.push_back(cross("ta.crossover"));
    t.push_back(cross("ta.crossunder"));
    t.push_back(cross("ta.cross"));
    for (const char* name : {"ta.rising", "ta.falling"}) {
        StrategyFunction f = make(name, {series("source"), length("length")}, lookbackL1);
        f.result = StrategyType::condition;
        t.push_back(std::move(f));
    }
    // How long ago a condition held depends on the data and not on an argument, so the warmup is a
    // fixed 1000 bars.
    auto thousand = [](const V&) { return 1000LL; };
    t.push_back(make("ta.barssince", {condition("condition")}, lookbackNone, thousand));
    t.push_back(make("ta.valuewhen",
                     {condition("condition"), series("source"), count("occurrence")}, lookbackNone,
                     thousand));
    t.push_back(pivot("ta.pivothigh"));
    t.push_back(pivot("ta.pivotlow"));
    t.push_back(withOutputs(
        make(
            "ta.macd", {series("source"), length("fast"), length("slow"), length("signal")},
            [](const V& v, StrategyTimeframe) {
                // The slower average needs max(fast, slow) - 1 bars and the signal line signal - 1
                // more: 12, 26 and 9 give 26 + 9 - 2 = 33.
                return std::max(arg(v, 1), arg(v, 2)) + arg(v, 3) - 2;
            },
            [](const V& v) {
                return 3 * std::max({arg(v, 1), arg(v, 2), arg(v, 3)});
            }),
        {"macd", "signal", "hist"}));
    t.push_back(withOutputs(
        make("ta.bb", {series("source"), length("length"), positiveConstant("mult")}, lookbackL),
        {"basis", "upper", "lower"}));
    t.push_back(make("ta.stoch",
                     {series("source"), series("high"), series("low"), length("length")},
                     [](const V& v, StrategyTimeframe) { return arg(v, 3) - 1; }));
    t.push_back(make("ta.cci", {series("source"), length("length")}, lookbackL));
    t.push_back(readingBars(make("ta.mfi", {series("source"), length("length")}, lookbackL1)));
    t.push_back(bareFunction("ta.obv", [](const V&, StrategyTimeframe) { return 1LL; }));
    t.push_back(bareFunction("ta.vwap", [](const V&, StrategyTimeframe tf) {
        // Bars in a day of 1440 minutes, rounded up, less the current one: 240 minutes gives 6 - 1
        // = 5, and 1440 gives 0. The minutes are the divisor, so they must not be 0.
        const long long minutes = timeframeMinutes(tf);
        return (1440 + minutes - 1) / minutes - 1;
    }));
    t.push_back(withOutputs(readingBars(make(
                                "ta.supertrend", {positiveConstant("factor"), length("atrLength")},
                                [](const V& v, StrategyTimeframe) { return arg(v, 1); },
                                [](const V& v) { return 3 * arg(v, 1); })),
                            {"line", "direction"}));
    t.push_back(readingBars(make("ta.wpr", {length("length")},
                                 [](const V& v, StrategyTimeframe) { return arg(v, 0) - 1; })));
    t.push_back(
        withOutputs(readingBars(make(
                        "ta.dmi", {length("diLength"), length("adxSmoothing")},
                        [](const V& v, StrategyTimeframe) { return arg(v, 0) + arg(v, 1) - 1; },
                        [](const V& v) { return 3 * std::max(arg(v, 0), arg(v, 1)); })),
                    {"plus", "minus", "adx"}));
    t.push_back(math1("math.abs"));
    t.push_back(math2("math.min"));
    t.push_back(math2("math.max"));
    t.push_back(math1("math.log"));
    t.push_back(math1("math.sqrt"));
    t.push_back(math2("math.pow", "base", "exponent"));
    t.push_back(math1("math.round"));
    {
        StrategyFunction na = make("na", {series("x")}, lookbackNone);
        na.result = StrategyType::condition;
        t.push_back(std::move(na));
    }
    {
        FunctionParam replacement = series("replacement");
        replacement.defaultValue = 0;
        t.push_back(make("nz", {series("x"), replacement}, lookbackNone));
    }
    return t;
}

}  // namespace

// A length starts at 1 and a count at 0, since a window needs at least one bar while an offset may
// be 0. Series and conditions reach the default and are unbounded.
double FunctionParam::lowerBound() const {
    if (min)
        return *min;
    switch (kind) {
        case ArgKind::length:
            return 1;
        case ArgKind::count:
            return 0;
        case ArgKind::constant:
            return -1e300;
        default:
            return -INFINITY;
    }
}

double FunctionParam::upperBound() const {
    if (max)
        return *max;
    switch (kind) {
        case ArgKind::length:
        case ArgKind::count:
            return 1000;
        case ArgKind::constant:
            return 1e300;
        default:
            return INFINITY;
    }
}

// Parameter names only, without the function's name or the defaults: ta.sma gives (source,
// length), and a bare function gives ().
QString StrategyFunction::signature() const {
    QStringList names;
    for (const FunctionParam& p : params)
        names.append(p.name);
    return u'(' + names.join(QStringLiteral(", ")) + u')';
}

// Tests whether a default is present, not its value, so the default of 0 in nz counts. Positional
// arguments need the defaulted parameters last, as buildTable() has them.
int StrategyFunction::minArgs() const {
    return int(std::count_if(params.begin(), params.end(),
                             [](const FunctionParam& p) { return !p.defaultValue; }));
}

StrategyFunctions::StrategyFunctions() : functions_(buildTable()) {
    for (std::size_t i = 0; i < functions_.size(); ++i)
        byName_.insert(functions_[i].name, i);
}

// An exact, case-sensitive match, with nullptr for an unknown name. The pointer leads into the
// table itself, which does not change once built, so it can be kept.
const StrategyFunction* StrategyFunctions::find(QStringView name) const {
    // 49 entries: a linear scan is as fast as a hash here and keeps the table a plain list.
    for (const StrategyFunction& f : functions_) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

const StrategyFunctions& StrategyFunctions::instance() {
    static const StrategyFunctions table;
    return table;
}

}  // namespace pm::strategy_language
