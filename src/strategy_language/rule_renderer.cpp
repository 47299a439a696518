/*
 * Turns a parsed strategy program into a flat list of rules, each with a section, a key, named
 * arguments and a source line, and can write them as JSON. renderStrategy builds one Renderer,
 * which first gathers the program's inputs and lets, then renders the statements one by one in the
 * order sortedStatements gives. Where the program has no cap or no weighting, it slips in a rule
 * of its own that carries no line. Expressions are printed with the input values at hand, and a
 * "bars" argument tells how much of the expression depends on the line's own timeframe. The lets
 * are held as pointers into the program, so it must outlive the Renderer.
 */
#include "strategy_language/rule_renderer.h"

#include <QHash>
#include <QSet>

#include "core/number_text.h"
#include "strategy_language/functions.h"
#include "strategy_language/parser.h"

namespace pm::strategy_language {

namespace {

// Let bodies that name further lets are followed at most this deep; past it the answer is the
// safe "reads bars", so a long chain of lets cannot exhaust the stack.
constexpr int kMaxLetExpansion = 64;

// What a name can stand for besides a parameter or a built-in. Filled once in the Renderer
// constructor and left unchanged afterwards, which the answers cached in BarsReader rely on.
struct Scope {
    InputValues inputs;
    // Points at the program's own statements without owning them. With two lets of one name the
    // later insert replaces the earlier one.
    QHash<QString, const LetStatement*> lets;
};

// Looks for an "@" in the expression as written. Names and called lets are not followed into their
// bodies, only call arguments are searched; a kind without a case here counts as holding none.
bool containsAt(const Expr& e) {
    switch (e.kind) {
        case ExprKind::at:
            return true;
        case ExprKind::call:
            for (const ExprPtr& a : as<CallExpr>(e).args) {
                if (containsAt(*a))
                    return true;
            }
            return false;
        case ExprKind::field:
            return containsAt(*as<FieldExpr>(e).target);
        case ExprKind::history:
            return containsAt(*as<HistoryExpr>(e).expr) || containsAt(*as<HistoryExpr>(e).index);
        case ExprKind::unary:
            return containsAt(*as<UnaryExpr>(e).operand);
        case ExprKind::binary:
            return containsAt(*as<BinaryExpr>(e).left) || containsAt(*as<BinaryExpr>(e).right);
        case ExprKind::ternary: {
            const auto& t = as<TernaryExpr>(e);
            return containsAt(*t.condition) || containsAt(*t.then) || containsAt(*t.otherwise);
        }
        case ExprKind::group:
            return containsAt(*as<GroupExpr>(e).inner);
        default:
            return false;
    }
}

// Whether an expression reads the line's own bars outside every "@".
class BarsReader {
  public:
    explicit BarsReader(const Scope& scope) : scope_(scope) {}

    // Answers true as soon as one part reads bars, and also wherever it can't tell, such as for an
    // unknown name or function. "params" are the parameters of the let whose body is being walked,
    // and the list is empty for a statement's own expression.
    bool reads(const Expr& e, const QStringList& params) {
        switch (e.kind) {
            // These count as bar reads by their kind alone, so whatever they contain needs no
            // walk.
            case ExprKind::history:
            case ExprKind::index:
            case ExprKind::symbol:
                return true;
            // Nothing below an "@" is visited: its content is not a read of the line's own bars,
            // even if it names a price.
            case ExprKind::at:
            case ExprKind::na:
            case ExprKind::boolean:
            case ExprKind::number:
                return false;
            case ExprKind::group:
                return reads(*as<GroupExpr>(e).inner, params);
            case ExprKind::field:
                return reads(*as<FieldExpr>(e).target, params);
            case ExprKind::unary:
                return reads(*as<UnaryExpr>(e).operand, params);
            case ExprKind::binary:
                return reads(*as<BinaryExpr>(e).left, params) ||
                       reads(*as<BinaryExpr>(e).right, params);
            case ExprKind::ternary: {
                const auto& t = as<TernaryExpr>(e);
                return reads(*t.condition, params) || reads(*t.then, params) ||
                       reads(*t.otherwise, params);
            }
            case ExprKind::name: {
                const QString& name = as<NameExpr>(e).name;
                // Parameters come first, so one that shares its name with a let hides that let. A
                // parameter is no read in itself, because the call case checks the argument passed
                // for it.
                if (params.contains(name) || scope_.inputs.contains(name))
                    return false;
                if (const LetStatement* let = scope_.lets.value(name))
                    return expand(*let);
                // Neither parameter, input nor let: treated as a built-in series, which reads
                // bars.
                return true;
            }
            case ExprKind::call: {
                const auto& call = as<CallExpr>(e);
                // Arguments are judged with the caller's parameters, before the callee is looked
                // up. For a let f(x) with the body x + 1, f(2) gives false, since the 2, the x and
                // the 1 all read nothing; passing an argument that reads bars gives true here
                // already.
                for (const ExprPtr& a : call.args) {
                    if (reads(*a, params))
                        return true;
                }
                // A let wins over a built-in function of the same name, so this lookup has to stay
                // ahead of the two checks below.
                if (const LetStatement* let = scope_.lets.value(call.name))
                    return expand(*let);
                if (call.name.startsWith(u"ta."))
                    return true;
                if (const StrategyFunction* f = strategyFunctions().find(call.name))
                    return f->readsBars;
                // A function found in no table is assumed to read bars.
                return true;
            }
        }
        // Reached only by a kind without a case above, and takes the same cautious answer.
        return true;
    }

  private:
    // A let's answer does not depend on where it is named (its own parameters are the only
    // ones in scope), so each let is walked once.
    bool expand(const LetStatement& let) {
        // Must come before the guard below, so a let already answered costs no depth and isn't
        // mistaken for a cycle.
        if (auto it = done_.constFind(&let); it != done_.constEnd())
            return *it;
        // Stops a let that leads back to itself, directly or through others, as well as a chain
        // that is too deep. The true returned here passes up through every let still being
        // expanded, since one reading part is enough to decide the whole.
        if (expanding_.contains(&let) || expanding_.size() >= kMaxLetExpansion)
            return true;
        // Marked before the walk so that a reference back to this let is noticed, and unmarked
        // after it so that the set's size stays equal to the current depth.
        expanding_.insert(&let);
        // A let without parameters gets an empty list; the temporary lives until reads returns.
        // The caller's parameters are deliberately not handed down, as they mean nothing inside
        // this body.
        const bool result = reads(*let.body, let.params.value_or(QStringList()));
        expanding_.remove(&let);
        done_.insert(&let, result);
        return result;
    }

    // A reference, so lets and inputs added after construction are still seen. The Scope must live
    // as long as this object.
    const Scope& scope_;
    // The lets on the current path from the starting expression down.
    QSet<const LetStatement*> expanding_;
    QHash<const LetStatement*, bool> done_;
};

// A line that names no timeframe is shown with the one-hour label.
QString timeframeText(const std::optional<StrategyTimeframe>& tf) {
    return timeframeLabel(tf.value_or(StrategyTimeframe::h1));
}

QStringList itemsOfKind(const std::vector<UniverseItem>& items, UniverseItemKind kind) {
    std::vector<UniverseItem> chosen;
    for (const UniverseItem& item : items) {
        if (item.kind == kind)
            chosen.push_back(item);
    }
    return sortedItems(chosen);
}

class Renderer {
  public:
    // Reads the whole program before anything is rendered, so a line may refer to an input or let
    // that stands further down. bars_ is given scope_ while that is still empty, which works
    // because it only keeps the reference.
    explicit Renderer(const StrategyProgram& program) : bars_(scope_) {
        for (const StatementPtr& s : program.statements) {
            if (s->kind == StatementKind::input) {
                const auto& input = as<InputStatement>(*s);
                // Stores the number's text, for printing inside expressions; the input rule itself
                // sends the numeric value.
                scope_.inputs.insert(input.name, input.value->text);
            } else if (s->kind == StatementKind::let) {
                const auto& let = as<LetStatement>(*s);
                scope_.lets.insert(let.name, &let);
            }
        }
    }

    // Maps one statement to one rule. Keys and argument names go into the JSON exactly as spelled
    // here, so renaming one changes the output format.
    RenderedRule render(const Statement& st) {
        RenderedRule rule{RenderSection::setup, {}, {}, st.pos.line};
        auto add = [&rule](const char* name, RenderArg value) {
            rule.args.emplace_back(QString::fromLatin1(name), std::move(value));
        };
        // The three arguments shared by the lines built around an expression; add and target
        // append their own after them.
        auto exprArgs = [&](const ExprStatement& s) {
            add("expr", RenderedExpression::of(*s.expr, scope_.inputs));
            add("timeframe", timeframeText(s.timeframe));
            add("bars", barsOf(*s.expr));
        };
        auto set = [&rule](RenderSection section, const char* key) {
            rule.section = section;
            rule.key = QString::fromLatin1(key);
        };
        using S = RenderSection;
        switch (st.kind) {
            case StatementKind::strategy:
                set(S::setup, "strategy");
                add("name", as<StrategyStatement>(st).name);
                break;
            case StatementKind::cap:
                set(S::setup, "cap");
                add("amount", as<CapStatement>(st).value->value);
                break;
            case StatementKind::universe: {
                const UniverseSelection& selection = as<UniverseStatement>(st).selection;
                set(S::setup, "universe");
                bool all = false;
                // Only the included items can set this flag; an "all" among the exceptions has no
                // effect on it.
                for (const UniverseItem& item : selection.items)
                    all = all || item.kind == UniverseItemKind::all;
                add("all", all);
                add("categories", itemsOfKind(selection.items, UniverseItemKind::category));
                add("symbols", itemsOfKind(selection.items, UniverseItemKind::symbol));
                add("exceptCategories", itemsOfKind(selection.except, UniverseItemKind::category));
                add("exceptSymbols", itemsOfKind(selection.except, UniverseItemKind::symbol));
                break;
            }
            case StatementKind::input: {
                const auto& s = as<InputStatement>(st);
                set(S::inputs, "input");
                add("name", s.name);
                add("value", s.value->value);
                add("min", s.min->value);
                add("max", s.max->value);
                break;
            }
            case StatementKind::let: {
                const auto& s = as<LetStatement>(st);
                add("name", s.name);
                // What counts is whether a parameter list is present, not whether it has entries,
                // so an empty list still renders as "function".
                if (!s.params) {
                    set(S::inputs, "let");
                    add("expr", RenderedExpression::of(*s.body, scope_.inputs));
                } else {
                    set(S::inputs, "function");
                    add("params", *s.params);
                    // A copy of the inputs without those hidden by a parameter. With an input n of
                    // 20 and a function whose parameter is also n, the printer must not be given
                    // 20 for the n in the body.
                    InputValues visible = scope_.inputs;
                    for (const QString& p : *s.params)
                        visible.remove(p);
                    add("expr", RenderedExpression::of(*s.body, visible));
                }
                break;
            }
            case StatementKind::calc:
                set(S::inputs, "calc");
                add("code", as<CalcStatement>(st).lines.join(u'\n'));
                break;
            case StatementKind::skip:
                set(S::ranking, "skip");
                exprArgs(as<ExprStatement>(st));
                break;
            case StatementKind::score:
                set(S::ranking, as<ScoreStatement>(st).ascending ? "scoreAscending" : "score");
                exprArgs(as<ExprStatement>(st));
                break;
            case StatementKind::pick: {
                const auto& s = as<PickStatement>(st);
                set(S::ranking, s.shortBottom ? "pickTopShortBottom" : "pickTop");
                add("top", s.top->value);
                if (s.shortBottom)
                    add("bottom", s.shortBottom->value);
                break;
            }
            case StatementKind::weight:
                set(S::ranking, "weight");
                exprArgs(as<ExprStatement>(st));
                break;
            case StatementKind::weightEqual:
                set(S::ranking, "weightEqual");
                break;
            case StatementKind::sizeRisk:
                set(S::ranking, "sizeRisk");
                add("percent", as<SizeRiskStatement>(st).percent->value);
                break;
            case StatementKind::rebalance: {
                const auto& s = as<RebalanceStatement>(st);
                // Worked out for every kind of rebalance, but only the daily and weekly rules send
                // it.
                const QString time = core::twoDigits(s.hour) + u':' + core::twoDigits(s.minute);
                switch (s.rebalanceKind) {
                    case RebalanceKind::hourly:
                        set(S::ranking, "rebalanceHourly");
                        break;
                    case RebalanceKind::everyHours:
                        set(S::ranking, "rebalanceEvery");
                        add("hours", s.hours);
                        break;
                    case RebalanceKind::daily:
                        set(S::ranking, "rebalanceDaily");
                        add("time", time);
                        break;
                    case RebalanceKind::weekly:
                        set(S::ranking, "rebalanceWeekly");
                        // Days count from 1, so 1 is sent as "monday" and 7 as "sunday".
                        add("day", weekdayName(s.weekday));
                        add("time", time);
                        break;
                }
                break;
            }
            case StatementKind::keep:
                set(S::ranking, "keep");
                add("rank", as<KeepStatement>(st).rank->value);
                break;
            case StatementKind::resize:
                set(S::ranking, "resize");
                add("percent", as<ResizeStatement>(st).percent->value);
                break;
            case StatementKind::enter:
                set(S::entries, "enter");
                exprArgs(as<ExprStatement>(st));
                break;
            case StatementKind::exitIf:
                set(S::entries, "exitIf");
                exprArgs(as<ExprStatement>(st));
                break;
            case StatementKind::exitAfter: {
                const auto& s = as<ExitAfterStatement>(st);
                switch (s.unit) {
                    // Only a count in bars needs a timeframe to have a length; hours and days
                    // stand by themselves.
                    case ExitAfterUnit::bars:
                        set(S::entries, "exitAfterBars");
                        add("count", s.count->value);
                        add("timeframe", timeframeText(s.timeframe));
                        break;
                    case ExitAfterUnit::hours:
                        set(S::entries, "exitAfterHours");
                        add("count", s.count->value);
                        break;
                    case ExitAfterUnit::days:
                        set(S::entries, "exitAfterDays");
                        add("count", s.count->value);
                        break;
                }
                break;
            }
            case StatementKind::add: {
                const auto& s = as<AddStatement>(st);
                set(S::entries, "add");
                exprArgs(s);
                add("times", s.times->value);
                add("percent", s.percent->value);
                break;
            }
            case StatementKind::stop:
                set(S::brackets, "stop");
                exprArgs(as<ExprStatement>(st));
                break;
            case StatementKind::target: {
                const auto& s = as<TargetStatement>(st);
                set(S::brackets, s.sell ? "targetSell" : "target");
                exprArgs(s);
                if (s.sell)
                    add("percent", s.sell->value);
                break;
            }
            case StatementKind::moveStop:
                set(S::brackets, "moveStopToEntry");
                break;
            case StatementKind::trail: {
                const auto& s = as<TrailStatement>(st);
                set(S::brackets, s.unit == TrailUnit::atr ? "trailAtr" : "trailTicks");
                add("after", s.after->value);
                add("by", s.by->value);
                // The timeframe is sent only for the ATR unit; a distance in ticks depends on no
                // bars.
                if (s.unit == TrailUnit::atr)
                    add("timeframe", timeframeText(s.timeframe));
                add("breakeven", s.breakeven);
                break;
            }
            case StatementKind::wait:
                set(S::brackets, "afterExitWait");
                add("rebalances", as<WaitStatement>(st).count->value);
                break;
            case StatementKind::kill:
                set(S::brackets, "killAtDrawdown");
                add("percent", as<KillStatement>(st).percent->value);
                break;
        }
        return rule;
    }

  private:
    // "all" means no "@" is written in the expression, "rest" that there is one but other parts
    // read the line's own bars, and "none" that nothing outside the "@" parts does. An "@" part
    // compared with the number 5 gives "none"; compared with a built-in price name it gives
    // "rest".
    QString barsOf(const Expr& e) {
        if (!containsAt(e))
            return QStringLiteral("all");
        return bars_.reads(e, {}) ? QStringLiteral("rest") : QStringLiteral("none");
    }

    // Has to be declared before bars_, since members are built in declaration order and bars_
    // binds to it.
    Scope scope_;
    BarsReader bars_;
};

core::Json argToJson(const RenderArg& value) {
    // The branches are chosen at compile time, so toStdString or toJson is never compiled for a
    // type that lacks it. Whatever is no string, list or expression goes to Json as it is.
    return std::visit(
        [](const auto& v) -> core::Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                return v.toStdString();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                core::Json list = core::Json::array();
                for (const QString& s : v)
                    list.push_back(s.toStdString());
                return list;
            } else if constexpr (std::is_same_v<T, RenderedExpression>) {
                return v.toJson();
            } else {
                return v;
            }
        },
        value);
}

}  // namespace

QString renderSectionName(RenderSection section) {
    switch (section) {
        case RenderSection::setup:
            return QStringLiteral("setup");
        case RenderSection::inputs:
            return QStringLiteral("inputs");
        case RenderSection::ranking:
            return QStringLiteral("ranking");
        case RenderSection::entries:
            return QStringLiteral("entries");
        case RenderSection::brackets:
            return QStringLiteral("brackets");
    }
    // Reached only by a value outside the enumerators, which gives an empty name.
    return {};
}

// Text and name spans come from the same print and must stay together, because the spans are
// positions in that text.
RenderedExpression RenderedExpression::of(const Expr& expr, const InputValues& inputs) {
    PrintedExpression printed = printExpression(expr, inputs);
    return {std::move(printed.text), std::move(printed.names)};
}

core::Json RenderedExpression::toJson() const {
    // Created as an array explicitly, so an expression without names gives an empty list and not
    // null.
    core::Json list = core::Json::array();
    for (const NameSpan& span : names) {
        list.push_back(core::Json{{"name", span.name.toStdString()},
                                  {"start", span.start},
                                  {"end", span.end},
                                  {"builtIn", span.builtIn}});
    }
    return core::Json{{"text", text.toStdString()}, {"names", std::move(list)}};
}

// Searches in order and returns the first match, or null when the rule has no such argument. The
// pointer leads into args and is lost when that list changes or the rule goes away.
const RenderArg* RenderedRule::arg(QStringView name) const {
    for (const auto& [key, value] : args) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

core::Json RenderedRule::toJson() const {
    // Explicitly an object, so a rule without arguments such as "weightEqual" still writes an
    // empty one.
    core::Json argsJson = core::Json::object();
    for (const auto& [name, value] : args)
        argsJson[name.toStdString()] = argToJson(value);
    core::Json json;
    json["section"] = renderSectionName(section).toStdString();
    json["key"] = key.toStdString();
    json["args"] = std::move(argsJson);
    // Null marks a rule that renderStrategy added and that no line of the text stands for.
    json["line"] = line ? core::Json(*line) : core::Json(nullptr);
    return json;
}

std::vector<RenderedRule> renderStrategy(const StrategyProgram& program) {
    bool hasCap = false;
    bool hasWeightOrSize = false;
    // The whole program is scanned before rendering, since a cap or weight may come after the line
    // whose rendering depends on its absence.
    for (const StatementPtr& s : program.statements) {
        hasCap = hasCap || s->kind == StatementKind::cap;
        hasWeightOrSize = hasWeightOrSize || s->kind == StatementKind::weight ||
                          s->kind == StatementKind::weightEqual ||
                          s->kind == StatementKind::sizeRisk;
    }
    // One Renderer serves all statements, so a let used on several lines is walked for bar reads
    // only once.
    Renderer renderer(program);
    std::vector<RenderedRule> rules;
    for (const StatementPtr& s : sortedStatements(program.statements)) {
        rules.push_back(renderer.render(*s));
        // The added rule follows the strategy line directly; a program without that line gets no
        // cap rule here.
        if (s->kind == StatementKind::strategy && !hasCap) {
            rules.push_back(
                {RenderSection::setup, QStringLiteral("capAllMargin"), {}, std::nullopt});
        }
        // Uses the same key as a written equal weighting, so the two differ only in the missing
        // line number.
        if (s->kind == StatementKind::pick && !hasWeightOrSize) {
            rules.push_back(
                {RenderSection::ranking, QStringLiteral("weightEqual"), {}, std::nullopt});
        }
    }
    return rules;
}

}  // namespace pm::strategy_language
