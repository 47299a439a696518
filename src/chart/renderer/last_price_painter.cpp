// The last-price line with its pill and bar countdown.

#include "chart/renderer/last_price_painter.h"

#include "chart/dashed_line.h"
#include "chart/renderer/paint_kit.h"
#include "chart/scale_pill.h"
#include "market/bar_series.h"

namespace pm::chart {

namespace {

// These types are drawn in the style's line colour, so their last price takes it too instead of
// the up or down colour.
bool lastPriceDrawsLineColor(ChartType type) {
    return type == ChartType::line || type == ChartType::lineWithMarkers ||
           type == ChartType::stepLine || type == ChartType::area;
}

}  // namespace

// Works out the geometry and texts without drawing. The countdown is added last, so each early
// return after the pill hands back marks that are complete but for it.
std::optional<LastPriceMarks> lastPriceMarks(const RenderFrame& frame, const ChartTheme& theme,
                                             const PaneGeometry& pane) {
    if (!frame.hasBars() || frame.labels == nullptr) {
        return std::nullopt;
    }
    const market::BarSeries& bars = *frame.bars;
    const ChartStyle& style = *frame.style;
    const market::BarSeries* source = frame.source;
    // The source's prices count only if the style asks for them, a transform is in force and the
    // source has bars; the length test keeps newest from being -1.
    const bool real =
        style.realPricesOnScale && style.transform() && source && source->length() > 0;
    const market::BarSeries& priced = real ? *source : bars;
    const int newest = priced.length() - 1;
    const double price = priced.close(newest);
    const double y = pane.valueToY(price);
    // Written as a negated inside test so that a y that is not a number, for which both
    // comparisons fail, also ends here.
    if (!(y >= pane.rect.top() && y <= pane.rect.bottom())) {
        return std::nullopt;
    }
    LastPriceMarks marks;
    marks.y = y;
    // Measured against the same bar's open, not the previous close; an unchanged bar counts as up.
    const bool up = price >= priced.open(newest);
    marks.color = lastPriceDrawsLineColor(style.type)
                      ? style.lineColor.value_or(paint::kDefaultLineColor)
                      : (up ? theme.up : theme.down);
    marks.textColor = theme.lastPriceText.value_or(paint::kWhite);
    marks.text = theme.format->number(frame.priceDecimals, price);
    // Below the currency box, as every pill of the axis.
    const QRectF axis = frame.mainPillArea();
    LabelCache& labels = *frame.labels;
    marks.pill = scalePillRect(
        axis, labels.get(marks.text, theme, {.foreground = marks.textColor}).height() + 2, y);
    if (paint::isBoxType(style.type)) {
        return marks;
    }
    const market::BarSeries* timed = source ? source : &bars;
    const auto left = barCountdownMs(timed, frame.now, frame.interval);
    if (!left) {
        return marks;
    }
    const QString text = formatCountdown(*left);
    const double h = labels.get(text, theme, {.foreground = marks.textColor}).height() + 2;
    const double centre = marks.pill.bottom() + h / 2;
    // The countdown must fit whole. With the pill ending at 590 and h 16 its lower edge is 606, so
    // on an axis ending at 600 both countdown fields stay empty and span() is the pill alone.
    if (centre + h / 2 > axis.bottom()) {
        return marks;
    }
    marks.countdown = BarCountdown{.text = text, .endMs = frame.now + *left};
    marks.countdownPill = scalePillRect(axis, h, centre);
    return marks;
}

void paintLastPriceLine(QPainter& canvas, const RenderFrame& frame, const ChartTheme& theme,
                        const PaneGeometry& pane) {
    const std::optional<LastPriceMarks> marks = lastPriceMarks(frame, theme, pane);
    if (!marks) {
        return;
    }
    // The stroke is moved to a crisp y while marks->y keeps the exact one. Flat caps matter below:
    // square ones would lengthen the short dashes and eat into their gaps.
    const double ly = frame.crisp(marks->y);
    QPen pen(paint::colorOf(marks->color), frame.crispStroke(), Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    drawDashedLine(canvas, QPointF(pane.rect.left(), ly), QPointF(pane.rect.right(), ly), pen, 1,
                   3);
}

}  // namespace pm::chart
