#pragma once

// The series layer as a painter of the render frame: the main pane with its strip studies,
// watermark, chart type, overlay studies and last-price line, then the subpanes with their
// studies and pills.

#include <QPainter>
#include <cstddef>
#include <optional>
#include <vector>

#include "chart/indicators_plugin.h"
#include "chart/pane_geometry.h"
#include "chart/renderer/last_price_painter.h"
#include "chart/renderer/render_frame.h"
#include "chart/renderer/study_frame_painter.h"

namespace pm::chart {

class SessionProfiles;

// One study the series layer draws and its frame over the bars.
struct SeriesStudy {
    const Indicator* indicator = nullptr;
    IndicatorFramePtr frame;
    // The pane it is drawn in: 0 the main pane, else the subpane of the frame's panes.
    std::size_t pane = 0;
};

// What the series layer shows beside the frame's bars, read from the chart when it records.
struct SeriesView {
    // The strip and overlay studies that are not hidden, in layer order; the subpane studies
    // (hidden ones too: they keep their pane and scale), pane by pane.
    std::vector<SeriesStudy> strips;
    std::vector<SeriesStudy> overlays;
    std::vector<SeriesStudy> subpanes;
    // The sessions and profiles of the market-profile and session volume-profile charts; only
    // for those.
    SessionProfiles* sessionProfiles = nullptr;
};

// The chart-type painter of the style's type over the frame's visible bars, clipped to the
// pane.
void paintChartType(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, SessionProfiles* sessionProfiles);

// The studies of the pane's strip, each in a strip along the pane's bottom fitted to its frame.
void paintStripStudies(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                       const PaneGeometry& pane, const std::vector<SeriesStudy>& studies);
// The overlay studies over the pane's prices.
void paintOverlayStudies(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                         const PaneGeometry& pane, const std::vector<SeriesStudy>& studies);
// The value pills of the main pane's strip studies (at the bar at the right edge) and overlay
// studies (at the newest visible bar), which share its price axis with the last price's and the
// objects' pills (painted over the objects, the axis's pills laid out together).
std::vector<AxisPill> mainPanePills(const RenderFrame& frame, const ChartTheme& theme,
                                    const PaneGeometry& pane, const SeriesView& view);
// Each subpane study in its pane fitted to its frame: its scale, the line over the pane and,
// unless hidden, its values and pills.
void paintSubpanes(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const std::vector<SeriesStudy>& studies);

// The whole series layer but the main pane's axis pills; nothing without bars.
void paintSeries(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                 const SeriesView& view);

}  // namespace pm::chart
