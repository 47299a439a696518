#pragma once

#include <cstdint>
#include <optional>

namespace pm::chart {

// Which bars and prices are on screen. Bars are addressed by bar positions (bar i of the
// displayed bars at position i); the bar at position b is centred at
// x = plot right - (rightEdge - b) * barWidth. Every operation that changes what is shown
// bumps the revision, which enters every layer cache key.
struct ChartViewport {
    static constexpr double kMinBarWidth = 0.02;
    static constexpr double kMaxBarWidth = 64;
    static constexpr double kDefaultBarWidth = 8;
    static constexpr double kRightMarginBars = 8;
    static constexpr double kDetachThreshold = 0.5;
    static constexpr double kMinPriceRange = 1e-9;
    static constexpr double kFitShare = 25.0 / 29.0;
    static constexpr double kFitPad = 2.0 / 29.0;
    static constexpr double kMaxStripReserve = 0.6;

    double barWidth = kDefaultBarWidth;
    double rightEdge = 0;
    double priceLow = 0;
    double priceHigh = 1;
    bool autoFit = true;
    std::int64_t revision = 0;

    // Width times factor (clamped), keeping the bar under the anchor where it is.
    void zoomAt(double anchorX, double plotRight, double factor);
    // Dragging right (dx > 0) shows older bars.
    void panBy(double dx);
    // Right edge clamped to 1 .. max(1, limit); always bumps the revision.
    void clampRightEdge(double limit);
    // Scales the price range about the price under anchorY; auto-fit off.
    void zoomPrice(double anchorY, double paneTop, double paneHeight, double factor);
    // Moves both ends by the delta; auto-fit off.
    void panPrice(double delta);
    // Fits the range to lo..hi with the paddings and the bottom strip reserve; bumps the
    // revision only when the range changed beyond the tolerance.
    void autoFitPrice(double lo, double hi, double stripReserve);

    void touch() { ++revision; }

    static double clampBarWidth(double width);
};

// The price distance between two grid lines: about one line per 28 px, on 1, 2, 2.5 and 5
// times a power of ten, a whole number of ticks when a tick size is given.
double priceAxisStep(std::optional<double> tickSize, double paneHeight, double range);

// The decimals (0..8) needed to print multiples of the step exactly.
int stepDecimals(double step);

}  // namespace pm::chart
