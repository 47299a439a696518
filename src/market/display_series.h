#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "market/bar_series.h"

namespace pm::market {

// The bars a chart shows: the derived bars of a transform, or the source bars themselves,
// with optional maps from each shown bar back to the source bars it covers.
struct DisplaySeries {
    // Not owned: the transform's target, or the source when the chart has no transform.
    const BarSeries* series = nullptr;
    // Per shown bar, the first and last source index it covers; both non-decreasing.
    std::optional<std::vector<std::int32_t>> from;
    std::optional<std::vector<std::int32_t>> to;
    // Per shown bar: kind bits and one extra price, defined by each transform.
    std::optional<std::vector<std::uint8_t>> flags;
    std::optional<std::vector<double>> extra;

    // The source series shown as it is.
    static DisplaySeries plain(const BarSeries& source) { return DisplaySeries{&source}; }

    // A display that carries a `to` map is derived.
    bool isDerived() const { return to.has_value(); }

    // The shown bar that covers source bar `sourceIndex`, or nothing. Source bars after the
    // newest shown bar belong to it; a source bar between two shown bars belongs to the
    // earlier one. Logarithmic in the number of shown bars.
    std::optional<int> indexOfSource(int sourceIndex) const;
};

enum class TransformKind { heikinAshi, renko, lineBreak, kagi, pointFigure };

// A chart transform: an immutable value that turns a source series into derived bars. Two
// transforms are equal when they are of the same kind with equal parameters.
class BarTransform {
  public:
    virtual ~BarTransform() = default;

    virtual TransformKind kind() const = 0;

    // Clears `target` and fills it with the derived bars; `source` is only read. The result's
    // series is `target`. The caller owns both and may reuse one target for every call.
    virtual DisplaySeries apply(const BarSeries& source, BarSeries& target) const = 0;

    virtual std::size_t hash() const = 0;

    friend bool operator==(const BarTransform& a, const BarTransform& b) {
        return a.kind() == b.kind() && a.equalParameters(b);
    }

  protected:
    // Called only with a transform of the same kind.
    virtual bool equalParameters(const BarTransform& other) const = 0;
};

// Appends a derived bar; when the target's last bar is at or after `timeMs`, the bar takes
// that time plus 1 ms instead, so bars formed on one source bar stay strictly ordered.
void appendDerived(BarSeries& target, std::int64_t timeMs, const BarValues& values);

}  // namespace pm::market
