// What a name or a call stands for: bar, time, weekday and position fields, inputs, lets (written
// out at every use, and only those defined before the line), and the built-in functions with the
// kinds and ranges of their arguments.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cmath>

#include "strategy_language/checker_internal.h"

namespace pm::strategy_language::check_detail {

namespace {

// Resolves the names and calls that lower() meets, trying a let's parameters first, so they hide
// inputs and other lets. A plain let hands out the value that checkLetBody() stored, while a let
// with parameters has its body lowered again at each call, in a new Ctx with the arguments bound.
// Built-in calls test each argument against its FunctionParam and fold some math functions of
// constants, so that bounds live on. invisible() lets a body see only the lets before it, which is
// what makes the writing out come to an end.
const char16_t* const kDayConstants[] = {u"sunday",   u"monday", u"tuesday", u"wednesday",
                                         u"thursday", u"friday", u"saturday"};

QString argsText(int least, int most) {
    QString count =
        least == most ? QString::number(least) : QStringLiteral("%1 or %2").arg(least).arg(most);
    return count + (most == 1 ? QStringLiteral(" argument") : QStringLiteral(" arguments"));
}

}  // namespace

// Walks the uses of lets from one name, with seen keeping a circle from looping forever. If a uses
// b, b uses c and c uses a, then the walk from b finds a among the uses of c. Names that are not
// lets are dead ends. It needs every let registered, as checkDeclarations() has done before any
// body is lowered.
bool Checker::reaches(const QString& from, const QString& target) const {
    QSet<QString> seen{from};
    QStringList stack;
    stack.append(from);
    while (!stack.empty()) {
        const QString name = stack.takeLast();
        auto it = lets_.constFind(name);
        if (it == lets_.constEnd())
            continue;
        if (it->uses.contains(target))
            return true;
        for (const QString& next : it->uses) {
            if (!seen.contains(next)) {
                seen.insert(next);
                stack.push_back(next);
            }
        }
    }
    return false;
}

std::optional<T> Checker::invisible(const LetInfo& let, const Expr& e, const Ctx& ctx) {
    // A Ctx with the default limit lets every let through; the body of a let has that let's own
    // index as its limit.
    if (let.index < ctx.limit)
        return std::nullopt;
    const QString current = ctx.current.value_or(QString());
    const LetInfo* currentLet = lets_.contains(current) ? &lets_[current] : nullptr;
    const QString verb = currentLet && currentLet->statement->params ? QStringLiteral("calls")
                                                                     : QStringLiteral("uses");
    const QString& name = let.statement->name;
    QString message;
    // Self-use is tested first, as reaches() would also find it and word it as going through
    // itself. If a uses b, which is defined later and uses a, the message is "a uses itself
    // through b".
    if (name == current) {
        message = QStringLiteral("%1 %2 itself").arg(current, verb);
    } else if (reaches(name, current)) {
        message = QStringLiteral("%1 %2 itself through %3").arg(current, verb, name);
    } else {
        message = QStringLiteral("%1 uses %2, which is defined after it").arg(current, name);
    }
    return fail(e, ctx, message);
}

T Checker::lowerName(const NameExpr& e, const Ctx& ctx) {
    const QString& name = e.name;
    if (const T* bound = ctx.param(name))
        return *bound;
    if (const auto field = parseBarField(name)) {
        return typed(std::make_shared<BarExpr>(*field), StrategyType::number);
    }
    if (const auto field = parseTimeField(name)) {
        return typed(std::make_shared<TimeExpr>(*field), StrategyType::number);
    }
    if (name.startsWith(u"dayofweek.")) {
        const QStringView day = QStringView(name).mid(10);
        for (int i = 0; i < 7; ++i) {
            if (day == QStringView(kDayConstants[i]))
                return constant(fixedConst(i + 1));
        }
        return fail(e, ctx,
                    QStringLiteral("unknown name %1: dayofweek.sunday \u2026 dayofweek.saturday")
                        .arg(name));
    }
    if (name.startsWith(u"position.")) {
        const std::optional<PositionField> field = parsePositionField(QStringView(name).mid(9));
        if (!field) {
            return fail(
                e, ctx,
                QStringLiteral("unknown name %1: position.bars_held, position.profit_percent, "
                               "position.entry_price, position.size and position.adds")
                    .arg(name));
        }
        T t = typed(std::make_shared<PositionExpr>(*field), StrategyType::number);
        // The mark survives in what is built from this value. Inside a written-out let it points
        // to the outermost call, as the errors do.
        t.positionName = name;
        t.positionPos = ctx.at ? *ctx.at : e.pos;
        return t;
    }
    if (const StrategyFunction* f = strategyFunctions().find(name)) {
        if (f->bare)
            return typed(std::make_shared<CallOpExpr>(f, std::vector<StrategyExprPtr>{}),
                         f->result);
        return fail(e, ctx,
                    QStringLiteral("%1 is a function: call it as %1%2").arg(name, f->signature()));
    }
    if (auto it = inputs_.constFind(name); it != inputs_.constEnd()) {
        // The range goes in with the value, so later rules test all that the input may be set to:
        // 10 in 5..20 gives the bounds 5 and 20.
        const InputInfo& input = *it;
        return constant(
            {input.statement->min->value, input.statement->max->value, input.value, input.whole});
    }
    if (auto it = lets_.find(name); it != lets_.end()) {
        const LetInfo& let = *it;
        if (let.statement->params) {
            return fail(e, ctx,
                        QStringLiteral("%1 is a function: call it as %1(%2)")
                            .arg(name, let.statement->params->join(QStringLiteral(", "))));
        }
        if (auto error = invisible(let, e, ctx))
            return *error;
        // Bodies are checked in order and this let comes earlier, so its value is stored by now. A
        // failed one is passed on without a message.
        T value = let.value.value_or(failedValue());
        // The stored mark points into the let's body; the copy is moved to the place that uses it.
        if (value.positionPos)
            value.positionPos = ctx.at ? *ctx.at : e.pos;
        return value;
    }
    return fail(e, ctx, QStringLiteral("unknown name ") + name);
}

T Checker::lowerCall(const CallExpr& e, const Ctx& ctx) {
    const QString& name = e.name;
    if (ctx.param(name))
        return fail(e, ctx, name + QStringLiteral(" is a parameter, not a function"));
    if (const StrategyFunction* f = strategyFunctions().find(name))
        return lowerBuiltIn(e, *f, ctx);
    // Inputs are not looked up here, so calling one reads as an unknown function.
    auto it = lets_.find(name);
    if (it == lets_.end())
        return fail(e, ctx, QStringLiteral("unknown function ") + name);
    const LetInfo& let = *it;
    if (!let.statement->params)
        return fail(e, ctx, name + QStringLiteral(" is not a function"));
    const QStringList& params = *let.statement->params;
    if (e.args.size() != std::size_t(params.size())) {
        return fail(e, ctx,
                    QStringLiteral("%1 takes %2 (%3)")
                        .arg(name, argsText(int(params.size()), int(params.size())),
                             params.join(QStringLiteral(", "))));
    }
    if (auto error = invisible(let, e, ctx))
        return *error;
    // Arguments are lowered once, in the caller's context, however often the body reads them. All
    // are done before any failure returns and before the broken flag is tested, so their errors
    // are reported even when the body has failed.
    std::vector<T> args;
    bool anyFailed = false;
    for (const ExprPtr& arg : e.args) {
        args.push_back(lower(*arg, ctx));
        anyFailed = anyFailed || args.back().failed;
    }
    if (anyFailed || let.broken)
        return failedValue();
    // Each body sees only lets with a smaller index than its own, so no name repeats on the way
    // down and the size of expanding is the nesting depth.
    if (ctx.expanding.size() >= kMaxLetNesting) {
        return fail(
            e, ctx,
            QStringLiteral("this line is too large to check once its lets are written out"));
    }
    QHash<QString, T> bound;
    for (qsizetype i = 0; i < params.size(); ++i)
        bound.insert(params[i], args[std::size_t(i)]);
    // A fresh Ctx hides the caller's parameters from the body. The limit is the index of the
    // called let, not the caller's, so the body sees the same lets as it did in checkLetBody().
    Ctx inner;
    inner.params = &bound;
    inner.limit = let.index;
    inner.current = name;
    // Place and name stay those of the outermost call: if a line calls f and f calls g, an error
    // in g is recorded at the call of f and begins with "in f: ".
    inner.at = ctx.at ? *ctx.at : e.pos;
    inner.outer = ctx.outer ? *ctx.outer : name;
    inner.expanding = ctx.expanding;
    inner.expanding.insert(name);
    T value = lower(*let.statement->body, inner);
    if (value.positionPos)
        value.positionPos = inner.at;
    return value;
}

T Checker::lowerBuiltIn(const CallExpr& e, const StrategyFunction& f, const Ctx& ctx) {
    if (f.bare)
        return fail(e, ctx, QStringLiteral("%1 takes no arguments: write %1").arg(f.name));
    const int given = int(e.args.size());
    if (given < f.minArgs() || given > f.maxArgs()) {
        return fail(e, ctx,
                    QStringLiteral("%1 takes %2 %3")
                        .arg(f.name, argsText(f.minArgs(), f.maxArgs()), f.signature()));
    }
    std::vector<T> values;
    bool anyFailed = false;
    for (const ExprPtr& arg : e.args) {
        values.push_back(lower(*arg, ctx));
        anyFailed = anyFailed || values.back().failed;
    }
    if (anyFailed)
        return failedValue();
    bool anyOpen = false;
    bool allConstant = true;
    std::vector<StrategyExprPtr> args;
    std::vector<const T*> markers;
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        const FunctionParam& p = f.params[i];
        // Missing arguments become constants from the parameter's default, which must exist for
        // every parameter past the given count. Appending them keeps values[i] in step with
        // f.params[i].
        if (int(i) >= given) {
            values.push_back(constant(fixedConst(*p.defaultValue)));
            args.push_back(values.back().expr);
            continue;
        }
        const Expr& argExpr = *e.args[i];
        T& v = values[i];
        v = single(std::move(v), argExpr, ctx);
        if (v.failed)
            return v;
        args.push_back(v.expr);
        // An open argument is checked later, when the let is written out with real arguments. It
        // leaves allConstant untouched, which is why the folding below tests anyOpen as well.
        if (v.open) {
            anyOpen = true;
            continue;
        }
        allConstant = allConstant && v.constant.has_value();
        const QString label = f.name + QStringLiteral("'s ") + p.name;
        switch (p.kind) {
            case ArgKind::series:
                if (v.type != StrategyType::number)
                    return fail(argExpr, ctx,
                                label + QStringLiteral(" must be a number, not a condition"));
                break;
            case ArgKind::condition:
                if (v.type != StrategyType::condition)
                    return fail(argExpr, ctx,
                                label + QStringLiteral(" must be a condition, not a number"));
                break;
            case ArgKind::length:
            case ArgKind::count:
            case ArgKind::constant: {
                if (!v.constant)
                    return fail(
                        argExpr, ctx,
                        label + QStringLiteral(" must be a number or an input, not a series"));
                const Const& c = *v.constant;
                if (p.kind != ArgKind::constant && !c.whole)
                    return fail(argExpr, ctx, label + QStringLiteral(" must be a whole number"));
                const double low = p.lowerBound();
                const double high = p.upperBound();
                // Both ends of the constant's range must fit: for a lower bound of 1, an input of
                // 10 with the range 0..50 fails. Written this way, the tests also refuse a NaN
                // bound.
                const bool lowOk = p.minExclusive ? c.min > low : c.min >= low;
                if (!lowOk || !(c.max <= high)) {
                    QString bounds;
                    if (high >= 1e300) {
                        bounds = (p.minExclusive ? QStringLiteral("more than ")
                                                 : QStringLiteral("at least ")) +
                                 messageNumber(low);
                    } else {
                        bounds = QStringLiteral("from %1 to %2")
                                     .arg(messageNumber(low), messageNumber(high));
                    }
                    const QString actual =
                        c.min == c.max ? messageNumber(c.min)
                                       : QStringLiteral("%1 to %2 over its inputs' ranges")
                                             .arg(messageNumber(c.min), messageNumber(c.max));
                    return fail(argExpr, ctx,
                                QStringLiteral("%1 must be %2, not %3").arg(label, bounds, actual));
                }
                break;
            }
        }
    }
    // Pointers into values are taken only now, since the push_back for a default may have moved
    // its elements.
    for (const T& v : values)
        markers.push_back(&v);
    if (!anyOpen && allConstant) {
        const Const& a = *values[0].constant;
        // Rounding makes a quotient usable as a length: an input of 5..20 at 10, divided by 2,
        // gives 2.5..10 at 5, which rounds to 3..10 at 5.
        if (f.name == u"math.round")
            return constant(
                {std::round(a.min), std::round(a.max), std::round(a.value), true, a.alwaysNa});
        if (f.name == u"math.abs") {
            const double top = std::fmax(std::fabs(a.min), std::fabs(a.max));
            // A range that crosses 0 has 0 as its least absolute value: -5..3 gives 0..5, while
            // -8..-3 gives 3..8.
            const double bottom =
                a.min <= 0 && 0 <= a.max ? 0 : std::fmin(std::fabs(a.min), std::fabs(a.max));
            return constant({bottom, top, std::fabs(a.value), a.whole, a.alwaysNa});
        }
        if (f.name == u"math.min" || f.name == u"math.max") {
            const Const& b = *values[1].constant;
            const bool isMin = f.name == u"math.min";
            auto pick = [isMin](double x, double y) {
                return isMin ? std::fmin(x, y) : std::fmax(x, y);
            };
            // Both functions rise with their operands, so equal ends pair up: the min of 5..20 and
            // 10..10 is 5..10. fmin and fmax skip a NaN, so the result is na throughout only if
            // both sides are.
            return constant({pick(a.min, b.min), pick(a.max, b.max), pick(a.value, b.value),
                             a.whole && b.whole, a.alwaysNa && b.alwaysNa});
        }
    }
    T t;
    if (!f.outputs.isEmpty()) {
        // No expression or type is set: single() refuses this value where one value is needed, and
        // lowerField() builds the real call from the Record once a field is chosen.
        t.several = std::make_shared<Record>(Record{&f, std::move(args)});
    } else {
        t = typed(std::make_shared<CallOpExpr>(&f, std::move(args)), f.result);
    }
    for (const T* m : markers) {
        if (m->positionPos) {
            t.positionName = m->positionName;
            t.positionPos = m->positionPos;
            break;
        }
    }
    return t;
}

}  // namespace pm::strategy_language::check_detail
