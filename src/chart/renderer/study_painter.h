#pragma once

// The rules of study painting that need no canvas: the value scale's ticks, the fitting of a
// pane's value range to the visible part of a frame, and the text of a study value (also used
// by the indicator legend and the crosshair readout).

#include <QString>
#include <utility>
#include <vector>

#include "chart/chart_format.h"
#include "chart/indicators_plugin.h"
#include "chart/pane_geometry.h"
#include "chart/viewport.h"

namespace pm::chart {

// Relative luminance of an sRGB colour as WCAG 2.0 defines it, 0 (black) to 1 (white).
double relativeLuminance(Argb argb);

struct StudyPainting {
    static constexpr double kBandDash = 4;
    static constexpr double kScaleInset = 8;
    static constexpr Argb kDarkPillText = 0xFF131722;
    static constexpr Argb kLightPillText = 0xFFFFFFFF;

    // Dark text on a light pill (luminance above 0.6), else white.
    static Argb pillTextColor(Argb background);

    // The bars a pane draws: one beyond each visible edge, so lines run off the pane.
    static std::pair<int, int> screenBars(const PaneGeometry& pane, const ChartViewport& viewport);

    // Round values between low and high, about one per 36 px; 0 is exactly 0.
    static std::vector<double> niceTicks(double low, double high, double height);

    // The pane with its value range fitted to the frame's visible plots, bands and boxes, with
    // a margin; a fixed range is never exceeded by more than 5 %.
    static PaneGeometry fitFrame(const PaneGeometry& pane, const IndicatorFrame& frame,
                                 const ChartViewport& viewport);

    // A value of the indicator as its legend, pills and scale show it.
    static QString fmtValue(const Indicator& indicator, double v, const ChartFormat& format);
};

}  // namespace pm::chart
