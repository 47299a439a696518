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
#include "chart/renderer/footprint_painter.h"
#include "chart/renderer/line_type_painter.h"
#include "chart/renderer/paint_kit.h"
#include "chart/renderer/profile_painter.h"
#include "chart/renderer/series_painter.h"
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

// --- Dispatch ---

void paintChartType(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                    const PaneGeometry& pane, SessionProfiles* sessionProfiles) {
    if (!frame.hasBars()) {
        return;
    }
    const market::BarSeries& bars = *frame.bars;
    const std::optional<ChartDecimator::Result>& columns = frame.columns;
    const int first = std::max(frame.first, 0);
    const int last = std::min(frame.last, bars.length() - 1);
    if (first > last) {
        return;
    }
    canvas.save();
    canvas.setClipRect(pane.rect, Qt::IntersectClip);
    const ChartType type = frame.style->type;
    switch (type) {
        case ChartType::bars:
            paintOhlcBars(canvas, frame, theme, pane, bars, first, last, columns);
            break;
        case ChartType::hollowCandles:
            paintHollowCandles(canvas, frame, theme, pane, bars, first, last, columns);
            break;
        case ChartType::volumeCandles:
            paintVolumeCandles(canvas, frame, theme, pane, bars, first, last, columns);
            break;
        case ChartType::line:
        case ChartType::lineWithMarkers:
        case ChartType::stepLine:
            paintLineChart(canvas, frame, theme, pane, bars, first, last);
            break;
        case ChartType::area:
            paintAreaChart(canvas, frame, theme, pane, bars, first, last);
            break;
        case ChartType::hlcArea:
            paintHlcArea(canvas, frame, theme, pane, bars, first, last);
            break;
        case ChartType::baseline:
            paintBaseline(canvas, frame, theme, pane, bars, first, last);
            break;
        case ChartType::columns:
            paintColumnChart(canvas, frame, theme, pane, bars, first, last);
            break;
        case ChartType::highLow:
            paintHighLow(canvas, frame, theme, pane, bars, first, last, columns);
            break;
        case ChartType::renko:
        case ChartType::lineBreak:
        case ChartType::kagi:
        case ChartType::pointAndFigure:
            paintBoxChart(canvas, frame, theme, pane, bars, first, last);
            break;
        case ChartType::volumeFootprint:
            paintFootprint(canvas, frame, theme, pane, bars, first, last, columns);
            break;
        case ChartType::tpo:
        case ChartType::sessionVolumeProfile:
            if (sessionProfiles) {
                paintSessionProfiles(canvas, frame, theme, pane, bars, first, last,
                                     *sessionProfiles);
            }
            break;
        case ChartType::candles:
        case ChartType::heikinAshi:
            if (columns) {
                paintColumns(canvas, frame, theme, pane, *columns);
            } else {
                paintCandles(canvas, frame, theme, pane, bars, first, last);
            }
            break;
    }
    canvas.restore();
}

}  // namespace pm::chart
