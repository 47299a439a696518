// The watchlist, its preference section and the sparklines.

#include "app/terminal/watchlist.h"

#include "app/terminal/account_feed.h"
#include "core/detach.h"

namespace pm::app::terminal {

namespace {

const QString kWatchlist = QStringLiteral("watchlist");

}  // namespace

Watchlist::Watchlist(Services services) : services_(std::move(services)) {}

void Watchlist::dispose() {
    // Cancelling stops a reload that is waiting; the flag stops a load still in flight, which
    // would otherwise store its result and set the timer again when it resumes.
    disposed_ = true;
    sparklineTimer_.cancel();
}

// --- The list and its section ------------------------------------------------------------------

void Watchlist::adopt() {
    adopted_ = true;
    const core::Json section = services_.prefs.map(kWatchlist);
    if (section.empty()) {
        return;
    }
    symbols_.adopt(section);
    services_.changed();
}

Watchlist::Replayed Watchlist::replayEarlyChanges() {
    // Taken out of the member, so a second call replays nothing. The changes go in the order they
    // were made, since a symbol may have been watched and then unwatched.
    const auto watches = std::exchange(earlyWatch_, {});
    Replayed replayed{.any = !watches.empty()};
    for (const auto& [symbol, watched] : watches) {
        replayed.changed |=
            watched ? symbols_.watch(symbol, contracts()) : symbols_.unwatch(symbol, contracts());
    }
    return replayed;
}

void Watchlist::saveReplayed(const Replayed& replayed) {
    // Saves even when the replay changed nothing. With catalog A B C and no stored section, an
    // early unwatch of B already left A C in memory; replaying it returns false, yet that list has
    // not been written.
    if (replayed.any) {
        save();
    }
    if (replayed.changed) {
        services_.changed();
    }
}

void Watchlist::save() {
    // Before adopt has run, a write would replace the stored list with one that never took it into
    // account.
    if (adopted_) {
        services_.prefs.put(kWatchlist, symbols_.toJson());
    }
}

bool Watchlist::isWatched(const QString& symbol) const {
    return symbols_.contains(symbol, contracts());
}

void Watchlist::watch(const QString& symbol) {
    if (!symbols_.watch(symbol, contracts())) {
        return;
    }
    if (!adopted_) {
        earlyWatch_.emplace_back(symbol, true);
    }
    save();
    services_.changed();
}

void Watchlist::unwatch(const QString& symbol) {
    if (!symbols_.unwatch(symbol, contracts())) {
        return;
    }
    if (!adopted_) {
        earlyWatch_.emplace_back(symbol, false);
    }
    save();
    services_.changed();
}

void Watchlist::moveWatched(int from, int to) {
    // A move made before the stored list arrived is not replayed: its indices were of another
    // list.
    if (!symbols_.move(from, to, contracts())) {
        return;
    }
    save();
    services_.changed();
}

// --- Sparklines --------------------------------------------------------------------------------

const std::vector<double>& Watchlist::sparkline(const QString& symbol) const {
    // Static, so the returned reference outlives the call when the symbol has no sparkline.
    static const std::vector<double> kNone;
    const Sparkline* line = sparklineOf(symbol);
    return line != nullptr ? line->closes() : kNone;
}

const Sparkline* Watchlist::sparklineOf(const QString& symbol) const {
    const auto found = sparklines_.constFind(symbol);
    // The pointer leads into the hash, which loadSparklines replaces, so it must not be kept
    // across a reload.
    return found == sparklines_.constEnd() ? nullptr : &*found;
}

void Watchlist::startSparklines() {
    if (!sparklinesStarted_) {
        sparklinesStarted_ = true;
        core::detach(loadSparklines(), QStringLiteral("feed: loading the sparklines failed: "));
    }
}

void Watchlist::mark(const QString& symbol, std::int64_t timeMs, double price) {
    const auto line = sparklines_.find(symbol);
    if (line != sparklines_.end()) {
        line->mark(timeMs, price);
    }
}

QCoro::Task<void> Watchlist::loadSparklines() {
    // Taken before the wait, because this object may be gone when the coroutine resumes; the guard
    // is therefore tested ahead of disposed_, which is a member.
    const core::LifeGuard guard = services_.life.guard();
    sparklineTimer_.cancel();
    std::optional<std::vector<api::SparklineWire>> lines;
    try {
        lines = co_await services_.exchange.sparklines();
    } catch (...) {
        // The old sparklines stay until the next load.
    }
    if (!guard || disposed_) {
        co_return;
    }
    // Empty only when the request threw. An answer with no lines still replaces the hash and
    // clears the old sparklines.
    if (lines) {
        QHash<QString, Sparkline> next;
        for (const auto& wire : *lines) {
            next.insert(wire.symbol, Sparkline::fromWire(wire));
        }
        sparklines_ = std::move(next);
        services_.changed();
    }
    // Set after a failed load too, so it is tried again. The delay counts from the end of a load,
    // not its start.
    sparklineTimer_ = services_.clock.singleShot(kSparklineReload, [this] {
        core::detach(loadSparklines(), QStringLiteral("feed: loading the sparklines failed: "));
    });
}

}  // namespace pm::app::terminal
