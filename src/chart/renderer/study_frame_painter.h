#pragma once

// An indicator's values, their pills and a subpane's scale as painters of the render frame.

#include <QPainter>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

#include "chart/indicators_plugin.h"
#include "chart/renderer/render_frame.h"

namespace pm::chart {

// The boxes, fills, visible bands, visible plots and segments of `values` in the pane, clipped
// to it, over the bars the pane shows.
void paintIndicatorFrame(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const IndicatorFrame& values);

// A study's value as a pill on the price axis: its text and colours, and the y its pill would
// stand at by itself (its value's, kept inside the axis beside its pane).
struct PlotPill {
    QString text;
    Argb background = 0;
    Argb textColor = 0;
    double y = 0;
};

// The pill of each visible plot at `bar` whose value lies on the pane, in plot order; none when
// the theme shows no plot pills.
std::vector<PlotPill> plotPillsOf(const RenderFrame& frame, const ChartTheme& theme,
                                  const PaneGeometry& pane, const IndicatorFrame& values,
                                  const Indicator& indicator, int bar);

// The last price's pill with the countdown under it, which the studies' pills make way for: the
// span the two take on the price axis, and the last price's y.
struct LastPriceSpan {
    QRectF span;
    double y = 0;
};

// Where pills `height` tall wanted at the y values `wanted` stand on one price axis, in their
// order: none over another nor over the last price's pill and countdown (which stay at the
// price), each whole inside the axis and as near its value as the others let it. The values at
// or above the last price stand above its pill and the others below its countdown, each side in
// the order of its values, as long as each side has the room; else they stack where they move
// least. Only an axis too short to hold them all apart lets them meet.
std::vector<QRectF> axisPillRects(const std::vector<double>& wanted, double height,
                                  const QRectF& axis, const std::optional<LastPriceSpan>& last);

// The pills on the price axis `axis`, laid out by axisPillRects.
void paintPlotPills(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const QRectF& axis, const std::vector<PlotPill>& pills,
                    const std::optional<LastPriceSpan>& last);
// A subpane's value scale: round values as grid lines with their labels on the price axis.
void paintPaneScale(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, const Indicator& indicator);

}  // namespace pm::chart
