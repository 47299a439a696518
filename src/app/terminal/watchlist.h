#pragma once

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "api/generated/endpoints.h"
#include "app/terminal/floor_mapping.h"
#include "app/terminal/watched_symbols.h"
#include "core/clock.h"
#include "core/life_token.h"
#include "market/market_records.h"

namespace pm::app::terminal {

class FeedPreferences;

// The trader's watchlist over the feed's contracts, kept in the trader preferences' "watchlist"
// section, and the intraday sparkline of every contract, loaded after the contracts, reloaded
// every 15 minutes and marked with the live quotes. Changes made before the stored section
// arrived are replayed over it. Tells its owner of every change. Main thread only.
class Watchlist {
  public:
    using Contracts = std::vector<market::SymbolInfo>;

    static constexpr std::chrono::seconds kSparklineReload{900};

    struct Services {
        FeedPreferences& prefs;
        api::EndpointExchange& exchange;
        core::Clock& clock;
        // The feed's contracts, replaced whole when they change.
        const std::shared_ptr<const Contracts>& contracts;
        // The feed's: renewed when the feed is disposed, so late answers touch nothing.
        core::LifeToken& life;
        // The owner tells its listeners.
        std::function<void()> changed;
    };

    explicit Watchlist(Services services);
    Watchlist(const Watchlist&) = delete;
    Watchlist& operator=(const Watchlist&) = delete;

    // Stops reloading the sparklines.
    void dispose();

    // The watched contracts in watchlist order.
    Contracts watched() const { return symbols_.over(contracts()); }
    bool isWatched(const QString& symbol) const;
    void watch(const QString& symbol);
    void unwatch(const QString& symbol);
    void moveWatched(int from, int to);
    const WatchedSymbols& symbols() const { return symbols_; }

    // The intraday closes of a symbol; empty without a line.
    const std::vector<double>& sparkline(const QString& symbol) const;
    // The symbol's line with its revision; null without a line.
    const Sparkline* sparklineOf(const QString& symbol) const;
    // The first load once there are contracts; later calls do nothing.
    void startSparklines();
    // A live price of the symbol's line.
    void mark(const QString& symbol, std::int64_t timeMs, double price);

    // The stored section arrived: takes its list.
    void adopt();
    // What the replay of the early changes did.
    struct Replayed {
        bool any = false;
        bool changed = false;
    };
    // Puts the changes made before the adoption over the adopted list; saveReplayed() saves it.
    Replayed replayEarlyChanges();
    void saveReplayed(const Replayed& replayed);
    // The preferences were reset (signed out): changes wait for the next adoption again.
    void forget() { adopted_ = false; }

  private:
    const Contracts& contracts() const { return *services_.contracts; }
    void save();
    QCoro::Task<void> loadSparklines();

    Services services_;
    WatchedSymbols symbols_;
    QHash<QString, Sparkline> sparklines_;
    core::Timer sparklineTimer_;
    bool sparklinesStarted_ = false;
    bool disposed_ = false;
    bool adopted_ = false;
    // Changes made before the preferences were adopted: symbol, watched.
    std::vector<std::pair<QString, bool>> earlyWatch_;
};

}  // namespace pm::app::terminal
