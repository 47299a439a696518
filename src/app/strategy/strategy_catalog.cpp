#include "app/strategy/strategy_catalog.h"

#include <algorithm>

namespace pm::app::strategy {

const QStringList& ClientStrategyCatalog::fixedCategories() {
    static const QStringList ids{
        QStringLiteral("agents"),    QStringLiteral("ai"),         QStringLiteral("databases"),
        QStringLiteral("dev-tools"), QStringLiteral("frameworks"), QStringLiteral("indices"),
        QStringLiteral("languages"), QStringLiteral("models"),     QStringLiteral("runtimes")};
    return ids;
}

ClientStrategyCatalog::ClientStrategyCatalog(std::vector<api::StrategyContractWire> contracts)
    : contracts_(std::move(contracts)) {
    categories_ = fixedCategories();
    categorySet_ = QSet<QString>(categories_.begin(), categories_.end());
    for (qsizetype i = 0; i < qsizetype(contracts_.size()); ++i) {
        const api::StrategyContractWire& contract = contracts_[std::size_t(i)];
        bySymbol_.insert(contract.symbol, i);
        symbols_.append(contract.symbol);
        if (!categorySet_.contains(contract.category)) {
            categorySet_.insert(contract.category);
            categories_.append(contract.category);
        }
    }
    // QString's operator< compares UTF-16 code units.
    std::sort(symbols_.begin(), symbols_.end());
    std::sort(categories_.begin(), categories_.end());
}

const std::shared_ptr<const ClientStrategyCatalog>& ClientStrategyCatalog::empty() {
    static const auto* const none = new std::shared_ptr<const ClientStrategyCatalog>(
        std::make_shared<const ClientStrategyCatalog>(std::vector<api::StrategyContractWire>{}));
    return *none;
}

std::optional<api::StrategyContractWire> ClientStrategyCatalog::operator[](
    const QString& symbol) const {
    const auto found = bySymbol_.constFind(symbol);
    if (found == bySymbol_.constEnd()) {
        return std::nullopt;
    }
    return contracts_[std::size_t(*found)];
}

}  // namespace pm::app::strategy
