#pragma once

#include "market/display_series.h"

namespace pm::market {

// Heikin-Ashi candles: one derived bar per source bar, with the source times and volumes.
// Has no parameters, so all instances are equal.
class HeikinAshiTransform final : public BarTransform {
  public:
    TransformKind kind() const override { return TransformKind::heikinAshi; }
    DisplaySeries apply(const BarSeries& source, BarSeries& target) const override;
    std::size_t hash() const override { return 0x4a1f3c5eULL; }

  protected:
    bool equalParameters(const BarTransform&) const override { return true; }
};

}  // namespace pm::market
