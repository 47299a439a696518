#pragma once

#include <cstdint>
#include <optional>

#include "broker/trail_plan.h"
#include "core/observable.h"

namespace pm::app::terminal {

class FeedPreferences;

// The quick-ticket values every ticket and chart of the session shares: the quantity, the
// take-profit and stop-loss tick counts and the auto-trail plan, kept in the trader preferences'
// "ticket" and "trail" sections. Values set before the stored sections arrived are replayed over
// them. Each value notifies on its own. Main thread only.
class QuickTicket {
  public:
    explicit QuickTicket(FeedPreferences& prefs);
    QuickTicket(const QuickTicket&) = delete;
    QuickTicket& operator=(const QuickTicket&) = delete;

    core::Observable<std::int64_t> quickQtyListenable{1};
    core::Observable<broker::TrailPlan> trailPlanListenable;
    // Counts the changes of the quick take-profit and stop-loss tick counts.
    core::Observable<std::int64_t> quickTicksListenable{0};

    std::int64_t quickQty() const { return quickQtyListenable.value(); }
    void setQuickQty(std::int64_t qty);
    std::optional<std::int64_t> quickTpTicks() const { return quickTpTicks_; }
    std::optional<std::int64_t> quickSlTicks() const { return quickSlTicks_; }
    void setQuickTpTicks(std::int64_t ticks);
    void setQuickSlTicks(std::int64_t ticks);
    // The saved plan, or none while no plan was set or adopted.
    std::optional<broker::TrailPlan> trailPlan() const;
    void setTrailPlan(const broker::TrailPlan& plan);

    // The stored sections arrived: takes their values.
    void adopt();
    // Puts the values set before the adoption over the adopted ones, and saves them.
    void replayEarlyChanges();
    // The preferences were reset (signed out): changes wait for the next adoption again.
    void forget() { adopted_ = false; }

  private:
    void adoptTicket();
    void adoptTrail();
    void saveTicket();

    FeedPreferences& prefs_;
    bool adopted_ = false;
    // Changes made before the preferences were adopted.
    std::optional<std::int64_t> earlyQty_;
    std::optional<std::int64_t> earlyTp_;
    std::optional<std::int64_t> earlySl_;
    std::optional<broker::TrailPlan> earlyTrail_;
    std::optional<std::int64_t> quickTpTicks_;
    std::optional<std::int64_t> quickSlTicks_;
    bool trailPlanSaved_ = false;
};

}  // namespace pm::app::terminal
