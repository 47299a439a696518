#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/clock.h"
#include "core/json.h"
#include "floor_server/auth_store.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_state_file.h"

namespace pm::floor {

// Listing public code repositories as contracts. The server has no network: the data folder's
// repositories.json says which public repositories exist and what the code host would tell about
// them (stars, age and last activity as days before the server's clock, archived, fork). A
// repository that meets every rule starts trading at once under the ticker the trader picks; a
// trader lists at most one repository per UTC day. Only the listing admins delist, and never
// one of the exchange's own contracts.
class FloorListings final : public StateSection {
  public:
    static constexpr std::int64_t kMinStars = 5000;
    static constexpr int kMaxIdleDays = 90;
    static constexpr int kMinAgeDays = 30;

    // Throws std::runtime_error when the file exists and does not read; a missing file means the
    // code host knows no repository.
    FloorListings(CatalogStore& catalog, FloorMarket& market, const core::Clock& clock,
                  const QString& repositoriesPath);

    // "owner/name" of a typed repository (owner and name, or a link to it on the code host), or
    // none when the text is not of that form.
    static std::optional<QString> repositoryName(const QString& typed);

    api::ListingCheckWire check(const Trader& trader, const QString& typed,
                                std::int64_t nowMs) const;
    // The new contract; throws ListingRefusedException with the first rule it fails.
    const ContractTerms& list(const Trader& trader, const QString& typed, const QString& ticker,
                              const QString& category, std::int64_t nowMs);
    // Checks the right to delist (`admin`) and the contract; throws ListingRefusedException
    // (unknownSymbol, houseContract, notAdmin). The caller settles and delists.
    void checkDelist(const QString& symbol, bool admin) const;

    core::Json save() const override;
    // Puts listed contracts back into the catalog and the market, delists what was delisted and
    // restores the epoch; throws core::JsonFormatError when `state` is not of the form save()
    // writes.
    void restore(const core::Json& state) override;

  private:
    struct Repository {
        QString name;  // "owner/name" as the code host spells it
        std::int64_t id = 0;
        std::int64_t stars = 0;
        int createdDaysAgo = 0;
        int activeDaysAgo = 0;
        bool archived = false;
        bool fork = false;
    };

    const Repository* find(const QString& typed) const;
    bool trades(const QString& repo) const;
    bool listedToday(const Trader& trader, std::int64_t nowMs) const;
    std::vector<api::ListingRuleWire> rules(const Repository& repository) const;
    std::optional<QString> suggestTicker(const Repository& repository) const;
    static double ipoPrice(const Repository& repository);

    CatalogStore& catalog_;
    FloorMarket& market_;
    const core::Clock& clock_;
    std::vector<Repository> repositories_;
    QHash<QUuid, std::int64_t> lastListingDay_;  // UTC day start of the trader's last listing
    std::vector<QString> listedHere_;            // symbols listed while the server ran
};

}  // namespace pm::floor
