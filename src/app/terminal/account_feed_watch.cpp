// The account feed's market-side state: the trader-preference sections it adopts and saves
// (watchlist, quick-ticket values, auto-trail plan), the quotes and the sparklines.

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/terminal/account_feed.h"
#include "core/detach.h"
#include "core/log.h"

namespace pm::app::terminal {

namespace {

const QString kTicket = QStringLiteral("ticket");
const QString kTrail = QStringLiteral("trail");
const QString kWatchlist = QStringLiteral("watchlist");

// A number of the document of at least 0, truncated to a whole number and held inside
// std::int64_t; none for anything else.
std::optional<std::int64_t> wholeNumberOf(const core::Json& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end() || !found->is_number()) {
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        if (found->is_number_unsigned()) {
            const auto value = found->get<std::uint64_t>();
            return static_cast<std::int64_t>(
                std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
        }
        const auto value = found->get<std::int64_t>();
        return value >= 0 ? std::optional(value) : std::nullopt;
    }
    const double value = found->get<double>();
    if (std::isnan(value) || value < 0.0) {
        return std::nullopt;
    }
    // 2^63 is the first double past the range.
    constexpr double kLimit = 9223372036854775808.0;
    return value >= kLimit ? std::numeric_limits<std::int64_t>::max()
                           : static_cast<std::int64_t>(std::trunc(value));
}

std::int64_t ticksInRange(std::int64_t ticks) {
    return std::clamp<std::int64_t>(ticks, 0, AccountFeed::kMaxTicks);
}

}  // namespace

// --- Adopting the preferences -------------------------------------------------------------------

void AccountFeed::onPrefs() {
    if (!services_.prefs.loaded()) {
        prefsAdopted_ = false;
        return;
    }
    if (prefsAdopted_ || disposed_) {
        return;
    }
    prefsAdopted_ = true;
    adoptTicket();
    adoptTrail();
    adoptWatchlist();
    replayEarlyChanges();
}

void AccountFeed::adoptTicket() {
    const core::Json ticket = services_.prefs.map(kTicket);
    if (const auto qty = wholeNumberOf(ticket, "quickQty"); qty && *qty >= 1) {
        quickQtyListenable.set(*qty);
    }
    const auto before = std::pair(quickTpTicks_, quickSlTicks_);
    if (const auto tp = wholeNumberOf(ticket, "tpTicks")) {
        quickTpTicks_ = ticksInRange(*tp);
    }
    if (const auto sl = wholeNumberOf(ticket, "slTicks")) {
        quickSlTicks_ = ticksInRange(*sl);
    }
    if (before != std::pair(quickTpTicks_, quickSlTicks_)) {
        quickTicksListenable.set(quickTicksListenable.value() + 1);
    }
}

void AccountFeed::adoptTrail() {
    const auto section = services_.prefs.section(kTrail);
    if (!section || !section->is_object()) {
        return;
    }
    try {
        trailPlanListenable.set(broker::TrailPlan::fromJson(*section));
        trailPlanSaved_ = true;
    } catch (const core::JsonFormatError& error) {
        core::logDebug(QStringLiteral("feed: the stored trail plan does not read: ") +
                       QString::fromUtf8(error.what()));
    }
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
    const auto qty = std::exchange(earlyQty_, std::nullopt);
    const auto tp = std::exchange(earlyTp_, std::nullopt);
    const auto sl = std::exchange(earlySl_, std::nullopt);
    if (qty) {
        quickQtyListenable.set(*qty);
    }
    const auto adopted = std::pair(quickTpTicks_, quickSlTicks_);
    if (tp) {
        quickTpTicks_ = tp;
    }
    if (sl) {
        quickSlTicks_ = sl;
    }
    if (adopted != std::pair(quickTpTicks_, quickSlTicks_)) {
        quickTicksListenable.set(quickTicksListenable.value() + 1);
    }
    if (qty || tp || sl) {
        saveTicket();
    }
    if (const auto plan = std::exchange(earlyTrail_, std::nullopt)) {
        trailPlanSaved_ = true;
        trailPlanListenable.set(*plan);
        services_.prefs.put(kTrail, plan->toJson());
    }
    if (!watches.empty()) {
        saveWatchlist();
    }
    if (watchChanged) {
        notifyListeners();
    }
}

void AccountFeed::saveTicket() {
    if (!prefsAdopted_) {
        return;
    }
    core::Json ticket{{"quickQty", quickQtyListenable.value()}};
    if (quickTpTicks_) {
        ticket["tpTicks"] = *quickTpTicks_;
    }
    if (quickSlTicks_) {
        ticket["slTicks"] = *quickSlTicks_;
    }
    services_.prefs.put(kTicket, std::move(ticket));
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

// --- Quick-ticket values and the auto-trail plan ------------------------------------------------

void AccountFeed::setQuickQty(std::int64_t qty) {
    const std::int64_t next = std::max<std::int64_t>(qty, 1);
    if (!prefsAdopted_) {
        earlyQty_ = next;
    }
    if (quickQtyListenable.set(next)) {
        saveTicket();
    }
}

void AccountFeed::setQuickTpTicks(std::int64_t ticks) {
    const std::int64_t next = ticksInRange(ticks);
    if (!prefsAdopted_) {
        earlyTp_ = next;
    }
    if (quickTpTicks_ != next) {
        quickTpTicks_ = next;
        saveTicket();
        quickTicksListenable.set(quickTicksListenable.value() + 1);
    }
}

void AccountFeed::setQuickSlTicks(std::int64_t ticks) {
    const std::int64_t next = ticksInRange(ticks);
    if (!prefsAdopted_) {
        earlySl_ = next;
    }
    if (quickSlTicks_ != next) {
        quickSlTicks_ = next;
        saveTicket();
        quickTicksListenable.set(quickTicksListenable.value() + 1);
    }
}

std::optional<broker::TrailPlan> AccountFeed::trailPlan() const {
    return trailPlanSaved_ ? std::optional(trailPlanListenable.value()) : std::nullopt;
}

void AccountFeed::setTrailPlan(const broker::TrailPlan& plan) {
    if (trailPlanSaved_ && trailPlanListenable.value() == plan) {
        return;
    }
    if (!prefsAdopted_) {
        earlyTrail_ = plan;
    }
    trailPlanSaved_ = true;
    trailPlanListenable.set(plan);
    if (prefsAdopted_) {
        services_.prefs.put(kTrail, plan.toJson());
    }
}

}  // namespace pm::app::terminal
