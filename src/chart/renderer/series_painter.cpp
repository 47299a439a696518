// Series painting: the main pane with its candles or decimated columns, the watermark and the
// last-price line with its pill and bar countdown.

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "chart/chart_type.h"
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
using paint::kThinBarWidth;
using paint::kBodyShare;
constexpr double kSkipMargin = 2;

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

void ChartRenderer::paintMainPane(QPainter& canvas, const PlotGeometry& geometry,
                                  const PaneGeometry& pane, const market::BarSeries& bars) {
    const ChartViewport& v = controller_->viewport();
    const int first = firstVisible(geometry);
    const int last = lastVisible(bars);
    std::optional<ChartDecimator::Result> columns;
    if (v.barWidth < 1 && last >= first) {
        columns = decimate(bars, first, last, v.barWidth, pane.rect.width());
    }
    paintStripStudies(canvas, pane, bars);
    paintWatermark(canvas, pane);
    paintChartType(canvas, pane, bars, first, last, columns);
    paintOverlayStudies(canvas, pane, bars, last);
    paintLastPriceLine(canvas, pane, bars);
}

void ChartRenderer::paintCandles(QPainter& canvas, const PaneGeometry& pane,
                                 const market::BarSeries& bars, int first, int last) {
    const ChartStyle& style = *controller_->style();
    const ChartTheme& theme = *controller_->theme();
    const ChartViewport& v = controller_->viewport();
    const bool thin = v.barWidth <= kThinBarWidth;
    const double bodyWidth = std::max(1.0, kBodyShare * v.barWidth);
    const auto [upBody, downBody, upBorder, downBorder, upWick, downWick] =
        candleColorsOf(style, theme);
    const bool upBordered = style.showBorders && (!style.showBody || upBorder != upBody);
    const bool downBordered = style.showBorders && (!style.showBody || downBorder != downBody);
    const Qt::FillRule borderRule = style.showBody ? Qt::WindingFill : Qt::OddEvenFill;
    QPainterPath upBorderPath;
    QPainterPath downBorderPath;
    QPainterPath upBodyPath;
    QPainterPath downBodyPath;
    upBorderPath.setFillRule(borderRule);
    downBorderPath.setFillRule(borderRule);
    upBodyPath.setFillRule(Qt::WindingFill);
    downBodyPath.setFillRule(Qt::WindingFill);
    upLines_.clear();
    downLines_.clear();

    const QRectF& r = pane.rect;
    first = std::max(first, 0);
    last = std::min(last, bars.length() - 1);
    for (int i = first; i <= last; ++i) {
        const double x = r.right() - (v.rightEdge - i) * v.barWidth;
        if (x < r.left() - kSkipMargin || x > r.right() + kSkipMargin) {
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
        std::vector<QLineF>& lines = up ? upLines_ : downLines_;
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
        paint::addBody(up ? upBorderPath : downBorderPath, up ? upBodyPath : downBodyPath, body,
                       up ? upBordered : downBordered, style.showBody);
    }
    drawSegments(canvas, upLines_, paint::hairlinePen(colorOf(thin ? upBody : upWick)));
    drawSegments(canvas, downLines_, paint::hairlinePen(colorOf(thin ? downBody : downWick)));
    if (thin) {
        return;
    }
    paint::fillEach(canvas, {{&upBorderPath, upBorder},
                             {&downBorderPath, downBorder},
                             {&upBodyPath, upBody},
                             {&downBodyPath, downBody}});
}

void ChartRenderer::paintColumns(QPainter& canvas, const PaneGeometry& pane,
                                 const ChartDecimator::Result& columns,
                                 std::optional<std::uint32_t> up,
                                 std::optional<std::uint32_t> down) {
    const ChartStyle& style = *controller_->style();
    const ChartTheme& theme = *controller_->theme();
    const ChartViewport& v = controller_->viewport();
    const std::uint32_t upColor = up ? *up : style.upColor.value_or(theme.up);
    const std::uint32_t downColor = down ? *down : style.downColor.value_or(theme.down);
    upLines_.clear();
    downLines_.clear();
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
        (column.close >= reference ? upLines_ : downLines_).emplace_back(x, yHigh, x, yLow);
    }
    const double width = std::max(1.0, v.barWidth * per * kBodyShare);
    drawSegments(canvas, upLines_, QPen(colorOf(upColor), width, Qt::SolidLine, Qt::FlatCap));
    drawSegments(canvas, downLines_, QPen(colorOf(downColor), width, Qt::SolidLine, Qt::FlatCap));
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

void ChartRenderer::paintWatermark(QPainter& canvas, const PaneGeometry& pane) {
    const ChartTheme& theme = *controller_->theme();
    if (!theme.watermark) {
        return;
    }
    const auto& image = controller_->watermark();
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
    const ChartLabel& word = labels_.get(
        QStringLiteral("plovermint"), theme,
        {.foreground = *theme.watermark, .fontSize = 16, .weight = 800, .fontFamily = family});
    word.paint(canvas, QPointF(pane.rect.left() + 12, pane.rect.bottom() - word.height() - 8));
}

}  // namespace pm::chart
