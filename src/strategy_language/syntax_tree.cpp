/*
 * Works out the depth of composite expression nodes as they are built, and converts positions,
 * errors and timeframes to and from text. A composite constructor moves its children into members
 * first and then reads their finished depths, so trees have to be built from the leaves up. The
 * helpers at the end classify a statement by its kind tag, which decides whether a downcast is
 * valid.
 */
#include "strategy_language/syntax_tree.h"

#include <algorithm>

namespace pm::strategy_language {

namespace {

// Takes pointers to the child pointers, so no shared_ptr is copied and no reference count changes.
// Null children are skipped; with children of depth 1 and 3 the result is 4, and with nothing but
// nulls it is 1, the depth of a leaf.
int heightOf(std::initializer_list<const ExprPtr*> children) {
    int height = 0;
    for (const ExprPtr* child : children) {
        if (*child)
            height = std::max(height, (*child)->depth);
    }
    return height + 1;
}

}  // namespace

QString SourcePos::toString() const {
    return QStringLiteral("line %1, col %2").arg(line).arg(column);
}

QString StrategyError::toString() const {
    return pos.toString() + QStringLiteral(": ") + message;
}

QString timeframeLabel(StrategyTimeframe timeframe) {
    switch (timeframe) {
        case StrategyTimeframe::m5:
            return QStringLiteral("5m");
        case StrategyTimeframe::m15:
            return QStringLiteral("15m");
        case StrategyTimeframe::h1:
            return QStringLiteral("1h");
        case StrategyTimeframe::h4:
            return QStringLiteral("4h");
        case StrategyTimeframe::d1:
            return QStringLiteral("1d");
    }
    // Reached when the value matches no enumerator, for example after a cast from an integer; the
    // label is then a null string.
    return {};
}

int timeframeMinutes(StrategyTimeframe timeframe) {
    switch (timeframe) {
        case StrategyTimeframe::m5:
            return 5;
        case StrategyTimeframe::m15:
            return 15;
        case StrategyTimeframe::h1:
            return 60;
        case StrategyTimeframe::h4:
            return 240;
        case StrategyTimeframe::d1:
            return 1440;
    }
    return 60;
}

// The match is case-sensitive and takes no surrounding spaces: "15m" gives m15, while "15M" gives
// none.
std::optional<StrategyTimeframe> parseTimeframe(QStringView text) {
    for (StrategyTimeframe tf : kAllTimeframes) {
        if (timeframeLabel(tf) == text)
            return tf;
    }
    return std::nullopt;
}

CallExpr::CallExpr(SourcePos p, QString n, std::vector<ExprPtr> a)
    : Expr(ExprKind::call, p), name(std::move(n)), args(std::move(a)) {
    // Reads the member args, because the parameter a has already been moved from. A call without
    // arguments gets depth 1.
    int height = 0;
    for (const ExprPtr& arg : args)
        height = std::max(height, arg->depth);
    depth = height + 1;
}

FieldExpr::FieldExpr(SourcePos p, ExprPtr t, QString f)
    : Expr(ExprKind::field, p), target(std::move(t)), field(std::move(f)) {
    depth = heightOf({&target});
}

HistoryExpr::HistoryExpr(SourcePos p, ExprPtr e, ExprPtr i)
    : Expr(ExprKind::history, p), expr(std::move(e)), index(std::move(i)) {
    depth = heightOf({&expr, &index});
}

AtExpr::AtExpr(SourcePos p, ExprPtr e, StrategyTimeframe tf)
    : Expr(ExprKind::at, p), expr(std::move(e)), timeframe(tf) {
    depth = heightOf({&expr});
}

UnaryExpr::UnaryExpr(SourcePos p, QString o, ExprPtr e)
    : Expr(ExprKind::unary, p), op(std::move(o)), operand(std::move(e)) {
    depth = heightOf({&operand});
}

BinaryExpr::BinaryExpr(SourcePos p, QString o, ExprPtr l, ExprPtr r)
    : Expr(ExprKind::binary, p), op(std::move(o)), left(std::move(l)), right(std::move(r)) {
    depth = heightOf({&left, &right});
}

TernaryExpr::TernaryExpr(SourcePos p, ExprPtr c, ExprPtr t, ExprPtr o)
    : Expr(ExprKind::ternary, p),
      condition(std::move(c)),
      then(std::move(t)),
      otherwise(std::move(o)) {
    depth = heightOf({&condition, &then, &otherwise});
}

GroupExpr::GroupExpr(SourcePos p, ExprPtr i) : Expr(ExprKind::group, p), inner(std::move(i)) {
    depth = heightOf({&inner});
}

// The kinds listed here are those whose structs derive from ExprStatement. Keep both in step,
// since a true result is what makes a cast to ExprStatement valid.
bool isExprStatement(StatementKind kind) {
    switch (kind) {
        case StatementKind::skip:
        case StatementKind::score:
        case StatementKind::weight:
        case StatementKind::enter:
        case StatementKind::exitIf:
        case StatementKind::add:
        case StatementKind::stop:
        case StatementKind::target:
            return true;
        default:
            return false;
    }
}

// The kind is tested before the cast because as() does no checking of its own.
std::optional<QString> statementName(const Statement& statement) {
    switch (statement.kind) {
        case StatementKind::strategy:
            return as<StrategyStatement>(statement).name;
        case StatementKind::input:
            return as<InputStatement>(statement).name;
        case StatementKind::let:
            return as<LetStatement>(statement).name;
        default:
            return std::nullopt;
    }
}

}  // namespace pm::strategy_language
