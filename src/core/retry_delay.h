#pragma once

#include <algorithm>
#include <chrono>

#include "core/random.h"

namespace pm::core {

// The back-off of the terminal's retries: the first retry waits exactly `first`, each further
// one twice the previous with ±20 % jitter (so many clients that failed together do not retry
// together), never more than `cap`. A success starts over with reset().
class RetryDelay {
  public:
    RetryDelay(std::chrono::milliseconds first, std::chrono::milliseconds cap)
        : first_(first), cap_(std::max(cap, first)) {}

    // The wait before the next retry.
    std::chrono::milliseconds next(RandomSource& random) {
        if (attempts_++ == 0) {
            base_ = first_;
            return first_;
        }
        base_ = std::min(base_ * 2, cap_);
        const double jitter = 0.8 + 0.4 * random.nextDouble();
        const auto delay = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
            static_cast<double>(base_.count()) * jitter));
        return std::clamp(delay, first_, cap_);
    }

    void reset() { attempts_ = 0; }
    int attempts() const { return attempts_; }

  private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds cap_;
    std::chrono::milliseconds base_{0};
    int attempts_ = 0;
};

}  // namespace pm::core
