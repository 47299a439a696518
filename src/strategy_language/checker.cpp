#include "strategy_language/checker.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/number_text.h"
#include "strategy_language/formatter.h"
#include "strategy_language/parser.h"

namespace pm::strategy_language {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kRuleLineLimit = 1073741824;
constexpr int kMaxLineNodes = 128;

const QStringList& reservedNames() {
    static const QStringList names = {
        "and",    "or",   "not",       "true",      "false", "na",     "nz",       "index",
        "on",     "if",   "ascending", "except",    "sell",  "up",     "each",     "equal",
        "ta",     "math", "position",  "dayofweek", "open",  "high",   "low",      "close",
        "volume", "hl2",  "hlc3",      "ohlc4",     "hour",  "minute", "universe", "all"};
    return names;
}

const char16_t* const kDayConstants[] = {u"sunday",   u"monday", u"tuesday", u"wednesday",
                                         u"thursday", u"friday", u"saturday"};

bool isWhole(double v) {
    return std::isfinite(v) && std::floor(v) == v;
}

QString listText(const QStringList& items) {
    if (items.size() <= 1)
        return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.back();
}

QString argsText(int least, int most) {
    QString count =
        least == most ? QString::number(least) : QStringLiteral("%1 or %2").arg(least).arg(most);
    return count + (most == 1 ? QStringLiteral(" argument") : QStringLiteral(" arguments"));
}

QString outputFields(const StrategyFunction& f) {
    QStringList fields;
    for (const QString& o : f.outputs)
        fields.append(u'.' + o);
    return listText(fields);
}

// ---------------------------------------------------------------------------------------------

// A constant's value at the inputs' current values and its bounds over their ranges.
// `alwaysNa`: the value is na wherever the inputs lie (a division by a divisor that is 0 over its
// whole range), so its bounds say nothing.
struct Const {
    double min = 0;
    double max = 0;
    double value = 0;
    bool whole = false;
    bool alwaysNa = false;
};

Const fixedConst(double v) {
    return {v, v, v, isWhole(v), std::isnan(v)};
}

struct Record {
    const StrategyFunction* function = nullptr;
    std::vector<StrategyExprPtr> args;
};

// The checker's value of one expression.
struct T {
    StrategyExprPtr expr;
    std::optional<StrategyType> type;
    std::optional<Const> constant;
    std::shared_ptr<const Record> several;
    QString positionName;
    std::optional<SourcePos> positionPos;
    bool open = false;
    bool failed = false;
};

T failedValue() {
    T t;
    t.failed = true;
    return t;
}

T openValue() {
    T t;
    t.open = true;
    t.expr = std::make_shared<ConstExpr>(StrategyType::number, kNaN);
    return t;
}

T typed(StrategyExprPtr expr, StrategyType type) {
    T t;
    t.expr = std::move(expr);
    t.type = type;
    return t;
}

T constant(const Const& c) {
    T t = typed(std::make_shared<ConstExpr>(StrategyType::number, c.value), StrategyType::number);
    t.constant = c;
    return t;
}

void withPosition(T& result, std::initializer_list<const T*> from) {
    for (const T* t : from) {
        if (t->positionPos) {
            result.positionName = t->positionName;
            result.positionPos = t->positionPos;
            return;
        }
    }
}

struct Ctx {
    const QHash<QString, T>* params = nullptr;
    int limit = kRuleLineLimit;
    std::optional<QString> current;
    std::optional<SourcePos> at;
    std::optional<QString> outer;
    QSet<QString> expanding;

    const T* param(const QString& name) const {
        if (!params)
            return nullptr;
        auto it = params->constFind(name);
        return it == params->constEnd() ? nullptr : &*it;
    }
};

struct InputInfo {
    const InputStatement* statement = nullptr;
    double value = 0;
    bool whole = false;
};

struct LetInfo {
    const LetStatement* statement = nullptr;
    int index = 0;
    std::optional<T> value;
    bool broken = false;
    QSet<QString> uses;
};

Const foldArithmetic(const QString& op, const Const& a, const Const& b) {
    const bool whole = a.whole && b.whole;
    const bool na = a.alwaysNa || b.alwaysNa;
    if (op == u"+")
        return {a.min + b.min, a.max + b.max, a.value + b.value, whole, na};
    if (op == u"-")
        return {a.min - b.max, a.max - b.min, a.value - b.value, whole, na};
    if (op == u"*") {
        const double p[] = {a.min * b.min, a.min * b.max, a.max * b.min, a.max * b.max};
        // fmin/fmax skip a NaN product (0 times infinity) instead of propagating it.
        return {std::fmin(std::fmin(p[0], p[1]), std::fmin(p[2], p[3])),
                std::fmax(std::fmax(p[0], p[1]), std::fmax(p[2], p[3])), a.value * b.value, whole,
                na};
    }
    const double value = b.value == 0 ? kNaN : a.value / b.value;
    if (b.min <= 0 && 0 <= b.max)
        return {-kInf, kInf, value, false, na || (b.min == 0 && b.max == 0)};
    const double q[] = {a.min / b.min, a.min / b.max, a.max / b.min, a.max / b.max};
    const bool fixed = a.min == a.max && b.min == b.max;
    return {std::fmin(std::fmin(q[0], q[1]), std::fmin(q[2], q[3])),
            std::fmax(std::fmax(q[0], q[1]), std::fmax(q[2], q[3])), value,
            fixed && isWhole(value), na};
}

// The outermost operation of an expression, parentheses aside.
const Expr& withoutGroups(const Expr& e) {
    const Expr* node = &e;
    while (node->kind == ExprKind::group)
        node = as<GroupExpr>(*node).inner.get();
    return *node;
}

void collectUses(const Expr& e, const QStringList& params, QSet<QString>& uses) {
    switch (e.kind) {
        case ExprKind::name:
            if (!params.contains(as<NameExpr>(e).name))
                uses.insert(as<NameExpr>(e).name);
            break;
        case ExprKind::call: {
            const auto& call = as<CallExpr>(e);
            uses.insert(call.name);
            for (const ExprPtr& a : call.args)
                collectUses(*a, params, uses);
            break;
        }
        case ExprKind::field:
            collectUses(*as<FieldExpr>(e).target, params, uses);
            break;
        case ExprKind::history:
            collectUses(*as<HistoryExpr>(e).expr, params, uses);
            collectUses(*as<HistoryExpr>(e).index, params, uses);
            break;
        case ExprKind::at:
            collectUses(*as<AtExpr>(e).expr, params, uses);
            break;
        case ExprKind::unary:
            collectUses(*as<UnaryExpr>(e).operand, params, uses);
            break;
        case ExprKind::binary:
            collectUses(*as<BinaryExpr>(e).left, params, uses);
            collectUses(*as<BinaryExpr>(e).right, params, uses);
            break;
        case ExprKind::ternary:
            collectUses(*as<TernaryExpr>(e).condition, params, uses);
            collectUses(*as<TernaryExpr>(e).then, params, uses);
            collectUses(*as<TernaryExpr>(e).otherwise, params, uses);
            break;
        case ExprKind::group:
            collectUses(*as<GroupExpr>(e).inner, params, uses);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------

class Checker {
  public:
    Checker(const StrategyProgram& program, const StrategyCatalog& catalog)
        : program_(program), catalog_(catalog) {}

    void run();

    std::vector<StrategyError> errors;
    std::optional<Strategy> strategy;

  private:
    void record(SourcePos pos, const QString& message) { errors.push_back({pos, message}); }
    T failAt(SourcePos pos, const Ctx& ctx, const QString& message) {
        if (ctx.at) {
            record(*ctx.at, QStringLiteral("in ") + ctx.outer.value_or(QString()) +
                                QStringLiteral(": ") + message);
        } else {
            record(pos, message);
        }
        return failedValue();
    }
    T fail(const Expr& e, const Ctx& ctx, const QString& message) {
        return failAt(exprStart(e), ctx, message);
    }
    QString severalMessage(const Record& r) const {
        return r.function->name + QStringLiteral(" gives several values: read one with ") +
               outputFields(*r.function);
    }
    T single(T t, const Expr& e, const Ctx& ctx) {
        if (t.several)
            return fail(e, ctx, severalMessage(*t.several));
        return t;
    }

    // Expressions.
    T lower(const Expr& e, const Ctx& ctx);
    T lowerTernary(const TernaryExpr& e, const Ctx& ctx);
    T lowerBinary(const BinaryExpr& e, const Ctx& ctx);
    T lowerUnary(const UnaryExpr& e, const Ctx& ctx);
    T lowerAt(const AtExpr& e, const Ctx& ctx);
    T lowerHistory(const HistoryExpr& e, const Ctx& ctx);
    T lowerField(const FieldExpr& e, const Ctx& ctx);
    T lowerName(const NameExpr& e, const Ctx& ctx);
    T lowerCall(const CallExpr& e, const Ctx& ctx);
    T lowerBuiltIn(const CallExpr& e, const StrategyFunction& f, const Ctx& ctx);
    std::optional<T> invisible(const LetInfo& let, const Expr& e, const Ctx& ctx);
    bool reaches(const QString& from, const QString& target) const;

    // Statements.
    void beginRoot() {
        lineWork_ = 0;
        lineExhausted_ = false;
    }
    std::optional<StrategyUniverse> checkUniverse(const UniverseSelection& selection);
    bool declare(const QString& name, SourcePos pos);
    void declareInput(const InputStatement& s);
    void declareLet(const LetStatement& s, int index);
    void checkLetBody(LetInfo& let);
    std::optional<StrategyLine> checkLine(const ExprStatement& s, StrategyLineKind kind,
                                          const QString& keyword);
    bool checkWhole(const NumberExpr& n, double most, const QString& message);
    void checkTargets();
    void checkTrail(const TrailStatement& s);
    void checkStructure();
    void checkDeclarations();
    void checkRuleLines();
    void checkSettings();
    void assemble();

    const StrategyProgram& program_;
    const StrategyCatalog& catalog_;
    std::optional<StrategyUniverse> universe_;
    QHash<QString, InputInfo> inputs_;
    std::vector<const InputStatement*> inputOrder_;
    QHash<QString, LetInfo> lets_;
    std::vector<QString> letOrder_;

    // The first statement of each kind that may appear once, and the collected lists.
    QHash<int, const Statement*> once_;
    std::vector<const TargetStatement*> targets_;
    std::vector<const ExprStatement*> skips_;
    std::vector<const ExprStatement*> exits_;
    std::vector<const LetStatement*> letStatements_;
    std::vector<const InputStatement*> inputStatements_;

    std::optional<StrategyLine> scoreLine_, weightLine_, enterLine_, addLine_, stopLine_;
    std::vector<StrategyLine> skipLines_, exitLines_, targetLines_;

    int lineWork_ = 0;
    int programWork_ = 0;
    int lowerDepth_ = 0;  // lower() calls under way: lets written out nest their bodies
    bool lineExhausted_ = false;
    bool programExhausted_ = false;

    template <class S>
    const S* first(StatementKind kind) const {
        auto it = once_.constFind(int(kind));
        return it == once_.constEnd() ? nullptr : static_cast<const S*>(*it);
    }
};

T Checker::lower(const Expr& e, const Ctx& ctx) {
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
    ++lowerDepth_;
    const struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } depthGuard{lowerDepth_};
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
            return fail(e, ctx, QStringLiteral("index(\u2026) needs .close or .volume"));
        case ExprKind::symbol: {
            const QString& s = as<SymbolExpr>(e).symbol;
            return fail(e, ctx,
                        QStringLiteral("%1 needs a value: %1.close, %1.volume, \u2026").arg(s));
        }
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
    const bool open = l.open || r.open;
    const QString& op = e.op;
    const BinaryOp binaryOp = parseBinaryOp(op).value_or(BinaryOp::add);
    const bool numbers = l.type == StrategyType::number && r.type == StrategyType::number;
    const bool conditions = l.type == StrategyType::condition && r.type == StrategyType::condition;
    StrategyType resultType = StrategyType::condition;
    if (op == u"+" || op == u"-" || op == u"*" || op == u"/") {
        if (!open && !numbers)
            return failAt(e.pos, ctx, op + QStringLiteral(" needs numbers, not a condition"));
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
    if (c.whole && c.min >= 0 && c.max <= 1000) {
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
            if (!universe_)
                return failedValue();
            universe = universe_;
        } else {
            const std::size_t before = errors.size();
            universe = checkUniverse(*index.selection);
            if (errors.size() > before) {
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
        if (field != BarField::close && field != BarField::volume) {
            return failAt(e.pos, ctx,
                          QStringLiteral("an index has .close and .volume, not .") + e.field);
        }
        return typed(std::make_shared<IndexFieldExpr>(*universe, *field), StrategyType::number);
    }
    T v = lower(target, ctx);
    if (v.failed || v.open)
        return v;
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
    if (let.index < ctx.limit)
        return std::nullopt;
    const QString current = ctx.current.value_or(QString());
    const LetInfo* currentLet = lets_.contains(current) ? &lets_[current] : nullptr;
    const QString verb = currentLet && currentLet->statement->params ? QStringLiteral("calls")
                                                                     : QStringLiteral("uses");
    const QString& name = let.statement->name;
    QString message;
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
        T value = let.value.value_or(failedValue());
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
    std::vector<T> args;
    bool anyFailed = false;
    for (const ExprPtr& arg : e.args) {
        args.push_back(lower(*arg, ctx));
        anyFailed = anyFailed || args.back().failed;
    }
    if (anyFailed || let.broken)
        return failedValue();
    if (ctx.expanding.size() >= kMaxLetNesting) {
        return fail(
            e, ctx,
            QStringLiteral("this line is too large to check once its lets are written out"));
    }
    QHash<QString, T> bound;
    for (qsizetype i = 0; i < params.size(); ++i)
        bound.insert(params[i], args[std::size_t(i)]);
    Ctx inner;
    inner.params = &bound;
    inner.limit = let.index;
    inner.current = name;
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
    for (const T& v : values)
        markers.push_back(&v);
    if (!anyOpen && allConstant) {
        const Const& a = *values[0].constant;
        if (f.name == u"math.round")
            return constant(
                {std::round(a.min), std::round(a.max), std::round(a.value), true, a.alwaysNa});
        if (f.name == u"math.abs") {
            const double top = std::fmax(std::fabs(a.min), std::fabs(a.max));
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
            return constant({pick(a.min, b.min), pick(a.max, b.max), pick(a.value, b.value),
                             a.whole && b.whole, a.alwaysNa && b.alwaysNa});
        }
    }
    T t;
    if (!f.outputs.isEmpty()) {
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

// ---------------------------------------------------------------------------------------------

std::optional<StrategyUniverse> Checker::checkUniverse(const UniverseSelection& selection) {
    bool ok = true;
    auto checkItem = [&](const UniverseItem& item) {
        if (item.kind == UniverseItemKind::symbol && !catalog_.isSymbol(item.value)) {
            record(item.pos, QStringLiteral("unknown contract ") + item.value);
            ok = false;
        } else if (item.kind == UniverseItemKind::category && !catalog_.isCategory(item.value)) {
            record(item.pos, QStringLiteral("unknown category ") + item.value);
            ok = false;
        }
    };
    for (const UniverseItem& item : selection.items)
        checkItem(item);
    for (const UniverseItem& item : selection.except) {
        if (item.kind == UniverseItemKind::all) {
            record(item.pos, QStringLiteral("except takes categories and symbols"));
            ok = false;
        } else {
            checkItem(item);
        }
    }
    if (!ok)
        return std::nullopt;
    bool all = false;
    QStringList categories, symbols, exceptCategories, exceptSymbols;
    for (const UniverseItem& item : selection.items) {
        if (item.kind == UniverseItemKind::all)
            all = true;
        if (item.kind == UniverseItemKind::category)
            categories.append(item.value);
        if (item.kind == UniverseItemKind::symbol)
            symbols.append(item.value);
    }
    for (const UniverseItem& item : selection.except) {
        if (item.kind == UniverseItemKind::category)
            exceptCategories.append(item.value);
        if (item.kind == UniverseItemKind::symbol)
            exceptSymbols.append(item.value);
    }
    return StrategyUniverse(all, categories, symbols, exceptCategories, exceptSymbols);
}

bool Checker::declare(const QString& name, SourcePos pos) {
    if (reservedNames().contains(name)) {
        record(pos, name + QStringLiteral(" is a built-in name"));
        return false;
    }
    if (inputs_.contains(name) || lets_.contains(name)) {
        record(pos, name + QStringLiteral(" is defined twice"));
        return false;
    }
    return true;
}

void Checker::declareInput(const InputStatement& s) {
    if (!declare(s.name, s.namePos))
        return;
    const double value = s.value->value;
    const double low = s.min->value;
    const double high = s.max->value;
    if (!(low < high)) {
        record(s.min->pos, QStringLiteral("input %1's range must go from low to high").arg(s.name));
    } else if (value < low || value > high) {
        record(s.value->pos, QStringLiteral("input %1 = %2 is outside its range %3..%4")
                                 .arg(s.name, s.value->text, s.min->text, s.max->text));
    }
    inputs_.insert(s.name, {&s, value, isWhole(value) && isWhole(low) && isWhole(high)});
    inputOrder_.push_back(&s);
}

void Checker::declareLet(const LetStatement& s, int index) {
    if (!declare(s.name, s.namePos))
        return;
    const QStringList params = s.params.value_or(QStringList());
    if (params.size() > 4)
        record(s.namePos, QStringLiteral("a function takes at most 4 parameters"));
    QSet<QString> seen;
    for (const QString& p : params) {
        if (reservedNames().contains(p))
            record(s.namePos, p + QStringLiteral(" is a built-in name"));
        if (seen.contains(p))
            record(s.namePos, QStringLiteral("parameter %1 is listed twice").arg(p));
        seen.insert(p);
    }
    LetInfo let;
    let.statement = &s;
    let.index = index;
    collectUses(*s.body, params, let.uses);
    lets_.insert(s.name, std::move(let));
    letOrder_.push_back(s.name);
}

void Checker::checkLetBody(LetInfo& let) {
    beginRoot();
    QHash<QString, T> open;
    const QStringList params = let.statement->params.value_or(QStringList());
    for (const QString& p : params)
        open.insert(p, openValue());
    Ctx ctx;
    ctx.params = &open;
    ctx.limit = let.index;
    ctx.current = let.statement->name;
    const std::size_t before = errors.size();
    T value = lower(*let.statement->body, ctx);
    const bool failed = value.failed || errors.size() > before;
    if (let.statement->params) {
        let.broken = failed;
    } else {
        let.value = failed ? failedValue() : std::move(value);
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

bool Checker::checkWhole(const NumberExpr& n, double most, const QString& message) {
    if (isWhole(n.value) && n.value >= 1 && n.value <= most)
        return true;
    record(n.pos, message);
    return false;
}

void Checker::checkTargets() {
    double sum = 0;
    const TargetStatement* withoutSell = nullptr;
    for (const TargetStatement* t : targets_) {
        if (t->sell) {
            const double percent = t->sell->value;
            if (percent < 1 || percent > 100)
                record(t->sell->pos, QStringLiteral("sell takes 1% to 100%"));
            sum += percent;
            if (sum > 100) {
                record(t->sell->pos, QStringLiteral("the targets sell %1% in all; the most is 100%")
                                         .arg(messageNumber(sum)));
            }
        } else {
            if (withoutSell) {
                record(t->pos, QStringLiteral(
                                   "only one target can leave out sell: it closes what is left"));
            }
            withoutSell = t;
        }
    }
    if (withoutSell && sum >= 100) {
        record(withoutSell->pos,
               QStringLiteral("this target closes what is left, but the others already sell 100%"));
    }
}

void Checker::checkTrail(const TrailStatement& s) {
    const bool hasStop = first<ExprStatement>(StatementKind::stop) != nullptr;
    const QString unit = s.unit == TrailUnit::atr ? QStringLiteral("atr") : QStringLiteral("ticks");
    if (!hasStop)
        record(s.pos, QStringLiteral("trail needs a stop line: it moves a stop, it places none"));
    if (s.after->value <= 0)
        record(s.after->pos, QStringLiteral("the trail starts after more than 0 ") + unit);
    if (s.by->value <= 0)
        record(s.by->pos, QStringLiteral("the trail follows by more than 0 ") + unit);
    if (s.unit == TrailUnit::ticks) {
        if (!isWhole(s.after->value))
            record(s.after->pos, QStringLiteral("ticks are whole numbers"));
        if (!isWhole(s.by->value))
            record(s.by->pos, QStringLiteral("ticks are whole numbers"));
        if (s.timeframePos)
            record(*s.timeframePos, QStringLiteral("a trail in ticks has no timeframe"));
    }
    if (!(s.after->value > s.by->value)) {
        record(s.after->pos,
               QStringLiteral(
                   "a trail starts further out than it follows: after must be more than by"));
    }
    if (s.unit == TrailUnit::atr) {
        const StrategyTimeframe tf = s.timeframe.value_or(StrategyTimeframe::h1);
        const int minutes = 14 * timeframeMinutes(tf);
        if (minutes > 1440) {
            record(s.timeframePos.value_or(s.pos),
                   QStringLiteral("a trail's ATR on %1 spans %2 minutes (14 bars); the most is "
                                  "1,440: use 1h or shorter")
                       .arg(timeframeLabel(tf), messageNumber(minutes)));
        }
    }
}

QString onceKeyword(StatementKind kind) {
    switch (kind) {
        case StatementKind::strategy:
            return QStringLiteral("strategy");
        case StatementKind::cap:
            return QStringLiteral("cap");
        case StatementKind::universe:
            return QStringLiteral("universe");
        case StatementKind::score:
            return QStringLiteral("score");
        case StatementKind::pick:
            return QStringLiteral("pick");
        case StatementKind::weight:
        case StatementKind::weightEqual:
            return QStringLiteral("weight");
        case StatementKind::sizeRisk:
            return QStringLiteral("size risk");
        case StatementKind::rebalance:
            return QStringLiteral("rebalance");
        case StatementKind::keep:
            return QStringLiteral("keep while");
        case StatementKind::resize:
            return QStringLiteral("resize when");
        case StatementKind::enter:
            return QStringLiteral("enter only if");
        case StatementKind::exitAfter:
            return QStringLiteral("exit after");
        case StatementKind::add:
            return QStringLiteral("add if");
        case StatementKind::stop:
            return QStringLiteral("stop");
        case StatementKind::moveStop:
            return QStringLiteral("move stop");
        case StatementKind::trail:
            return QStringLiteral("trail");
        case StatementKind::wait:
            return QStringLiteral("after exit wait");
        case StatementKind::kill:
            return QStringLiteral("kill");
        default:
            return {};
    }
}

void Checker::run() {
    checkStructure();
    checkDeclarations();
    checkRuleLines();
    checkSettings();
    if (errors.empty())
        assemble();
}

// The strategy line first, the limits on repeated lines, and the lines a strategy needs.
void Checker::checkStructure() {
    const SourcePos top{1, 1};
    const auto& statements = program_.statements;

    // 1. The strategy line.
    const Statement* strategyLine = nullptr;
    for (const StatementPtr& s : statements) {
        if (s->kind == StatementKind::strategy) {
            strategyLine = s.get();
            break;
        }
    }
    if (!strategyLine) {
        record(top, QStringLiteral("a strategy starts with its name: strategy \"<name>\""));
    } else if (strategyLine != statements.front().get()) {
        record(strategyLine->pos, QStringLiteral("the strategy line comes first"));
    }

    // 2. One pass over the statements.
    for (const StatementPtr& ptr : statements) {
        const Statement& s = *ptr;
        switch (s.kind) {
            case StatementKind::calc:
                record(s.pos, QStringLiteral("calc blocks come in phase 2"));
                break;
            case StatementKind::target:
                if (targets_.size() == 3) {
                    record(s.pos, QStringLiteral("a strategy has at most 3 targets"));
                    targets_.push_back(nullptr);  // marks the limit as reported
                } else if (targets_.size() < 3) {
                    targets_.push_back(&as<TargetStatement>(s));
                }
                break;
            case StatementKind::let:
                if (letStatements_.size() == 20)
                    record(s.pos, QStringLiteral("a strategy has at most 20 lets"));
                letStatements_.push_back(&as<LetStatement>(s));
                break;
            case StatementKind::input:
                if (inputStatements_.size() == 10)
                    record(s.pos, QStringLiteral("a strategy has at most 10 inputs"));
                inputStatements_.push_back(&as<InputStatement>(s));
                break;
            case StatementKind::skip:
                skips_.push_back(&as<ExprStatement>(s));
                break;
            case StatementKind::exitIf:
                exits_.push_back(&as<ExprStatement>(s));
                break;
            default: {
                const int key =
                    s.kind == StatementKind::weightEqual ? int(StatementKind::weight) : int(s.kind);
                if (once_.contains(key)) {
                    record(s.pos, QStringLiteral("only one %1 line").arg(onceKeyword(s.kind)));
                } else {
                    once_.insert(key, &s);
                }
            }
        }
    }
    if (!targets_.empty() && targets_.back() == nullptr)
        targets_.pop_back();

    // 3. Missing lines.
    const std::pair<StatementKind, const char*> required[] = {
        {StatementKind::universe, "a strategy needs a universe line"},
        {StatementKind::score, "a strategy needs a score line"},
        {StatementKind::pick, "a strategy needs a pick line"},
        {StatementKind::rebalance, "a strategy needs a rebalance line"}};
    for (const auto& [kind, message] : required) {
        if (!once_.contains(int(kind)))
            record(top, QString::fromLatin1(message));
    }

    // 4, 5. The name and the cap.
    if (const auto* s = first<StrategyStatement>(StatementKind::strategy)) {
        if (s->name.trimmed().isEmpty() || s->name.size() > 40) {
            record(s->namePos, QStringLiteral("the name must be 1 to 40 characters"));
        }
    }
    if (const auto* s = first<CapStatement>(StatementKind::cap)) {
        if (!(s->value->value > 0))
            record(s->value->pos, QStringLiteral("cap must be more than 0"));
    }
}

// The universe, then every input before any let, then the bodies of the lets.
void Checker::checkDeclarations() {
    // 6. The universe.
    if (const auto* s = first<UniverseStatement>(StatementKind::universe))
        universe_ = checkUniverse(s->selection);

    // 7, 8. Inputs, then lets, then the lets' bodies.
    for (const InputStatement* s : inputStatements_)
        declareInput(*s);
    for (std::size_t i = 0; i < letStatements_.size(); ++i)
        declareLet(*letStatements_[i], int(i));
    for (const QString& name : letOrder_)
        checkLetBody(lets_[name]);
}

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

void Checker::checkSettings() {
    // 10 to 21. The settings.
    const auto* pick = first<PickStatement>(StatementKind::pick);
    if (pick) {
        checkWhole(*pick->top, 10, QStringLiteral("pick top takes 1 to 10"));
        if (pick->shortBottom)
            checkWhole(*pick->shortBottom, 10, QStringLiteral("short bottom takes 1 to 10"));
    }
    if (const auto* s = first<SizeRiskStatement>(StatementKind::sizeRisk)) {
        const double p = s->percent->value;
        if (p < 0.1 || p > 5)
            record(s->percent->pos, QStringLiteral("size risk takes 0.1% to 5%"));
        if (!first<Statement>(StatementKind::stop))
            record(s->pos, QStringLiteral("size risk needs a stop line"));
        if (first<Statement>(StatementKind::weight)) {
            record(s->pos, QStringLiteral("size risk replaces weight: use one or the other"));
        }
    }
    if (const auto* s = first<RebalanceStatement>(StatementKind::rebalance)) {
        static const int allowed[] = {2, 3, 4, 6, 8, 12};
        if (s->rebalanceKind == RebalanceKind::everyHours &&
            std::find(std::begin(allowed), std::end(allowed), s->hours) == std::end(allowed)) {
            record(
                s->valuePos.value_or(s->pos),
                QStringLiteral("every takes 2, 3, 4, 6, 8 or 12 hours; or write hourly or daily"));
        }
    }
    if (const auto* s = first<KeepStatement>(StatementKind::keep)) {
        if (checkWhole(*s->rank, 1000, QStringLiteral("keep while rank takes a whole number")) &&
            pick && pick->top->value > s->rank->value) {
            record(s->rank->pos, QStringLiteral("keep while rank <= %1 is less than pick top %2")
                                     .arg(s->rank->text, pick->top->text));
        }
    }
    if (const auto* s = first<ResizeStatement>(StatementKind::resize)) {
        const double p = s->percent->value;
        if (p < 1 || p > 100)
            record(s->percent->pos, QStringLiteral("resize when off by takes 1% to 100%"));
    }
    if (const auto* s = first<ExitAfterStatement>(StatementKind::exitAfter)) {
        checkWhole(*s->count, 1000,
                   QStringLiteral("exit after takes a whole number from 1 to 1,000"));
        if (s->unit != ExitAfterUnit::bars && s->timeframe) {
            record(s->timeframePos.value_or(s->pos),
                   QStringLiteral("only exit after \u2026 bars takes a timeframe"));
        }
    }
    if (const auto* s = first<AddStatement>(StatementKind::add)) {
        checkWhole(*s->times, 5, QStringLiteral("add if can add 1 to 5 times"));
        const double p = s->percent->value;
        if (p < 10 || p > 100)
            record(s->percent->pos, QStringLiteral("each add is 10% to 100%"));
    }
    checkTargets();
    if (const auto* s = first<MoveStopStatement>(StatementKind::moveStop)) {
        if (!first<Statement>(StatementKind::stop) || targets_.empty()) {
            record(s->pos, QStringLiteral("move stop to entry needs a stop and a target"));
        }
    }
    if (const auto* s = first<TrailStatement>(StatementKind::trail))
        checkTrail(*s);
    if (const auto* s = first<WaitStatement>(StatementKind::wait)) {
        checkWhole(*s->count, 10, QStringLiteral("after exit wait takes 1 to 10 rebalances"));
    }
    if (const auto* s = first<KillStatement>(StatementKind::kill)) {
        const double p = s->percent->value;
        if (p < 1 || p > 90)
            record(s->percent->pos, QStringLiteral("kill at drawdown takes 1% to 90%"));
    }
}

int rounded(double v) {
    return int(std::clamp(std::round(v), -1e9, 1e9));
}

void Checker::assemble() {
    const auto* pick = first<PickStatement>(StatementKind::pick);
    const auto* rebalance = first<RebalanceStatement>(StatementKind::rebalance);
    if (!universe_ || !scoreLine_ || !pick || !rebalance)
        return;  // reported above
    Strategy s{.name = first<StrategyStatement>(StatementKind::strategy)->name,
               .universe = *universe_,
               .score = *scoreLine_};
    for (const InputStatement* input : inputOrder_)
        s.inputs.push_back({input->name});
    s.skips = skipLines_;
    s.weight = weightLine_;
    s.pickTop = rounded(pick->top->value);
    if (pick->shortBottom)
        s.shortBottom = rounded(pick->shortBottom->value);
    s.schedule.kind = rebalance->rebalanceKind;
    switch (rebalance->rebalanceKind) {
        case RebalanceKind::hourly:
            s.schedule.periodHours = 1;
            break;
        case RebalanceKind::everyHours:
            s.schedule.periodHours = rebalance->hours;
            break;
        case RebalanceKind::daily:
            s.schedule.periodHours = 24;
            break;
        case RebalanceKind::weekly:
            s.schedule.periodHours = 168;
            break;
    }
    s.schedule.hour = rebalance->hour;
    s.schedule.minute = rebalance->minute;
    s.schedule.weekday = rebalance->weekday;
    if (const auto* keep = first<KeepStatement>(StatementKind::keep))
        s.keepRank = rounded(keep->rank->value);
    s.enter = enterLine_;
    s.exits = exitLines_;
    if (const auto* after = first<ExitAfterStatement>(StatementKind::exitAfter)) {
        s.exitAfter = rounded(after->count->value);
    }
    if (const auto* add = first<AddStatement>(StatementKind::add); add && addLine_) {
        s.add = StrategyAdd{*addLine_, rounded(add->times->value)};
    }
    s.stop = stopLine_;
    for (const StrategyLine& line : targetLines_)
        s.targets.push_back({line});
    if (const auto* wait = first<WaitStatement>(StatementKind::wait))
        s.waitRebalances = rounded(wait->count->value);
    strategy = std::move(s);
}

void sortErrors(std::vector<StrategyError>& errors) {
    std::stable_sort(errors.begin(), errors.end(),
                     [](const StrategyError& a, const StrategyError& b) {
                         if (a.pos.line != b.pos.line)
                             return a.pos.line < b.pos.line;
                         return a.pos.column < b.pos.column;
                     });
}

}  // namespace

namespace {

// The digits of a whole number too large for a plain Dart text: the shortest digits that read
// back as the same double, followed by the zeros of its exponent.
QString wholeDigits(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    const int exponent = std::stoi(std::string(text.substr(e + 1)));
    const int zeros = exponent - static_cast<int>(digits.size()) + 1;
    if (zeros > 0)
        digits.append(static_cast<std::size_t>(zeros), '0');
    return QString::fromStdString((value < 0 ? "-" : "") + digits);
}

}  // namespace

QString messageNumber(double value) {
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity");
    QString text = core::dartDoubleToQString(value);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    if (text.contains(u"e+"))
        text = wholeDigits(value);  // 1e+21 is written out: 1,000,000,000,000,000,000,000
    if (text.contains(u'e') || text.contains(u'N'))
        return text;
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u',');
    return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}

SourcePos exprStart(const Expr& e) {
    switch (e.kind) {
        case ExprKind::ternary:
            return exprStart(*as<TernaryExpr>(e).condition);
        case ExprKind::binary:
            return exprStart(*as<BinaryExpr>(e).left);
        case ExprKind::at:
            return exprStart(*as<AtExpr>(e).expr);
        case ExprKind::history:
            return exprStart(*as<HistoryExpr>(e).expr);
        case ExprKind::field:
            return exprStart(*as<FieldExpr>(e).target);
        default:
            return e.pos;
    }
}

StrategyCheck checkProgram(StrategyProgram program, const StrategyCatalog& catalog) {
    StrategyCheck check;
    if (!program.errors.empty()) {
        check.errors = program.errors;
        sortErrors(check.errors);
        check.program = std::move(program);
        return check;
    }
    check.program = std::move(program);
    Checker checker(check.program, catalog);
    checker.run();
    check.errors = std::move(checker.errors);
    sortErrors(check.errors);
    if (check.errors.empty())
        check.strategy = std::move(checker.strategy);
    return check;
}

StrategyCheck checkStrategy(QStringView text, const StrategyCatalog& catalog) {
    return checkProgram(parseStrategy(text), catalog);
}

}  // namespace pm::strategy_language
