#include "chart/renderer/candle_painter.h"

#include <cmath>
#include <utility>
#include <vector>

#include "chart/renderer/column_fill.h"
#include "chart/renderer/paint_kit.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace candle_painter {

// Bars this far outside the pane are not drawn.
constexpr double kSkipMargin = 2;

}  // namespace candle_painter

void paintCandles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const market::BarSeries& bars, int first, int last) {
    using paint::kBodyShare;
    const ChartStyle& style = *frame.style;
    const ChartViewport& v = frame.viewport;
    const bool thin = v.barWidth <= paint::kThinBarWidth;
    const double bodyWidth = std::max(1.0, kBodyShare * v.barWidth);
    const auto [upBody, downBody, upBorder, downBorder, upWick, downWick] =
        candleColorsOf(style, theme);
    const bool upBordered = style.showBorders && (!style.showBody || upBorder != upBody);
    const bool downBordered = style.showBorders && (!style.showBody || downBorder != downBody);
    const Qt::FillRule borderRule = style.showBody ? Qt::WindingFill : Qt::OddEvenFill;
    RectShape upBorders(borderRule);
    RectShape downBorders(borderRule);
    RectShape upBodies;
    RectShape downBodies;
    std::vector<QLineF> upLines;
    std::vector<QLineF> downLines;

    const QRectF& r = pane.rect;
    first = std::max(first, 0);
    last = std::min(last, bars.length() - 1);
    for (int i = first; i <= last; ++i) {
        const double x = r.right() - (v.rightEdge - i) * v.barWidth;
        if (x < r.left() - candle_painter::kSkipMargin ||
            x > r.right() + candle_painter::kSkipMargin) {
            continue;
        }
        const double open = bars.open(i);
        const double close = bars.close(i);
        const double reference = style.colorByPreviousClose && i > 0 ? bars.close(i - 1) : open;
        const bool up = close >= reference;
        const double yHigh = pane.valueToY(bars.high(i));
        double yLow = pane.valueToY(bars.low(i));
        // A missing value leaves a gap.
        if (!std::isfinite(yHigh) || !std::isfinite(yLow)) {
            continue;
        }
        std::vector<QLineF>& lines = up ? upLines : downLines;
        if (thin) {
            yLow = std::max(yLow, yHigh + 0.5);
            lines.emplace_back(x, yHigh, x, yLow);
            continue;
        }
        if (style.showWicks) {
            lines.emplace_back(x, yHigh, x, yLow);
        }
        const double yOpen = pane.valueToY(open);
        const double yClose = pane.valueToY(close);
        if (!std::isfinite(yOpen) || !std::isfinite(yClose)) {
            continue;
        }
        const QRectF body(x - bodyWidth / 2, std::min(yOpen, yClose), bodyWidth,
                          std::max(1.0, std::fabs(yClose - yOpen)));
        paint::addBody(up ? upBorders : downBorders, up ? upBodies : downBodies, body,
                       up ? upBordered : downBordered, style.showBody);
    }
    paint::drawSegments(canvas, upLines,
                        paint::hairlinePen(paint::colorOf(thin ? upBody : upWick)));
    paint::drawSegments(canvas, downLines,
                        paint::hairlinePen(paint::colorOf(thin ? downBody : downWick)));
    if (thin) {
        return;
    }
    for (const auto& [shape, argb] :
         {std::pair(&upBorders, upBorder), std::pair(&downBorders, downBorder),
          std::pair(&upBodies, upBody), std::pair(&downBodies, downBody)}) {
        shape->fill(canvas, paint::colorOf(argb), frame.ratio);
    }
}

void paintColumns(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const ChartDecimator::Result& columns,
                  std::optional<std::uint32_t> up, std::optional<std::uint32_t> down) {
    const ChartStyle& style = *frame.style;
    const ChartViewport& v = frame.viewport;
    const std::uint32_t upColor = up ? *up : style.upColor.value_or(theme.up);
    const std::uint32_t downColor = down ? *down : style.downColor.value_or(theme.down);
    std::vector<QLineF> upLines;
    std::vector<QLineF> downLines;
    const int per = columns.barsPerColumn;
    const std::vector<DeciColumn>& list = *columns.columns;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const DeciColumn& column = list[k];
        const double c = columns.firstColumn + static_cast<double>(k);
        const double x = pane.rect.right() - (v.rightEdge - (per * c + per / 2.0)) * v.barWidth;
        const double reference = k == 0 ? column.open : list[k - 1].close;
        const double yHigh = pane.valueToY(column.high);
        const double yLow = std::max(pane.valueToY(column.low), yHigh + 0.5);
        if (!std::isfinite(yHigh) || !std::isfinite(yLow)) {
            continue;
        }
        (column.close >= reference ? upLines : downLines).emplace_back(x, yHigh, x, yLow);
    }
    const double width = std::max(1.0, v.barWidth * per * paint::kBodyShare);
    strokeAxisSegments(canvas, upLines,
                       QPen(paint::colorOf(upColor), width, Qt::SolidLine, Qt::FlatCap),
                       frame.ratio);
    strokeAxisSegments(canvas, downLines,
                       QPen(paint::colorOf(downColor), width, Qt::SolidLine, Qt::FlatCap),
                       frame.ratio);
}

void paintWatermark(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane) {
    if (!theme.watermark) {
        return;
    }
    const std::optional<QImage>& image = *frame.watermark;
    if (image && image->height() > 0) {
        const double height = 13;
        const double width = image->width() * height / image->height();
        const QRectF target(pane.rect.left() + 12, pane.rect.bottom() - 11 - height, width, height);
        canvas.save();
        canvas.setOpacity(qAlpha(*theme.watermark) / 255.0);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(target, *image);
        canvas.restore();
        return;
    }
    const auto family = theme.numberFontFamily ? theme.numberFontFamily : theme.fontFamily;
    const ChartLabel& word = frame.labels->get(
        QStringLiteral("plovermint"), theme,
        {.foreground = *theme.watermark, .fontSize = 16, .weight = 800, .fontFamily = family});
    word.paint(canvas, QPointF(pane.rect.left() + 12, pane.rect.bottom() - word.height() - 8));
}

}  // namespace pm::chart
