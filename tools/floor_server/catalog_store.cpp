#include "floor_server/catalog_store.h"

#include <QFile>

#include <stdexcept>

#include "core/json.h"

namespace pm::floor {

namespace {

QHash<QString, QString> namesOf(const core::Json& object, const QString& english) {
    QHash<QString, QString> names;
    if (const auto it = object.find("names"); it != object.end() && it->is_object()) {
        for (const auto& [language, name] : it->items()) {
            names.insert(QString::fromStdString(language),
                         QString::fromStdString(core::asString(name, "a name")));
        }
    }
    names.insert(QStringLiteral("en"), english);
    return names;
}

QString nameIn(const QHash<QString, QString>& names, const QString& language) {
    if (const auto it = names.find(language); it != names.end()) {
        return *it;
    }
    const QString primary = language.section(u'-', 0, 0).section(u'_', 0, 0);
    if (const auto it = names.find(primary); it != names.end()) {
        return *it;
    }
    return names.value(QStringLiteral("en"));
}

}  // namespace

CatalogStore CatalogStore::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    CatalogStore store;
    try {
        const core::Json root = core::parseJson(file.readAll());
        for (const core::Json& entry : core::readArray(root, "categories")) {
            const QString code = core::readQString(entry, "code");
            store.categories_.push_back({code, namesOf(entry, core::readQString(entry, "name"))});
        }
        for (const core::Json& entry : core::readArray(root, "contracts")) {
            ContractSpec spec;
            // The entry is the contract's catalog record plus the names and the simulation.
            spec.wire = api::ContractWire::fromJson(entry);
            spec.names = namesOf(entry, spec.wire.name);
            const core::Json& sim = core::readObject(entry, "sim");
            spec.startPrice = core::readDouble(sim, "startPrice");
            spec.dailyVolatility = core::readDouble(sim, "dailyVolatility");
            spec.tradesPerSecond = core::readDouble(sim, "tradesPerSecond");
            if (!(spec.wire.tickSize > 0) || !(spec.startPrice > spec.wire.tickSize)) {
                throw std::runtime_error(spec.wire.symbol.toStdString() +
                                         ": the tick size and start price must be positive");
            }
            store.contracts_.push_back(std::move(spec));
        }
        for (const core::Json& entry : core::readArray(root, "rivalries")) {
            RivalrySpec rivalry;
            rivalry.id = core::readQString(entry, "id");
            rivalry.names = namesOf(entry, core::readQString(entry, "name"));
            for (const core::Json& symbol : core::readArray(entry, "symbols")) {
                rivalry.symbols.push_back(
                    QString::fromStdString(core::asString(symbol, "a symbol")));
            }
            store.rivalries_.push_back(std::move(rivalry));
        }
    } catch (const std::exception& error) {
        throw std::runtime_error(path.toStdString() + ": " + error.what());
    }
    return store;
}

api::CatalogWire CatalogStore::catalog(const QString& language) const {
    const QString tag = language.isEmpty() ? QStringLiteral("en") : language;
    api::CatalogWire catalog;
    catalog.epoch = epoch_;
    for (const ContractSpec& spec : contracts_) {
        if (!spec.listed) {
            continue;
        }
        api::ContractWire wire = spec.wire;
        wire.name = nameIn(spec.names, tag);
        catalog.contracts.push_back(std::move(wire));
    }
    for (const NamedEntry& category : categories_) {
        catalog.categories.push_back({.code = category.code, .name = nameIn(category.names, tag)});
    }
    for (const RivalrySpec& rivalry : rivalries_) {
        catalog.rivalries.push_back(
            {.id = rivalry.id, .name = nameIn(rivalry.names, tag), .symbols = rivalry.symbols});
    }
    return catalog;
}

const ContractSpec* CatalogStore::find(const QString& symbol) const {
    for (const ContractSpec& spec : contracts_) {
        if (spec.wire.symbol == symbol) {
            return &spec;
        }
    }
    return nullptr;
}

bool CatalogStore::isListed(const QString& symbol) const {
    const ContractSpec* spec = find(symbol);
    return spec != nullptr && spec->listed;
}

bool CatalogStore::delist(const QString& symbol) {
    for (ContractSpec& spec : contracts_) {
        if (spec.wire.symbol == symbol && spec.listed) {
            spec.listed = false;
            ++epoch_;
            return true;
        }
    }
    return false;
}

bool CatalogStore::relist(const QString& symbol, std::int64_t nowMs) {
    for (ContractSpec& spec : contracts_) {
        if (spec.wire.symbol == symbol && !spec.listed) {
            spec.listed = true;
            spec.wire.listedAtMs = nowMs;
            ++epoch_;
            return true;
        }
    }
    return false;
}

}  // namespace pm::floor
