/*
 * Reads the contract data file into contracts, categories and rivalries, checks each contract
 * against the floor's bounds, and answers the catalog in a requested language. load fills the
 * store through termsOf and namesOf, and one bad entry fails the whole load. Contracts are then
 * found by a linear scan over their symbols and are not removed: delisting clears a flag, so
 * pointers from find stay good as contracts are added. add, delist and relist move the epoch,
 * which catalog sends along with the entries.
 */
#include "floor_server/catalog_store.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/json.h"
#include "floor_server/floor_bounds.h"

namespace pm::floor {

namespace {

// The plain name wins as the English one: it is inserted last and QHash::insert replaces an
// existing value, so an "en" key inside names is overwritten. Without a names object, English is
// the only language.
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

// Tries the exact tag, then the part before the first '-' or '_', then English. With names for en
// and pt, "pt-BR" and "pt_BR" both miss, shorten to "pt" and hit; "de" ends at the English name,
// which namesOf puts into each map.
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

ContractTerms CatalogStore::termsOf(const core::Json& entry) {
    ContractTerms terms;
    // The entry is the contract's catalog record plus the names and the simulation.
    terms.wire = api::ContractWire::fromJson(entry);
    terms.names = namesOf(entry, terms.wire.name);
    const core::Json& sim = core::readObject(entry, "sim");
    terms.startPrice = core::readDouble(sim, "startPrice");
    terms.dailyVolatility = core::readDouble(sim, "dailyVolatility");
    terms.tradesPerSecond = core::readDouble(sim, "tradesPerSecond");
    const std::string symbol = terms.wire.symbol.toStdString();
    // The tests read !(a > b) so that a NaN, which fails such comparisons, is refused too. With a
    // tick size of 0.25 the start price has to lie above 0.25 and be one that priceTicks accepts.
    if (!(terms.wire.tickSize > 0) || !std::isfinite(terms.wire.tickSize) ||
        !(terms.startPrice > terms.wire.tickSize) ||
        !priceTicks(terms.startPrice, terms.wire.tickSize)) {
        throw std::runtime_error(symbol +
                                 ": the tick size and start price must be positive, the "
                                 "start price at most " +
                                 std::to_string(kMaxPriceTicks) + " ticks");
    }
    // Within what the simulated market and the order check take (floor_bounds.h).
    if (!(terms.tradesPerSecond >= 0 && terms.tradesPerSecond <= kMaxTradesPerSecond) ||
        !(terms.dailyVolatility >= 0 && terms.dailyVolatility <= 10)) {
        throw std::runtime_error(symbol + ": trades a second from 0 to " +
                                 std::to_string(static_cast<int>(kMaxTradesPerSecond)) +
                                 ", a daily volatility from 0 to 10");
    }
    // Infinity passes a test for 0 or more, so the margin and the fee need isfinite as well; an
    // infinite fee would carry into the equity of an account that trades the contract.
    if (terms.wire.positionLimit < 0 || terms.wire.positionLimit > kMaxContracts ||
        !(terms.wire.initialMargin >= 0) || !std::isfinite(terms.wire.initialMargin) ||
        !(terms.wire.feePerSide >= 0) || !std::isfinite(terms.wire.feePerSide)) {
        throw std::runtime_error(symbol + ": a position limit from 0 to " +
                                 std::to_string(kMaxContracts) +
                                 ", a margin and a fee of 0 or more");
    }
    return terms;
}

// Writes the form that termsOf reads back. The listed flag is not part of it: a contract read from
// this form starts out listed.
core::Json CatalogStore::jsonOf(const ContractTerms& terms) {
    core::Json entry = terms.wire.toJson();
    entry.erase("__className__");
    core::Json names = core::Json::object();
    for (auto it = terms.names.constBegin(); it != terms.names.constEnd(); ++it) {
        // English is already the record's own name field, from which termsOf puts it back into the
        // names.
        if (it.key() != u"en") {
            names[it.key().toStdString()] = it.value().toStdString();
        }
    }
    entry["names"] = std::move(names);
    entry["sim"] = core::Json{{"startPrice", terms.startPrice},
                              {"dailyVolatility", terms.dailyVolatility},
                              {"tradesPerSecond", terms.tradesPerSecond}};
    return entry;
}

CatalogStore CatalogStore::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    CatalogStore store;
    // Parsing and checking faults are caught together so that the message gains the file's path in
    // front.
    try {
        const core::Json root = core::parseJson(file.readAll());
        for (const core::Json& entry : core::readArray(root, "categories")) {
            const QString code = core::readQString(entry, "code");
            store.categories_.push_back({code, namesOf(entry, core::readQString(entry, "name"))});
        }
        for (const core::Json& entry : core::readArray(root, "contracts")) {
            ContractTerms terms = termsOf(entry);
            store.contracts_.push_back(std::move(terms));
        }
        for (const core::Json& entry : core::readArray(root, "rivalries")) {
            Rivalry rivalry;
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

// An empty language means English. Each listed contract is copied before its name is replaced, so
// the stored record keeps its English name. A rivalry's symbols are passed on as stored, delisted
// ones included.
api::CatalogWire CatalogStore::catalog(const QString& language) const {
    const QString tag = language.isEmpty() ? QStringLiteral("en") : language;
    api::CatalogWire catalog;
    catalog.epoch = epoch_;
    for (const ContractTerms& terms : contracts_) {
        if (!terms.listed) {
            continue;
        }
        api::ContractWire wire = terms.wire;
        wire.name = nameIn(terms.names, tag);
        catalog.contracts.push_back(std::move(wire));
    }
    for (const NamedEntry& category : categories_) {
        catalog.categories.push_back({.code = category.code, .name = nameIn(category.names, tag)});
    }
    for (const Rivalry& rivalry : rivalries_) {
        catalog.rivalries.push_back(
            {.id = rivalry.id, .name = nameIn(rivalry.names, tag), .symbols = rivalry.symbols});
    }
    return catalog;
}

// Finds delisted contracts too, so a caller that needs a tradable one has to test listed as well,
// as isListed does.
const ContractTerms* CatalogStore::find(const QString& symbol) const {
    for (const ContractTerms& terms : contracts_) {
        if (terms.wire.symbol == symbol) {
            return &terms;
        }
    }
    return nullptr;
}

const ContractTerms& CatalogStore::add(ContractTerms terms) {
    contracts_.push_back(std::move(terms));
    ++epoch_;
    return contracts_.back();
}

bool CatalogStore::hasCategory(const QString& code) const {
    return std::ranges::any_of(categories_,
                               [&](const NamedEntry& category) { return category.code == code; });
}

bool CatalogStore::isListed(const QString& symbol) const {
    const ContractTerms* terms = find(symbol);
    return terms != nullptr && terms->listed;
}

// The record stays in place with its flag cleared, so its tick size and fee can still be found for
// accounts that traded it. A second delisting finds no listed match and leaves the epoch alone.
bool CatalogStore::delist(const QString& symbol) {
    for (ContractTerms& terms : contracts_) {
        if (terms.wire.symbol == symbol && terms.listed) {
            terms.listed = false;
            ++epoch_;
            return true;
        }
    }
    return false;
}

// The contract comes back with the terms it had; only its listing time is new.
bool CatalogStore::relist(const QString& symbol, std::int64_t nowMs) {
    for (ContractTerms& terms : contracts_) {
        if (terms.wire.symbol == symbol && !terms.listed) {
            terms.listed = true;
            terms.wire.listedAtMs = nowMs;
            ++epoch_;
            return true;
        }
    }
    return false;
}

}  // namespace pm::floor
