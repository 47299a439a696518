// The rules of the rule lines (skip if, score, weight, enter only if, exit if, add if, stop and
// the targets): the kind of value each needs, where position fields may be read, and how large a
// line may grow once its lets are written out.

#include <QString>
#include <cstdint>

#include "strategy_language/checker_internal.h"
#include "strategy_language/formatter.h"

namespace pm::strategy_language::check_detail {

namespace {

constexpr int kMaxLineNodes = 128;

// The outermost operation of an expression, parentheses aside.
const Expr& withoutGroups(const Expr& e) {
    const Expr* node = &e;
    while (node->kind == ExprKind::group)
        node = as<GroupExpr>(*node).inner.get();
    return *node;
}

}  // namespace

void Checker::checkRuleLines() {
    // 9. Rule lines.
    for (const ExprStatement* s : skips_) {
        if (auto line = checkLine(*s, StrategyLineKind::skip, QStringLiteral("skip if")))
            skipLines_.push_back(*line);
    }
    if (const auto* s = first<ExprStatement>(StatementKind::score)) {
        scoreLine_ = checkLine(*s, StrategyLineKind::score, QStringLiteral("score"));
    }
    if (const Statement* w = first<Statement>(StatementKind::weight);
        w && w->kind == StatementKind::weight) {
        weightLine_ =
            checkLine(as<ExprStatement>(*w), StrategyLineKind::weight, QStringLiteral("weight"));
    }
    if (const auto* s = first<ExprStatement>(StatementKind::enter)) {
        enterLine_ = checkLine(*s, StrategyLineKind::enter, QStringLiteral("enter only if"));
    }
    for (const ExprStatement* s : exits_) {
        if (auto line = checkLine(*s, StrategyLineKind::exit, QStringLiteral("exit if")))
            exitLines_.push_back(*line);
    }
    if (const auto* s = first<ExprStatement>(StatementKind::add)) {
        addLine_ = checkLine(*s, StrategyLineKind::add, QStringLiteral("add if"));
    }
    if (const auto* s = first<ExprStatement>(StatementKind::stop)) {
        stopLine_ = checkLine(*s, StrategyLineKind::stop, QStringLiteral("stop"));
    }
    for (const TargetStatement* s : targets_) {
        if (auto line = checkLine(*s, StrategyLineKind::target, QStringLiteral("target")))
            targetLines_.push_back(*line);
    }
}

std::optional<StrategyLine> Checker::checkLine(const ExprStatement& s, StrategyLineKind kind,
                                               const QString& keyword) {
    beginRoot();
    const std::size_t before = errors.size();
    T value = lower(*s.expr, Ctx{});
    if (value.failed || errors.size() > before)
        return std::nullopt;
    const SourcePos start = exprStart(*s.expr);
    if (value.several) {
        record(start, severalMessage(*value.several));
        return std::nullopt;
    }
    const bool conditionLine = kind == StrategyLineKind::skip || kind == StrategyLineKind::enter ||
                               kind == StrategyLineKind::exit || kind == StrategyLineKind::add;
    if (conditionLine && value.type != StrategyType::condition) {
        record(start, keyword + QStringLiteral(" needs a condition, not a number"));
    }
    if (!conditionLine && value.type != StrategyType::number) {
        record(start, keyword + QStringLiteral(" needs a number, not a condition"));
    }
    if (value.positionPos && kind != StrategyLineKind::exit && kind != StrategyLineKind::add) {
        record(*value.positionPos,
               value.positionName + QStringLiteral(" can only be read in exit if and add if"));
    }
    // Judged over the inputs' whole ranges: a value that is na at the inputs' current values
    // still fails when other values in range reach 0 or less; only one na throughout passes.
    if ((kind == StrategyLineKind::stop || kind == StrategyLineKind::target) && value.constant &&
        !value.constant->alwaysNa && !(value.constant->min > 0)) {
        record(start, keyword + QStringLiteral(" is a distance in price: more than 0"));
    }
    if (value.expr) {
        const std::int64_t count = nodeCount(*value.expr);
        if (count > kMaxLineNodes) {
            record(s.pos,
                   QStringLiteral(
                       "this line has %1 parts once its lets and functions are written out; the "
                       "most is %2")
                       .arg(messageNumber(double(count)))
                       .arg(kMaxLineNodes));
        }
    }
    if (errors.size() > before || !value.expr)
        return std::nullopt;
    std::optional<QString> left, right;
    const Expr& outer = withoutGroups(*s.expr);
    if (conditionLine && outer.kind == ExprKind::binary) {
        const auto& binary = as<BinaryExpr>(outer);
        if (const auto op = parseBinaryOp(binary.op); op && binaryOpCompares(*op)) {
            left = printExpression(*binary.left).text;
            right = printExpression(*binary.right).text;
        }
    }
    return StrategyLine(kind, value.expr, s.timeframe.value_or(StrategyTimeframe::h1),
                        printExpression(*s.expr).text, left, right);
}

}  // namespace pm::strategy_language::check_detail
