// The shared quick-ticket values and the auto-trail plan, and their preference sections.

#include "app/terminal/quick_ticket.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/terminal/account_feed.h"
#include "core/log.h"

namespace pm::app::terminal {

namespace {

const QString kTicket = QStringLiteral("ticket");
const QString kTrail = QStringLiteral("trail");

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

// Any count of at least 0: a typed bracket price far from the entry keeps its whole distance.
std::int64_t ticksInRange(std::int64_t ticks) {
    return std::max<std::int64_t>(ticks, 0);
}

}  // namespace

QuickTicket::QuickTicket(FeedPreferences& prefs)
    : trailPlanListenable(broker::TrailPlan::standard()), prefs_(prefs) {}

void QuickTicket::adopt() {
    adopted_ = true;
    adoptTicket();
    adoptTrail();
}

void QuickTicket::replayEarlyChanges() {
    // Each replayed section is put whether or not it differs from the adopted values; the
    // preferences skip a section equal to the stored one.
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
        prefs_.put(kTrail, plan->toJson());
    }
}

void QuickTicket::adoptTicket() {
    const core::Json ticket = prefs_.map(kTicket);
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

void QuickTicket::adoptTrail() {
    const auto section = prefs_.section(kTrail);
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

void QuickTicket::saveTicket() {
    if (!adopted_) {
        return;
    }
    core::Json ticket{{"quickQty", quickQtyListenable.value()}};
    if (quickTpTicks_) {
        ticket["tpTicks"] = *quickTpTicks_;
    }
    if (quickSlTicks_) {
        ticket["slTicks"] = *quickSlTicks_;
    }
    prefs_.put(kTicket, std::move(ticket));
}

// --- Quick-ticket values and the auto-trail plan ------------------------------------------------

void QuickTicket::setQuickQty(std::int64_t qty) {
    const std::int64_t next = std::max<std::int64_t>(qty, 1);
    if (!adopted_) {
        earlyQty_ = next;
    }
    if (quickQtyListenable.set(next)) {
        saveTicket();
    }
}

void QuickTicket::setQuickTpTicks(std::int64_t ticks) {
    const std::int64_t next = ticksInRange(ticks);
    if (!adopted_) {
        earlyTp_ = next;
    }
    if (quickTpTicks_ != next) {
        quickTpTicks_ = next;
        saveTicket();
        quickTicksListenable.set(quickTicksListenable.value() + 1);
    }
}

void QuickTicket::setQuickSlTicks(std::int64_t ticks) {
    const std::int64_t next = ticksInRange(ticks);
    if (!adopted_) {
        earlySl_ = next;
    }
    if (quickSlTicks_ != next) {
        quickSlTicks_ = next;
        saveTicket();
        quickTicksListenable.set(quickTicksListenable.value() + 1);
    }
}

std::optional<broker::TrailPlan> QuickTicket::trailPlan() const {
    return trailPlanSaved_ ? std::optional(trailPlanListenable.value()) : std::nullopt;
}

void QuickTicket::setTrailPlan(const broker::TrailPlan& plan) {
    if (trailPlanSaved_ && trailPlanListenable.value() == plan) {
        return;
    }
    if (!adopted_) {
        earlyTrail_ = plan;
    }
    trailPlanSaved_ = true;
    trailPlanListenable.set(plan);
    if (adopted_) {
        prefs_.put(kTrail, plan.toJson());
    }
}

}  // namespace pm::app::terminal
