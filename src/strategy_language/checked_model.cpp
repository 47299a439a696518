/*
 * Turns checked expression trees into the facts needed to run them: how many bars of which
 * timeframe a line reads, which symbols and universes it names, and whether a rebalance is due.
 * Building a StrategyLine starts the work: its constructor calls lookbackOf, whose recursive walk
 * carries a bar offset down the tree and keeps the largest need per timeframe, and then scans the
 * tree again for names. Sums of bars and nodes are capped instead of overflowing. The name tables
 * are indexed by enum value and also serve the parse functions, so an enum and its table must
 * change together.
 */
#include "strategy_language/checked_model.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace pm::strategy_language {

namespace {

// parseBinaryOp searches this list, so an operator missing here can be printed but not parsed.
constexpr std::array<BinaryOp, 12> kBinaryOps = {
    BinaryOp::add,   BinaryOp::subtract,    BinaryOp::multiply, BinaryOp::divide,
    BinaryOp::less,  BinaryOp::lessOrEqual, BinaryOp::greater,  BinaryOp::greaterOrEqual,
    BinaryOp::equal, BinaryOp::notEqual,    BinaryOp::and_,     BinaryOp::or_};

// Sorting has to come first, because std::unique drops only neighbouring duplicates: B, A, B
// becomes A, B, B and then A, B.
QStringList normalised(QStringList list) {
    list.sort();  // by UTF-16 code units
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// A quarter of the range, so that two capped values can be added before the cap is applied again
// without overflowing.
constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max() / 4;

// Expects operands no larger than kSaturated; only the upper end is capped.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    return std::min(kSaturated, a + b);
}

// The whole number a constant argument stands for. Non-finite values have none; they stand for
// 0, and huge ones are clamped so that the lookback rules never overflow.
std::int64_t argumentValue(const StrategyExpr& arg) {
    // An argument that is not a constant has no value before the strategy runs and counts as 0
    // here.
    if (arg.kind != StrategyExprKind::constant)
        return 0;
    const double v = as<ConstExpr>(arg).value;
    if (!std::isfinite(v))
        return 0;
    const double clamped = std::clamp(v, -1e12, 1e12);
    return std::int64_t(std::round(clamped));  // std::round: halves away from zero
}

// Raises the entry of a timeframe to n, or appends one. Entries are never lowered or reordered, so
// the list keeps the order in which timeframes were first needed.
void need(TimeframeCounts& counts, StrategyTimeframe tf, std::int64_t n) {
    for (auto& [t, value] : counts) {
        if (t == tf) {
            value = std::max(value, n);
            return;
        }
    }
    counts.emplace_back(tf, std::max<std::int64_t>(0, n));
}

// Rounds up, for a of 0 or more and b above 0: 60 by 60 gives 119 / 60 = 1, and 61 by 60 gives 120
// / 60 = 2.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// Collects what one line needs. The offset passed down says how many bars before the current one
// the surrounding expression reaches, counted in bars of the timeframe passed with it.
struct LookbackWalk {
    TimeframeCounts lookback;
    TimeframeCounts warmup;
    std::vector<StrategyTimeframe> indexTimeframes;

    void visit(const StrategyExpr& e, StrategyTimeframe tf, std::int64_t offset) {
        // Keeps the precondition of saturatingAdd for every addition below.
        offset = std::min(offset, kSaturated);
        switch (e.kind) {
            case StrategyExprKind::call: {
                const auto& call = as<CallOpExpr>(e);
                std::vector<long long> values;
                for (const StrategyExprPtr& a : call.args)
                    values.push_back(argumentValue(*a));
                const std::int64_t l = call.function->lookback(values, tf);
                const std::int64_t w = call.function->warmup(values);
                if (w > 0)
                    need(warmup, tf, w);
                // A function that looks back l bars reads those and the bar it stands on. With
                // offset 5 and l = 13 that makes 5 + 13 + 1 = 19 bars.
                if (call.function->readsBars)
                    need(lookback, tf, saturatingAdd(offset, l + 1));
                for (std::size_t i = 0; i < call.args.size() && i < call.function->params.size();
                     ++i) {
                    const ArgKind kind = call.function->params[i].kind;
                    // Only these arguments are evaluated bar by bar, so they must reach l bars
                    // further back than the call. The loop stops at the shorter of the two lists,
                    // so neither is read past its end.
                    if (kind == ArgKind::series || kind == ArgKind::condition) {
                        visit(*call.args[i], tf, saturatingAdd(offset, l));
                    }
                }
                break;
            }
            case StrategyExprKind::indexField:
                need(lookback, tf, saturatingAdd(offset, 1));
                // Each timeframe is noted once; lookbackOf adds warm-up when indexes are read in
                // more than one.
                if (std::find(indexTimeframes.begin(), indexTimeframes.end(), tf) ==
                    indexTimeframes.end()) {
                    indexTimeframes.push_back(tf);
                }
                break;
            case StrategyExprKind::symbolField:
            case StrategyExprKind::position:
            case StrategyExprKind::time:
            case StrategyExprKind::bar:
                need(lookback, tf, saturatingAdd(offset, 1));
                break;
            case StrategyExprKind::timeframe: {
                const auto& at = as<TimeframeExpr>(e);
                // The outer timeframe must itself hold the bars from which the inner one is read.
                const std::int64_t n = saturatingAdd(offset, 1);
                need(lookback, tf, n);
                // Converts outer bars to inner ones, rounding up so that a partly covered inner
                // bar counts. From 60-minute bars with offset 5, n is 6, or 360 minutes, which is
                // 2 bars of 240 minutes; a bar field inside then needs 2 + 1 = 3. The test before
                // the multiplication keeps the product in range for timeframes of up to 1440
                // minutes.
                const std::int64_t scaled =
                    n > kSaturated / 1440
                        ? kSaturated
                        : ceilDiv(n * timeframeMinutes(tf), timeframeMinutes(at.timeframe));
                visit(*at.expr, at.timeframe, scaled);
                break;
            }
            case StrategyExprKind::history: {
                const auto& h = as<HistoryOpExpr>(e);
                // Shifts add up: 3 bars back inside an expression already 2 bars back is read at
                // offset 5.
                visit(*h.expr, tf, saturatingAdd(offset, h.bars));
                break;
            }
            case StrategyExprKind::conditional:
            case StrategyExprKind::binary:
            case StrategyExprKind::unary:
                // These read the same bar as their operands. Both branches of a conditional are
                // counted, since either may be taken on a given bar.
                forEachChild(e, [&](const StrategyExpr& child) { visit(child, tf, offset); });
                break;
            case StrategyExprKind::constant:
                break;
        }
    }
};

}  // namespace

QString binaryOpText(BinaryOp op) {
    switch (op) {
        case BinaryOp::add:
            return QStringLiteral("+");
        case BinaryOp::subtract:
            return QStringLiteral("-");
        case BinaryOp::multiply:
            return QStringLiteral("*");
        case BinaryOp::divide:
            return QStringLiteral("/");
        case BinaryOp::less:
            return QStringLiteral("<");
        case BinaryOp::lessOrEqual:
            return QStringLiteral("<=");
        case BinaryOp::greater:
            return QStringLiteral(">");
        case BinaryOp::greaterOrEqual:
            return QStringLiteral(">=");
        case BinaryOp::equal:
            return QStringLiteral("==");
        case BinaryOp::notEqual:
            return QStringLiteral("!=");
        case BinaryOp::and_:
            return QStringLiteral("and");
        case BinaryOp::or_:
            return QStringLiteral("or");
    }
    return {};
}

// Compares with the printed spelling, so each operator's text is written in one place. The match
// is exact; surrounding spaces or another case give nullopt.
std::optional<BinaryOp> parseBinaryOp(QStringView text) {
    for (BinaryOp op : kBinaryOps) {
        if (binaryOpText(op) == text)
            return op;
    }
    return std::nullopt;
}

bool binaryOpCompares(BinaryOp op) {
    switch (op) {
        case BinaryOp::less:
        case BinaryOp::lessOrEqual:
        case BinaryOp::greater:
        case BinaryOp::greaterOrEqual:
        case BinaryOp::equal:
        case BinaryOp::notEqual:
            return true;
        default:
            return false;
    }
}

// The table follows the order of BarField, whose value is the index; a value outside the enum
// would read past the table.
QString barFieldName(BarField field) {
    static const char* names[] = {"open", "high", "low", "close", "volume", "hl2", "hlc3", "ohlc4"};
    return QString::fromLatin1(names[int(field)]);
}
QString timeFieldName(TimeField field) {
    static const char* names[] = {"dayofweek", "hour", "minute"};
    return QString::fromLatin1(names[int(field)]);
}
// The spelling differs from the enumerator names: barsHeld is written bars_held.
QString positionFieldText(PositionField field) {
    static const char* names[] = {"bars_held", "profit_percent", "entry_price", "size", "adds"};
    return QString::fromLatin1(names[int(field)]);
}
// The loop ends at ohlc4, so a field appended after it stays unknown until this bound is moved.
std::optional<BarField> parseBarField(QStringView name) {
    for (int i = 0; i <= int(BarField::ohlc4); ++i) {
        if (barFieldName(BarField(i)) == name)
            return BarField(i);
    }
    return std::nullopt;
}
std::optional<TimeField> parseTimeField(QStringView name) {
    for (int i = 0; i <= int(TimeField::minute); ++i) {
        if (timeFieldName(TimeField(i)) == name)
            return TimeField(i);
    }
    return std::nullopt;
}
std::optional<PositionField> parsePositionField(QStringView text) {
    for (int i = 0; i <= int(PositionField::adds); ++i) {
        if (positionFieldText(PositionField(i)) == text)
            return PositionField(i);
    }
    return std::nullopt;
}

StrategyUniverse::StrategyUniverse(bool all, QStringList categories, QStringList symbols,
                                   QStringList exceptCategories, QStringList exceptSymbols)
    : all_(all),
      categories_(normalised(std::move(categories))),
      symbols_(normalised(std::move(symbols))),
      exceptCategories_(normalised(std::move(exceptCategories))),
      exceptSymbols_(normalised(std::move(exceptSymbols))) {
    // The key is built from the normalised lists, so the order and repetition of the arguments do
    // not affect equality. For example, all without B, A, B gives "all,-,A,B".
    QStringList parts;
    if (all_)
        parts.append(QStringLiteral("all"));
    parts += categories_;
    parts += symbols_;
    // Appended even when nothing is excepted, so that naming A ("A,-") differs from excepting A
    // ("-,A").
    parts.append(QStringLiteral("-"));
    parts += exceptCategories_;
    parts += exceptSymbols_;
    key_ = parts.join(u',');
}

void StrategyExpr::countChildren() {
    // The children are complete by now and carry their own totals, so one addition per child is
    // enough. If both operands of a sum are the same 3-node tree, the result is 1 + 3 + 3 = 7. A
    // second call would add the children again.
    forEachChild(
        *this, [this](const StrategyExpr& child) { count_ = saturatingAdd(count_, child.count_); });
}

std::int64_t nodeCount(const StrategyExpr& e) {
    return e.count();
}

namespace {

// Floor division and its remainder: an instant before 1970 lies in the minute that began before
// it, as on a UTC clock.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates towards zero, so an inexact quotient of operands with different signs
    // is lowered by one: -1 by 60 gives 0 - 1 = -1, while -60 by 60 stays -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// For a positive b the result lies in 0 to b - 1, also for a negative a: -1 by 60 gives -1 + 60 =
// 59.
int floorMod(std::int64_t a, std::int64_t b) {
    return static_cast<int>(a - floorDiv(a, b) * b);
}

}  // namespace

// Worked out from the epoch (a backtest asks every minute): UTC has no offsets to look up.
bool RebalanceSchedule::isDue(std::int64_t epochMs) const {
    // Drops seconds and milliseconds, so each instant of a minute gets the same answer. One
    // millisecond before the epoch gives minute -1, hence m = 59, h = 23 and d = 3, a Wednesday.
    const std::int64_t minutes = floorDiv(epochMs, 60'000);
    const int m = floorMod(minutes, 60);
    const int h = floorMod(floorDiv(minutes, 60), 24);
    // 1 Monday to 7 Sunday: 1 January 1970 was a Thursday.
    const int d = floorMod(floorDiv(minutes, 1440) + 3, 7) + 1;
    switch (kind) {
        case RebalanceKind::hourly:
            return m == 0;
        case RebalanceKind::everyHours:
            // The hours are counted from midnight UTC, not from the last rebalance: a period of 5
            // is due at 0, 5, 10, 15 and 20, then at 0 again. The test for a positive period
            // guards the remainder against division by zero.
            return m == 0 && periodHours > 0 && h % periodHours == 0;
        case RebalanceKind::daily:
            return h == hour && m == minute;
        case RebalanceKind::weekly:
            return d == weekday && h == hour && m == minute;
    }
    return false;
}

std::int64_t StrategyLookback::lookbackOf(StrategyTimeframe tf) const {
    for (const auto& [t, n] : lookback) {
        if (t == tf)
            return n;
    }
    return 0;
}

// Unlike lookbackOf, tells a timeframe without a warm-up entry from one with a number.
std::optional<std::int64_t> StrategyLookback::warmupOf(StrategyTimeframe tf) const {
    for (const auto& [t, n] : warmup) {
        if (t == tf)
            return n;
    }
    return std::nullopt;
}

QString StrategyLookback::toString() const {
    QStringList parts;
    for (const auto& [tf, n] : lookback) {
        parts.append(QStringLiteral("%1: %2+%3")
                         .arg(timeframeLabel(tf))
                         .arg(n)
                         .arg(warmupOf(tf).value_or(0)));
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

StrategyLookback lookbackOf(const StrategyExpr& e, StrategyTimeframe lineTimeframe) {
    LookbackWalk walk;
    // Even a constant line needs the current bar of its own timeframe; asking first also puts that
    // timeframe at the head of the list.
    need(walk.lookback, lineTimeframe, 1);
    walk.visit(e, lineTimeframe, 0);
    // With indexes in several timeframes, each one shorter than the longest warms up over one bar
    // of the longest plus one of its own. For 240 and 60 minutes that is 240 / 60 + 1 = 5 bars of
    // 60; a larger warm-up already recorded stays.
    if (walk.indexTimeframes.size() > 1) {
        const StrategyTimeframe top =
            *std::max_element(walk.indexTimeframes.begin(), walk.indexTimeframes.end(),
                              [](StrategyTimeframe a, StrategyTimeframe b) {
                                  return timeframeMinutes(a) < timeframeMinutes(b);
                              });
        for (StrategyTimeframe t : walk.indexTimeframes) {
            if (t == top)
                continue;
            need(walk.warmup, t, ceilDiv(timeframeMinutes(top), timeframeMinutes(t)) + 1);
        }
    }
    return {std::move(walk.lookback), std::move(walk.warmup)};
}

// Relies on expr being declared before lookback: members are initialised in declaration order, and
// e is empty once moved. The expression must not be null.
StrategyLine::StrategyLine(StrategyLineKind k, StrategyExprPtr e, StrategyTimeframe tf, QString t,
                           std::optional<QString> l, std::optional<QString> r)
    : kind(k),
      expr(std::move(e)),
      timeframe(tf),
      text(std::move(t)),
      left(std::move(l)),
      right(std::move(r)),
      lookback(strategy_language::lookbackOf(*expr, tf)) {
    // The raw pointers stay valid because expr owns the tree. A shared sub-tree is met at each
    // place it is used; the flag and the sets absorb the repeats.
    std::vector<const StrategyExpr*> stack{expr.get()};
    while (!stack.empty()) {
        const StrategyExpr* node = stack.back();
        stack.pop_back();
        if (node->kind == StrategyExprKind::position)
            usesPosition = true;
        if (node->kind == StrategyExprKind::symbolField)
            symbols.insert(as<SymbolFieldExpr>(*node).symbol);
        if (node->kind == StrategyExprKind::indexField)
            universes.insert(as<IndexFieldExpr>(*node).universe);
        forEachChild(*node, [&stack](const StrategyExpr& child) { stack.push_back(&child); });
    }
}

}  // namespace pm::strategy_language
