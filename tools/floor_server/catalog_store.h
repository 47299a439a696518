#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/json.h"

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
    // A deque: the market keeps pointers to the terms, and listing adds contracts.
    const std::deque<ContractTerms>& contracts() const { return contracts_; }
    const ContractTerms* find(const QString& symbol) const;
    bool isListed(const QString& symbol) const;

    // Both return false when nothing changed (unknown symbol, or already so).
    bool delist(const QString& symbol);
    bool relist(const QString& symbol, std::int64_t nowMs);
    // A contract listed while the server runs; moves the epoch. The symbol must be new.
    const ContractTerms& add(ContractTerms terms);
    bool hasCategory(const QString& code) const;
    // The epoch of a restored state.
    void setEpoch(std::int64_t epoch) { epoch_ = epoch; }

    // A contract entry of the data file's form: the catalog record, `names` and `sim`. Throws
    // std::runtime_error (or core::JsonFormatError) when it does not read.
    static ContractTerms termsOf(const core::Json& entry);
    static core::Json jsonOf(const ContractTerms& terms);

  private:
    std::deque<ContractTerms> contracts_;
    std::vector<NamedEntry> categories_;
    std::vector<Rivalry> rivalries_;
    std::int64_t epoch_ = 1;
};

}  // namespace pm::floor
