// The bar-style chart types as painters of the render frame: OHLC bars, hollow candles, volume
// candles and high-low. Every painter draws all segments of one direction in one call and all
// bodies of one kind as one path, and leaves out bars whose prices it reads are not finite.

#include "chart/renderer/bar_type_painter.h"

#include <algorithm>
#include <cmath>

#include "chart/renderer/candle_painter.h"
#include "chart/renderer/column_fill.h"
#include "chart/renderer/paint_kit.h"
#include "market/bar_series.h"

namespace pm::chart {

using paint::drawSegments;
using paint::finite;
using paint::flatPen;
using paint::hairlinePen;

namespace {

using paint::kBodyShare;
using paint::kDefaultLineColor;
using paint::kThinBarWidth;
// In pixels, and independent of zoom; the other styles in this file pass a whole bar width as
// their margin.
constexpr double kHollowMargin = 2;

// For the styles that read all four prices. High-low checks just the high and low itself, so a bar
// with a missing open or close can still be drawn there.
bool finiteBar(const market::BarSeries& bars, int i) {
    return finite(bars.open(i), bars.high(i)) && finite(bars.low(i), bars.close(i));
}

// Whether a bar centre lies within `margin` of the pane; a NaN position never does.
bool nearPane(double x, const QRectF& r, double margin) {
    return x >= r.left() - margin && x <= r.right() + margin;
}

// The high and low price over each bar, where every one fits.
void paintHighLowLabels(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                        const PaneGeometry& pane, const market::BarSeries& bars, int first,
                        int last, QColor color) {
    const ChartViewport& v = frame.viewport;
    // The width test below measures the label of this price, so without a finite top there is
    // nothing to measure and no labels are drawn.
    if (!std::isfinite(pane.high)) {
        return;
    }
    const int decimals = frame.priceDecimals;
    const LabelOptions options{.foreground = color.rgba()};
    const auto label = [&](double price) -> const ChartLabel& {
        return frame.labels->get(theme.format->number(decimals, price), theme, options);
    };
    // All labels or none: the top price's label must fit a bar.
    if (v.barWidth < label(pane.high).width() + 4) {
        return;
    }
    const QRectF& r = pane.rect;
    for (int i = first; i <= last; ++i) {
        // Bar positions count back from the right edge: with rightEdge 100 and bars 8 px wide, bar
        // 98 is centred 16 px left of it.
        const double x = r.right() - (v.rightEdge - i) * v.barWidth;
        const double high = bars.high(i);
        const double low = bars.low(i);
        // Stricter than nearPane: the centre itself must be on the pane, so a box cut by the edge
        // can show without its labels. The negated form also skips a NaN position.
        if (!(x >= r.left() && x <= r.right()) || !finite(high, low)) {
            continue;
        }
        const double yHigh = pane.valueToY(high);
        // The same one pixel minimum as the box in paintHighLow, so the lower label clears the box
        // of a bar whose high equals its low.
        const double yLow = std::max(pane.valueToY(low), yHigh + 1);
        const ChartLabel& top = label(high);
        top.paint(canvas, QPointF(x - top.width() / 2, yHigh - 2 - top.height()));
        const ChartLabel& bottom = label(low);
        bottom.paint(canvas, QPointF(x - bottom.width() / 2, yLow + 2));
    }
}

}  // namespace

// --- Bar styles ---

void paintOhlcBars(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                   const PaneGeometry& pane, const market::BarSeries& bars, int first, int last,
                   const std::optional<ChartDecimator::Result>& columns) {
    // Each bar becomes a vertical stem with the open as a tick on the left and the close as a tick
    // on the right, collected by direction and stroked at the end. Decimated columns, when given,
    // replace the per-bar drawing entirely, and first and last then go unused.
    const ChartStyle& style = *frame.style;
    const std::uint32_t up = style.upColor.value_or(theme.up);
    const std::uint32_t down = style.downColor.value_or(theme.down);
    if (columns) {
        paintColumns(canvas, frame, theme, pane, *columns, up, down);
        return;
    }
    const ChartViewport& v = frame.viewport;
    const double bw = v.barWidth;
    const double p = frame.crispStroke();
    const bool thin = style.thinBars;
    // The stroke grows with zoom: bars 21 px wide get 3 px. Below 7 px the quotient floors to zero
    // and the crisp stroke takes over.
    const double s = thin ? p : std::max(p, std::floor(bw / 7));
    // Tick length, 6 px for bars 21 px wide. Zero means no ticks, which leaves bars narrower than
    // 3 px as bare stems; the negated test sends a NaN width there too.
    const double t = !(bw >= 3) ? 0 : std::max(1.0, std::floor(0.3 * bw));
    // The scratch lists are shared by the painters of the frame, so segments left from an earlier
    // use must go before new ones are added.
    frame.scratch->upLines.clear();
    frame.scratch->downLines.clear();
    const QRectF& r = pane.rect;
    for (int i = first; i <= last; ++i) {
        const double xi = r.right() - (v.rightEdge - i) * bw;
        if (!nearPane(xi, r, bw) || !finiteBar(bars, i)) {
            continue;
        }
        const double close = bars.close(i);
        // The previous close may belong to a bar before first, so this can read one bar outside
        // the drawn range. Bar 0 has no predecessor and falls back to its open. An unchanged price
        // counts as up.
        const double reference =
            style.colorByPreviousClose && i > 0 ? bars.close(i - 1) : bars.open(i);
        std::vector<QLineF>& lines =
            close >= reference ? frame.scratch->upLines : frame.scratch->downLines;
        const double x = thin ? frame.crisp(xi) : xi;
        const double yHigh = pane.valueToY(bars.high(i));
        // Keeps at least one pixel of stem when high and low coincide.
        const double yLow = std::max(pane.valueToY(bars.low(i)), yHigh + 1);
        lines.emplace_back(x, yHigh, x, yLow);
        if (t == 0) {
            continue;
        }
        double yOpen = pane.valueToY(bars.open(i));
        double yClose = pane.valueToY(close);
        if (thin) {
            yOpen = frame.crisp(yOpen);
            yClose = frame.crisp(yClose);
        }
        // Ticks start at the stem's side, not its centre. With a 3 px stroke and 6 px ticks, the
        // open runs from x - 7.5 to x - 1.5 and the close from x + 1.5 to x + 7.5.
        lines.emplace_back(x - s / 2 - t, yOpen, x - s / 2, yOpen);
        lines.emplace_back(x + s / 2, yClose, x + s / 2 + t, yClose);
    }
    strokeAxisSegments(canvas, frame.scratch->upLines, flatPen(QColor::fromRgba(up), s),
                       frame.ratio);
    strokeAxisSegments(canvas, frame.scratch->downLines, flatPen(QColor::fromRgba(down), s),
                       frame.ratio);
}

// Colour and fill answer separate questions: colour compares the close with the previous close,
// fill compares it with the bar's own open. After a close of 12, a bar from 10 to 11 is hollow in
// the down colour, and one from 13 to 12.5 is filled in the up colour.
void paintHollowCandles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                        const PaneGeometry& pane, const market::BarSeries& bars, int first,
                        int last, const std::optional<ChartDecimator::Result>& columns) {
    const ChartStyle& style = *frame.style;
    const std::uint32_t upArgb = style.upColor.value_or(theme.up);
    const std::uint32_t downArgb = style.downColor.value_or(theme.down);
    if (columns) {
        paintColumns(canvas, frame, theme, pane, *columns, upArgb, downArgb);
        return;
    }
    const ChartViewport& v = frame.viewport;
    const double bw = v.barWidth;
    // Written as a negation so that a NaN width also takes the plain line path.
    const bool thin = !(bw > kThinBarWidth);
    const double w = std::max(1.0, kBodyShare * bw);
    const double p = frame.crispStroke();
    RectShape filledUp;
    RectShape filledDown;
    // Even-odd filling is what leaves the middle open: a point inside both the outer and the inner
    // rectangle is crossed twice and stays empty.
    RectShape hollowUp(Qt::OddEvenFill);
    RectShape hollowDown(Qt::OddEvenFill);
    frame.scratch->upLines.clear();
    frame.scratch->downLines.clear();
    const QRectF& r = pane.rect;
    for (int i = first; i <= last; ++i) {
        const double x = r.right() - (v.rightEdge - i) * bw;
        if (!nearPane(x, r, kHollowMargin) || !finiteBar(bars, i)) {
            continue;
        }
        const double open = bars.open(i);
        const double close = bars.close(i);
        // Always against the previous close, whatever the style says.
        const double reference = i >= 1 ? bars.close(i - 1) : open;
        const bool up = close >= reference;
        std::vector<QLineF>& lines = up ? frame.scratch->upLines : frame.scratch->downLines;
        const double yHigh = pane.valueToY(bars.high(i));
        const double yLow = pane.valueToY(bars.low(i));
        if (thin) {
            // A thin candle is a single high to low line, drawn whether or not wicks are switched
            // on, and at least half a pixel long.
            lines.emplace_back(x, yHigh, x, std::max(yLow, yHigh + 0.5));
            continue;
        }
        const double yOpen = pane.valueToY(open);
        const double yClose = pane.valueToY(close);
        const double top = std::min(yOpen, yClose);
        // An open equal to the close still gives a body one pixel high, extended downwards from
        // the top. The lower wick starts from this adjusted bottom.
        const double height = std::max(1.0, std::fabs(yClose - yOpen));
        const double bottom = top + height;
        // The wicks stop at the body's edges instead of running through it, since a line behind a
        // hollow body would show inside the frame.
        if (style.showWicks) {
            const double xs = frame.crisp(x);
            if (yHigh < top) {
                lines.emplace_back(xs, yHigh, xs, top);
            }
            if (yLow > bottom) {
                lines.emplace_back(xs, bottom, xs, yLow);
            }
        }
        const double left = x - w / 2;
        const double right = left + w;
        // The frame needs more than one pixel of interior between its two sides. With a 1 px
        // stroke both dimensions must exceed 3 px; a smaller rising body is filled solid.
        if (open < close && right - left > 2 * p + 1 && height > 2 * p + 1) {
            // A frame one device pixel wide: the outer rectangle and the inner one, even-odd.
            const QRectF outer(QPointF(frame.crisp(left) - p / 2, frame.crisp(top) - p / 2),
                               QPointF(frame.crisp(right) + p / 2, frame.crisp(bottom) + p / 2));
            // From here to the end of the block this name hides the render frame, so the crisp
            // coordinates have to be computed above it.
            RectShape& frame = up ? hollowUp : hollowDown;
            frame.addRect(outer);
            frame.addRect(outer.adjusted(p, p, -p, -p));
        } else {
            (up ? filledUp : filledDown)
                .addRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
        }
    }
    const QColor upColor = QColor::fromRgba(upArgb);
    const QColor downColor = QColor::fromRgba(downArgb);
    strokeAxisSegments(canvas, frame.scratch->upLines, flatPen(upColor, p), frame.ratio);
    strokeAxisSegments(canvas, frame.scratch->downLines, flatPen(downColor, p), frame.ratio);
    // In thin mode the loop never reaches the bodies, so all four shapes are empty.
    if (thin) {
        return;
    }
    hollowUp.fill(canvas, upColor, frame.ratio);
    hollowDown.fill(canvas, downColor, frame.ratio);
    filledUp.fill(canvas, upColor, frame.ratio);
    filledDown.fill(canvas, downColor, frame.ratio);
}

// Candles whose body width shows the bar's volume relative to the largest volume in the range from
// first to last. Widths are therefore comparable within one call only: the same bar may change
// width when the range moves.
void paintVolumeCandles(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                        const PaneGeometry& pane, const market::BarSeries& bars, int first,
                        int last, const std::optional<ChartDecimator::Result>& columns) {
    const ChartViewport& v = frame.viewport;
    const double bw = v.barWidth;
    // The end of the range is exclusive here, while last is itself drawn, hence the + 1.
    const double maxVolume = bars.extremes(first, last + 1).volume;
    // The volume test also guards the division below, as a zero or NaN maximum ends up in this
    // branch.
    if (columns || !(bw > kThinBarWidth) || !(maxVolume > 0)) {
        // Too narrow or nothing traded: ordinary candles.
        if (columns) {
            paintColumns(canvas, frame, theme, pane, *columns);
        } else {
            paintCandles(canvas, frame, theme, pane, bars, first, last);
        }
        return;
    }
    const ChartStyle& style = *frame.style;
    const QColor upBody = QColor::fromRgba(style.upColor.value_or(theme.upBody));
    const QColor downBody = QColor::fromRgba(style.downColor.value_or(theme.downBody));
    const QColor upWick = QColor::fromRgba(style.wickUp.value_or(theme.up));
    const QColor downWick = QColor::fromRgba(style.wickDown.value_or(theme.down));
    const double p = frame.crispStroke();
    // Leaves a pixel between neighbouring candles of full volume, but never goes below one crisp
    // stroke.
    const double widest = std::max(p, bw - 1);
    RectShape upBodies;
    RectShape downBodies;
    frame.scratch->upLines.clear();
    frame.scratch->downLines.clear();
    const QRectF& r = pane.rect;
    for (int i = first; i <= last; ++i) {
        const double x = r.right() - (v.rightEdge - i) * bw;
        if (!nearPane(x, r, bw) || !finiteBar(bars, i)) {
            continue;
        }
        const double open = bars.open(i);
        const double close = bars.close(i);
        const double reference = style.colorByPreviousClose && i > 0 ? bars.close(i - 1) : open;
        const bool up = close >= reference;
        // The wick spans the full high to low, behind the body.
        if (style.showWicks) {
            const double xs = frame.crisp(x);
            (up ? frame.scratch->upLines : frame.scratch->downLines)
                .emplace_back(xs, pane.valueToY(bars.high(i)), xs, pane.valueToY(bars.low(i)));
        }
        if (!style.showBody) {
            continue;
        }
        const double volume = bars.volume(i);
        // A missing, zero or negative volume gives share 0, which still draws a body one stroke
        // wide.
        const double share =
            std::isfinite(volume) && volume > 0 ? std::min(1.0, volume / maxVolume) : 0;
        // Maps the share onto the range from p to widest. With bars 21 px wide and a 1 px stroke,
        // half the largest volume gives 0.5 x 19 + 1 = 10.5 px.
        const double width = share * (widest - p) + p;
        const double yOpen = pane.valueToY(open);
        const double yClose = pane.valueToY(close);
        (up ? upBodies : downBodies)
            .addRect(QRectF(x - width / 2, std::min(yOpen, yClose), width,
                            std::max(1.0, std::fabs(yClose - yOpen))));
    }
    // Wicks go first because the bodies filled afterwards must cover their middle part.
    strokeAxisSegments(canvas, frame.scratch->upLines, flatPen(upWick, p), frame.ratio);
    strokeAxisSegments(canvas, frame.scratch->downLines, flatPen(downWick, p), frame.ratio);
    upBodies.fill(canvas, upBody, frame.ratio);
    downBodies.fill(canvas, downBody, frame.ratio);
}

// Draws the high to low range of each bar in one colour, without direction, so the same colour is
// passed twice for decimated columns. Narrow bars become lines, wider ones boxes that are filled
// or outlined by the style.
void paintHighLow(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                  const PaneGeometry& pane, const market::BarSeries& bars, int first, int last,
                  const std::optional<ChartDecimator::Result>& columns) {
    const ChartStyle& style = *frame.style;
    const std::uint32_t argb = style.lineColor.value_or(kDefaultLineColor);
    if (columns) {
        paintColumns(canvas, frame, theme, pane, *columns, argb, argb);
        return;
    }
    const QColor color = QColor::fromRgba(argb);
    const ChartViewport& v = frame.viewport;
    const double bw = v.barWidth;
    const double w = std::max(1.0, kBodyShare * bw);
    const bool thin = !(bw > kThinBarWidth);
    // Borders matter only when the body is off; a filled box already covers its own edge.
    const bool outline = !style.showBody && style.showBorders;
    // Outlines need even-odd to cut out their inner rectangle. Filled boxes use the winding rule,
    // under which overlapping boxes do not cancel out.
    RectShape boxes(outline ? Qt::OddEvenFill : Qt::WindingFill);
    // With no direction to tell apart, one scratch list serves for all lines.
    frame.scratch->upLines.clear();
    const QRectF& r = pane.rect;
    for (int i = first; i <= last; ++i) {
        const double x = r.right() - (v.rightEdge - i) * bw;
        if (!nearPane(x, r, bw) || !finite(bars.high(i), bars.low(i))) {
            continue;
        }
        const double yHigh = pane.valueToY(bars.high(i));
        const double yLow = std::max(pane.valueToY(bars.low(i)), yHigh + 1);
        if (thin) {
            frame.scratch->upLines.emplace_back(x, yHigh, x, yLow);
            continue;
        }
        const QRectF box(QPointF(x - w / 2, yHigh), QPointF(x + w / 2, yLow));
        boxes.addRect(box);
        // A box of 2 px or less has no interior left after a 1 px inset on each side, so it stays
        // solid.
        if (outline && box.width() > 2 && box.height() > 2) {
            boxes.addRect(box.adjusted(1, 1, -1, -1));
        }
    }
    drawSegments(canvas, frame.scratch->upLines, hairlinePen(color));
    // With body and borders both off, wide bars show no box, though their labels can still be
    // drawn. Thin lines ignore both switches.
    if (style.showBody || style.showBorders) {
        boxes.fill(canvas, color, frame.ratio);
    }
    if (style.highLowLabels && !thin) {
        paintHighLowLabels(canvas, frame, theme, pane, bars, first, last, color);
    }
}

}  // namespace pm::chart
