#pragma once

#include <QRectF>
#include <QSizeF>
#include <vector>

#include "chart/chart_theme.h"

namespace pm::chart {

// The plot rectangle of a view: from (0, 0), leaving the price axis at the right and the time
// axis at the bottom. Built per paint and per hit test.
struct PlotGeometry {
    QSizeF size;
    QRectF plot;

    PlotGeometry(QSizeF viewSize, const ChartTheme& theme);
    double plotWidth() const { return plot.width(); }
};

// One pane: a rectangle with the value `low` at its bottom and `high` at its top.
struct PaneGeometry {
    QRectF rect;
    double low = 0;
    double high = 1;

    double valueToY(double v) const {
        return rect.top() + (high - v) / (high - low) * (rect.bottom() - rect.top());
    }
    double yToValue(double y) const {
        return high - (y - rect.top()) / (rect.bottom() - rect.top()) * (high - low);
    }
};

// The main pane (weight 3) first, then one pane per subpane weight, stacked from the plot's
// top down without gaps, each as wide as the plot.
std::vector<PaneGeometry> layoutPanes(const QRectF& plot, double priceLow, double priceHigh,
                                      const std::vector<double>& subpaneWeights);

// Pixel snapping for a device pixel ratio r: a one-device-pixel line lands on a pixel centre
// on 1x and 3x screens and on a pixel edge on 2x screens, so it covers whole device pixels.
double crispCoordinate(double v, double ratio);
// max(round(r), 1) / r: a line width of whole device pixels, about one logical pixel.
double crispStrokeWidth(double ratio);

}  // namespace pm::chart
