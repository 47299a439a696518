// The rules of operators, history, timeframes and fields: what each needs on either side, and
// the constants folded on the way, whose bounds over the inputs' ranges the later rules read.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "strategy_language/checker_internal.h"

namespace pm::strategy_language::check_detail {

namespace {

// Turns syntax tree nodes into T values: a model expression with its type, and bounds where it is
// constant. lower() dispatches on the kind of node and meters the work in counters that all lines
// share. The operator methods lower their operands first, pass a failure up without a second
// message, refuse a several-valued operand through single(), and only then check types and build
// the node. An open operand, which stands for a let's parameter, skips the checks that would
// depend on it.
constexpr double kInf = std::numeric_limits<double>::infinity();

QString listText(const QStringList& items) {
    if (items.size() <= 1)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.back();
}

// Carries the mark that lowerName() puts on a position.* value up through the tree. The first
// marked operand in the list wins, so callers pass them in written order.
void withPosition(T& result, std::initializer_list<const T*> from) {
    for (const T* t : from) {
        if (t->positionPos) {
            result.positionName = t->positionName;
            result.positionPos = t->positionPos;
            return;
        }
    }
}

// Interval arithmetic over the inputs' ranges, with the current value computed alongside. The two
// sides are taken as independent, so an input of 5..20 minus itself gives -15..15, though its
// value is 0.
Const foldArithmetic(const QString& op, const Const& a, const Const& b) {
    const bool whole = a.whole && b.whole;
    const bool na = a.alwaysNa || b.alwaysNa;
    if (op == u"+")
        return {a.min + b.min, a.max + b.max, a.value + b.value, whole, na};
    // The least difference uses b's greatest value: 5..20 minus 2..4 gives 1..18.
    if (op == u"-")
        return {a.min - b.max, a.max - b.min, a.value - b.value, whole, na};
    if (op == u"*") {
        // Signs can turn the order round, so the ends are sought among all four products: -2..3
        // times -5..4 gives 10, -8, -15 and 12, hence -15..12.
        const double p[] = {a.min * b.min, a.min * b.max, a.max * b.min, a.max * b.max};
        // fmin/fmax skip a NaN product (0 times infinity) instead of propagating it.
        return {std::fmin(std::fmin(p[0], p[1]), std::fmin(p[2], p[3])),
                std::fmax(std::fmax(p[0], p[1]), std::fmax(p[2], p[3])), a.value * b.value, whole,
                na};
    }
    const double value = b.value == 0 ? kNaN : a.value / b.value;
    // A divisor range that touches 0 puts no bound on the quotient. The result is na throughout
    // only if the divisor is 0 over its whole range or an operand already was na.
    if (b.min <= 0 && 0 <= b.max)
        return {-kInf, kInf, value, false, na || (b.min == 0 && b.max == 0)};
    const double q[] = {a.min / b.min, a.min / b.max, a.max / b.min, a.max / b.max};
    // Only a fixed quotient can count as whole: an input of 10..20 divided by 5 is 2 at the value
    // 10 but 2.2 at 11.
    const bool fixed = a.min == a.max && b.min == b.max;
    return {std::fmin(std::fmin(q[0], q[1]), std::fmin(q[2], q[3])),
            std::fmax(std::fmax(q[0], q[1]), std::fmax(q[2], q[3])), value, fixed && isWhole(value),
            na};
}

}  // namespace

QString outputFields(const StrategyFunction& f) {
    QStringList fields;
    for (const QString& o : f.outputs)
        fields.append(u'.' + o);
    return listText(fields);
}

T Checker::lower(const Expr& e, const Ctx& ctx) {
    // Once a budget is spent, the rest of the tree fails without a message, so the line gets the
    // size message once.
    if (lineExhausted_ || programExhausted_)
        return failedValue();
    // Lets written out inside lets nest their bodies: the depth is bounded like the work, so
    // that the walk never runs out of stack.
    if (lowerDepth_ >= kMaxCheckDepth) {
        lineExhausted_ = true;
        return fail(
            e, ctx,
            QStringLiteral("this line is too large to check once its lets are written out"));
    }
    // Raised only after the depth test, so every return from here on is matched by the guard's
    // decrement.
    ++lowerDepth_;
    const struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{lowerDepth_};
    // Each visit costs one unit, and a let's body costs again at every call. The 20,001st visit of
    // a line fails. beginRoot() clears lineExhausted_ for the next line, but programExhausted_
    // stays set and ends the work on every later one.
    if (++lineWork_ > kCheckWorkPerLine || ++programWork_ > kCheckWorkPerProgram) {
        lineExhausted_ = true;
        const bool programWide = programWork_ > kCheckWorkPerProgram;
        T t = fail(e, ctx,
                   QStringLiteral("this line is too large to check once its lets are written out"));
        programExhausted_ = programWide;
        return t;
    }
    switch (e.kind) {
        case ExprKind::group:
            return lower(*as<GroupExpr>(e).inner, ctx);
        case ExprKind::ternary:
            return lowerTernary(as<TernaryExpr>(e), ctx);
        case ExprKind::binary:
            return lowerBinary(as<BinaryExpr>(e), ctx);
        case ExprKind::unary:
            return lowerUnary(as<UnaryExpr>(e), ctx);
        case ExprKind::at:
            return lowerAt(as<AtExpr>(e), ctx);
        case ExprKind::history:
            return lowerHistory(as<HistoryExpr>(e), ctx);
        case ExprKind::field:
            return lowerField(as<FieldExpr>(e), ctx);
        case ExprKind::call:
            return lowerCall(as<CallExpr>(e), ctx);
        case ExprKind::name:
            return lowerName(as<NameExpr>(e), ctx);
        case ExprKind::index:
            // Reached when the index is not the direct target of a field, which lowerField()
            // handles without calling lower(). The same goes for a symbol.
            return fail(e, ctx, QStringLiteral("index(\u2026) needs .close or .volume"));
        case ExprKind::symbol: {
            const QString& s = as<SymbolExpr>(e).symbol;
            return fail(e, ctx,
                        QStringLiteral("%1 needs a value: %1.close, %1.volume, \u2026").arg(s));
        }
        // na gets a type but no constant bounds, so it is not folded and cannot serve as a length
        // or a history index.
        case ExprKind::na:
            return typed(std::make_shared<ConstExpr>(StrategyType::number, kNaN),
                         StrategyType::number);
        case ExprKind::boolean:
            return typed(
                std::make_shared<ConstExpr>(StrategyType::condition, as<BoolExpr>(e).value ? 1 : 0),
                StrategyType::condition);
        case ExprKind::number:
            return constant(fixedConst(as<NumberExpr>(e).value));
    }
    return failedValue();
}

// All three parts are lowered before any failure returns, so one pass reports the errors in each.
// The result carries no bounds, even between two constants, so it cannot be a history index.
T Checker::lowerTernary(const TernaryExpr& e, const Ctx& ctx) {
    T c = lower(*e.condition, ctx);
    T a = lower(*e.then, ctx);
    T b = lower(*e.otherwise, ctx);
    if (c.failed || a.failed || b.failed)
        return failedValue();
    c = single(std::move(c), *e.condition, ctx);
    a = single(std::move(a), *e.then, ctx);
    b = single(std::move(b), *e.otherwise, ctx);
    if (c.failed || a.failed || b.failed)
        return failedValue();
    if (!c.open && c.type != StrategyType::condition) {
        return failAt(e.pos, ctx, QStringLiteral("? needs a condition before it, not a number"));
    }
    if (!a.open && !b.open && a.type != b.type) {
        return failAt(e.pos, ctx,
                      QStringLiteral("both sides of : must be numbers or both conditions"));
    }
    // An open branch takes the type of the other one. With both open the type is unknown, so the
    // whole expression stays open.
    const std::optional<StrategyType> type = a.open ? b.type : a.type;
    if (!type)
        return openValue();
    T t = typed(std::make_shared<ConditionalExpr>(*type, c.expr, a.expr, b.expr), *type);
    withPosition(t, {&c, &a, &b});
    return t;
}

T Checker::lowerBinary(const BinaryExpr& e, const Ctx& ctx) {
    T l = lower(*e.left, ctx);
    T r = lower(*e.right, ctx);
    if (l.failed || r.failed)
        return failedValue();
    l = single(std::move(l), *e.left, ctx);
    if (l.failed)
        return l;
    r = single(std::move(r), *e.right, ctx);
    if (r.failed)
        return r;
    // An open side switches off the operand checks, but the operator still fixes the result type:
    // for a parameter x, x > 5 is a condition, so (x > 5) + 1 fails in the let itself.
    const bool open = l.open || r.open;
    const QString& op = e.op;
    const BinaryOp binaryOp = parseBinaryOp(op).value_or(BinaryOp::add);
    const bool numbers = l.type == StrategyType::number && r.type == StrategyType::number;
    const bool conditions = l.type == StrategyType::condition && r.type == StrategyType::condition;
    StrategyType resultType = StrategyType::condition;
    if (op == u"+" || op == u"-" || op == u"*" || op == u"/") {
        if (!open && !numbers)
            return failAt(e.pos, ctx, op + QStringLiteral(" needs numbers, not a condition"));
        // Folding keeps the bounds through arithmetic, so an input plus 1 can still be a length or
        // a history index.
        if (!open && l.constant && r.constant)
            return constant(foldArithmetic(op, *l.constant, *r.constant));
        resultType = StrategyType::number;
    } else if (op == u"<" || op == u"<=" || op == u">" || op == u">=") {
        if (!open && !numbers)
            return failAt(e.pos, ctx, op + QStringLiteral(" compares numbers, not conditions"));
    } else if (op == u"==" || op == u"!=") {
        if (!open && l.type != r.type) {
            return failAt(e.pos, ctx,
                          op + QStringLiteral(" compares two numbers or two conditions"));
        }
    } else if (!open && !conditions) {
        return failAt(e.pos, ctx, op + QStringLiteral(" needs conditions, not a number"));
    }
    T t = typed(std::make_shared<BinaryOpExpr>(resultType, binaryOp, l.expr, r.expr), resultType);
    withPosition(t, {&l, &r});
    return t;
}

T Checker::lowerUnary(const UnaryExpr& e, const Ctx& ctx) {
    T o = lower(*e.operand, ctx);
    if (o.failed)
        return o;
    o = single(std::move(o), *e.operand, ctx);
    if (o.failed)
        return o;
    if (e.op == u"not") {
        if (!o.open && o.type != StrategyType::condition) {
            return failAt(e.pos, ctx, QStringLiteral("not needs a condition, not a number"));
        }
        // UnaryOpExpr gets no operator: its type tells not, a condition, from minus, a number.
        T t = typed(std::make_shared<UnaryOpExpr>(StrategyType::condition, o.expr),
                    StrategyType::condition);
        withPosition(t, {&o});
        return t;
    }
    if (!o.open && o.type != StrategyType::number) {
        return failAt(e.pos, ctx, QStringLiteral("- needs a number, not a condition"));
    }
    if (o.constant) {
        const Const& c = *o.constant;
        // Negation swaps the ends: 5..20 at 10 becomes -20..-5 at -10.
        return constant({-c.max, -c.min, -c.value, c.whole, c.alwaysNa});
    }
    T t = typed(std::make_shared<UnaryOpExpr>(StrategyType::number, o.expr), StrategyType::number);
    withPosition(t, {&o});
    return t;
}

T Checker::lowerAt(const AtExpr& e, const Ctx& ctx) {
    T v = lower(*e.expr, ctx);
    if (v.failed)
        return v;
    v = single(std::move(v), *e.expr, ctx);
    if (v.failed || v.open)
        return v;
    // The type carries over but the bounds do not: a constant read at a timeframe no longer counts
    // as one.
    T t = typed(std::make_shared<TimeframeExpr>(v.expr, e.timeframe), *v.type);
    withPosition(t, {&v});
    return t;
}

T Checker::lowerHistory(const HistoryExpr& e, const Ctx& ctx) {
    T v = lower(*e.expr, ctx);
    if (v.failed)
        return v;
    v = single(std::move(v), *e.expr, ctx);
    if (v.failed)
        return v;
    T i = lower(*e.index, ctx);
    if (i.failed)
        return i;
    if (v.open || i.open)
        return openValue();
    if (!i.constant) {
        return fail(*e.index, ctx,
                    QStringLiteral("a history index must be a number or an input, not a series"));
    }
    const Const& c = *i.constant;
    // The whole range must fit, not just the current value: an input of 10 with the range 0..2000
    // is refused.
    if (c.whole && c.min >= 0 && c.max <= 1000) {
        // math.round marks its result whole even when the value is na, and converting a NaN to int
        // is undefined, so a value that is not finite becomes 0 bars.
        const double bars =
            std::isfinite(c.value) ? std::clamp(std::round(c.value), 0.0, 1000.0) : 0.0;
        T t = typed(std::make_shared<HistoryOpExpr>(v.expr, int(bars)), *v.type);
        withPosition(t, {&v});
        return t;
    }
    return fail(*e.index, ctx, QStringLiteral("a history index is a whole number from 0 to 1,000"));
}

T Checker::lowerField(const FieldExpr& e, const Ctx& ctx) {
    const Expr& target = *e.target;
    if (target.kind == ExprKind::symbol) {
        const QString& symbol = as<SymbolExpr>(target).symbol;
        if (!catalog_.isSymbol(symbol))
            return fail(target, ctx, QStringLiteral("unknown contract ") + symbol);
        const std::optional<BarField> field = parseBarField(e.field);
        if (!field) {
            return failAt(e.pos, ctx,
                          QStringLiteral(
                              "%1.%2: a contract's values are open, high, low, close, volume, hl2, "
                              "hlc3 and ohlc4")
                              .arg(symbol, e.field));
        }
        return typed(std::make_shared<SymbolFieldExpr>(symbol, *field), StrategyType::number);
    }
    if (target.kind == ExprKind::index) {
        const auto& index = as<IndexExpr>(target);
        std::optional<StrategyUniverse> universe;
        if (!index.selection) {
            // A universe whose items failed has its errors recorded already, as
            // checkDeclarations() checks it before any let body, so this adds none.
            if (!universe_)
                return failedValue();
            universe = universe_;
        } else {
            const std::size_t before = errors.size();
            universe = checkUniverse(*index.selection);
            if (errors.size() > before) {
                // checkUniverse() takes no Ctx and records at the items' own places. Inside a
                // written-out let those errors are copied, cut off and recorded again through
                // failAt(), which moves them to the call and names the let. With 2 errors before
                // and 4 after, the last two move.
                if (ctx.at) {
                    std::vector<StrategyError> found(errors.begin() + qsizetype(before),
                                                     errors.end());
                    errors.resize(before);
                    for (const StrategyError& error : found)
                        failAt(error.pos, ctx, error.message);
                }
                return failedValue();
            }
        }
        const std::optional<BarField> field = parseBarField(e.field);
        // An unknown field leaves the optional empty, which differs from both values, so field is
        // set once this test is passed.
        if (field != BarField::close && field != BarField::volume) {
            return failAt(e.pos, ctx,
                          QStringLiteral("an index has .close and .volume, not .") + e.field);
        }
        return typed(std::make_shared<IndexFieldExpr>(*universe, *field), StrategyType::number);
    }
    T v = lower(target, ctx);
    if (v.failed || v.open)
        return v;
    // checkLetBody() stores a several-valued result as it is, so the target can be the name of a
    // let as well as a call.
    if (!v.several) {
        const QString name = target.kind == ExprKind::call ? as<CallExpr>(target).name
                                                           : QStringLiteral("this value");
        return failAt(e.pos, ctx, QStringLiteral("%1 has no field .%2").arg(name, e.field));
    }
    const StrategyFunction& f = *v.several->function;
    if (!f.outputs.contains(e.field)) {
        return failAt(
            e.pos, ctx,
            QStringLiteral("%1 has no field .%2: it has %3").arg(f.name, e.field, outputFields(f)));
    }
    T t = typed(std::make_shared<CallOpExpr>(&f, v.several->args, e.field), f.result);
    withPosition(t, {&v});
    return t;
}
}  // namespace pm::strategy_language::check_detail
