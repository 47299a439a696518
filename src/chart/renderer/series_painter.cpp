// Series painting: the main pane with its candles or decimated columns, the watermark and the
// last-price line with its pill and bar countdown.

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "chart/chart_type.h"
#include "chart/renderer/candle_painter.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/paint_kit.h"
#include "chart/scale_pill.h"
#include "market/bar_series.h"

namespace pm::chart {

using paint::colorOf;
using paint::drawSegments;

namespace {

using paint::kDefaultLineColor;
using paint::kWhite;

using paint::isBoxType;

bool drawsLineColor(ChartType type) {
    return type == ChartType::line || type == ChartType::lineWithMarkers ||
           type == ChartType::stepLine || type == ChartType::area;
}

}  // namespace

QRectF ChartRenderer::axisBounds(const PaneGeometry& pane) const {
    return QRectF(
        QPointF(pane.rect.right(), pane.rect.top()),
        QPointF(pane.rect.right() + controller_->theme()->priceAxisWidth, pane.rect.bottom()));
}

void ChartRenderer::paintSeries(QPainter& canvas, const PlotGeometry& geometry) {
    countdownText_.reset();
    countdownEndMs_.reset();
    const market::BarSeries* bars = controller_->series();
    if (!bars || bars->length() == 0) {
        return;
    }
    const std::vector<PaneGeometry>& panes = paneLayout(geometry);
    paintMainPane(canvas, geometry, panes.front(), *bars);
    paintSubpanes(canvas, geometry, panes);
}

void ChartRenderer::paintMainPane(QPainter& canvas, const PlotGeometry& /*geometry*/,
                                  const PaneGeometry& pane, const market::BarSeries& bars) {
    const RenderFrame& f = frame();
    const int last = f.last;
    paintStripStudies(canvas, pane, bars);
    paintWatermark(canvas, f, *f.theme, pane);
    paintChartType(canvas, pane, bars, f.first, last, f.columns);
    paintOverlayStudies(canvas, pane, bars, last);
    paintLastPriceLine(canvas, pane, bars);
}

void ChartRenderer::paintLastPriceLine(QPainter& canvas, const PaneGeometry& pane,
                                       const market::BarSeries& bars) {
    const ChartController& c = *controller_;
    const ChartStyle& style = *c.style();
    const ChartTheme& theme = *c.theme();
    const auto& source = c.sourceSeries();
    const bool real =
        style.realPricesOnScale && style.transform() && source && source->length() > 0;
    const market::BarSeries& priced = real ? *source : bars;
    const int newest = priced.length() - 1;
    const double price = priced.close(newest);
    const bool up = price >= priced.open(newest);
    const double y = pane.valueToY(price);
    if (!(y >= pane.rect.top() && y <= pane.rect.bottom())) {
        return;
    }
    const std::uint32_t color = drawsLineColor(style.type)
                                    ? style.lineColor.value_or(kDefaultLineColor)
                                    : (up ? theme.up : theme.down);
    const double ly = crisp(y);
    QPen pen(colorOf(color), crispStroke(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    drawDashedLine(canvas, QPointF(pane.rect.left(), ly), QPointF(pane.rect.right(), ly), pen, 1,
                   3);

    const std::uint32_t textColor = theme.lastPriceText.value_or(kWhite);
    const QRectF axis = axisBounds(pane);
    const QRectF pill = paintScalePill(color, axis, canvas, textColor, labels_,
                                       theme.format->number(c.priceDecimals(), price), y, theme);
    if (isBoxType(style.type)) {
        return;
    }
    const market::BarSeries* timed = source ? source.get() : &bars;
    const std::int64_t now = c.clock();
    const auto left = barCountdownMs(timed, now, c.interval());
    if (!left) {
        return;
    }
    const QString text = formatCountdown(*left);
    const double h = labels_.get(text, theme, {.foreground = textColor}).height() + 2;
    const double centre = pill.bottom() + h / 2;
    if (centre + h / 2 > axis.bottom()) {
        return;
    }
    paintScalePill(color, axis, canvas, textColor, labels_, text, centre, theme);
    countdownText_ = text;
    countdownEndMs_ = now + *left;
}

}  // namespace pm::chart
