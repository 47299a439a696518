#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "market/display_series.h"

namespace pm::market::detail {

// Collects the derived bars of a transform with their source ranges, flags and extra prices.
class TransformOutput {
  public:
    TransformOutput(const BarSeries& source, BarSeries& target) : source_(source), target_(target) {
        target_.clear();
    }

    struct Entry {
        int formedAt = 0;  // the derived bar takes this source bar's time
        int from = 0;
        int to = 0;
        BarValues values;
        std::uint8_t flag = 0;
        double extra = NAN;
    };

    void add(const Entry& e) {
        appendDerived(target_, source_.timeMs(e.formedAt), e.values);
        from_.push_back(e.from);
        to_.push_back(e.to);
        flags_.push_back(e.flag);
        extra_.push_back(e.extra);
    }

    int count() const { return static_cast<int>(to_.size()); }

    DisplaySeries done(bool withExtra = false) {
        DisplaySeries result{&target_};
        result.from = std::move(from_);
        result.to = std::move(to_);
        result.flags = std::move(flags_);
        if (withExtra) {
            result.extra = std::move(extra_);
        }
        return result;
    }

  private:
    const BarSeries& source_;
    BarSeries& target_;
    std::vector<std::int32_t> from_;
    std::vector<std::int32_t> to_;
    std::vector<std::uint8_t> flags_;
    std::vector<double> extra_;
};

// A box amount a transform can work with: finite and above 0.
inline bool usableAmount(double amount) {
    return std::isfinite(amount) && amount > 0;
}

}  // namespace pm::market::detail
