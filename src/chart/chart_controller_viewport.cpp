// The viewport operations of the chart controller: zoom, pan, follow mode and price fit.

#include <algorithm>
#include <cmath>

#include "chart/chart_controller.h"

namespace pm::chart {

void ChartController::markViewport() {
    markDirty({ChartLayer::grid, ChartLayer::series, ChartLayer::interaction});
    notify();
}

void ChartController::clampViewport() {
    const int count = displayCount();
    // Past the last bar there is room for a full plot width of bars, or for kRightMarginBars if
    // that is more. With 500 bars, a width of 800 and bars of 8, the limit is 499 + 100 = 599.
    // Before the width is known the fixed margin applies.
    const double margin = plotWidth_ > 0
                              ? std::max(kRightMarginBars, plotWidth_ / viewport_.barWidth)
                              : kRightMarginBars;
    viewport_.clampRightEdge((count - 1) + margin);
}

bool ChartController::isDetachedFromRealtime() const {
    if (displayCount() == 0) {
        return false;
    }
    return std::fabs(viewport_.rightEdge - livePosition()) > ChartViewport::kDetachThreshold;
}

void ChartController::zoomAt(double anchorX, double plotRight, double factor) {
    // Must be read before the zoom, which can move the right edge; a chart that was following the
    // live bar is put back on it afterwards.
    const bool following = !isDetachedFromRealtime();
    viewport_.zoomAt(anchorX, plotRight, factor);
    if (following && displayCount() > 0) {
        viewport_.rightEdge = livePosition();
    }
    clampViewport();
    markViewport();
}

void ChartController::panBy(double dx) {
    viewport_.panBy(dx);
    clampViewport();
    markViewport();
}

void ChartController::fitContent(double width) {
    const int count = displayCount();
    // Written as a negation so that a NaN width is rejected along with zero and negative ones.
    if (count < 1 || !(width > 0)) {
        return;
    }
    viewport_.barWidth = ChartViewport::clampBarWidth(width / (count + kRightMarginBars));
    viewport_.rightEdge = livePosition();
    markViewport();
}

void ChartController::focusLastBars(int count, double width, std::optional<int> anchorBar) {
    const int bars = displayCount();
    if (bars < 1 || !(width > 0)) {
        return;
    }
    // std::clamp needs its lower bound not above the upper one, so a single bar is handled apart.
    // With 20 bars, a count of 50 becomes 20 and a count of 1 becomes 2.
    const int shown = bars > 1 ? std::clamp(count, 2, bars) : 1;
    viewport_.barWidth = ChartViewport::clampBarWidth(width / shown);
    // An anchor outside the data is pulled to the nearest bar: with 20 bars, 25 becomes 19.
    const int anchor = std::clamp(anchorBar.value_or(bars - 1), 0, bars - 1);
    viewport_.rightEdge = anchor + kRightMarginBars;
    markViewport();
}

void ChartController::scrollToRealtime() {
    if (displayCount() < 1) {
        return;
    }
    viewport_.rightEdge = livePosition();
    markViewport();
}

void ChartController::resetZoom() {
    // Set first, because scrollToRealtime marks the layers and notifies.
    viewport_.barWidth = ChartViewport::kDefaultBarWidth;
    scrollToRealtime();
}

void ChartController::resetPriceScale() {
    viewport_.autoFit = true;
    markViewport();
}

// The strip reserve enters the fit here, which is why hiding or showing a strip repaints more
// layers than other indicators do.
void ChartController::autoFitPriceForVisibleRange(double low, double high) {
    viewport_.autoFitPrice(low, high, stripReserve());
}

}  // namespace pm::chart
