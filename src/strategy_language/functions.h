#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language {

enum class ArgKind { series, length, count, constant, condition };

struct FunctionParam {
    QString name;
    ArgKind kind = ArgKind::series;
    std::optional<int> min;
    std::optional<int> max;
    bool minExclusive = false;
    std::optional<int> defaultValue;

    // The bounds that apply: the parameter's own, else its kind's.
    double lowerBound() const;
    double upperBound() const;
};

// Argument values (one per parameter) and the timeframe the call is evaluated on.
using LookbackRule = std::function<long long(const std::vector<long long>&, StrategyTimeframe)>;
using WarmupRule = std::function<long long(const std::vector<long long>&)>;

struct StrategyFunction {
    QString name;
    std::vector<FunctionParam> params;
    QStringList outputs;
    StrategyType result = StrategyType::number;
    bool bare = false;
    bool readsBars = false;
    LookbackRule lookback;
    WarmupRule warmup;

    QString signature() const;
    int minArgs() const;
    int maxArgs() const { return int(params.size()); }
};

// The 49 built-ins in their listed order; built once, read-only afterwards.
class StrategyFunctions {
  public:
    const StrategyFunction* find(QStringView name) const;
    const std::vector<StrategyFunction>& all() const { return functions_; }
    std::size_t size() const { return functions_.size(); }

    static const StrategyFunctions& instance();

  private:
    StrategyFunctions();
    std::vector<StrategyFunction> functions_;
    QHash<QString, std::size_t> byName_;
};

inline const StrategyFunctions& strategyFunctions() {
    return StrategyFunctions::instance();
}

}  // namespace pm::strategy_language
