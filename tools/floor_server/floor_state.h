#pragma once

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "floor_server/auth_store.h"
#include "floor_server/catalog_store.h"
#include "floor_server/floor_accounts.h"
#include "floor_server/floor_chat.h"
#include "floor_server/floor_identity.h"
#include "floor_server/floor_listings.h"
#include "floor_server/floor_market.h"
#include "floor_server/floor_options.h"
#include "floor_server/floor_prefs.h"
#include "floor_server/floor_push.h"
#include "floor_server/floor_site.h"
#include "floor_server/floor_standings.h"
#include "floor_server/floor_strategy.h"
#include "floor_server/identity_providers.h"

namespace pm::floor {

// Everything the floor server knows, shared by its RPC methods, its pages and its stream. All of
// it lives on the one thread of the server's event loop.
struct FloorState {
    FloorState(FloorOptions options, core::Clock& clock, QUrl serverUrl);

    FloorOptions options;
    core::Clock& clock;
    QUrl serverUrl;  // "http://127.0.0.1:<port>/"
    CatalogStore catalog;
    AuthStore auth;
    IdentityProviders identity;
    FloorMarket market;
    FloorAccounts accounts;
    FloorStandings standings;
    FloorPrefs prefs;
    FloorIdentity traderIdentity;  // public names, flags, e-mail and push settings
    FloorChat chat;
    FloorListings listings;
    FloorStrategy strategy;
    FloorPush push;  // Web Push to the traders' devices
    FloorSite site;  // the web site's pages the program links to

    // Registers the stores' sections of the state file, one per store that keeps state.
    void addStateSections(StateFile& file);
    // After the state file was read: what goes on from it draws from this start's seed.
    void restored();
    // A trader changed what the state file keeps (a sign-in, a name, an order, a fill, a bot):
    // the server saves soon, so that a kill does not lose it.
    void changed() const {
        if (changed_) {
            changed_();
        }
    }
    void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

    // Compares today's top ten with the last look and posts the room's rank moves; the first
    // look of a day (and of the server) only records the board.
    void noteRankMoves(std::int64_t nowMs);

    static constexpr std::int64_t kRankedRows = 10;

    // What a simulated trader holds and last closed, as its account has it.
    SimulatedTrader simulatedDoing(const QUuid& trader) const;

  private:
    struct TopTen {
        std::int64_t dayStartMs = 0;
        std::vector<api::LeaderRow> rows;  // best first
    };
    std::optional<TopTen> topToday_;
    std::function<void()> changed_;
};

}  // namespace pm::floor
