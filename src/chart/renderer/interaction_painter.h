#pragma once

// The interaction layer's painters of the render frame: the crosshair with its time and price
// labels, the dragged object at its new price and the limit-order ghost dragged out of the price
// axis; and the crosshair's texts, which need no canvas.

#include <QPainter>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "chart/chart_display_time.h"
#include "chart/chart_intent.h"
#include "chart/chart_object.h"
#include "chart/chart_paint_context.h"
#include "chart/chart_strings.h"
#include "chart/chart_type.h"
#include "chart/pane_geometry.h"
#include "chart/renderer/render_frame.h"
#include "market/bar_series.h"
#include "market/timeframe.h"

namespace pm::market {
struct DisplaySeries;
}

namespace pm::chart {

struct InteractionPainting {
    static constexpr double kDash = 4;
    static constexpr double kTimeBoxPadding = 5;
    static constexpr double kTimeBoxRadius = 2;
    static constexpr double kGhostDash = 6;
    static constexpr double kGhostGap = 4;
    static constexpr double kBracketOpacity = 0.6;  // alpha 153
    static constexpr double kPillInset = 8;
    static constexpr double kPillRadius = 3;
    // Between a date and its clock.
    static inline const QString kGap = QStringLiteral("   ");
    // Between the two ends of a span: a space, an en dash and a space.
    static inline const QString kSpan = QStringLiteral(" \u2013 ");

    struct TimeParts {
        QString date;
        std::optional<QString> clock;  // none on a calendar axis
        friend bool operator==(const TimeParts&, const TimeParts&) = default;
    };

    // The date and clock of a time. With a series its axis decides: no clock on a calendar
    // axis, seconds where the axis shows them; without one the clock has hours and minutes.
    static TimeParts timeParts(std::int64_t epochMs, const market::BarSeries* series,
                               const std::optional<market::Timeframe>& interval,
                               const ChartDisplayTime& displayTime, const ChartStrings& strings);
};

// What the crosshair's time label reads: the chart type, the display (whose source spans a box
// chart's bars cover), the source series and the time scale.
struct CrosshairTimeScale {
    ChartType type = ChartType::candles;
    const market::DisplaySeries* display = nullptr;
    const market::BarSeries* source = nullptr;
    const std::optional<market::Timeframe>* interval = nullptr;
    const ChartDisplayTime* displayTime = nullptr;
};

// The frame's time scale.
CrosshairTimeScale crosshairTimeScale(const RenderFrame& frame);
// The crosshair's time label for a displayed bar's time; on box charts the source span the
// brick, line or column covers.
QString crosshairTimeLabel(std::int64_t timeMs, const CrosshairTimeScale& scale,
                           const ChartStrings& strings);

// The pane under the crosshair (a subpane fitted to its study) and the price label's text there.
struct CrosshairValue {
    PaneGeometry pane;
    QString text;
};

// The crosshair point while it shows: inside the plot (right and bottom edges excluded) and the
// chart not panning.
std::optional<QPointF> shownCrosshair(const RenderFrame& frame, const std::optional<QPointF>& point,
                                      bool panning);

// The crosshair the interaction layer draws; nothing while it does not show.
struct CrosshairView {
    std::optional<QPointF> point;
    CrosshairValue value;
};

// The dashed lines through the point's bar and price, the time label under the plot and the
// value's pill on the price axis.
void paintCrosshair(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const CrosshairView& view);

// The object being dragged, and the paint context that shows it at its new price.
struct DragGhostView {
    std::shared_ptr<ChartObject> object;
    const ChartPaintContext* context = nullptr;
};

// The dragged object at its new price; nothing without bars, and the legend's trade chips,
// which follow the legend rather than a price, stay on the objects layer.
void paintDragGhost(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const DragGhostView& view);

// The limit order dragged out of the price axis: its price, the side a commit takes, and the
// bracket distances in ticks.
struct AxisGhostView {
    std::optional<double> price;
    std::optional<OrderSideLabel> side;
    std::int64_t tpTicks = 0;
    std::int64_t slTicks = 0;
};

// The ghost's dashed line and pill in the main pane, with the brackets a commit would send.
void paintAxisGhost(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const AxisGhostView& view);

}  // namespace pm::chart
