/*
 * Folds runs of neighbouring bars into one low, high, open and close each, so that a zoomed-out
 * chart handles a bounded number of columns. Each decimate call picks the bars per column, drops
 * cached columns that the series has outdated, then computes the missing ones and copies the
 * visible range out. Columns are counted from bar 0, not from the first visible bar, so scrolling
 * at the same column size reuses them.
 */
#include "chart/renderer/decimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "market/bar_series.h"

namespace pm::chart {

namespace {

// Needs from < to, since the open is read at from and the close at to - 1. A low or high without
// any number in the run becomes NaN, not an infinity.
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
    // The cap can widen columns: 10000 bars of width 0.1 over 800 pixels ask for 8000 columns, get
    // 4096, and so hold 3 bars each.
    const int columns =
        std::isfinite(raw) ? static_cast<int>(std::clamp(raw, 1.0, double(kMaxColumns))) : 1;
    const int count = last - first + 1;
    return std::max(1, (count + columns - 1) / columns);
}

void ChartDecimator::synchronise(const market::BarSeries& bars, std::uint64_t serial, int per) {
    if (per != per_ || !hasSeries_ || serial != serial_) {
        pages_.clear();
    } else if (bars.revision() != revision_) {
        const int length = bars.length();
        if (bars.structureEpoch() == structureEpoch_ && length >= length_ && length_ >= 1) {
            // The previously last bar may have changed and its column may have been partly filled.
            // With 10 bars before and 4 per column, column 2 onwards goes while 0 and 1 stay.
            forgetFrom((length_ - 1) / per);
        } else {
            pages_.clear();
        }
    }
    per_ = per;
    serial_ = serial;
    hasSeries_ = true;
    structureEpoch_ = bars.structureEpoch();
    length_ = bars.length();
    revision_ = bars.revision();
}

void ChartDecimator::forgetFrom(int column) {
    const int page = column / kPageColumns;
    pages_.erase(pages_.upper_bound(page), pages_.end());
    if (const auto it = pages_.find(page); it != pages_.end()) {
        // Column 300 lies in page 1 at slot 44, so slots 0 to 43 stay known.
        std::fill(it->second.known.begin() + (column - page * kPageColumns), it->second.known.end(),
                  false);
    }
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
    visible_.reserve(static_cast<std::size_t>(lastColumn - firstColumn + 1));
    for (int c = firstColumn; c <= lastColumn;) {
        const int index = c / kPageColumns;
        const int base = index * kPageColumns;
        Page& page = pages_[index];
        const int end = std::min(lastColumn + 1, base + kPageColumns);
        for (; c < end; ++c) {
            const auto k = static_cast<std::size_t>(c - base);
            if (!page.known[k]) {
                const int from = c * per;
                // Cut at the series' end, not at the last visible bar, so the cached column holds
                // for any view.
                page.columns[k] = computeColumn(bars, from, std::min(from + per, count));
                page.known[k] = true;
                ++computed_;
                if (lowestComputed_ < 0) {
                    lowestComputed_ = c;
                }
            }
            visible_.push_back(page.columns[k]);
        }
    }
    // The result points into visible_, which the next call overwrites.
    return {&visible_, per, firstColumn};
}

}  // namespace pm::chart
