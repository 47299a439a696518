#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "core/clock.h"

namespace pm::tools {

// When a server writes its state file: every `interval`, and soon after a change that a trader
// made (a sign-in, an order, a new key), so that a kill loses next to nothing of it. A save
// writes the whole state, so changes are coalesced: at most one save for them in every
// `kMinGap`, however many come. While the last save failed (a full disk), changes wait for the
// interval's next try rather than fail again every second. Both timers run on `clock`, the
// server's.
class StateSaves {
  public:
    static constexpr std::chrono::milliseconds kMinGap{1000};

    // `writeFile` writes the file and says whether it was written.
    StateSaves(core::Clock& clock, std::chrono::seconds interval, std::function<bool()> writeFile);

    // Something worth keeping changed: saves within kMinGap of the last save, or at once.
    void changed();
    // Saves now (the final save) and stops both timers; whether the file was written.
    bool saveNow();

  private:
    bool save();

    core::Clock& clock_;
    std::function<bool()> save_;
    core::Timer interval_;
    core::Timer soon_;
    std::optional<std::chrono::milliseconds> lastSave_;  // on the clock's monotonic time
    bool lastFailed_ = false;
};

}  // namespace pm::tools
