/*
 * Defines the checked form of a strategy: typed expression trees, the lines that hold them, and
 * the Strategy that gathers the lines with their settings. Nodes are immutable when held through
 * StrategyExprPtr, which lets several parents share one sub-tree. Code walks a tree by testing
 * kind and casting with as, or through forEachChild, which knows the children of each kind.
 * Children must exist before their parent, since constructors read their types and node counts.
 * Wrapping a finished tree in a StrategyLine then derives its lookback, symbols and universes
 * once.
 */
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "strategy_language/functions.h"
#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language {

// A new operator also needs its text in binaryOpText and an entry in the list that parseBinaryOp
// searches.
enum class BinaryOp {
    add,
    subtract,
    multiply,
    divide,
    less,
    lessOrEqual,
    greater,
    greaterOrEqual,
    equal,
    notEqual,
    and_,
    or_
};
QString binaryOpText(BinaryOp op);
std::optional<BinaryOp> parseBinaryOp(QStringView text);
bool binaryOpCompares(BinaryOp op);

// The values of this enum and the next two index name tables, and the parse functions count from 0
// to the last enumerator. Reordering or extending one means changing its table, and a new last
// value also means changing the loop bound.
enum class BarField { open, high, low, close, volume, hl2, hlc3, ohlc4 };
enum class TimeField { dayofweek, hour, minute };
enum class PositionField { barsHeld, profitPercent, entryPrice, size, adds };
enum class StrategyLineKind { skip, score, weight, enter, exit, add, stop, target };

QString barFieldName(BarField field);
QString timeFieldName(TimeField field);
QString positionFieldText(PositionField field);
std::optional<BarField> parseBarField(QStringView name);
std::optional<TimeField> parseTimeField(QStringView name);
std::optional<PositionField> parsePositionField(QStringView text);

// The contracts a strategy or an index ranges over; lists deduplicated and sorted.
class StrategyUniverse {
  public:
    StrategyUniverse(bool all, QStringList categories, QStringList symbols,
                     QStringList exceptCategories, QStringList exceptSymbols);

    bool all() const { return all_; }
    const QStringList& categories() const { return categories_; }
    const QStringList& symbols() const { return symbols_; }
    const QStringList& exceptCategories() const { return exceptCategories_; }
    const QStringList& exceptSymbols() const { return exceptSymbols_; }
    // Canonical text of the whole universe, fixed at construction; equality and hashing both rest
    // on it.
    const QString& key() const { return key_; }

    friend bool operator==(const StrategyUniverse& a, const StrategyUniverse& b) {
        return a.key_ == b.key_;
    }

  private:
    bool all_;
    QStringList categories_, symbols_, exceptCategories_, exceptSymbols_;
    QString key_;
};
// Hashes the same key that operator== compares, so equal universes get equal hashes, as QSet
// requires.
inline size_t qHash(const StrategyUniverse& u, size_t seed = 0) {
    return qHash(u.key(), seed);
}

// ---------------------------------------------------------------------------------------------
// Typed expression trees. Sub-trees may be shared (a let's value is used by reference).

enum class StrategyExprKind {
    // Each kind belongs to exactly one node struct below, whose constructor sets it; the casts
    // made with as depend on that pairing.
    call,
    indexField,
    symbolField,
    timeframe,
    history,
    conditional,
    binary,
    unary,
    position,
    time,
    bar,
    constant
};

struct StrategyExpr;
using StrategyExprPtr = std::shared_ptr<const StrategyExpr>;

// Base of the nodes. Kind and type are const and set once by the derived constructor. The
// protected constructor leaves creation to the derived structs, and the virtual destructor lets a
// node be deleted through this base.
struct StrategyExpr {
    const StrategyExprKind kind;
    const StrategyType type;
    virtual ~StrategyExpr() = default;

    // Nodes of the written-out tree below and including this one (saturating); kept on the node
    // because trees built from lets share sub-trees and a walk would revisit them.
    std::int64_t count() const { return count_; }

  protected:
    StrategyExpr(StrategyExprKind k, StrategyType t) : kind(k), type(t) {}
    // Called by every constructor with children, once they are set.
    void countChildren();

  private:
    // Starts at 1 for the node itself; leaves never call countChildren and stay at 1.
    std::int64_t count_ = 1;
};

// An unchecked cast: test kind first, because casting to the wrong node struct is undefined
// behaviour.
template <class T>
const T& as(const StrategyExpr& e) {
    return static_cast<const T&>(e);
}

// The result type comes from the function, so f must not be null. Arguments pair with the
// function's parameters by position, which is how the lookback walk knows which of them to descend
// into.
struct CallOpExpr final : StrategyExpr {
    CallOpExpr(const StrategyFunction* f, std::vector<StrategyExprPtr> a, QString out = {})
        : StrategyExpr(StrategyExprKind::call, f->result),
          function(f),
          args(std::move(a)),
          output(std::move(out)) {
        // Belongs in the body, after args has been filled; the parameter a has been moved from by
        // then.
        countChildren();
    }
    // Not owned by the node; it has to outlive the trees that refer to it.
    const StrategyFunction* function;
    std::vector<StrategyExprPtr> args;
    QString output;  // empty unless one of several values is read
};

// A leaf that reads a field over a whole universe. The lookback walk treats it like a single bar
// but also notes its timeframe, since indexes in mixed timeframes need extra warm-up.
struct IndexFieldExpr final : StrategyExpr {
    IndexFieldExpr(StrategyUniverse u, BarField f)
        : StrategyExpr(StrategyExprKind::indexField, StrategyType::number),
          universe(std::move(u)),
          field(f) {}
    StrategyUniverse universe;
    BarField field;
};

struct SymbolFieldExpr final : StrategyExpr {
    SymbolFieldExpr(QString s, BarField f)
        : StrategyExpr(StrategyExprKind::symbolField, StrategyType::number),
          symbol(std::move(s)),
          field(f) {}
    QString symbol;
    BarField field;
};

// Switches the timeframe for everything below it; nested ones switch again. The value keeps the
// type of the inner expression.
struct TimeframeExpr final : StrategyExpr {
    // The base is initialised before the members, so e->type is read while e still holds the node.
    TimeframeExpr(StrategyExprPtr e, StrategyTimeframe tf)
        : StrategyExpr(StrategyExprKind::timeframe, e->type), expr(std::move(e)), timeframe(tf) {
        countChildren();
    }
    StrategyExprPtr expr;
    StrategyTimeframe timeframe;
};

// Reads its operand the given number of bars earlier, in bars of the timeframe in force at this
// place. The type is that of the operand.
struct HistoryOpExpr final : StrategyExpr {
    HistoryOpExpr(StrategyExprPtr e, int b)
        : StrategyExpr(StrategyExprKind::history, e->type), expr(std::move(e)), bars(b) {
        countChildren();
    }
    StrategyExprPtr expr;
    int bars;
};

// The caller supplies the type, as the node does not derive it from the branches. None of the
// three children may be null, because countChildren dereferences them all.
struct ConditionalExpr final : StrategyExpr {
    ConditionalExpr(StrategyType t, StrategyExprPtr c, StrategyExprPtr a, StrategyExprPtr b)
        : StrategyExpr(StrategyExprKind::conditional, t),
          condition(std::move(c)),
          then(std::move(a)),
          otherwise(std::move(b)) {
        countChildren();
    }
    StrategyExprPtr condition, then, otherwise;
};

// The type is passed in because it does not follow from the operands alone: a comparison of two
// numbers yields a condition.
struct BinaryOpExpr final : StrategyExpr {
    BinaryOpExpr(StrategyType t, BinaryOp o, StrategyExprPtr l, StrategyExprPtr r)
        : StrategyExpr(StrategyExprKind::binary, t),
          op(o),
          left(std::move(l)),
          right(std::move(r)) {
        countChildren();
    }
    BinaryOp op;
    StrategyExprPtr left, right;
};

struct UnaryOpExpr final : StrategyExpr {
    UnaryOpExpr(StrategyType t, StrategyExprPtr e)
        : StrategyExpr(StrategyExprKind::unary, t), operand(std::move(e)) {
        countChildren();
    }
    StrategyExprPtr operand;
};

struct PositionExpr final : StrategyExpr {
    explicit PositionExpr(PositionField f)
        : StrategyExpr(StrategyExprKind::position, StrategyType::number), field(f) {}
    PositionField field;
};

struct TimeExpr final : StrategyExpr {
    explicit TimeExpr(TimeField f)
        : StrategyExpr(StrategyExprKind::time, StrategyType::number), field(f) {}
    TimeField field;
};

// The bar belongs to the timeframe of the nearest enclosing TimeframeExpr, or to that of the line
// when there is none.
struct BarExpr final : StrategyExpr {
    explicit BarExpr(BarField f)
        : StrategyExpr(StrategyExprKind::bar, StrategyType::number), field(f) {}
    BarField field;
};

struct ConstExpr final : StrategyExpr {
    ConstExpr(StrategyType t, double v) : StrategyExpr(StrategyExprKind::constant, t), value(v) {}
    double value;  // na is NaN; a condition is 1 or 0
};

// Calls `visit` with each child of a node, in walk order.
template <class F>
void forEachChild(const StrategyExpr& e, F&& visit);

// Nodes of the written-out tree; shared sub-trees count once per place. Saturates instead of
// overflowing, and counts each shared sub-tree once in work, so a tree built from lets that
// name each other twice per level costs linear time.
std::int64_t nodeCount(const StrategyExpr& e);

// Defined after the node structs because the casts need their complete types. It goes one level
// deep; a caller that wants the whole tree recurses or keeps a stack.
template <class F>
void forEachChild(const StrategyExpr& e, F&& visit) {
    switch (e.kind) {
        case StrategyExprKind::call:
            for (const StrategyExprPtr& a : as<CallOpExpr>(e).args)
                visit(*a);
            break;
        case StrategyExprKind::timeframe:
            visit(*as<TimeframeExpr>(e).expr);
            break;
        case StrategyExprKind::history:
            visit(*as<HistoryOpExpr>(e).expr);
            break;
        case StrategyExprKind::unary:
            visit(*as<UnaryOpExpr>(e).operand);
            break;
        case StrategyExprKind::conditional: {
            const auto& c = as<ConditionalExpr>(e);
            visit(*c.condition);
            visit(*c.then);
            visit(*c.otherwise);
            break;
        }
        case StrategyExprKind::binary:
            visit(*as<BinaryOpExpr>(e).left);
            visit(*as<BinaryOpExpr>(e).right);
            break;
        // Leaves have no children. A new kind with children needs a case here, or node counts and
        // the scan in StrategyLine would pass over its sub-trees.
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------

struct RebalanceSchedule {
    // Decides which of the other fields isDue reads: none for hourly, periodHours for everyHours,
    // hour and minute for daily, and weekday as well for weekly.
    RebalanceKind kind = RebalanceKind::hourly;
    int periodHours = 1;
    int hour = 0;
    int minute = 0;
    int weekday = 1;  // 1 Monday to 7 Sunday

    // Whether the UTC minute containing the instant is a rebalance minute.
    bool isDue(std::int64_t epochMs) const;
};

using TimeframeCounts = std::vector<std::pair<StrategyTimeframe, std::int64_t>>;

// What must be loaded before a line can be evaluated, per timeframe. The two lists are filled
// independently, so a timeframe may appear in lookback without a warm-up.
struct StrategyLookback {
    // Bars including the current one, so a line that reads only the current bar has 1.
    TimeframeCounts lookback;  // in the order the timeframes were first needed
    TimeframeCounts warmup;

    std::int64_t lookbackOf(StrategyTimeframe tf) const;  // 0 when absent
    std::optional<std::int64_t> warmupOf(StrategyTimeframe tf) const;
    QString toString() const;  // {1h: 15+42}
};

StrategyLookback lookbackOf(const StrategyExpr& e, StrategyTimeframe lineTimeframe);

// An expression together with facts derived from it. The constructor computes lookback,
// usesPosition, symbols and universes; assigning another expr afterwards does not refresh them.
// Copies share the tree through expr.
struct StrategyLine {
    StrategyLine(StrategyLineKind kind, StrategyExprPtr expr, StrategyTimeframe timeframe,
                 QString text, std::optional<QString> left, std::optional<QString> right);

    StrategyLineKind kind;
    StrategyExprPtr expr;
    StrategyTimeframe timeframe;
    QString text;
    std::optional<QString> left;
    std::optional<QString> right;
    StrategyLookback lookback;
    bool usesPosition = false;
    QSet<QString> symbols;
    QSet<StrategyUniverse> universes;
};

struct StrategyInput {
    QString name;
};

struct StrategyTarget {
    StrategyLine line;
};

struct StrategyAdd {
    StrategyLine line;
    int times = 1;
};

// Universe and score have no default constructor, so a Strategy can only be created with both
// given. An empty optional means that the program has no such statement.
struct Strategy {
    QString name;
    StrategyUniverse universe;
    std::vector<StrategyInput> inputs;
    std::vector<StrategyLine> skips;
    StrategyLine score;
    std::optional<StrategyLine> weight;
    int pickTop = 1;
    std::optional<int> shortBottom;
    RebalanceSchedule schedule;
    std::optional<int> keepRank;
    std::optional<StrategyLine> enter;
    std::vector<StrategyLine> exits;
    std::optional<int> exitAfter;
    std::optional<StrategyAdd> add;
    std::optional<StrategyLine> stop;
    std::vector<StrategyTarget> targets;
    std::optional<int> waitRebalances;
};

}  // namespace pm::strategy_language
