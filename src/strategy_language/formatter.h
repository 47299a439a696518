#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language {

// One function name inside a printed expression; start and end count UTF-16 units.
struct NameSpan {
    QString name;
    int start = 0;
    int end = 0;
    bool builtIn = false;

    friend bool operator==(const NameSpan&, const NameSpan&) = default;
};

struct PrintedExpression {
    QString text;
    std::vector<NameSpan> names;
};

// Input name to the text of its current value.
using InputValues = QHash<QString, QString>;

QString formatStrategy(const StrategyProgram& program);
QString formatStatement(const Statement& statement);
int statementRank(const Statement& statement);
PrintedExpression printExpression(const Expr& expr, const InputValues& inputs = {});
QString formatUniverse(const UniverseSelection& selection);
QStringList sortedItems(const std::vector<UniverseItem>& items);

// The statements sorted by rank, equal ranks in source order.
std::vector<StatementPtr> sortedStatements(const std::vector<StatementPtr>& statements);

}  // namespace pm::strategy_language
