#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "strategy_language/checker.h"

namespace pm::app::strategy {

// The contracts and categories a strategy may name, as the strategy endpoint listed them.
// Immutable; the checker asks it whether a name is a symbol or a category.
class ClientStrategyCatalog final : public strategy_language::StrategyCatalog {
  public:
    // The categories every catalog knows, whatever the contracts say.
    static const QStringList& fixedCategories();

    explicit ClientStrategyCatalog(std::vector<api::StrategyContractWire> contracts);

    // The one catalog without contracts (its categories are the fixed ones).
    static const std::shared_ptr<const ClientStrategyCatalog>& empty();

    bool isSymbol(const QString& symbol) const override { return bySymbol_.contains(symbol); }
    bool isCategory(const QString& id) const override { return categorySet_.contains(id); }
    // The contract of the symbol (the last one listed with it), or none.
    std::optional<api::StrategyContractWire> operator[](const QString& symbol) const;

    const std::vector<api::StrategyContractWire>& contracts() const { return contracts_; }
    // Every contract's symbol in code-unit order; a symbol listed twice stands there twice.
    const QStringList& symbols() const { return symbols_; }
    // The fixed categories and those of the contracts, once each, in code-unit order.
    const QStringList& categories() const { return categories_; }

  private:
    std::vector<api::StrategyContractWire> contracts_;
    QHash<QString, qsizetype> bySymbol_;  // index into contracts_
    QStringList symbols_;
    QStringList categories_;
    QSet<QString> categorySet_;
};

}  // namespace pm::app::strategy
