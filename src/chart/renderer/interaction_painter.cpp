// Interaction painting: the crosshair with its time and price labels, the dragged object at
// its new price and the limit-order ghost dragged out of the price axis.

#include "chart/renderer/interaction_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "chart/chart_type.h"
#include "chart/dashed_line.h"
#include "chart/order_line_object.h"
#include "chart/renderer/axis_pills_painter.h"
#include "chart/renderer/grid_painter.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/study_painter.h"
#include "chart/scale_pill.h"
#include "market/display_series.h"

namespace pm::chart {

using paint::colorOf;

namespace {

using paint::kWhite;

// Pads with a leading zero, so 7 reads "07"; a longer number comes through whole, as nothing is
// cut.
QString twoDigits(std::int64_t v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

using paint::isBoxType;

// The last fallback is the chart's own background. A label on that ground has a contrast of
// exactly 1 in labelFrame and so gets a frame.
std::uint32_t labelBackground(const ChartTheme& theme) {
    return theme.crosshairLabel.value_or(theme.panel.value_or(theme.background));
}

std::uint32_t labelText(const ChartTheme& theme) {
    return theme.crosshairLabelText.value_or(theme.textStrong.value_or(theme.text));
}

// A label whose ground hardly differs from the chart's (a theme without a label colour of its
// own, or one close to its background) is framed in its text colour: else a label laid over the
// axis's own would not show where it ends, and what it covers would read as cut.
std::optional<std::uint32_t> labelFrame(const ChartTheme& theme) {
    // A ratio of 1 means equal luminance. Luminances of 0.10 and 0.05 give 0.15 / 0.10 = 1.5 and
    // no frame; 0.06 and 0.05 give 0.11 / 0.10 = 1.1 and a frame.
    constexpr double kLeastEdgeContrast = 1.25;
    const double a = relativeLuminance(labelBackground(theme));
    const double b = relativeLuminance(theme.background);
    // Larger over smaller, so the test is the same for a label darker or lighter than the chart;
    // the 0.05 keeps the divisor above zero on a black ground.
    if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= kLeastEdgeContrast) {
        return std::nullopt;
    }
    return labelText(theme);
}

QPen dashPen(std::uint32_t argb) {
    return paint::flatPen(colorOf(argb), 1);
}

QString joined(const InteractionPainting::TimeParts& parts) {
    return parts.clock ? parts.date + InteractionPainting::kGap + *parts.clock : parts.date;
}

}  // namespace

InteractionPainting::TimeParts InteractionPainting::timeParts(
    std::int64_t epochMs, const market::BarSeries* series,
    const std::optional<market::Timeframe>& interval, const ChartDisplayTime& displayTime,
    const ChartStrings& strings) {
    const ChartDateTime t = displayTime.at(epochMs);
    // The remainder of a negative year is negative in C++, so 100 is added and the remainder taken
    // again: 2024 gives 24, and -5 gives -5, then 95.
    const std::int64_t shortYear = ((t.year % 100) + 100) % 100;
    TimeParts parts{.date =
                        strings.crosshairDate(QString::number(t.day), strings.month(t.month),
                                              strings.weekday(t.weekday), twoDigits(shortYear))};
    // Returning here leaves the clock empty, which is how joined and crosshairTimeLabel know to
    // write dates alone.
    if (series && GridPainting::isCalendarAxis(*series, interval)) {
        return parts;
    }
    QString clock = twoDigits(t.hour) + QLatin1Char(':') + twoDigits(t.minute);
    if (series && GridPainting::showsSeconds(*series, interval)) {
        clock += QLatin1Char(':') + twoDigits(t.second);
    }
    parts.clock = clock;
    return parts;
}

// Holds bare pointers into the frame, its interval and display time included, so the result must
// not outlive the frame it was made from.
CrosshairTimeScale crosshairTimeScale(const RenderFrame& frame) {
    return {.type = frame.style->type,
            .display = frame.display.get(),
            .source = frame.source,
            .interval = &frame.interval,
            .displayTime = &frame.displayTime};
}

// Box charts map the displayed bar back to the source bars it was built from and write the times
// of the first and last of them. Where that mapping is missing or does not reach the bar, the
// label falls through to the single time at the end.
QString crosshairTimeLabel(std::int64_t timeMs, const CrosshairTimeScale& scale,
                           const ChartStrings& strings) {
    const market::DisplaySeries* display = scale.display;
    const market::BarSeries* shown = display ? display->series : nullptr;
    const market::BarSeries* source = scale.source;
    const auto partsOf = [&](std::int64_t ms, const market::BarSeries* series) {
        return InteractionPainting::timeParts(ms, series, *scale.interval, *scale.displayTime,
                                              strings);
    };
    if (isBoxType(scale.type) && shown && display->from && source && source->length() > 0) {
        if (const auto d = shown->indexAtOrBefore(timeMs);
            d && *d < static_cast<int>(display->from->size())) {
            // The clamps below need bounds in order: the length test above keeps maxSource from
            // being -1, which would leave std::clamp undefined.
            const int maxSource = source->length() - 1;
            const int first = std::clamp<int>((*display->from)[*d], 0, maxSource);
            const int lastRaw =
                display->to && *d < static_cast<int>(display->to->size()) ? (*display->to)[*d] : *d;
            const int last = std::clamp(lastRaw, 0, maxSource);
            const auto a = partsOf(source->timeMs(first), source);
            // A box made from a single source bar reads like an ordinary bar, without a span of
            // two equal times.
            if (first == last) {
                return joined(a);
            }
            const auto b = partsOf(source->timeMs(last), source);
            // On a calendar axis neither end has a clock, so the dates alone make the span.
            if (!a.clock || !b.clock) {
                return a.date + InteractionPainting::kSpan + b.date;
            }
            // Within one day the date is written once, as in "date   09:30 – 10:15"; across days
            // each end carries its own date and clock.
            if (a.date == b.date) {
                return a.date + InteractionPainting::kGap + *a.clock + InteractionPainting::kSpan +
                       *b.clock;
            }
            return joined(a) + InteractionPainting::kSpan + joined(b);
        }
    }
    return joined(partsOf(timeMs, shown));
}

// The right edge is left out because the price axis begins at that very x, and the bottom because
// the time box does at that y. legendBar repeats this test; the two have to agree, or the legend
// would read a bar while no crosshair shows.
std::optional<QPointF> shownCrosshair(const RenderFrame& frame, const std::optional<QPointF>& point,
                                      bool panning) {
    const QRectF& plot = frame.geometry.plot;
    if (!point || panning || point->x() < plot.left() || point->x() >= plot.right() ||
        point->y() < plot.top() || point->y() >= plot.bottom()) {
        return std::nullopt;
    }
    return point;
}

// Draws for whatever point the view holds: the test against the plot stands in shownCrosshair, not
// here. The vertical line snaps to a bar while the horizontal one follows the pointer, and each
// label is painted after its line so that it lies on top.
void paintCrosshair(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const CrosshairView& view) {
    if (!view.point) {
        return;
    }
    const QPointF point = *view.point;
    const QRectF& plot = frame.geometry.plot;
    const QPen pen = dashPen(theme.crosshair);
    const ChartViewport& v = frame.viewport;
    // Turns the pointer's x into a bar index counted back from the right edge and rounds it; the
    // next line turns it into x again. With rightEdge 100, plot.right() 800, a bar width of 10 and
    // the pointer at 763, it is 100 - 3.7 = 96.3, so bar 96, drawn at 800 - 4 * 10 = 760.
    const double bar = std::round(v.rightEdge - (plot.right() - point.x()) / v.barWidth);
    const double x = plot.right() - (v.rightEdge - bar) * v.barWidth;
    const double dash = InteractionPainting::kDash;
    drawDashedLine(canvas, QPointF(x, plot.top()), QPointF(x, plot.bottom()), pen, dash, dash);

    const market::BarSeries* bars = frame.bars;
    // The snapped index may lie before the first bar or in the empty space after the newest one.
    // There is no time to read there, so the time label is left out while both lines and the price
    // pill still show.
    if (bars && bar >= 0 && bar < bars->length()) {
        const QString text = crosshairTimeLabel(bars->timeMs(static_cast<int>(bar)),
                                                crosshairTimeScale(frame), *theme.strings);
        const ChartLabel& label = frame.labels->get(text, theme, {.foreground = labelText(theme)});
        const double width = label.width() + 2 * InteractionPainting::kTimeBoxPadding;
        // Centred on the snapped bar, not on the pointer, and as tall as the time axis it covers.
        const QRectF box(x - width / 2, plot.bottom(), width, theme.timeAxisHeight);
        QPainterPath path;
        path.addRoundedRect(box, InteractionPainting::kTimeBoxRadius,
                            InteractionPainting::kTimeBoxRadius);
        canvas.fillPath(path, colorOf(labelBackground(theme)));
        const std::optional<std::uint32_t> edge = labelFrame(theme);
        if (edge) {
            canvas.strokePath(path, paint::flatPen(colorOf(*edge), 1));
        }
        label.paint(
            canvas,
            QPointF(box.center().x() - label.width() / 2, box.center().y() - label.height() / 2),
            box,
            LabelBoxColours{
                .fill = labelBackground(theme), .frame = edge, .ground = theme.background});
    }

    // Uses the pointer's own y, unsnapped, the same y the price pill is given below.
    drawDashedLine(canvas, QPointF(plot.left(), point.y()), QPointF(plot.right(), point.y()), pen,
                   dash, dash);
    const CrosshairValue& value = view.value;
    // The strip right of the plot, but only as tall as the pane under the crosshair, so the pill
    // belongs to that pane's scale and not to the whole axis.
    const QRectF axis(QPointF(plot.right(), value.pane.rect.top()),
                      QPointF(plot.right() + theme.priceAxisWidth, value.pane.rect.bottom()));
    paintScalePill(labelBackground(theme), axis, canvas, labelText(theme), *frame.labels,
                   value.text, point.y(), theme, {.borderColor = labelFrame(theme)});
}

// Paints through the context's canvas, not the one passed in, so the context has to be built over
// the canvas meant to be drawn on. The object goes first and its axis pills after it.
void paintDragGhost(QPainter& /*canvas*/, const RenderFrame& frame, const ChartTheme& /*theme*/,
                    const DragGhostView& view) {
    if (!view.object || !view.context || !frame.hasBars()) {
        return;
    }
    // The chips follow the legend, not a price: the objects layer keeps drawing them.
    if (dynamic_cast<const LegendTradeChips*>(view.object.get())) {
        return;
    }
    const ChartPaintContext& ctx = *view.context;
    view.object->paint(ctx);
    // Its pills at the dragged price go over the axis's, beside the pointer as the crosshair's
    // price label does, making way only for the last price's.
    std::vector<AxisSpan> held;
    if (const auto& span = ctx.lastPricePills) {
        // Without a last price in the context the top of its pills stands in for the y they belong
        // to.
        const double at = ctx.lastPrice ? ctx.mainPane.valueToY(*ctx.lastPrice) : span->top();
        held.push_back({.top = span->top(), .bottom = span->bottom(), .at = at});
    }
    const QRectF area = pillAreaOf(ctx);
    // Placement may shift a pill away from its price, so it is drawn at the centre of the placed
    // rectangle and not at the price's y.
    for (const PlacedAxisPill& placed : placeAxisPills(view.object->axisPills(ctx), area, held)) {
        paintAxisPill(*ctx.canvas, *ctx.labels, *ctx.theme, area, placed.pill,
                      placed.rect.center().y());
    }
}

// Needs a price, a side and bars; with one of them missing nothing is drawn. The lines go first,
// so the pill painted last covers the dashes behind its text.
void paintAxisGhost(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const AxisGhostView& view) {
    const auto& price = view.price;
    const auto side = view.side;
    if (!price || !frame.hasBars() || !side) {
        return;
    }
    const PaneGeometry& pane = frame.mainPane();
    const QRectF& rect = pane.rect;
    // Both edges count as inside, unlike the crosshair's plot test, so an order exactly on the
    // pane's border still shows.
    const auto inPane = [&](double y) { return y >= rect.top() && y <= rect.bottom(); };
    const double y = pane.valueToY(*price);
    // A price off the pane hides the whole ghost, its brackets included, even if one of those
    // would fall inside.
    if (!inPane(y)) {
        return;
    }
    // Tests each line by itself, so one bracket may run off the pane while the other and the
    // order's own line stay.
    const auto dashedLine = [&](double at, std::uint32_t color) {
        if (inPane(at)) {
            drawDashedLine(canvas, QPointF(rect.left(), at), QPointF(rect.right(), at),
                           dashPen(color), InteractionPainting::kGhostDash,
                           InteractionPainting::kGhostGap);
        }
    };
    const bool sell = *side == OrderSideLabel::sell;
    dashedLine(y, theme.ghost);
    // The brackets the commit would send; without a tick there is no distance to draw.
    if (const auto& tick = frame.tickSize; tick && *tick > 0) {
        // The sign mirrors the brackets for a sell. At 100 with a tick of 0.25, tpTicks 20 and
        // slTicks 10, a buy has its target at 105 and its stop at 97.5; a sell has them at 95 and
        // 102.5.
        const double g = sell ? -1 : 1;
        const double tp = *price + g * static_cast<double>(view.tpTicks) * *tick;
        const double sl = *price - g * static_cast<double>(view.slTicks) * *tick;
        dashedLine(pane.valueToY(tp),
                   pm::chart::withOpacity(theme.takeProfit, InteractionPainting::kBracketOpacity));
        dashedLine(pane.valueToY(sl),
                   pm::chart::withOpacity(theme.stopLoss, InteractionPainting::kBracketOpacity));
    }

    const ChartStrings& strings = *theme.strings;
    const QString priceText = theme.format->fixed(frame.priceDecimals, *price);
    const QString text = sell ? strings.axisSellLimit(priceText) : strings.axisBuyLimit(priceText);
    const ChartLabel& label = frame.labels->get(text, theme, {.foreground = kWhite});
    // The text's box grown by 5 on each side and 1 above and below, centred on the line; the (5,
    // 1) offset where the label is painted has to match these margins.
    const QRectF pill(rect.left() + InteractionPainting::kPillInset, y - label.height() / 2 - 1,
                      label.width() + 10, label.height() + 2);
    QPainterPath path;
    path.addRoundedRect(pill, InteractionPainting::kPillRadius, InteractionPainting::kPillRadius);
    canvas.fillPath(path, colorOf(theme.ghost));
    label.paint(canvas, pill.topLeft() + QPointF(5, 1), pill);
}

}  // namespace pm::chart
