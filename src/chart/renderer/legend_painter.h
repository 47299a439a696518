#pragma once

// The price legend as a painter of the render frame: the title line with its readout of one
// bar, the trade chips or the lock chip, the volume line, the indicator rows and the fold
// toggle; and the readout runs of one bar, which need no canvas.

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "chart/chart_format.h"
#include "chart/chart_paint_context.h"
#include "chart/chart_strings.h"
#include "chart/chart_type.h"
#include "chart/indicator_legend.h"
#include "chart/indicators_plugin.h"
#include "chart/legend_status.h"
#include "chart/renderer/render_frame.h"
#include "market/bar_series.h"

namespace pm::chart {

struct LegendPainting {
    static constexpr double kInsetX = 8;
    static constexpr double kInsetY = 4;
    static constexpr double kTitleGap = 12;
    static constexpr double kIconGap = 5;
    static constexpr double kStatusAdvance = 24;
    static constexpr double kWrapMargin = 32;
    static constexpr double kChipsDrop = 22;
    static constexpr double kChipsHeight = 34 + 6;
    static constexpr double kToggleWidth = 26;
    static constexpr double kToggleHeight = 20;
    static constexpr std::uint32_t kExtendedDot = 0xFFFF9800;

    // One text of the readout: coloured texts take the bar's colour, the others the letters'.
    struct Run {
        QString text;
        bool coloured = false;
        double gap = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Open, high, low, close and the change of bar i against the previous close (its own open
    // on the first bar); one price and its change on line-like types.
    static std::vector<Run> ohlcRuns(const market::BarSeries& bars, int i, int decimals,
                                     ChartType type, PriceSource lineSource,
                                     const ChartFormat& format, const ChartStrings& strings);

    // The line, from 0, of each of the readout's runs (`widths` theirs) set on lines `width` wide:
    // a run that would pass the end starts the next line, so that none is cut at the chart's
    // edge, and a value's label (a run not coloured) goes with its value, so that no line ends in
    // a label.
    static std::vector<int> readoutLines(const std::vector<Run>& runs,
                                         const std::vector<double>& widths, double width);
};

// What the legend's first line shows before the readout: the title, the symbol's icon and the
// market status dot; no title, no line.
struct LegendTitle {
    std::optional<QString> text;
    std::optional<QImage> icon;
    std::optional<LegendStatus> status;
};

// One indicator's legend row and the frame its values come from (none without one).
struct IndicatorLegendRow {
    const Indicator* indicator = nullptr;
    IndicatorFramePtr frame;
};

// What the legend shows beside the frame's bars, read from the chart when the legend paints.
struct LegendView {
    LegendTitle title;
    // The bar the legend reads out.
    int bar = 0;
    // The objects' paint context: the wrap, the trade chips and their state, the touch input.
    const ChartPaintContext* objects = nullptr;
    std::optional<double> bid;
    std::optional<double> ask;
    // Whether the shown indicators hold the volume study, whose row stands for the volume line.
    bool hasVolumeStudy = false;
    // The indicator whose row the pointer rests on (or a touch selected).
    std::optional<QString> hover;
    // The rows of the subpane studies, pane by pane from the first subpane, out of
    // `paneStudies` studies; and the rows of the price pane's indicators, none while the
    // legend is collapsed.
    std::vector<IndicatorLegendRow> subpaneRows;
    int paneStudies = 0;
    std::vector<IndicatorLegendRow> overlayRows;
};

// What a legend paint leaves for the gestures: the rectangles a tap can hit, and the fold
// toggle's.
struct LegendPaint {
    std::vector<std::shared_ptr<const IndicatorLegendHit>> hits;
    QRectF toggle;
};

// The bar under the crosshair when it is in the plot and the chart is not panning, else the
// newest.
int legendBar(const RenderFrame& frame, const std::optional<QPointF>& crosshair, bool panning);
// How far the readout of the newest bar moves the legend down when it does not fit beside the
// title: onto a line of its own; 0 when it fits or there is no title.
double legendWrap(const RenderFrame& frame, const ChartTheme& theme, const LegendTitle& title);
// The rectangle the legend's title and readout lines cover with their plates, laid out for the
// newest bar: what the objects keep their labels clear of. None without bars.
std::optional<QRectF> legendHeaderRect(const RenderFrame& frame, const ChartTheme& theme,
                                       const LegendTitle& title);
// The rectangles the legend's lines under its trade chips cover, from the top: the volume line's
// plate, each price pane indicator's row and the fold toggle, laid out for the view (its bar):
// what the objects keep their labels clear of beside the title, the readout and the chips.
std::vector<QRectF> legendLineRects(const RenderFrame& frame, const ChartTheme& theme,
                                    const LegendView& view);
// The soft plate behind legend texts.
void paintLegendPlate(QPainter& canvas, const ChartTheme& theme, const QRectF& rect);
// The whole legend over the frame's bars, which it needs at least one of.
LegendPaint paintLegendOverlay(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                               const LegendView& view);

}  // namespace pm::chart
