#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"
#include "strategy_language/formatter.h"
#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language {

enum class RenderSection { setup, inputs, ranking, entries, brackets };
QString renderSectionName(RenderSection section);

struct RenderedExpression {
    QString text;
    std::vector<NameSpan> names;

    static RenderedExpression of(const Expr& expr, const InputValues& inputs);
    core::Json toJson() const;
};

// One argument value: a number, a whole number, a text, a flag, a list of texts or an expression.
using RenderArg = std::variant<double, int, QString, bool, QStringList, RenderedExpression>;

struct RenderedRule {
    RenderSection section = RenderSection::setup;
    QString key;
    std::vector<std::pair<QString, RenderArg>> args;  // in their listed order
    std::optional<int> line;

    const RenderArg* arg(QStringView name) const;
    core::Json toJson() const;
};

// One rule per statement in canonical order, plus the implied cap and weight rules.
std::vector<RenderedRule> renderStrategy(const StrategyProgram& program);

}  // namespace pm::strategy_language
