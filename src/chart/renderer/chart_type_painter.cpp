// Chart-type painting: the dispatch from the style's chart type to its painter, the price range
// the main pane fits to, and the colours and strokes the type painters share.

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "chart/chart_type.h"
#include "chart/renderer/bar_type_painter.h"
#include "chart/renderer/box_chart_painter.h"
#include "chart/renderer/candle_painter.h"
#include "chart/renderer/chart_renderer.h"
#include "chart/renderer/footprint_painter.h"
#include "chart/renderer/line_type_painter.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/profile_painter.h"
#include "chart/renderer/session_profile_painter.h"
#include "market/bar_series.h"

namespace pm::chart {

std::optional<QColor> boxColor(std::optional<std::uint32_t> argb) {
    if (!argb) {
        return std::nullopt;
    }
    return QColor::fromRgba(*argb);
}

CandleColors candleColorsOf(const ChartStyle& style, const ChartTheme& theme) {
    return {
        .upBody = style.upColor.value_or(theme.upBody),
        .downBody = style.downColor.value_or(theme.downBody),
        .upBorder = style.borderUp.value_or(theme.up),
        .downBorder = style.borderDown.value_or(theme.down),
        .upWick = style.wickUp.value_or(theme.up),
        .downWick = style.wickDown.value_or(theme.down),
    };
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(std::isnan(opacity) ? 1.0 : opacity, 0.0, 1.0)));
    return color;
}

QPen lineStroke(const QColor& color, double width) {
    const double w = std::isfinite(width) && width >= 0 ? width : 0;
    return QPen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// --- Dispatch and price range ---

void ChartRenderer::paintChartType(QPainter& canvas, const PaneGeometry& pane,
                                   const market::BarSeries& bars, int first, int last,
                                   const std::optional<ChartDecimator::Result>& columns) {
    first = std::max(first, 0);
    last = std::min(last, bars.length() - 1);
    if (first > last) {
        return;
    }
    canvas.save();
    canvas.setClipRect(pane.rect, Qt::IntersectClip);
    const ChartType type = controller_->style()->type;
    switch (type) {
        case ChartType::bars:
            paintOhlcBars(canvas, frame(), *frame().theme, pane, bars, first, last, columns);
            break;
        case ChartType::hollowCandles:
            paintHollowCandles(canvas, frame(), *frame().theme, pane, bars, first, last, columns);
            break;
        case ChartType::volumeCandles:
            paintVolumeCandles(canvas, frame(), *frame().theme, pane, bars, first, last, columns);
            break;
        case ChartType::line:
        case ChartType::lineWithMarkers:
        case ChartType::stepLine:
            paintLineChart(canvas, frame(), *frame().theme, pane, bars, first, last);
            break;
        case ChartType::area:
            paintAreaChart(canvas, frame(), *frame().theme, pane, bars, first, last);
            break;
        case ChartType::hlcArea:
            paintHlcArea(canvas, frame(), *frame().theme, pane, bars, first, last);
            break;
        case ChartType::baseline:
            paintBaseline(canvas, frame(), *frame().theme, pane, bars, first, last);
            break;
        case ChartType::columns:
            paintColumnChart(canvas, frame(), *frame().theme, pane, bars, first, last);
            break;
        case ChartType::highLow:
            paintHighLow(canvas, frame(), *frame().theme, pane, bars, first, last, columns);
            break;
        case ChartType::renko:
        case ChartType::lineBreak:
        case ChartType::kagi:
        case ChartType::pointAndFigure:
            paintBoxChart(canvas, frame(), *frame().theme, pane, bars, first, last);
            break;
        case ChartType::volumeFootprint:
            paintFootprint(canvas, frame(), *frame().theme, pane, bars, first, last, columns);
            break;
        case ChartType::tpo:
        case ChartType::sessionVolumeProfile:
            if (!sessionProfiles_) {
                sessionProfiles_ = std::make_unique<SessionProfiles>();
            }
            paintSessionProfiles(canvas, frame(), *frame().theme, pane, bars, first, last,
                                 *sessionProfiles_);
            break;
        case ChartType::candles:
        case ChartType::heikinAshi:
            if (columns) {
                paintColumns(canvas, frame(), *frame().theme, pane, *columns);
            } else {
                paintCandles(canvas, frame(), *frame().theme, pane, bars, first, last);
            }
            break;
    }
    canvas.restore();
}

std::optional<std::pair<double, double>> ChartRenderer::typeExtremes(const market::BarSeries& bars,
                                                                     int first, int last) const {
    if (isLineLike(controller_->style()->type)) {
        return sourceExtremes(bars, first, last);
    }
    if (last < first) {
        return std::nullopt;
    }
    const market::BarExtremes extremes = bars.extremes(first, last + 1);
    if (!extremes.low || !extremes.high) {
        return std::nullopt;
    }
    if (std::isfinite(*extremes.low) && std::isfinite(*extremes.high)) {
        return std::pair{*extremes.low, *extremes.high};
    }
    // One bad price would take the whole scale with it: fit to the finite ones.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (int i = std::max(first, 0), end = std::min(last, bars.length() - 1); i <= end; ++i) {
        if (std::isfinite(bars.low(i))) {
            low = std::min(low, bars.low(i));
        }
        if (std::isfinite(bars.high(i))) {
            high = std::max(high, bars.high(i));
        }
    }
    if (!(low <= high)) {
        return std::nullopt;
    }
    return std::pair{low, high};
}

std::optional<std::pair<double, double>> ChartRenderer::sourceExtremes(
    const market::BarSeries& bars, int first, int last) const {
    return pm::chart::sourceExtremes(controller_->style()->lineSource, bars, first, last);
}

}  // namespace pm::chart
