#include "floor_server/floor_state.h"

#include <QDir>

#include <algorithm>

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
      accounts(catalog, market, std::max(1, options.historyDays)),
      standings(auth, accounts, catalog, market, options.seed) {}

void FloorState::addStateSections(StateFile& file) {
    file.add(QStringLiteral("auth"), auth);
    file.add(QStringLiteral("accounts"), accounts);
}

}  // namespace pm::floor
