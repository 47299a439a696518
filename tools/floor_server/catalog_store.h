#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::floor {

// A contract as the data file describes it: its catalog entry (names per language) and what the
// simulated market needs of it.
struct ContractTerms {
    api::ContractWire wire;         // the English entry
    QHash<QString, QString> names;  // language tag -> display name
    double startPrice = 100.0;      // price units
    double dailyVolatility = 0.02;  // standard deviation of a day's log return
    double tradesPerSecond = 2.0;   // simulated traders' prints
    bool listed = true;
};

struct NamedEntry {
    QString code;
    QHash<QString, QString> names;
};

struct Rivalry {
    QString id;
    QHash<QString, QString> names;
    std::vector<QString> symbols;
};

// The contract catalog read from tools/floor_server/data/contracts.json. Its epoch starts at 1
// and grows with every listing and delisting.
class CatalogStore {
  public:
    // Throws std::runtime_error with the file and the fault when the file does not read.
    static CatalogStore load(const QString& path);

    // The catalog in a language: the names of the tag, else of its primary language ("pt" for
    // "pt-BR"), else the English ones. Delisted contracts are left out.
    api::CatalogWire catalog(const QString& language) const;

    std::int64_t epoch() const { return epoch_; }
    const std::vector<ContractTerms>& contracts() const { return contracts_; }
    const ContractTerms* find(const QString& symbol) const;
    bool isListed(const QString& symbol) const;

    // Both return false when nothing changed (unknown symbol, or already so).
    bool delist(const QString& symbol);
    bool relist(const QString& symbol, std::int64_t nowMs);

  private:
    std::vector<ContractTerms> contracts_;
    std::vector<NamedEntry> categories_;
    std::vector<Rivalry> rivalries_;
    std::int64_t epoch_ = 1;
};

}  // namespace pm::floor
