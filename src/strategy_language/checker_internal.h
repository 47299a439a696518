#pragma once

// The checker's working parts, shared by the files that check each family of rules: what an
// expression checks to, the context a let's body is written out in, and the Checker, which walks
// a program once and collects every error it finds.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "strategy_language/checked_model.h"
#include "strategy_language/checker.h"
#include "strategy_language/functions.h"
#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language::check_detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr int kRuleLineLimit = 1073741824;

inline bool isWhole(double v) {
    return std::isfinite(v) && std::floor(v) == v;
}

// The fields of a function that gives several values, as a message lists them: ".a, .b and .c".
QString outputFields(const StrategyFunction& f);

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

inline Const fixedConst(double v) {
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

inline T failedValue() {
    T t;
    t.failed = true;
    return t;
}

inline T openValue() {
    T t;
    t.open = true;
    t.expr = std::make_shared<ConstExpr>(StrategyType::number, kNaN);
    return t;
}

inline T typed(StrategyExprPtr expr, StrategyType type) {
    T t;
    t.expr = std::move(expr);
    t.type = type;
    return t;
}

inline T constant(const Const& c) {
    T t = typed(std::make_shared<ConstExpr>(StrategyType::number, c.value), StrategyType::number);
    t.constant = c;
    return t;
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

// Checks one parsed program: every error it finds, and the strategy when there are none.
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

    // A program is checked by families of rules, in this order (run() and assemble()
    // in checker.cpp): its shape (checker_structure.cpp), the declarations
    // (checker_declarations.cpp), the rule lines (checker_rule_lines.cpp) and the settings
    // (checker_settings.cpp). Expressions check in checker_expressions.cpp and, for names and
    // calls, checker_names.cpp.
    void checkStructure();
    void checkDeclarations();
    void checkRuleLines();
    void checkSettings();
    void assemble();

    // Declarations.
    std::optional<StrategyUniverse> checkUniverse(const UniverseSelection& selection);
    bool declare(const QString& name, SourcePos pos);
    void declareInput(const InputStatement& s);
    void declareLet(const LetStatement& s, int index);
    void checkLetBody(LetInfo& let);

    // Rule lines.
    void beginRoot() {
        lineWork_ = 0;
        lineExhausted_ = false;
    }
    std::optional<StrategyLine> checkLine(const ExprStatement& s, StrategyLineKind kind,
                                          const QString& keyword);

    // Settings.
    bool checkWhole(const NumberExpr& n, double most, const QString& message);
    void checkTargets();
    void checkTrail(const TrailStatement& s);

    // Expressions.
    T lower(const Expr& e, const Ctx& ctx);
    T lowerTernary(const TernaryExpr& e, const Ctx& ctx);
    T lowerBinary(const BinaryExpr& e, const Ctx& ctx);
    T lowerUnary(const UnaryExpr& e, const Ctx& ctx);
    T lowerAt(const AtExpr& e, const Ctx& ctx);
    T lowerHistory(const HistoryExpr& e, const Ctx& ctx);
    T lowerField(const FieldExpr& e, const Ctx& ctx);

    // Names and calls.
    T lowerName(const NameExpr& e, const Ctx& ctx);
    T lowerCall(const CallExpr& e, const Ctx& ctx);
    T lowerBuiltIn(const CallExpr& e, const StrategyFunction& f, const Ctx& ctx);
    std::optional<T> invisible(const LetInfo& let, const Expr& e, const Ctx& ctx);
    bool reaches(const QString& from, const QString& target) const;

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

}  // namespace pm::strategy_language::check_detail
