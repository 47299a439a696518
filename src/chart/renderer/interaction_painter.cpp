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
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/grid_painter.h"
#include "chart/renderer/legend_painter.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/study_painter.h"
#include "chart/scale_pill.h"
#include "chart/study_indicator.h"
#include "market/display_series.h"

namespace pm::chart {

using paint::colorOf;

namespace {

using paint::kWhite;

QString twoDigits(std::int64_t v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

using paint::isBoxType;

// Halves away from zero.
double snapToTick(double v, double tick) {
    return std::round(v / tick) * tick;
}

LegendTitle legendTitleOf(const ChartController& c) {
    return {.text = c.legendTitle(), .icon = c.legendIcon(), .status = c.legendStatus()};
}

std::uint32_t labelBackground(const ChartTheme& theme) {
    return theme.crosshairLabel.value_or(theme.panel.value_or(theme.background));
}

std::uint32_t labelText(const ChartTheme& theme) {
    return theme.crosshairLabelText.value_or(theme.textStrong.value_or(theme.text));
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
    const std::int64_t shortYear = ((t.year % 100) + 100) % 100;
    TimeParts parts{.date =
                        strings.crosshairDate(QString::number(t.day), strings.month(t.month),
                                              strings.weekday(t.weekday), twoDigits(shortYear))};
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

QString ChartRenderer::crosshairTimeLabel(std::int64_t timeMs) const {
    const ChartController& c = *controller_;
    const ChartStrings& strings = *c.theme()->strings;
    const auto display = c.display();
    const market::BarSeries* shown = display ? display->series : nullptr;
    const auto& source = c.sourceSeries();
    const auto partsOf = [&](std::int64_t ms, const market::BarSeries* series) {
        return InteractionPainting::timeParts(ms, series, c.interval(), c.displayTime(), strings);
    };
    if (isBoxType(c.style()->type) && shown && display->from && source && source->length() > 0) {
        if (const auto d = shown->indexAtOrBefore(timeMs);
            d && *d < static_cast<int>(display->from->size())) {
            const int maxSource = source->length() - 1;
            const int first = std::clamp<int>((*display->from)[*d], 0, maxSource);
            const int lastRaw =
                display->to && *d < static_cast<int>(display->to->size()) ? (*display->to)[*d] : *d;
            const int last = std::clamp(lastRaw, 0, maxSource);
            const auto a = partsOf(source->timeMs(first), source.get());
            if (first == last) {
                return joined(a);
            }
            const auto b = partsOf(source->timeMs(last), source.get());
            if (!a.clock || !b.clock) {
                return a.date + InteractionPainting::kSpan + b.date;
            }
            if (a.date == b.date) {
                return a.date + InteractionPainting::kGap + *a.clock + InteractionPainting::kSpan +
                       *b.clock;
            }
            return joined(a) + InteractionPainting::kSpan + joined(b);
        }
    }
    return joined(partsOf(timeMs, shown));
}

PaneGeometry ChartRenderer::fittedSubpane(const PlotGeometry& geometry, int index) {
    const std::vector<PaneGeometry>& panes = paneLayout(geometry);
    const PaneGeometry pane = panes.at(static_cast<std::size_t>(index));
    const ChartController& c = *controller_;
    const market::BarSeries* bars = c.series();
    const auto& studies = c.paneStudies();
    if (!bars || index < 1 || index - 1 >= static_cast<int>(studies.size())) {
        return pane;
    }
    const auto frame = c.frameFor(*studies[static_cast<std::size_t>(index - 1)], *bars,
                                  firstVisible(geometry), lastVisible(*bars) + 1);
    return frame ? StudyPainting::fitFrame(pane, *frame, c.viewport()) : pane;
}

ChartRenderer::CrosshairValue ChartRenderer::crosshairValue(const PlotGeometry& geometry,
                                                            double y) {
    const ChartController& c = *controller_;
    const ChartFormat& format = *c.theme()->format;
    const std::vector<PaneGeometry> panes = paneLayout(geometry);
    const auto& studies = c.paneStudies();
    for (std::size_t i = 1; i < panes.size(); ++i) {
        if (panes[i].rect.top() <= y && y <= panes[i].rect.bottom()) {
            const PaneGeometry pane = fittedSubpane(geometry, static_cast<int>(i));
            const double value = pane.yToValue(y);
            if (i - 1 < studies.size()) {
                return {pane, StudyPainting::fmtValue(*studies[i - 1], value, format)};
            }
            return {pane, format.number(c.priceDecimals(), value)};
        }
    }
    const PaneGeometry& main = panes.front();
    double value = main.yToValue(y);
    if (const auto& tick = c.tickSize(); tick && *tick > 0) {
        value = snapToTick(value, *tick);
    }
    return {main, format.number(c.priceDecimals(), value)};
}

bool ChartRenderer::interactionPaints() const {
    // The legend shows whenever there are bars.
    const market::BarSeries* bars = controller_->series();
    return bars && bars->length() > 0;
}

void ChartRenderer::paintInteraction(QPainter& canvas, const PlotGeometry& geometry) {
    paintLegendOverlay(canvas, geometry);
    const ChartController& c = *controller_;
    const auto& point = c.crosshair();
    const QRectF& plot = geometry.plot;
    if (!point || c.panning() || point->x() < plot.left() || point->x() >= plot.right() ||
        point->y() < plot.top() || point->y() >= plot.bottom()) {
        return;
    }
    const ChartTheme& theme = *c.theme();
    const QPen pen = dashPen(theme.crosshair);
    const ChartViewport& v = c.viewport();
    const double bar = std::round(v.rightEdge - (plot.right() - point->x()) / v.barWidth);
    const double x = plot.right() - (v.rightEdge - bar) * v.barWidth;
    const double dash = InteractionPainting::kDash;
    drawDashedLine(canvas, QPointF(x, plot.top()), QPointF(x, plot.bottom()), pen, dash, dash);

    const market::BarSeries* bars = c.series();
    if (bars && bar >= 0 && bar < bars->length()) {
        const ChartLabel& label =
            labels_.get(crosshairTimeLabel(bars->timeMs(static_cast<int>(bar))), theme,
                        {.foreground = labelText(theme)});
        const double width = label.width() + 2 * InteractionPainting::kTimeBoxPadding;
        const QRectF box(x - width / 2, plot.bottom(), width, theme.timeAxisHeight);
        QPainterPath path;
        path.addRoundedRect(box, InteractionPainting::kTimeBoxRadius,
                            InteractionPainting::kTimeBoxRadius);
        canvas.fillPath(path, colorOf(labelBackground(theme)));
        label.paint(canvas, QPointF(box.center().x() - label.width() / 2,
                                    box.center().y() - label.height() / 2));
    }

    drawDashedLine(canvas, QPointF(plot.left(), point->y()), QPointF(plot.right(), point->y()), pen,
                   dash, dash);
    const CrosshairValue value = crosshairValue(geometry, point->y());
    const QRectF axis(QPointF(plot.right(), value.pane.rect.top()),
                      QPointF(plot.right() + theme.priceAxisWidth, value.pane.rect.bottom()));
    paintScalePill(labelBackground(theme), axis, canvas, labelText(theme), labels_, value.text,
                   point->y(), theme);
}

void ChartRenderer::paintDragGhost(QPainter& canvas, const PlotGeometry& geometry) {
    const ChartController& c = *controller_;
    const auto& object = c.dragObject();
    const market::BarSeries* bars = c.series();
    if (!object || !c.dragPrice() || !bars || bars->length() == 0) {
        return;
    }
    // The chips follow the legend, not a price: the objects layer keeps drawing them.
    if (dynamic_cast<const LegendTradeChips*>(object.get())) {
        return;
    }
    const ChartPaintContext ctx =
        objectContext(canvas, geometry, std::map<int, double>{{c.dragPart(), *c.dragPrice()}});
    object->paint(ctx);
}

void ChartRenderer::paintAxisGhost(QPainter& canvas, const PlotGeometry& geometry) {
    const ChartController& c = *controller_;
    const auto& price = c.axisGhostPrice();
    const market::BarSeries* bars = c.series();
    const auto side = c.axisGhostSide();
    if (!price || !bars || bars->length() == 0 || !side) {
        return;
    }
    const PaneGeometry& pane = paneLayout(geometry).front();
    const QRectF& rect = pane.rect;
    const auto inPane = [&](double y) { return y >= rect.top() && y <= rect.bottom(); };
    const double y = pane.valueToY(*price);
    if (!inPane(y)) {
        return;
    }
    const auto dashedLine = [&](double at, std::uint32_t color) {
        if (inPane(at)) {
            drawDashedLine(canvas, QPointF(rect.left(), at), QPointF(rect.right(), at),
                           dashPen(color), InteractionPainting::kGhostDash,
                           InteractionPainting::kGhostGap);
        }
    };
    const ChartTheme& theme = *c.theme();
    const bool sell = *side == OrderSideLabel::sell;
    dashedLine(y, theme.ghost);
    // The brackets the commit would send; without a tick there is no distance to draw.
    if (const auto& tick = c.tickSize(); tick && *tick > 0) {
        const double g = sell ? -1 : 1;
        const double tp = *price + g * static_cast<double>(c.axisGhostTpTicks()) * *tick;
        const double sl = *price - g * static_cast<double>(c.axisGhostSlTicks()) * *tick;
        dashedLine(pane.valueToY(tp),
                   pm::chart::withOpacity(theme.takeProfit, InteractionPainting::kBracketOpacity));
        dashedLine(pane.valueToY(sl),
                   pm::chart::withOpacity(theme.stopLoss, InteractionPainting::kBracketOpacity));
    }

    const ChartStrings& strings = *theme.strings;
    const QString priceText = theme.format->fixed(c.priceDecimals(), *price);
    const QString text = sell ? strings.axisSellLimit(priceText) : strings.axisBuyLimit(priceText);
    const ChartLabel& label = labels_.get(text, theme, {.foreground = kWhite});
    const QRectF pill(rect.left() + InteractionPainting::kPillInset, y - label.height() / 2 - 1,
                      label.width() + 10, label.height() + 2);
    QPainterPath path;
    path.addRoundedRect(pill, InteractionPainting::kPillRadius, InteractionPainting::kPillRadius);
    canvas.fillPath(path, colorOf(theme.ghost));
    label.paint(canvas, pill.topLeft() + QPointF(5, 1));
}

// --- Price legend ---

double ChartRenderer::legendWrap(const PlotGeometry& /*geometry*/) {
    return pm::chart::legendWrap(frame(), *frame().theme, legendTitleOf(*controller_));
}

void ChartRenderer::paintLegendOverlay(QPainter& canvas, const PlotGeometry& geometry) {
    ChartController& c = *controller_;
    const RenderFrame& f = frame();
    if (!f.hasBars()) {
        c.setLegendHits({});
        c.setLegendToggleRect(std::nullopt);
        return;
    }
    const ChartPaintContext ctx = objectContext(canvas, geometry, std::nullopt);
    LegendView view{.title = legendTitleOf(c),
                    .bar = legendBar(f, c.crosshair(), c.panning()),
                    .objects = &ctx,
                    .bid = c.bid(),
                    .ask = c.ask(),
                    .hasVolumeStudy = StudyIndicator::hasVolume(c.shownIndicators()),
                    .hover = c.legendHover()};
    const auto& studies = c.paneStudies();
    view.paneStudies = static_cast<int>(studies.size());
    for (std::size_t i = 1; i < f.panes.size() && i <= studies.size(); ++i) {
        const Indicator& study = *studies[i - 1];
        view.subpaneRows.push_back({&study, frameOf(study, *f.bars, f.panes[i].rect.width())});
    }
    if (!c.legendCollapsed()) {
        for (const auto& indicator : c.indicators()) {
            if (indicator->placement() != IndicatorPlacement::subpane) {
                view.overlayRows.push_back(
                    {indicator.get(), frameOf(*indicator, *f.bars, geometry.plotWidth())});
            }
        }
    }
    LegendPaint painted = pm::chart::paintLegendOverlay(canvas, f, *f.theme, view);
    c.setLegendToggleRect(painted.toggle);
    c.setLegendHits(std::move(painted.hits));
}

}  // namespace pm::chart
