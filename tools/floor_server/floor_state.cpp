#include "floor_server/floor_state.h"

#include <QDir>

namespace pm::floor {

FloorState::FloorState(FloorOptions options_, core::Clock& clock_, QUrl serverUrl_)
    : options(std::move(options_)),
      clock(clock_),
      serverUrl(std::move(serverUrl_)),
      catalog(CatalogStore::load(QDir(options.dataDir).filePath(QStringLiteral("contracts.json")))),
      auth(clock, AuthStore::Lifetimes{.accessSeconds = options.accessTokenLifetimeSeconds,
                                       .refreshSeconds = options.refreshTokenLifetimeSeconds}),
      identity(clock, options, serverUrl),
      market(catalog,
             FloorMarket::Options{
                 .seed = options.seed, .speed = options.speed, .historyDays = options.historyDays},
             clock.nowMilliseconds()),
      accounts(catalog, market),
      traderIdentity(auth, options.listingAdmins),
      chat(auth, catalog, market, FloorChat::Options{.seed = options.seed, .speed = options.speed}),
      listings(catalog, market, clock,
               QDir(options.dataDir).filePath(QStringLiteral("repositories.json"))) {
    for (const QString& handle : chat.simulatedHandles()) {
        traderIdentity.reserve(handle);
    }
}

}  // namespace pm::floor
