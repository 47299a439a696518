/*
 * Places and paints the rounded value labels of the price axis, and works out the time left in the
 * newest bar and its text. Geometry is kept apart from painting: the axis strip right of the main
 * pane is found first, the currency box is cut off its top, and a pill is then fitted into the
 * rectangle that remains. The painter uses the rectangle it is handed, so a caller that wants the
 * currency box spared must pass the reduced area. No state is kept here; laid-out texts come from
 * the caller's cache.
 */
#include "chart/scale_pill.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "chart/chart_object.h"
#include "chart/label_cache.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

constexpr double kPillInset = 14;
constexpr double kTextInset = 4;
constexpr double kCorner = 2;
// The space kept between the currency box and a pill below it.
constexpr double kCurrencyGap = 2;

QString twoDigits(std::int64_t v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

QRectF paintScalePill(std::uint32_t background, const QRectF& axis, QPainter& canvas,
                      std::uint32_t textColor, LabelCache& labels, const QString& text, double y,
                      const ChartTheme& theme, const ScalePillOptions& options) {
    // The label is fetched before the rectangle because its height plus 2 is the pill's height
    // unless the options fix one.
    const ChartLabel& label = labels.get(text, theme, {.foreground = textColor});
    const QRectF pill = scalePillRect(axis, options.height.value_or(label.height() + 2), y);
    const double centre = pill.center().y();
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(pill, kCorner, kCorner);
    canvas.fillPath(shape, QColor::fromRgba(background));
    if (options.borderColor) {
        QPen pen(QColor::fromRgba(*options.borderColor), 1.5, Qt::SolidLine, Qt::FlatCap,
                 Qt::MiterJoin);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(shape);
    }
    // The text is centred on the pill and not on y, so it stays with a pill that was pushed
    // inwards at an axis end.
    label.paint(canvas, QPointF(axis.left() + kPillInset + kTextInset, centre - label.height() / 2),
                pill,
                LabelBoxColours{
                    .fill = background, .frame = options.borderColor, .ground = theme.background});
    return pill;
}

QRectF scalePillRect(const QRectF& axis, double height, double y) {
    const double half = height / 2;
    double centre = axis.center().y();
    // std::clamp needs a lower bound no greater than its upper one, hence the test. On an axis
    // from 0 to 100, a pill of 20 at y = 3 gets centre 10 and spans 0 to 20.
    if (axis.bottom() - half >= axis.top() + half) {
        centre = std::clamp(y, axis.top() + half, axis.bottom() - half);
    }
    return QRectF(QPointF(axis.left() + kPillInset, centre - half),
                  QPointF(axis.right() - 1, centre + half));
}

QRectF axisBoundsOf(const ChartPaintContext& ctx) {
    const QRectF& pane = ctx.mainPane.rect;
    return QRectF(QPointF(pane.right(), pane.top()),
                  QPointF(pane.right() + ctx.theme->priceAxisWidth, pane.bottom()));
}

QRectF pillAreaBelow(const QRectF& axis, const std::optional<QRectF>& currencyBox) {
    QRectF area = axis;
    // A box reaching down to the axis bottom would leave an empty or inverted area, so the whole
    // axis is kept then.
    if (currencyBox && currencyBox->bottom() + kCurrencyGap < area.bottom()) {
        area.setTop(std::max(area.top(), currencyBox->bottom() + kCurrencyGap));
    }
    return area;
}

QRectF pillAreaOf(const ChartPaintContext& ctx) {
    return pillAreaBelow(axisBoundsOf(ctx), ctx.currencyBox);
}

std::optional<std::int64_t> barCountdownMs(const market::BarSeries* series, std::int64_t nowMs,
                                           const std::optional<market::Timeframe>& interval) {
    if (!series || series->length() == 0) {
        return std::nullopt;
    }
    const int last = series->length() - 1;
    const std::int64_t open = series->timeMs(last);
    std::int64_t left = 0;
    // Without an interval, the distance between the last two bars stands for the bar's length,
    // which takes two bars in rising time.
    if (!interval) {
        if (last < 1) {
            return std::nullopt;
        }
        const std::int64_t spacing = open - series->timeMs(last - 1);
        if (spacing <= 0) {
            return std::nullopt;
        }
        left = open + spacing - nowMs;
    } else {
        using market::IntervalUnit;
        if (interval->unit != IntervalUnit::second && interval->unit != IntervalUnit::minute) {
            return std::nullopt;
        }
        left = open + interval->seconds() * 1000 - nowMs;
    }
    return left > 0 ? std::optional<std::int64_t>(left) : std::nullopt;
}

QString formatCountdown(std::int64_t milliseconds) {
    // Adding 999 before the division rounds up: 308001 ms becomes 309 s, shown as 05:09. Negative
    // input counts as 0.
    const std::int64_t s = (std::max<std::int64_t>(milliseconds, 0) + 999) / 1000;
    if (s / 3600 < 1) {
        return twoDigits(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
    }
    return QString::number(s / 3600) + QLatin1Char(':') + twoDigits(s / 60 % 60) +
           QLatin1Char(':') + twoDigits(s % 60);
}

}  // namespace pm::chart
