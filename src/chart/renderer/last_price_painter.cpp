// The last-price line with its pill and bar countdown.

#include "chart/renderer/last_price_painter.h"

#include "chart/dashed_line.h"
#include "chart/renderer/paint_kit.h"
#include "chart/scale_pill.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

bool lastPriceDrawsLineColor(ChartType type) {
    return type == ChartType::line || type == ChartType::lineWithMarkers ||
           type == ChartType::stepLine || type == ChartType::area;
}

}  // namespace

std::optional<BarCountdown> paintLastPriceLine(QPainter& canvas, const RenderFrame& frame,
                                               const ChartTheme& theme, const PaneGeometry& pane) {
    const market::BarSeries& bars = *frame.bars;
    const ChartStyle& style = *frame.style;
    const market::BarSeries* source = frame.source;
    const bool real =
        style.realPricesOnScale && style.transform() && source && source->length() > 0;
    const market::BarSeries& priced = real ? *source : bars;
    const int newest = priced.length() - 1;
    const double price = priced.close(newest);
    const bool up = price >= priced.open(newest);
    const double y = pane.valueToY(price);
    if (!(y >= pane.rect.top() && y <= pane.rect.bottom())) {
        return std::nullopt;
    }
    const std::uint32_t color = lastPriceDrawsLineColor(style.type)
                                    ? style.lineColor.value_or(paint::kDefaultLineColor)
                                    : (up ? theme.up : theme.down);
    const double ly = frame.crisp(y);
    QPen pen(paint::colorOf(color), frame.crispStroke(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    drawDashedLine(canvas, QPointF(pane.rect.left(), ly), QPointF(pane.rect.right(), ly), pen, 1,
                   3);

    const std::uint32_t textColor = theme.lastPriceText.value_or(paint::kWhite);
    const QRectF axis = frame.axisBounds(pane);
    const QRectF pill = paintScalePill(color, axis, canvas, textColor, *frame.labels,
                                       theme.format->number(frame.priceDecimals, price), y, theme);
    if (paint::isBoxType(style.type)) {
        return std::nullopt;
    }
    const market::BarSeries* timed = source ? source : &bars;
    const std::int64_t now = frame.now;
    const auto left = barCountdownMs(timed, now, frame.interval);
    if (!left) {
        return std::nullopt;
    }
    const QString text = formatCountdown(*left);
    const double h = frame.labels->get(text, theme, {.foreground = textColor}).height() + 2;
    const double centre = pill.bottom() + h / 2;
    if (centre + h / 2 > axis.bottom()) {
        return std::nullopt;
    }
    paintScalePill(color, axis, canvas, textColor, *frame.labels, text, centre, theme);
    return BarCountdown{.text = text, .endMs = now + *left};
}

}  // namespace pm::chart
