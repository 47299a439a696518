// The rules of declarations: the universe's contracts and categories, inputs and their ranges,
// lets and their parameters, and the bodies of the lets, checked once in the order written.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "strategy_language/checker_internal.h"

namespace pm::strategy_language::check_detail {

namespace {

// Fills the tables that the rest of the Checker reads: universe_, inputs_ and lets_. Inputs and
// lets share one set of names, guarded by declare(). All names are registered before the first let
// body is lowered, so a body that names a later let gets a message about the order, not about an
// unknown name. An error does not stop the pass: an input or let with a fault beyond its name is
// still registered, and a failed body leaves a mark that keeps its uses from adding messages.
const QStringList& reservedNames() {
    static const QStringList names = {
        "and",    "or",   "not",       "true",      "false", "na",     "nz",       "index",
        "on",     "if",   "ascending", "except",    "sell",  "up",     "each",     "equal",
        "ta",     "math", "position",  "dayofweek", "open",  "high",   "low",      "close",
        "volume", "hl2",  "hlc3",      "ohlc4",     "hour",  "minute", "universe", "all"};
    return names;
}

// The names an expression reads, its own parameters aside.
void collectUses(const Expr& e, const QStringList& params, QSet<QString>& uses) {
    switch (e.kind) {
        case ExprKind::name:
            if (!params.contains(as<NameExpr>(e).name))
                uses.insert(as<NameExpr>(e).name);
            break;
        case ExprKind::call: {
            const auto& call = as<CallExpr>(e);
            // Call names go in unfiltered, built-in functions included: reaches() looks each name
            // up in lets_ and passes over those it does not find.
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

}  // namespace

// The universe, then every input before any let, then the bodies of the lets.
void Checker::checkDeclarations() {
    // 6. The universe.
    if (const auto* s = first<UniverseStatement>(StatementKind::universe))
        universe_ = checkUniverse(s->selection);

    // 7, 8. Inputs, then lets, then the lets' bodies.
    for (const InputStatement* s : inputStatements_)
        declareInput(*s);
    // The index is the let's place among the let statements, counted even when an earlier one was
    // refused. invisible() compares it with Ctx::limit to tell earlier lets from later ones.
    for (std::size_t i = 0; i < letStatements_.size(); ++i)
        declareLet(*letStatements_[i], int(i));
    // Written order matters: a body may read the stored values of the lets before it, so those
    // must be filled in first.
    for (const QString& name : letOrder_)
        checkLetBody(lets_[name]);
}

// Records an error on every path that returns no universe. lowerField() relies on that: it counts
// the errors and then dereferences the result.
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
    // checkItem lets an all item pass, so the except list refuses it here.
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

// Only tests the name; the caller inserts it. As inputs come first, a let that shares an input's
// name is the one reported, wherever the two stand in the text.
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
    // Equal ends fail as well: 5..5 is refused. The value is compared only with a range that runs
    // the right way.
    if (!(low < high)) {
        record(s.min->pos, QStringLiteral("input %1's range must go from low to high").arg(s.name));
    } else if (value < low || value > high) {
        record(s.value->pos, QStringLiteral("input %1 = %2 is outside its range %3..%4")
                                 .arg(s.name, s.value->text, s.min->text, s.max->text));
    }
    // Registered even after a range error, so later uses do not add an unknown name message. The
    // input is whole only if its value and both ends are: 10 in 0.5..20 is not, and so cannot be a
    // length.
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
    // Parameters have no type yet, so they are bound to open values. Checks that depend on them
    // wait until lowerCall() lowers the body with real arguments; other mistakes are found here,
    // at their own place.
    for (const QString& p : params)
        open.insert(p, openValue());
    Ctx ctx;
    ctx.params = &open;
    // Lets with a smaller index are visible, the let itself is not: the third let has index 2 and
    // sees 0 and 1.
    ctx.limit = let.index;
    ctx.current = let.statement->name;
    const std::size_t before = errors.size();
    T value = lower(*let.statement->body, ctx);
    const bool failed = value.failed || errors.size() > before;
    // A let with parameters keeps only a flag, since its value depends on the arguments of each
    // call. A plain let stores its value for lowerName() to hand out; a failed one makes its uses
    // fail without a second message.
    if (let.statement->params) {
        let.broken = failed;
    } else {
        let.value = failed ? failedValue() : std::move(value);
    }
}

}  // namespace pm::strategy_language::check_detail
