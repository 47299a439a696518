/*
 * Splits a view into the plot and its axes, stacks the panes inside the plot by weight, and snaps
 * coordinates and line widths to device pixels. No state is kept between calls. Both snapping
 * helpers round the ratio through one function, so a line's position and width agree.
 */
#include "chart/pane_geometry.h"

#include <algorithm>
#include <cmath>

namespace pm::chart {

namespace {

constexpr double kMainPaneWeight = 3;

// Rounds halves away from zero, as the pixel grid rules ask; 0 for values that are no number.
long roundedRatio(double ratio) {
    return std::isfinite(ratio) ? std::lround(ratio) : 0;
}

}  // namespace

PlotGeometry::PlotGeometry(QSizeF viewSize, const ChartTheme& theme)
    : size(viewSize),
      plot(0, 0, std::max(0.0, viewSize.width() - theme.priceAxisWidth),
           std::max(0.0, viewSize.height() - theme.timeAxisHeight)) {}

std::vector<PaneGeometry> layoutPanes(const QRectF& plot, double priceLow, double priceHigh,
                                      const std::vector<double>& subpaneWeights) {
    // The main pane's 3 counts in the total: with one subpane of weight 1, a plot 400 high splits
    // into 300 and 100.
    double total = kMainPaneWeight;
    for (const double weight : subpaneWeights) {
        total += weight;
    }
    std::vector<PaneGeometry> panes;
    panes.reserve(subpaneWeights.size() + 1);
    double top = plot.top();
    const auto add = [&](double weight, double low, double high) {
        const double height = weight * plot.height() / total;
        panes.push_back({QRectF(plot.left(), top, plot.width(), height), low, high});
        top += height;
    };
    add(kMainPaneWeight, priceLow, priceHigh);
    for (const double weight : subpaneWeights) {
        add(weight, 0, 1);
    }
    return panes;
}

double crispCoordinate(double v, double ratio) {
    const long n = roundedRatio(ratio);
    const double d = std::round(v * ratio);
    // For v = 10.2, ratio 1 gives (10 + 0.5) / 1 = 10.5 and ratio 2 gives 20 / 2 = 10.
    return (n < 2 || n % 2 == 1) ? (d + 0.5) / ratio : d / ratio;
}

double crispStrokeWidth(double ratio) {
    return static_cast<double>(std::max(roundedRatio(ratio), 1L)) / ratio;
}

}  // namespace pm::chart
