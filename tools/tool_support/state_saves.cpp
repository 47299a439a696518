#include "tool_support/state_saves.h"

#include <algorithm>

namespace pm::tools {

StateSaves::StateSaves(core::Clock& clock, std::chrono::seconds interval,
                       std::function<bool()> writeFile)
    : clock_(clock), save_(std::move(writeFile)) {
    interval_ = clock_.periodic(interval, [this] { save(); });
}

void StateSaves::changed() {
    if (soon_.isActive() || lastFailed_ || !interval_.isActive()) {
        return;  // a save is coming, the interval retries, or the server stopped
    }
    const std::chrono::milliseconds now = clock_.monotonic();
    const std::chrono::milliseconds due = lastSave_ ? std::max(now, *lastSave_ + kMinGap) : now;
    soon_ = clock_.singleShot(due - now, [this] { save(); });
}

bool StateSaves::saveNow() {
    interval_.cancel();
    return save();
}

bool StateSaves::save() {
    // Whatever changed before this save is in it.
    soon_.cancel();
    lastSave_ = clock_.monotonic();
    lastFailed_ = !save_();
    return !lastFailed_;
}

}  // namespace pm::tools
