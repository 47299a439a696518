/*
 * Turns a backtest report into display strings, colour tones and chart coordinates, with no state
 * kept between calls. Tones are taken from the value as rounded for display, so colour and printed
 * sign agree. The chart layout is filled in stages: the shade, the common value range, the start
 * line, the curves and the kill line. An early return leaves the later parts unset. The held-back
 * label is settled last, because its place depends on all that was laid out before it.
 */
#include "app/strategy/backtest_text.h"

#include <QDateTime>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/i18n/fmt.h"
#include "app/i18n/translations.h"

namespace pm::app::strategy {

namespace {

// These two stand in when a refusal arrives without its limit, so that the sentence still has a
// number to show.
constexpr int kDefaultBacktestLimit = 30;
constexpr int kDefaultLookbackLimit = 120;
// Curves keep this much room above and below.
constexpr double kEquityMargin = 4;
constexpr double kEquityLabelInset = 4;

// Whether a drawn line passes through a label's box.
bool crosses(const QPolygonF& line, const QRectF& box) {
    // The four sides of the box: a segment that runs right through has both ends outside and is
    // found only by meeting one of them.
    const QLineF edges[] = {{box.topLeft(), box.topRight()},
                            {box.topRight(), box.bottomRight()},
                            {box.bottomRight(), box.bottomLeft()},
                            {box.bottomLeft(), box.topLeft()}};
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Points are tested as well as sides, since a segment lying wholly inside the box meets no
        // side.
        if (box.contains(line[i]))
            return true;
        // The first point has no segment before it.
        if (i == 0)
            continue;
        const QLineF segment(line[i - 1], line[i]);
        for (const QLineF& edge : edges) {
            // Only a meeting within both segments counts; lines that would meet if extended are
            // reported as unbounded.
            if (segment.intersects(edge) == QLineF::BoundedIntersection)
                return true;
        }
    }
    return false;
}

// The "Held back" label goes at the top of the shade, or at its foot when a curve or the start
// line passes through it at the top and none does there (nor the kill label).
QPointF heldBackPlace(const EquityLayout& layout, QPointF top, const EquityLabelSizes& labels,
                      double width, double height) {
    const QSizeF size(labels.heldBackWidth, labels.height);
    // The start line is horizontal and the kill line vertical, so one coordinate of each is enough
    // to compare with the box; the curves need the full crossing test.
    const auto free = [&](QPointF at) {
        const QRectF box(at, size);
        if (layout.startY && *layout.startY >= box.top() && *layout.startY <= box.bottom())
            return false;
        if (layout.killLabel &&
            box.intersects(QRectF(*layout.killLabel, QSizeF(labels.killWidth, labels.height))))
            return false;
        if (layout.killX && *layout.killX >= box.left() && *layout.killX <= box.right())
            return false;
        return !crosses(layout.hold, box) && !crosses(layout.strategy, box) && box.right() <= width;
    };
    if (free(top))
        return top;
    // The foot is the row where the kill label sits, which is why that label is tested too.
    const QPointF foot(top.x(), height - labels.height - 2);
    // With neither place free the top is kept: the label is then drawn over something rather than
    // dropped.
    return free(foot) ? foot : top;
}

QDateTime backtestLocalTime(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

// The 1 decimal must match the one in returnTone, or a value shown as 0.0 % could take the colour
// of a loss.
QString signedPercent(const i18n::Fmt& fmt, double percent) {
    return fmt.percent(percent, {.decimals = 1, .signed_ = true});
}

// The larger drawdown of the two periods; the held-back one when either is not a number.
double largerDrawdown(double earlier, double heldBack) {
    // Settled before std::max, whose answer with a NaN depends on the order of its arguments. An
    // earlier NaN with 5 held back gives 5; a held-back NaN gives NaN.
    if (std::isnan(earlier) || std::isnan(heldBack))
        return heldBack;
    return std::max(earlier, heldBack);
}

// An infinite equity would stretch the chart's range without bound, and a NaN would give a point
// no position.
bool isFinitePoint(const api::EquityPointWire& point) {
    return std::isfinite(point.equity);
}

}  // namespace

FigureTone returnTone(double percent) {
    // NaN is ruled out first because a shown sign of 0 counts as up here.
    const bool up = !std::isnan(percent) && i18n::Fmt::shownSign(percent, 1) >= 0;
    return up ? FigureTone::up : FigureTone::down;
}

FigureTone signTone(double amount) {
    // 0.004 rounds to 0.00 and is soft, while 0.006 shows as 0.01 and is up.
    const int sign = i18n::Fmt::shownSign(amount, 2);
    return sign > 0 ? FigureTone::up : sign < 0 ? FigureTone::down : FigureTone::soft;
}

QString backtestFailure(const i18n::Translations& texts, const std::exception_ptr& error) {
    const auto& backtest = texts.strategy.backtest;
    // Rethrowing is the way to learn the type behind an exception_ptr. A null pointer throws
    // nothing and falls through to the general text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const api::StrategyRefusedException& refusal) {
        const auto& refused = backtest.refusal;
        switch (refusal.code) {
            case api::StrategyRefusal::doesNotCheck:
                return refused.doesNotCheck();
            case api::StrategyRefusal::busy:
                return refused.busy();
            case api::StrategyRefusal::tooMany:
                return refused.tooMany({.limit = refusal.limit.value_or(kDefaultBacktestLimit)});
            case api::StrategyRefusal::tooLong:
                return refused.tooLong();
            case api::StrategyRefusal::badSweep:
                return refused.badSweep();
            case api::StrategyRefusal::lookbackTooLong:
                return refused.lookbackTooLong(
                    {.limit = refusal.limit.value_or(kDefaultLookbackLimit)});
            // Refusal codes without a text of their own end here.
            default:
                return refused.other();
        }
    } catch (...) {
    }
    // Reached with no exception, or with one that is not a refusal; the catch-all above keeps it
    // from leaving this function.
    return backtest.failed();
}

QString simulatedText(const i18n::Translations& texts, const api::BacktestHistoryWire& history,
                      const i18n::Fmt& fmt) {
    // The days still to be recorded: 90 needed with 60 present leaves 30.
    const std::int64_t missing = history.neededDays - history.days;
    const auto& backtest = texts.strategy.backtest;
    return backtest.simulated(
        {.date = fmt.date(backtestLocalTime(history.sinceMs)),
         .days = backtest.dayCount(
             {.count = fmt.number(static_cast<double>(missing), 0), .n = missing})});
}

std::vector<FigureRow> figureRows(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                  const api::BacktestReportWire& report) {
    const auto& backtest = texts.strategy.backtest;
    const double drawdown =
        largerDrawdown(report.earlier.maxDrawdownPercent, report.heldBack.maxDrawdownPercent);
    // Trades and fees are summed over both periods, while the two returns stay separate.
    const auto trades = static_cast<double>(report.earlier.trades + report.heldBack.trades);
    // Rows that name no tone keep the default, strong. The drawdown is shown as minus its absolute
    // value, so 12.5 reads as a loss.
    return {
        {.label = backtest.returnLabel(),
         .value = signedPercent(fmt, report.earlier.returnPercent),
         .tone = returnTone(report.earlier.returnPercent),
         .tip = backtest.returnTip()},
        // The labels leave the spans unsaid: the tips say them.
        {.label = backtest.drawdown(),
         .value = fmt.percent(-std::abs(drawdown), {.decimals = 1}),
         .tip = backtest.drawdownTip()},
        {.label = backtest.trades(),
         .value = fmt.number(trades, 0),
         .tip = backtest.wholeTestTip()},
        {.label = backtest.fees(),
         .value = fmt.zld(report.earlier.fees + report.heldBack.fees, {.decimals = 0}),
         .tip = backtest.wholeTestTip()},
        {.label = backtest.heldBackReturn(),
         .value = signedPercent(fmt, report.heldBack.returnPercent),
         .tone = returnTone(report.heldBack.returnPercent),
         .tip = backtest.heldBackTip()},
    };
}

QString sweepInputsText(const i18n::Fmt& fmt,
                        const core::InsertionOrderedMap<QString, double>& inputs) {
    QStringList parts;
    for (const auto& [name, value] : inputs) {
        // Infinity equals its own floor, so it has to be excluded before the test for a whole
        // value.
        const bool whole = std::isfinite(value) && std::floor(value) == value;
        parts << name + u' ' + fmt.number(value, whole ? 0 : 2);
    }
    return parts.join(QStringLiteral(" · "));
}

EquityLayout equityLayout(const api::BacktestReportWire& report, double width, double height,
                          const EquityLabelSizes& labels) {
    EquityLayout layout;
    // Written as negated comparisons so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(width > 0) || !(height > 0))
        return layout;
    const double span = static_cast<double>(report.toMs - report.fromMs);
    // x divides by the span, so an empty or reversed period ends here with nothing laid out.
    if (!(span > 0))
        return layout;
    // With a span of 1000 ms and a width of 200, a time 250 ms after the start lands at 50. Times
    // outside the period land outside the area.
    const auto x = [&](std::int64_t t) {
        return static_cast<double>(t - report.fromMs) / span * width;
    };

    // A split at or before the start leaves no earlier period to set apart, so nothing is shaded.
    if (report.fromMs < report.splitMs) {
        const double left = x(report.splitMs);
        layout.shade = QRectF(QPointF(left, 0), QPointF(width, height));
        // The label needs its inset on both sides: at 60 wide it appears only in a shade wider
        // than 68. This place is provisional until the end.
        if (labels.heldBackWidth + 2 * kEquityLabelInset < width - left)
            layout.heldBackLabel = QPointF(left + kEquityLabelInset, 2);
    }

    // Starting from reversed infinities lets the first finite point set both ends, and leaves low
    // above high when there is none.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    // Both curves share one range, so their heights can be compared.
    for (const auto* points : {&report.equity, &report.hold}) {
        for (const api::EquityPointWire& point : *points) {
            if (!isFinitePoint(point))
                continue;
            low = std::min(low, point.equity);
            high = std::max(high, point.equity);
        }
    }
    if (low > high)
        return layout;  // no point to draw
    const double range = high - low;
    // Higher equity gets a smaller y. For 100 to 200 in a height of 108, 200 goes to 4, 150 to 54
    // and 100 to 104. A flat or overflowing range puts everything at mid-height instead of
    // dividing by it.
    const auto y = [&](double e) {
        if (!(range > 0) || !std::isfinite(range))
            return height / 2;
        return (high - e) / range * (height - 2 * kEquityMargin) + kEquityMargin;
    };
    if (std::isfinite(report.startEquity))
        layout.startY = y(report.startEquity);

    const auto curve = [&](const std::vector<api::EquityPointWire>& points) {
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(points.size()));
        for (const api::EquityPointWire& point : points) {
            if (isFinitePoint(point))
                line << QPointF(x(point.timeMs), y(point.equity));
        }
        // One point makes no line, so the curve is emptied and the view can go by emptiness alone.
        if (line.size() < 2)
            line.clear();
        return line;
    };
    layout.hold = curve(report.hold);
    layout.strategy = curve(report.equity);

    if (report.killedAtMs) {
        // A kill time outside the period is pinned to the nearer border.
        const double killX = std::clamp(x(*report.killedAtMs), 0.0, width);
        layout.killX = killX;
        const double top = height - labels.height - 2;
        // The label goes right of the line and flips to the left when it would overrun. At width
        // 300, a line at 280 and a label 50 wide, the right place ends at 334, so the label starts
        // at 226.
        double left = killX + kEquityLabelInset;
        if (left + labels.killWidth > width)
            left = killX - kEquityLabelInset - labels.killWidth;
        // Fitting on neither side, the label is left out and the line stays.
        if (left >= 0)
            layout.killLabel = QPointF(left, top);
    }
    // Must follow the curves, the start line and the kill label, which are what the place is
    // tested against.
    if (layout.heldBackLabel)
        layout.heldBackLabel = heldBackPlace(layout, *layout.heldBackLabel, labels, width, height);
    return layout;
}

}  // namespace pm::app::strategy
