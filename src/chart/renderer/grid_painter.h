#pragma once

// The grid layer: its painter, and its rules of which prices and times get a line and a label.
// The rules are plain functions of their inputs, and two of them (isCalendarAxis, showsSeconds)
// also decide the crosshair's time label.

#include <QRectF>
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "chart/chart_display_time.h"
#include "chart/chart_strings.h"
#include "chart/chart_theme.h"
#include "chart/chart_type.h"
#include "chart/pane_geometry.h"
#include "chart/renderer/render_frame.h"
#include "market/bar_series.h"
#include "market/timeframe.h"

class QPainter;

namespace pm::chart {

class LabelCache;

// The price lines with their labels and the currency box on the price axis, the time lines
// with their labels on the time axis, and the two axis borders.
void paintGrid(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme);

struct GridPainting {
    static constexpr double kLabelSize = 12;
    static constexpr double kCurrencySize = 11;
    static constexpr double kMarkSpacing = 90;
    static constexpr double kMarkGap = 8;
    static constexpr double kPriceLabelRise = 8;
    static constexpr double kPriceLabelInset = 4;
    static constexpr double kTimeLabelDrop = 5;
    static constexpr std::int64_t kLongestClockStep = 604800;

    // A candidate mark of the time axis; a higher weight survives crowding first.
    struct TimeMark {
        QString label;
        bool bold = false;
        int weight = 0;
        double idx = 0;  // bar position; fractions lie between bars
        friend bool operator==(const TimeMark&, const TimeMark&) = default;
    };
    // A kept mark: its text's left edge and width, and the x of its grid line.
    struct LaidMark {
        QString label;
        bool bold = false;
        double left = 0;
        double width = 0;
        double x = 0;
    };
    // What the time axis depends on.
    struct TimeAxis {
        const market::BarSeries& bars;
        int first = 0;
        int last = -1;
        double barWidth = 0;
        double rightEdge = 0;
        // The plot's left edge: a label that would start before it is not drawn (none: no edge).
        double plotLeft = -std::numeric_limits<double>::infinity();
        double plotRight = 0;
        ChartType type = ChartType::candles;
        const std::optional<market::Timeframe>& interval;
        const ChartDisplayTime& displayTime;
    };

    // --- Interval rules ---
    // The time between the last two bars in whole seconds (at least 1); 60 with fewer bars.
    static std::int64_t inferredIntervalSeconds(const market::BarSeries& bars);
    // The set interval's length, or the inferred one for tick, range or no interval.
    static std::int64_t axisIntervalSeconds(const market::BarSeries& bars,
                                            const std::optional<market::Timeframe>& interval);
    // Days, weeks and months; without an interval, bars a day or more apart.
    static bool isCalendarAxis(const market::BarSeries& bars,
                               const std::optional<market::Timeframe>& interval);
    // Seconds, ticks and ranges; without an interval, bars under a minute apart.
    static bool showsSeconds(const market::BarSeries& bars,
                             const std::optional<market::Timeframe>& interval);

    // --- Time axis ---
    // The first clock step (seconds) that puts marks at least 90 px apart; the longest step
    // when none does.
    static std::int64_t timeStepForSeconds(double secondsPerBar, double barWidth);
    // The bar position of a time: between two bars in proportion to the time; none before the
    // first bar.
    static std::optional<double> barIndexForTime(const market::BarSeries& bars,
                                                 std::int64_t timeMs);
    static TimeMark clockLabel(std::int64_t timeMs, std::int64_t stepSeconds,
                               const ChartDisplayTime& displayTime, const ChartStrings& strings);
    static std::vector<TimeMark> calendarMarks(const market::BarSeries& bars, int first, int last,
                                               double barWidth, const ChartDisplayTime& displayTime,
                                               const ChartStrings& strings);
    // Candidates of a clock or calendar axis, in time order.
    static std::vector<TimeMark> timeAxisCandidates(const TimeAxis& axis,
                                                    const ChartStrings& strings);
    // The laid-out marks that survive thinning, in time order.
    static std::vector<LaidMark> timeAxisMarks(const TimeAxis& axis, LabelCache& labels,
                                               const ChartTheme& theme);

    // --- Currency box ---
    // The box at the top of the price axis; none while no currency is set.
    static std::optional<QRectF> scaleCurrencyRect(const QRectF& plot, const ChartTheme& theme,
                                                   const std::optional<QString>& currency);
    static void paintScaleCurrency(QPainter& canvas, const QRectF& plot, const ChartTheme& theme,
                                   const QString& currency, LabelCache& labels);

    // The integers i of the price lines i x step within low..high; none when the range is
    // not finite or holds more lines than any pane could show.
    static std::optional<std::pair<std::int64_t, std::int64_t>> priceLineIndexes(double low,
                                                                                 double high,
                                                                                 double step);

    // One horizontal line of the price grid, with its label's top edge; the label is left out
    // where it would start less than 2 px below the currency box.
    struct PriceLine {
        std::int64_t index = 0;  // price = index x step; even indexes are bold
        double price = 0;
        double y = 0;
        double labelTop = 0;
        bool labelShown = true;
        bool bold() const { return index % 2 == 0; }
    };
    struct PriceLines {
        double step = 0;
        int decimals = 0;
        std::vector<PriceLine> lines;
    };
    static PriceLines priceLines(const PaneGeometry& pane, std::optional<double> tickSize,
                                 int priceDecimals, const std::optional<QRectF>& currencyBox);

    // Whether a chart type's bars are not time bars: its axis is irregular.
    static bool isIrregular(ChartType type, const std::optional<market::Timeframe>& interval);
};

}  // namespace pm::chart
