#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

#include "strategy_language/checked_model.h"
#include "strategy_language/syntax_tree.h"

namespace pm::strategy_language {

// Which contracts and categories exist; the app answers it from its contract catalog.
class StrategyCatalog {
  public:
    virtual ~StrategyCatalog() = default;
    virtual bool isSymbol(const QString& symbol) const = 0;
    virtual bool isCategory(const QString& id) const = 0;
};

struct StrategyCheck {
    StrategyProgram program;
    std::vector<StrategyError> errors;  // sorted by line, then column; stable
    std::optional<Strategy> strategy;   // present exactly when there are no errors
};

// Work the checker may spend on one rule line or let body (and on a whole program) once lets
// are written out at their calls. Normal strategies use a small fraction; a chain of lets that
// doubles at every level ends with a located message instead of running for minutes.
inline constexpr int kCheckWorkPerLine = 20000;
inline constexpr int kCheckWorkPerProgram = 2000000;
inline constexpr int kMaxLetNesting = 21;  // 20 lets at most, each written out once
inline constexpr int kMaxCheckDepth = 2048;  // nested parts of a line once its lets are written out

StrategyCheck checkStrategy(QStringView text, const StrategyCatalog& catalog);
StrategyCheck checkProgram(StrategyProgram program, const StrategyCatalog& catalog);

// Numbers in messages: 1440 gives "1,440", 150.5 gives "150.5", -2500 gives "-2,500".
QString messageNumber(double value);

// Where a message about an expression points.
SourcePos exprStart(const Expr& expr);

}  // namespace pm::strategy_language
