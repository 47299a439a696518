/*
 * Turns a parsed strategy back into text in one fixed layout. formatStrategy orders the statements
 * by rank, separates the rank groups with blank lines and puts the comments back, while
 * formatStatement writes the line itself. Expressions go through printExpression, which walks the
 * tree with a Printer and also notes where function names stand in the text. Defaults such as 1h
 * are left out and universe items are sorted, so programs that differ only in such details print
 * alike. Nothing here changes the program it is given.
 */
#include "strategy_language/formatter.h"

#include <QSet>
#include <algorithm>

#include "core/number_text.h"
#include "strategy_language/functions.h"
#include "strategy_language/parser.h"

namespace pm::strategy_language {

namespace {

// Only the end is trimmed. Spaces after the # belong to the comment's own indentation and stay; a
// comment of nothing but spaces becomes empty.
QString trimRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

// " on <tf>", left out for 1h, the default. Where the statement takes no timeframe at all the
// written one is kept, 1h too, so that the checker still refuses the formatted line.
QString onPart(const std::optional<StrategyTimeframe>& timeframe, bool takesNone = false) {
    if (!timeframe || (*timeframe == StrategyTimeframe::h1 && !takesNone))
        return {};
    return QStringLiteral(" on ") + timeframeLabel(*timeframe);
}

// The items inside "index(...)". A first item "universe" would read back as the strategy's own
// universe, so a category of that name goes after the item that follows it.
QString indexItems(const UniverseSelection& selection) {
    // The items are already sorted and free of duplicates here, so at most one of them reads
    // "universe".
    QStringList items = sortedItems(selection.items);
    const bool categoryFirst =
        std::any_of(selection.items.begin(), selection.items.end(), [](const UniverseItem& item) {
            return item.kind == UniverseItemKind::category && item.value == u"universe";
        });
    // Swapping just the first two is enough to move the name off the front, and the rest stay in
    // sorted order: "universe, zeta" becomes "zeta, universe".
    if (categoryFirst && items.size() > 1 && items.front() == u"universe")
        items.swapItemsAt(0, 1);
    QString text = items.join(QStringLiteral(", "));
    if (!selection.except.empty())
        text +=
            QStringLiteral(" except ") + sortedItems(selection.except).join(QStringLiteral(", "));
    return text;
}

// Prints the number's own text but picks the word by its value: 1 gives "1 bar", 3 gives "3 bars".
QString units(const NumberExpr& n, const char* singular, const char* plural) {
    return n.text + u' ' + QString::fromLatin1(n.value == 1 ? singular : plural);
}

// Builds the text of one expression in a single walk, appending to text_ and noting name positions
// in names_ as it goes. It keeps only a reference to the inputs, so they must outlive it, and one
// Printer serves one expression.
class Printer {
  public:
    explicit Printer(const InputValues& inputs) : inputs_(inputs) {}

    // wrap tells that the expression is an operand of something larger. It matters only for an
    // input shown with its value, which then needs parentheses to read as one unit. All other
    // parentheses come from group nodes in the tree; nothing is added for operator precedence, so
    // a tree built by hand must contain its own groups.
    void print(const Expr& e, bool wrap) {
        switch (e.kind) {
            case ExprKind::number:
                text_ += as<NumberExpr>(e).text;
                break;
            case ExprKind::boolean:
                text_ += as<BoolExpr>(e).value ? u"true" : u"false";
                break;
            case ExprKind::na:
                text_ += u"na";
                break;
            case ExprKind::symbol:
                text_ += as<SymbolExpr>(e).symbol;
                break;
            case ExprKind::name: {
                const QString& name = as<NameExpr>(e).name;
                // Function names are looked up first, so a name that is both a function and an
                // input prints as the function.
                if (strategyFunctions().find(name)) {
                    recordName(name, true);
                } else if (auto it = inputs_.constFind(name); it != inputs_.constEnd()) {
                    // With len at 20, an operand prints as "(len = 20) * 2", but a lone argument
                    // as "f(len = 20)". The statement formatter passes no inputs, so there the
                    // bare name is printed and the line can be parsed again.
                    if (wrap)
                        text_ += u'(';
                    text_ += name + QStringLiteral(" = ") + *it;
                    if (wrap)
                        text_ += u')';
                } else {
                    // Any other plain name is printed without a span; only function names and the
                    // names of calls are recorded.
                    text_ += name;
                }
                break;
            }
            case ExprKind::call: {
                const auto& call = as<CallExpr>(e);
                // Calls to functions outside the built-in table are recorded too, with the flag
                // false, so a reader of the spans can tell the two apart.
                recordName(call.name, strategyFunctions().find(call.name) != nullptr);
                text_ += u'(';
                for (std::size_t i = 0; i < call.args.size(); ++i) {
                    if (i > 0)
                        text_ += QStringLiteral(", ");
                    // Commas and parentheses already set an argument apart, so it needs no
                    // wrapping. The same holds for the index inside square brackets.
                    print(*call.args[i], false);
                }
                text_ += u')';
                break;
            }
            case ExprKind::field: {
                const auto& field = as<FieldExpr>(e);
                // The target is wrapped because the dot would otherwise seem to belong to the
                // input's value.
                print(*field.target, true);
                text_ += u'.' + field.field;
                break;
            }
            case ExprKind::index: {
                const auto& index = as<IndexExpr>(e);
                text_ += QStringLiteral("index(");
                // An index without a selection stands for the strategy's own universe and is
                // written with that word.
                text_ +=
                    index.selection ? indexItems(*index.selection) : QStringLiteral("universe");
                text_ += u')';
                break;
            }
            case ExprKind::history: {
                const auto& history = as<HistoryExpr>(e);
                print(*history.expr, true);
                text_ += u'[';
                print(*history.index, false);
                text_ += u']';
                break;
            }
            case ExprKind::at: {
                const auto& at = as<AtExpr>(e);
                print(*at.expr, true);
                text_ += u'@' + timeframeLabel(at.timeframe);
                break;
            }
            case ExprKind::unary: {
                const auto& unary = as<UnaryExpr>(e);
                // "not" needs the space to stay a separate word, while the minus sits directly on
                // its operand. Any operator other than "not" prints as a minus.
                text_ += unary.op == u"not" ? QStringLiteral("not ") : QStringLiteral("-");
                print(*unary.operand, true);
                break;
            }
            case ExprKind::binary: {
                const auto& binary = as<BinaryExpr>(e);
                print(*binary.left, true);
                text_ += u' ' + binary.op + u' ';
                print(*binary.right, true);
                break;
            }
            case ExprKind::ternary: {
                const auto& ternary = as<TernaryExpr>(e);
                print(*ternary.condition, true);
                text_ += QStringLiteral(" ? ");
                print(*ternary.then, true);
                text_ += QStringLiteral(" : ");
                print(*ternary.otherwise, true);
                break;
            }
            case ExprKind::group: {
                text_ += u'(';
                // The group writes the parentheses itself, so passing false keeps an input inside
                // it from getting a second pair.
                print(*as<GroupExpr>(e).inner, false);
                text_ += u')';
                break;
            }
        }
    }

    // Moves the text and the spans out, which is why it can be called only on a Printer that is
    // being given up.
    PrintedExpression result() && { return {std::move(text_), std::move(names_)}; }

  private:
    // Must be called at the moment the name is due, since the span is taken from the current
    // length of the text. The start is included and the end is not, both in UTF-16 code units: in
    // "foo(bar(x))" foo spans 0 to 3 and bar 4 to 7.
    void recordName(const QString& name, bool builtIn) {
        const int start = int(text_.size());
        text_ += name;
        names_.push_back({name, start, int(text_.size()), builtIn});
    }

    const InputValues& inputs_;
    QString text_;
    std::vector<NameSpan> names_;
};

QString expr(const ExprStatement& s) {
    return printExpression(*s.expr).text;
}

}  // namespace

// The tens of a rank give the group, the units the order inside it. formatStrategy divides by 10
// to decide where blank lines go, so the number given to a new kind sets both its place and its
// neighbours: 26 and 27 stand together, 27 and 30 are set apart.
int statementRank(const Statement& s) {
    switch (s.kind) {
        case StatementKind::strategy:
            return 0;
        case StatementKind::cap:
            return 1;
        case StatementKind::universe:
            return 2;
        case StatementKind::input:
            return 10;
        case StatementKind::let:
            return 11;
        case StatementKind::calc:
            return 15;
        case StatementKind::skip:
            return 20;
        case StatementKind::score:
            return 21;
        case StatementKind::pick:
            return 22;
        case StatementKind::weight:
        // Both weight forms share a rank because they are two ways of writing the same line.
        case StatementKind::weightEqual:
            return 23;
        case StatementKind::sizeRisk:
            return 24;
        case StatementKind::rebalance:
            return 25;
        case StatementKind::keep:
            return 26;
        case StatementKind::resize:
            return 27;
        case StatementKind::enter:
            return 30;
        case StatementKind::exitIf:
            return 31;
        case StatementKind::exitAfter:
            return 32;
        case StatementKind::add:
            return 33;
        case StatementKind::stop:
            return 40;
        case StatementKind::target:
            return 41;
        case StatementKind::moveStop:
            return 42;
        case StatementKind::trail:
            return 43;
        case StatementKind::wait:
            return 44;
        case StatementKind::kill:
            return 45;
    }
    // Reached only by a kind without a case above, which would then sort behind all others in a
    // group of its own.
    return 99;
}

// Copies the pointers, not the statements, so the program keeps its written order. The sort has to
// be stable: inputs, lets, skips, exits and targets may repeat with equal ranks, and they must
// stay in the order they were written. No pointer may be null.
std::vector<StatementPtr> sortedStatements(const std::vector<StatementPtr>& statements) {
    std::vector<StatementPtr> sorted = statements;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StatementPtr& a, const StatementPtr& b) {
                         return statementRank(*a) < statementRank(*b);
                     });
    return sorted;
}

// The outermost expression is not an operand, so it starts unwrapped. The Printer lives only for
// this call, which keeps its reference to the inputs valid.
PrintedExpression printExpression(const Expr& e, const InputValues& inputs) {
    Printer printer(inputs);
    printer.print(e, false);
    return std::move(printer).result();
}

// Orders by kind first and by value within a kind, then drops repeats. Sorting pointers avoids
// copying the items; they point into the caller's vector and are gone when the function returns.
QStringList sortedItems(const std::vector<UniverseItem>& items) {
    std::vector<const UniverseItem*> order;
    for (const UniverseItem& item : items)
        order.push_back(&item);
    std::stable_sort(order.begin(), order.end(), [](const UniverseItem* a, const UniverseItem* b) {
        if (a->kind != b->kind)
            return a->kind < b->kind;
        return a->value < b->value;  // QString compares UTF-16 code units
    });
    QStringList values;
    QSet<QString> seen;
    for (const UniverseItem* item : order) {
        // Repeats are judged by value alone. A value listed under two kinds prints once, in the
        // place of the kind that sorts first.
        if (seen.contains(item->value))
            continue;
        seen.insert(item->value);
        values.append(item->value);
    }
    return values;
}

// Two selections with the same items in a different order give the same text. The except part
// appears only when it has items.
QString formatUniverse(const UniverseSelection& selection) {
    QString text = sortedItems(selection.items).join(QStringLiteral(", "));
    if (!selection.except.empty()) {
        text +=
            QStringLiteral(" except ") + sortedItems(selection.except).join(QStringLiteral(", "));
    }
    return text;
}

// Returns the statement without its comments and without a closing newline, both of which
// formatStrategy adds. Numbers are printed from their stored text rather than recomputed from the
// value, so no digits change on the way.
QString formatStatement(const Statement& st) {
    switch (st.kind) {
        case StatementKind::strategy:
            return QStringLiteral("strategy \"") + as<StrategyStatement>(st).name + u'"';
        case StatementKind::cap:
            return QStringLiteral("cap ") + as<CapStatement>(st).value->text;
        case StatementKind::universe:
            return QStringLiteral("universe ") +
                   formatUniverse(as<UniverseStatement>(st).selection);
        case StatementKind::input: {
            const auto& s = as<InputStatement>(st);
            // The four texts go into one arg call, which fills all the markers at once, giving for
            // example "input len = 20 (5..50)".
            return QStringLiteral("input %1 = %2 (%3..%4)")
                .arg(s.name, s.value->text, s.min->text, s.max->text);
        }
        case StatementKind::let: {
            const auto& s = as<LetStatement>(st);
            QString text = QStringLiteral("let ") + s.name;
            // A let without a parameter list prints as "let x = ...", one with a list as "let f(a,
            // b) = ...". A list that is present but empty still prints its parentheses.
            if (s.params)
                text += u'(' + s.params->join(QStringLiteral(", ")) + u')';
            return text + QStringLiteral(" = ") + printExpression(*s.body).text;
        }
        case StatementKind::skip: {
            const auto& s = as<ExprStatement>(st);
            return QStringLiteral("skip if ") + expr(s) + onPart(s.timeframe);
        }
        case StatementKind::score: {
            const auto& s = as<ScoreStatement>(st);
            return QStringLiteral("score ") + expr(s) +
                   (s.ascending ? QStringLiteral(" ascending") : QString()) + onPart(s.timeframe);
        }
        case StatementKind::pick: {
            const auto& s = as<PickStatement>(st);
            QString text = QStringLiteral("pick top ") + s.top->text;
            if (s.shortBottom)
                text += QStringLiteral(", short bottom ") + s.shortBottom->text;
            return text;
        }
        case StatementKind::weight: {
            const auto& s = as<ExprStatement>(st);
            return QStringLiteral("weight ") + expr(s) + onPart(s.timeframe);
        }
        case StatementKind::weightEqual:
            return QStringLiteral("weight equal");
        case StatementKind::sizeRisk:
            return QStringLiteral("size risk ") + as<SizeRiskStatement>(st).percent->text +
                   QStringLiteral("% per position");
        case StatementKind::rebalance: {
            const auto& s = as<RebalanceStatement>(st);
            // Used by the daily and weekly forms only. Both parts are padded, so 9 and 5 give
            // "09:05 UTC".
            const QString time =
                core::twoDigits(s.hour) + u':' + core::twoDigits(s.minute) + QStringLiteral(" UTC");
            switch (s.rebalanceKind) {
                case RebalanceKind::hourly:
                    return QStringLiteral("rebalance hourly");
                case RebalanceKind::everyHours:
                    return QStringLiteral("rebalance every %1h").arg(s.hours);
                case RebalanceKind::daily:
                    return QStringLiteral("rebalance daily at ") + time;
                case RebalanceKind::weekly:
                    return QStringLiteral("rebalance weekly on ") + weekdayName(s.weekday) +
                           QStringLiteral(" at ") + time;
            }
            return {};
        }
        case StatementKind::keep:
            return QStringLiteral("keep while rank <= ") + as<KeepStatement>(st).rank->text;
        case StatementKind::resize:
            return QStringLiteral("resize when off by ") + as<ResizeStatement>(st).percent->text +
                   u'%';
        case StatementKind::enter: {
            const auto& s = as<ExprStatement>(st);
            return QStringLiteral("enter only if ") + expr(s) + onPart(s.timeframe);
        }
        case StatementKind::exitIf: {
            const auto& s = as<ExprStatement>(st);
            return QStringLiteral("exit if ") + expr(s) + onPart(s.timeframe);
        }
        case StatementKind::exitAfter: {
            const auto& s = as<ExitAfterStatement>(st);
            QString count;
            switch (s.unit) {
                case ExitAfterUnit::bars:
                    count = units(*s.count, "bar", "bars");
                    break;
                case ExitAfterUnit::hours:
                    count = units(*s.count, "hour", "hours");
                    break;
                case ExitAfterUnit::days:
                    count = units(*s.count, "day", "days");
                    break;
            }
            // The flag is true for hours and days, which take no timeframe: a written "on 1h"
            // survives there, while after bars it is dropped as the default.
            return QStringLiteral("exit after ") + count +
                   onPart(s.timeframe, s.unit != ExitAfterUnit::bars);
        }
        case StatementKind::add: {
            const auto& s = as<AddStatement>(st);
            // The timeframe belongs to the condition and so comes before the first comma, ahead of
            // the count and the percentage.
            return QStringLiteral("add if ") + expr(s) + onPart(s.timeframe) +
                   QStringLiteral(", up to ") + units(*s.times, "time", "times") +
                   QStringLiteral(", ") + s.percent->text + QStringLiteral("% each");
        }
        case StatementKind::stop: {
            const auto& s = as<ExprStatement>(st);
            return QStringLiteral("stop ") + expr(s) + onPart(s.timeframe);
        }
        case StatementKind::target: {
            const auto& s = as<TargetStatement>(st);
            QString text = QStringLiteral("target ") + expr(s) + onPart(s.timeframe);
            if (s.sell)
                text += QStringLiteral(", sell ") + s.sell->text + u'%';
            return text;
        }
        case StatementKind::moveStop:
            return QStringLiteral("move stop to entry after first target");
        case StatementKind::trail: {
            const auto& s = as<TrailStatement>(st);
            const QString unit =
                s.unit == TrailUnit::atr ? QStringLiteral("atr") : QStringLiteral("ticks");
            // The second marker appears twice and is filled with the unit both times: "trail after
            // 2 atr by 1 atr". A trail in ticks takes no timeframe, so a written one is kept, 1h
            // included.
            QString text =
                QStringLiteral("trail after %1 %2 by %3 %2").arg(s.after->text, unit, s.by->text) +
                onPart(s.timeframe, s.unit == TrailUnit::ticks);
            if (s.breakeven)
                text += QStringLiteral(", breakeven");
            return text;
        }
        case StatementKind::wait:
            return QStringLiteral("after exit wait ") +
                   units(*as<WaitStatement>(st).count, "rebalance", "rebalances");
        case StatementKind::kill:
            return QStringLiteral("kill at drawdown ") + as<KillStatement>(st).percent->text + u'%';
        case StatementKind::calc:
            // The lines of a calc block are joined as they are stored, with no formatting of their
            // content.
            return as<CalcStatement>(st).lines.join(u'\n');
    }
    return {};
}

QString formatStrategy(const StrategyProgram& program) {
    QString out;
    // -1 means that nothing has been printed yet, which keeps a blank line from opening the text.
    int previousGroup = -1;
    for (const StatementPtr& statement : sortedStatements(program.statements)) {
        // Pick at 22 and rebalance at 25 both give 2 and stay together; exit if at 31 gives 3 and
        // starts a new block.
        const int group = statementRank(*statement) / 10;
        if (previousGroup >= 0 && group != previousGroup)
            out += u'\n';
        previousGroup = group;
        // The comments are stored on the statement, so they move with it when sorting changes its
        // place. Their text is held without the #, which is put back here.
        for (const QString& comment : statement->comments)
            out += u'#' + trimRight(comment) + u'\n';
        out += formatStatement(*statement);
        // A comment on the same line must come after the whole statement, since anything behind
        // the # would be read as part of it.
        if (statement->comment)
            out += QStringLiteral(" #") + trimRight(*statement->comment);
        out += u'\n';
    }
    // Comments held by the program itself rather than by a statement go last. The blank line
    // before them is left out when no statement was printed, so a program of comments alone starts
    // with its first comment, and an empty program gives an empty text.
    if (!program.comments.isEmpty()) {
        if (previousGroup >= 0)
            out += u'\n';
        for (const QString& comment : program.comments)
            out += u'#' + trimRight(comment) + u'\n';
    }
    return out;
}

}  // namespace pm::strategy_language
