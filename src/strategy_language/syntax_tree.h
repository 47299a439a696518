/*
 * Defines the tree that a strategy text is turned into: a program holds a list of statements, and
 * statements hold expressions and number literals through shared pointers to const. Nodes carry a
 * kind tag set by their constructor; a reader switches on that tag and then calls as<T>() to reach
 * the concrete struct. Positions travel with the nodes so that later messages can point into the
 * text. Anything a constructor does not take has to be filled in before the node is handed over as
 * a pointer to const.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

namespace pm::strategy_language {

// A place in the strategy text: 1-based line and column, the column in UTF-16 code units.
struct SourcePos {
    int line = 1;
    int column = 1;

    // Memberwise equality, which qHash below matches by mixing the same two fields. A new field
    // compared here should also go into the hash so that it keeps telling values apart.
    friend bool operator==(const SourcePos&, const SourcePos&) = default;
    QString toString() const;
};
inline size_t qHash(const SourcePos& pos, size_t seed = 0) {
    return qHashMulti(seed, pos.line, pos.column);
}

// One English message tied to a position.
struct StrategyError {
    SourcePos pos;
    QString message;

    // Position and message both count, so the same message at two places makes two distinct errors
    // in a set.
    friend bool operator==(const StrategyError&, const StrategyError&) = default;
    QString toString() const;
};
inline size_t qHash(const StrategyError& error, size_t seed = 0) {
    return qHashMulti(seed, error.pos, error.message);
}

enum class StrategyTimeframe { m5, m15, h1, h4, d1 };
// Listed from shortest to longest. parseTimeframe searches this array, so a timeframe added to the
// enum but not here would have a label that cannot be parsed back.
inline constexpr StrategyTimeframe kAllTimeframes[] = {
    StrategyTimeframe::m5, StrategyTimeframe::m15, StrategyTimeframe::h1, StrategyTimeframe::h4,
    StrategyTimeframe::d1};
QString timeframeLabel(StrategyTimeframe timeframe);
int timeframeMinutes(StrategyTimeframe timeframe);
// The timeframe whose label is exactly the text.
std::optional<StrategyTimeframe> parseTimeframe(QStringView text);

enum class UniverseItemKind { all, category, symbol };
enum class RebalanceKind { hourly, everyHours, daily, weekly };
enum class ExitAfterUnit { bars, hours, days };
enum class TrailUnit { atr, ticks };
enum class StrategyType { number, condition };

struct UniverseItem {
    SourcePos pos;
    UniverseItemKind kind = UniverseItemKind::all;
    QString value;
};

// Two separate lists of the same item type: what is taken in and what is taken out again. Nothing
// in the struct removes duplicates or checks that an exception matches an item.
struct UniverseSelection {
    std::vector<UniverseItem> items;
    std::vector<UniverseItem> except;
};

// ---------------------------------------------------------------------------------------------
// Expressions. Immutable once built; shared freely.

enum class ExprKind {
    number,
    boolean,
    na,
    name,
    call,
    field,
    symbol,
    index,
    history,
    at,
    unary,
    binary,
    ternary,
    group
};

// Declared ahead of its definition because ExprPtr is needed by the node structs; a shared_ptr may
// name an incomplete type.
struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

// Base of the expression nodes. The protected constructor means a node can be created just as one
// of the derived structs, which passes the kind that belongs to it. The const members also rule
// out assigning one node over another.
struct Expr {
    // as<T>() relies on this tag agreeing with the real type, so it is fixed at construction.
    const ExprKind kind;
    const SourcePos pos;
    // Height of the tree below and including this node; the parser bounds it so that every
    // recursive walk over a tree stays shallow.
    int depth = 1;

    // Makes deletion through a base pointer run the derived destructor, which releases the child
    // pointers.
    virtual ~Expr() = default;

  protected:
    Expr(ExprKind k, SourcePos p) : kind(k), pos(p) {}
};

struct NumberExpr final : Expr {
    // Value and spelling are stored as given, without a check that they agree, so the caller has
    // to pass a matching pair. The depth stays 1, as for the other leaf nodes.
    NumberExpr(SourcePos p, double v, QString t)
        : Expr(ExprKind::number, p), value(v), text(std::move(t)) {}
    double value;
    QString text;  // canonical spelling, "-" in front when signed
};

struct BoolExpr final : Expr {
    BoolExpr(SourcePos p, bool v) : Expr(ExprKind::boolean, p), value(v) {}
    bool value;
};

struct NaExpr final : Expr {
    explicit NaExpr(SourcePos p) : Expr(ExprKind::na, p) {}
};

struct NameExpr final : Expr {
    NameExpr(SourcePos p, QString n) : Expr(ExprKind::name, p), name(std::move(n)) {}
    QString name;
};

struct CallExpr final : Expr {
    CallExpr(SourcePos p, QString n, std::vector<ExprPtr> a);
    QString name;
    std::vector<ExprPtr> args;
};

struct FieldExpr final : Expr {
    FieldExpr(SourcePos p, ExprPtr t, QString f);
    ExprPtr target;
    QString field;
};

struct SymbolExpr final : Expr {
    SymbolExpr(SourcePos p, QString s) : Expr(ExprKind::symbol, p), symbol(std::move(s)) {}
    QString symbol;
};

// The selection holds items and not expressions, so this node is a leaf with depth 1 however long
// its lists are.
struct IndexExpr final : Expr {
    IndexExpr(SourcePos p, std::optional<UniverseSelection> s)
        : Expr(ExprKind::index, p), selection(std::move(s)) {}
    std::optional<UniverseSelection> selection;  // none: the strategy's own universe
};

// Both children are full expressions and count towards the depth: with an expr of depth 2 and an
// index of depth 1, the node has depth 3.
struct HistoryExpr final : Expr {
    HistoryExpr(SourcePos p, ExprPtr e, ExprPtr i);
    ExprPtr expr;
    ExprPtr index;
};

struct AtExpr final : Expr {
    AtExpr(SourcePos p, ExprPtr e, StrategyTimeframe tf);
    ExprPtr expr;
    StrategyTimeframe timeframe;
};

struct UnaryExpr final : Expr {
    UnaryExpr(SourcePos p, QString o, ExprPtr e);
    QString op;  // "not" or "-"
    ExprPtr operand;
};

struct BinaryExpr final : Expr {
    BinaryExpr(SourcePos p, QString o, ExprPtr l, ExprPtr r);
    QString op;
    ExprPtr left;
    ExprPtr right;
};

struct TernaryExpr final : Expr {
    TernaryExpr(SourcePos p, ExprPtr c, ExprPtr t, ExprPtr o);
    ExprPtr condition;
    ExprPtr then;
    ExprPtr otherwise;
};

// Keeps a grouping as a node of its own instead of dropping it, so it adds one level: a group
// around a group around a name has depth 3. Code that looks at the kind of an operand has to step
// through inner first.
struct GroupExpr final : Expr {
    GroupExpr(SourcePos p, ExprPtr i);
    ExprPtr inner;
};

template <class T>
const T& as(const Expr& e) {
    // An unchecked cast: test kind before calling, because a wrong T is undefined behaviour. The
    // result refers into the node and lives no longer than it does.
    return static_cast<const T&>(e);
}

// ---------------------------------------------------------------------------------------------
// Statements.

enum class StatementKind {
    strategy,
    cap,
    universe,
    input,
    let,
    skip,
    score,
    weight,
    enter,
    exitIf,
    add,
    stop,
    target,
    pick,
    weightEqual,
    sizeRisk,
    rebalance,
    keep,
    resize,
    exitAfter,
    moveStop,
    trail,
    wait,
    kill,
    calc
};

using NumberPtr = std::shared_ptr<const NumberExpr>;

// Base of the statements. The two comment fields are not constructor arguments; they are set on
// the concrete object while it is still mutable, since StatementPtr gives const access.
struct Statement {
    const StatementKind kind;
    const SourcePos pos;             // the line's keyword
    QStringList comments;            // comment lines above, without their "#"
    std::optional<QString> comment;  // the comment at the end of the line

    virtual ~Statement() = default;

  protected:
    Statement(StatementKind k, SourcePos p) : kind(k), pos(p) {}
};
using StatementPtr = std::shared_ptr<const Statement>;

template <class T>
const T& as(const Statement& s) {
    // Same contract as the expression version: the kind must already be known to match T.
    return static_cast<const T&>(s);
}

// Shared base for statements built around one expression, so that code can handle them alike once
// isExprStatement has returned true. It is abstract in practice, as its constructor is protected.
struct ExprStatement : Statement {
    ExprPtr expr;
    // Empty when the statement names no timeframe of its own.
    std::optional<StrategyTimeframe> timeframe;

  protected:
    ExprStatement(StatementKind k, SourcePos p, ExprPtr e, std::optional<StrategyTimeframe> tf)
        : Statement(k, p), expr(std::move(e)), timeframe(tf) {}
};
bool isExprStatement(StatementKind kind);

struct StrategyStatement final : Statement {
    StrategyStatement(SourcePos p, QString n, SourcePos np)
        : Statement(StatementKind::strategy, p), name(std::move(n)), namePos(np) {}
    QString name;
    SourcePos namePos;
};

struct CapStatement final : Statement {
    CapStatement(SourcePos p, NumberPtr v)
        : Statement(StatementKind::cap, p), value(std::move(v)) {}
    NumberPtr value;
};

struct UniverseStatement final : Statement {
    UniverseStatement(SourcePos p, UniverseSelection s)
        : Statement(StatementKind::universe, p), selection(std::move(s)) {}
    UniverseSelection selection;
};

struct InputStatement final : Statement {
    // The last three arguments share one type, so swapping them still compiles; the order is
    // value, lowest, highest. The range is not checked here.
    InputStatement(SourcePos p, QString n, SourcePos np, NumberPtr v, NumberPtr lo, NumberPtr hi)
        : Statement(StatementKind::input, p),
          name(std::move(n)),
          namePos(np),
          value(std::move(v)),
          min(std::move(lo)),
          max(std::move(hi)) {}
    QString name;
    SourcePos namePos;
    NumberPtr value;
    NumberPtr min;
    NumberPtr max;
};

struct LetStatement final : Statement {
    LetStatement(SourcePos p, QString n, SourcePos np, std::optional<QStringList> ps, ExprPtr b)
        : Statement(StatementKind::let, p),
          name(std::move(n)),
          namePos(np),
          params(std::move(ps)),
          body(std::move(b)) {}
    QString name;
    SourcePos namePos;
    // An empty list is a different state from none, so test has_value() before looking at the
    // size.
    std::optional<QStringList> params;  // none when the name has no parentheses
    ExprPtr body;
};

// Stamps out the statements that add nothing to ExprStatement. The second argument must be the
// enumerator that belongs to the struct, because as<T>() depends on that pairing. The macro is
// undefined again after its last use to keep it out of including files.
#define PM_EXPR_STATEMENT(Name, Kind)                                     \
    struct Name final : ExprStatement {                                   \
        Name(SourcePos p, ExprPtr e, std::optional<StrategyTimeframe> tf) \
            : ExprStatement(StatementKind::Kind, p, std::move(e), tf) {}  \
    };
PM_EXPR_STATEMENT(SkipStatement, skip)
PM_EXPR_STATEMENT(WeightStatement, weight)
PM_EXPR_STATEMENT(EnterStatement, enter)
PM_EXPR_STATEMENT(ExitIfStatement, exitIf)
PM_EXPR_STATEMENT(StopStatement, stop)
#undef PM_EXPR_STATEMENT

struct ScoreStatement final : ExprStatement {
    ScoreStatement(SourcePos p, ExprPtr e, bool asc, std::optional<StrategyTimeframe> tf)
        : ExprStatement(StatementKind::score, p, std::move(e), tf), ascending(asc) {}
    bool ascending;
};

struct AddStatement final : ExprStatement {
    // Both numbers come after the timeframe and have the same type, first the count and then the
    // percentage.
    AddStatement(SourcePos p, ExprPtr e, std::optional<StrategyTimeframe> tf, NumberPtr t,
                 NumberPtr pc)
        : ExprStatement(StatementKind::add, p, std::move(e), tf),
          times(std::move(t)),
          percent(std::move(pc)) {}
    NumberPtr times;
    NumberPtr percent;
};

struct TargetStatement final : ExprStatement {
    TargetStatement(SourcePos p, ExprPtr e, std::optional<StrategyTimeframe> tf, NumberPtr s)
        : ExprStatement(StatementKind::target, p, std::move(e), tf), sell(std::move(s)) {}
    NumberPtr sell;  // null when absent
};

struct PickStatement final : Statement {
    PickStatement(SourcePos p, NumberPtr t, NumberPtr b)
        : Statement(StatementKind::pick, p), top(std::move(t)), shortBottom(std::move(b)) {}
    NumberPtr top;
    NumberPtr shortBottom;  // null when absent
};

struct WeightEqualStatement final : Statement {
    explicit WeightEqualStatement(SourcePos p) : Statement(StatementKind::weightEqual, p) {}
};

struct SizeRiskStatement final : Statement {
    SizeRiskStatement(SourcePos p, NumberPtr pc)
        : Statement(StatementKind::sizeRisk, p), percent(std::move(pc)) {}
    NumberPtr percent;
};

// The constructor takes just the kind; the schedule fields keep their defaults until they are
// assigned on the mutable object. Left untouched, a weekly statement reads as weekday 1 at 00:00,
// and an everyHours statement as an interval of 1. Which fields matter depends on rebalanceKind.
struct RebalanceStatement final : Statement {
    RebalanceStatement(SourcePos p, RebalanceKind k)
        : Statement(StatementKind::rebalance, p), rebalanceKind(k) {}
    RebalanceKind rebalanceKind;
    int hours = 1;
    int hour = 0;
    int minute = 0;
    int weekday = 1;  // 1 Monday to 7 Sunday
    std::optional<SourcePos> valuePos;
};

struct KeepStatement final : Statement {
    KeepStatement(SourcePos p, NumberPtr r)
        : Statement(StatementKind::keep, p), rank(std::move(r)) {}
    NumberPtr rank;
};

struct ResizeStatement final : Statement {
    ResizeStatement(SourcePos p, NumberPtr pc)
        : Statement(StatementKind::resize, p), percent(std::move(pc)) {}
    NumberPtr percent;
};

struct ExitAfterStatement final : Statement {
    ExitAfterStatement(SourcePos p, NumberPtr c, ExitAfterUnit u,
                       std::optional<StrategyTimeframe> tf, std::optional<SourcePos> tfPos)
        : Statement(StatementKind::exitAfter, p),
          count(std::move(c)),
          unit(u),
          timeframe(tf),
          timeframePos(tfPos) {}
    NumberPtr count;
    ExitAfterUnit unit;
    std::optional<StrategyTimeframe> timeframe;
    // Held apart from the timeframe, and the constructor does not tie the two together, so check
    // this one before dereferencing it.
    std::optional<SourcePos> timeframePos;
};

struct MoveStopStatement final : Statement {
    explicit MoveStopStatement(SourcePos p) : Statement(StatementKind::moveStop, p) {}
};

struct TrailStatement final : Statement {
    TrailStatement(SourcePos p, TrailUnit u, NumberPtr a, NumberPtr b,
                   std::optional<StrategyTimeframe> tf, std::optional<SourcePos> tfPos, bool be)
        : Statement(StatementKind::trail, p),
          unit(u),
          after(std::move(a)),
          by(std::move(b)),
          timeframe(tf),
          timeframePos(tfPos),
          breakeven(be) {}
    // Gives the unit in which the statement's distances are expressed, so after and by cannot be
    // interpreted without it.
    TrailUnit unit;
    NumberPtr after;
    NumberPtr by;
    std::optional<StrategyTimeframe> timeframe;
    std::optional<SourcePos> timeframePos;
    bool breakeven;
};

struct WaitStatement final : Statement {
    WaitStatement(SourcePos p, NumberPtr c)
        : Statement(StatementKind::wait, p), count(std::move(c)) {}
    NumberPtr count;
};

struct KillStatement final : Statement {
    KillStatement(SourcePos p, NumberPtr pc)
        : Statement(StatementKind::kill, p), percent(std::move(pc)) {}
    NumberPtr percent;
};

struct CalcStatement final : Statement {
    CalcStatement(SourcePos p, QStringList l)
        : Statement(StatementKind::calc, p), lines(std::move(l)) {}
    // Kept as plain text lines, not as expression nodes, so depth and positions inside them are
    // not tracked.
    QStringList lines;
};

// The name of a strategy, input or let statement; none for the other kinds.
std::optional<QString> statementName(const Statement& statement);

// Statements and errors sit side by side, so a program can hold both; look at errors before
// relying on the statements being complete.
struct StrategyProgram {
    std::vector<StatementPtr> statements;
    QStringList comments;  // comment lines after the last statement
    std::vector<StrategyError> errors;
};

}  // namespace pm::strategy_language
