// The rules of a program's shape: the strategy line first, the lines that may appear once or a
// few times, the lines every strategy needs, its name and its cap.

#include <QString>

#include <cmath>
#include <utility>

#include "strategy_language/checker_internal.h"

namespace pm::strategy_language::check_detail {

namespace {

// Gives the word for the "only one ... line" error. The kinds that fall to the default have their
// own case in checkStructure and never ask for a keyword, so a new kind that may appear once needs
// an entry here. The two weight kinds share a word because they share one slot.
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

}  // namespace

// The strategy line first, the limits on repeated lines, and the lines a strategy needs.
void Checker::checkStructure() {
    // A missing line has no statement to point at, so its error is placed at the start of the
    // program.
    const SourcePos top{1, 1};
    const auto& statements = program_.statements;

    // 1. The strategy line.
    const Statement* strategyLine = nullptr;
    // Only the first strategy line matters here; a second one is reported as a repeat in the pass
    // below. Finding one also proves the list is not empty, which the call to front() further down
    // relies on.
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
        // The pass sorts the statements into the members that the later rules read. They hold
        // plain pointers into the program's statements, so they are valid only as long as those
        // statements live.
        const Statement& s = *ptr;
        switch (s.kind) {
            case StatementKind::calc:
                record(s.pos, QStringLiteral("calc blocks come in phase 2"));
                break;
            case StatementKind::target:
                // The fourth target is reported and a null entry takes the size to 4, so a fifth
                // matches neither branch and passes in silence. The limit is thus reported once,
                // however many targets follow.
                if (targets_.size() == 3) {
                    record(s.pos, QStringLiteral("a strategy has at most 3 targets"));
                    targets_.push_back(nullptr);  // marks the limit as reported
                } else if (targets_.size() < 3) {
                    targets_.push_back(&as<TargetStatement>(s));
                }
                break;
            case StatementKind::let:
                // The 21st let finds 20 in the list and is reported. It is still added, which
                // moves the size past 20 and keeps the 22nd from repeating the error. Inputs work
                // the same way with a limit of 10.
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
                // Both weight forms map to one key, so weight equal next to a weight line counts
                // as a repeat.
                const int key =
                    s.kind == StatementKind::weightEqual ? int(StatementKind::weight) : int(s.kind);
                // The first line of a kind stays in once_. Later ones are reported and dropped, so
                // the remaining rules judge the first.
                if (once_.contains(key)) {
                    record(s.pos, QStringLiteral("only one %1 line").arg(onceKeyword(s.kind)));
                } else {
                    once_.insert(key, &s);
                }
            }
        }
    }
    // The null marker has to go before any other rule runs, because the loops over targets_
    // dereference each entry.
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
        // Trimming decides only whether the name is blank. The length is taken untrimmed and in
        // UTF-16 code units, so outer spaces count towards the 40 and a character outside the
        // basic plane counts as two.
        if (s->name.trimmed().isEmpty() || s->name.size() > 40) {
            record(s->namePos, QStringLiteral("the name must be 1 to 40 characters"));
        }
    }
    if (const auto* s = first<CapStatement>(StatementKind::cap)) {
        // Written as a negated comparison so that NaN fails as well as 0 and negative values.
        // Infinity is more than 0 and passes this test, hence the separate one after it.
        if (!(s->value->value > 0))
            record(s->value->pos, QStringLiteral("cap must be more than 0"));
        else if (std::isinf(s->value->value))
            record(s->value->pos, QStringLiteral("cap is too large to be an amount"));
    }
}

}  // namespace pm::strategy_language::check_detail
