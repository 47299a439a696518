#include "chart/renderer/decimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "market/bar_series.h"

namespace pm::chart {

namespace {

DeciColumn computeColumn(const market::BarSeries& bars, int from, int to) {
    const auto lows = bars.lows();
    const auto highs = bars.highs();
    // Comparisons with NaN are false, so values that are no number are passed over.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    double low = kNone;
    double high = -kNone;
    for (int i = from; i < to; ++i) {
        const double l = lows[static_cast<std::size_t>(i)];
        const double h = highs[static_cast<std::size_t>(i)];
        low = l < low ? l : low;
        high = h > high ? h : high;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (low == kNone) {
        low = nan;
    }
    if (high == -kNone) {
        high = nan;
    }
    return {low, high, bars.opens()[static_cast<std::size_t>(from)],
            bars.closes()[static_cast<std::size_t>(to - 1)]};
}

}  // namespace

int ChartDecimator::barsPerColumn(int first, int last, double barWidth, double width) {
    const double effective = std::isnan(barWidth) ? kMinBarWidth : std::max(kMinBarWidth, barWidth);
    const double raw = std::ceil(width * (1 / effective));
    const int columns =
        std::isfinite(raw) ? static_cast<int>(std::clamp(raw, 1.0, double(kMaxColumns))) : 1;
    const int count = last - first + 1;
    return std::max(1, (count + columns - 1) / columns);
}

void ChartDecimator::synchronise(const market::BarSeries& bars, std::uint64_t serial, int per) {
    if (per != per_ || !hasSeries_ || serial != serial_) {
        cache_.clear();
    } else if (bars.revision() != revision_) {
        const int length = bars.length();
        if (bars.structureEpoch() == structureEpoch_ && length >= length_ && length_ >= 1) {
            cache_.erase(cache_.lower_bound((length_ - 1) / per), cache_.end());
        } else {
            cache_.clear();
        }
    }
    per_ = per;
    serial_ = serial;
    hasSeries_ = true;
    structureEpoch_ = bars.structureEpoch();
    length_ = bars.length();
    revision_ = bars.revision();
}

ChartDecimator::Result ChartDecimator::decimate(const market::BarSeries& bars, std::uint64_t serial,
                                                int first, int last, double barWidth,
                                                double width) {
    const int per = barsPerColumn(first, last, barWidth, width);
    synchronise(bars, serial, per);
    visible_.clear();
    lowestComputed_ = -1;
    const int count = bars.length();
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (last < first) {
        return {&visible_, per, first / per};
    }
    const int firstColumn = first / per;
    const int lastColumn = last / per;
    auto it = cache_.lower_bound(firstColumn);
    for (int c = firstColumn; c <= lastColumn; ++c) {
        if (it != cache_.end() && it->first == c) {
            visible_.push_back(it->second);
            ++it;
            continue;
        }
        const int from = c * per;
        const DeciColumn column = computeColumn(bars, from, std::min(from + per, count));
        ++computed_;
        if (lowestComputed_ < 0) {
            lowestComputed_ = c;
        }
        it = std::next(cache_.emplace_hint(it, c, column));
        visible_.push_back(column);
    }
    return {&visible_, per, firstColumn};
}

}  // namespace pm::chart
