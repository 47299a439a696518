#pragma once

#include <QSet>
#include <QString>

#include "strategy_language/checker.h"

namespace pm::strategy_language {

class TestCatalog : public StrategyCatalog {
  public:
    bool isSymbol(const QString& symbol) const override { return symbols.contains(symbol); }
    bool isCategory(const QString& id) const override { return categories.contains(id); }

    QSet<QString> symbols{"BTC", "ETH", "ABC"};
    QSet<QString> categories{"defi", "energy", "tech", "layer-2"};
};

}  // namespace pm::strategy_language
