#pragma once

#include <QRectF>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "chart/chart_theme.h"
#include "chart/hit_testing.h"
#include "chart/pane_geometry.h"
#include "chart/viewport.h"

class QPainter;

namespace pm::market {
class BarSeries;
struct DisplaySeries;
}  // namespace pm::market

namespace pm::chart {

class LabelCache;

// What an object may read while it paints or registers: built by the renderer for one
// recording of the objects layer or one paint of the drag ghost. Objects never keep it.
class ChartPaintContext {
  public:
    double devicePixelRatio = 1;
    QPainter* canvas = nullptr;
    ChartViewport viewport;
    PaneGeometry mainPane;
    double firstVisible = 0;
    double lastVisible = 0;
    ChartThemePtr theme;
    LabelCache* labels = nullptr;
    std::optional<std::map<int, double>> priceOverrides;
    std::optional<HitTarget> hover;
    std::optional<double> lastPrice;
    int priceDecimals = 2;
    std::optional<double> tickSize;
    double legendWrap = 0;
    // What the legend's title and readout lines cover, painted over the objects: their labels
    // keep clear of it.
    std::optional<QRectF> legendHeader;
    // What the legend's lines under its trade chips (the volume line, the price pane's
    // indicators' rows) and its fold toggle cover, from the top, painted over the objects too.
    std::vector<QRectF> legendLines;
    bool showTradeChips = true;
    std::optional<QString> tradeLock;
    std::optional<double> quickQty;
    bool legendCollapsed = false;
    std::optional<int> selectedBracket;
    std::optional<QString> selectedObject;
    bool touchInput = false;
    std::optional<QString> currency;
    // The currency box at the top of the price axis, which the objects' pills stay below.
    std::optional<QRectF> currencyBox;
    // The last price's pill on the price axis with the bar countdown's under it, painted under
    // the objects: the objects' pills make way for it. Nothing while the last price is off the
    // pane.
    std::optional<QRectF> lastPricePills;
    const market::BarSeries* bars = nullptr;
    std::shared_ptr<const market::DisplaySeries> display;
    const market::BarSeries* sourceBars = nullptr;

    double crisp(double v) const { return crispCoordinate(v, devicePixelRatio); }
    double crispStroke() const { return crispStrokeWidth(devicePixelRatio); }
    // The dragged price of the part while the drag ghost paints, else the given price.
    double priceOf(int part, double price) const;
    // The text followed by the currency word, when one is set.
    QString money(const QString& text) const;
    std::optional<double> barHigh(int index) const;
    std::optional<double> barLow(int index) const;
};

}  // namespace pm::chart
