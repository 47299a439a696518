// The account feed's market-side state: the trader-preference sections it adopts and saves
// (the watchlist here, the quick-ticket values through its quick ticket), the quotes and the
// sparklines.

#include "app/terminal/account_feed.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::terminal {

namespace {

const QString kWatchlist = QStringLiteral("watchlist");

}  // namespace

// --- Adopting the preferences -------------------------------------------------------------------

void AccountFeed::onPrefs() {
    if (!services_.prefs.loaded()) {
        prefsAdopted_ = false;
        quickTicket_.forget();
        return;
    }
    if (prefsAdopted_ || disposed_) {
        return;
    }
    prefsAdopted_ = true;
    quickTicket_.adopt();
    adoptWatchlist();
    replayEarlyChanges();
}

void AccountFeed::adoptWatchlist() {
    const core::Json section = services_.prefs.map(kWatchlist);
    if (section.empty()) {
        return;
    }
    watchlist_.adopt(section);
    notifyListeners();
}

void AccountFeed::replayEarlyChanges() {
    // Each replayed section is put whether or not it differs from the adopted values; the
    // preferences skip a section equal to the stored one.
    const auto watches = std::exchange(earlyWatch_, {});
    bool watchChanged = false;
    for (const auto& [symbol, watched] : watches) {
        watchChanged |= watched ? watchlist_.watch(symbol, *contracts_)
                                : watchlist_.unwatch(symbol, *contracts_);
    }
    quickTicket_.replayEarlyChanges();
    if (!watches.empty()) {
        saveWatchlist();
    }
    if (watchChanged) {
        notifyListeners();
    }
}

void AccountFeed::saveWatchlist() {
    if (prefsAdopted_) {
        services_.prefs.put(kWatchlist, watchlist_.toJson());
    }
}

// --- Watchlist ----------------------------------------------------------------------------------

bool AccountFeed::isWatched(const QString& symbol) const {
    return watchlist_.contains(symbol, *contracts_);
}

void AccountFeed::watch(const QString& symbol) {
    if (!watchlist_.watch(symbol, *contracts_)) {
        return;
    }
    if (!prefsAdopted_) {
        earlyWatch_.emplace_back(symbol, true);
    }
    saveWatchlist();
    notifyListeners();
}

void AccountFeed::unwatch(const QString& symbol) {
    if (!watchlist_.unwatch(symbol, *contracts_)) {
        return;
    }
    if (!prefsAdopted_) {
        earlyWatch_.emplace_back(symbol, false);
    }
    saveWatchlist();
    notifyListeners();
}

void AccountFeed::moveWatched(int from, int to) {
    // A move made before the stored list arrived is not replayed: its indices were of another
    // list.
    if (!watchlist_.move(from, to, *contracts_)) {
        return;
    }
    saveWatchlist();
    notifyListeners();
}

// --- Quotes and sparklines ----------------------------------------------------------------------

std::optional<double> AccountFeed::markForSymbol(const QString& symbol) const {
    const auto found = quotes_.constFind(symbol);
    if (found == quotes_.constEnd() || !(found->last > 0.0)) {
        return std::nullopt;
    }
    return found->last;
}

const std::vector<double>& AccountFeed::sparkline(const QString& symbol) const {
    static const std::vector<double> kNone;
    const Sparkline* line = sparklineOf(symbol);
    return line != nullptr ? line->closes() : kNone;
}

const Sparkline* AccountFeed::sparklineOf(const QString& symbol) const {
    const auto found = sparklines_.constFind(symbol);
    return found == sparklines_.constEnd() ? nullptr : &*found;
}

QCoro::Task<void> AccountFeed::loadSparklines() {
    const core::LifeGuard guard = life_.guard();
    sparklineTimer_.cancel();
    std::optional<std::vector<api::SparklineWire>> lines;
    try {
        lines = co_await exchange_.sparklines();
    } catch (...) {
        // The old sparklines stay until the next load.
    }
    if (!guard || disposed_) {
        co_return;
    }
    if (lines) {
        QHash<QString, Sparkline> next;
        for (const auto& wire : *lines) {
            next.insert(wire.symbol, Sparkline::fromWire(wire));
        }
        sparklines_ = std::move(next);
        notifyListeners();
    }
    sparklineTimer_ = services_.clock.singleShot(kSparklineReload, [this] {
        core::detach(loadSparklines(), QStringLiteral("feed: loading the sparklines failed: "));
    });
}

}  // namespace pm::app::terminal
