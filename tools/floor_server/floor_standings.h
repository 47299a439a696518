#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "api/generated/records.h"
#include "core/random.h"
#include "floor_server/auth_store.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_accounts.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_state_file.h"

namespace pm::floor {

// The floor's standings and traders' public profiles, over the signed-in traders who have a
// public name and a few simulated traders. The simulated ones trade through the same accounts
// as everyone (market orders, the same fees, margin and refusals) by simple rules, on the
// server's clock and from the seed, so that the leaderboard moves and the same seed and steps
// give the same standings. What each simulated trader watches and how long it has held is kept
// in the state file; what it holds is its account's.
class FloorStandings final : public StateSection {
  public:
    // `speed` is the floor's (its volatility grows with the square root of it).
    FloorStandings(const AuthStore& auth, FloorAccounts& accounts, const CatalogStore& catalog,
                   const FloorMarket& market, std::uint32_t seed, double speed = 1.0);
    ~FloorStandings();

    // After a market step: the simulated traders whose turn it is look at the floor and act.
    void step(std::int64_t nowMs);
    // Their random sources from another seed (a start that goes on from the state file).
    void reseed(std::uint32_t seed);

    // The state file's part: the turn they are at, and per simulated trader the contract it
    // watches or holds, the last price it saw and the looks it has held.
    core::Json save() const override;
    // Throws core::JsonFormatError, changing nothing, when `state` is not what save() writes.
    void restore(const core::Json& state) override;

    // The best `limit` rows of the period, and the caller's own row after them when it ranks
    // lower (the ranks then skip).
    std::vector<api::LeaderRow> leaderboard(const QUuid& caller, api::LeaderPeriod period,
                                            std::int64_t limit, std::int64_t nowMs) const;
    // The trader's row of the period; none for a trader with no trade closed in it.
    std::optional<api::LeaderRow> standing(const QUuid& caller, const QString& userId,
                                           api::LeaderPeriod period, std::int64_t nowMs) const;
    // None for a user id the floor does not know.
    std::optional<api::TraderProfileWire> profile(const QString& userId, std::int64_t nowMs) const;

    // The simulated traders' ids and names, in the order they were made.
    struct Simulated {
        QUuid id;
        QString handle;
    };
    std::vector<Simulated> simulated() const;

    // Where the counting of a period starts: 00:00 UTC today, Monday 00:00 UTC, or ever.
    static std::int64_t periodStartMs(api::LeaderPeriod period, std::int64_t nowMs);

    static constexpr int kLookEverySteps = 40;  // ten seconds of the floor
    static constexpr std::int64_t kDefaultRows = 25;
    static constexpr std::int64_t kMaxRows = 100;

  private:
    struct Sim;
    struct Entrant {
        QUuid id;
        QString handle;
        bool github = false;
    };
    std::vector<Entrant> entrants() const;
    std::optional<Entrant> entrant(const QUuid& id) const;
    // Every entrant with a closed trade in the period, best first, ranked.
    std::vector<api::LeaderRow> ranked(const QUuid& caller, api::LeaderPeriod period,
                                       std::int64_t nowMs) const;
    void act(Sim& sim, std::int64_t nowMs);
    // The contracts whose usual move over the simulated trader's holding time is at least three
    // times what a round trip costs (the fees of both sides and a tick of spread): the only ones in
    // which it can win after fees.
    std::vector<QString> worthTrading(const Sim& sim) const;
    // A contract's round trip per contract, in price units: both fees and a tick of spread.
    double roundTripCost(const QString& symbol) const;

    const AuthStore& auth_;
    FloorAccounts& accounts_;
    const CatalogStore& catalog_;
    const FloorMarket& market_;
    double speed_ = 1.0;
    std::vector<std::unique_ptr<Sim>> sims_;
    std::int64_t steps_ = 0;
};

}  // namespace pm::floor
