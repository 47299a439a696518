#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

#include "api/generated/records.h"

namespace pm::app::i18n {
class Fmt;
class Translations;
}  // namespace pm::app::i18n

// A backtest report as texts and as the geometry of its equity chart.
namespace pm::app::strategy {

// How a figure is coloured: by its sign (up, down), or in the strong text colour.
enum class FigureTone { up, down, soft, strong };

// Up at or above 0, down below it and for a value that is not a number: a return as it shows,
// with 1 decimal, so that -0.04 % (shown as 0.0 %) is up.
FigureTone returnTone(double percent);
// Up above 0, down below, soft at 0 and for a value that is not a number: money as it shows,
// with 2 decimals.
FigureTone signTone(double amount);

// The text of a failed backtest: the refusal's by its code, else "The backtest could not run.".
QString backtestFailure(const i18n::Translations& texts, const std::exception_ptr& error);

// "Simulated history: the market changed on {date}. Real history replaces it in {days}.".
QString simulatedText(const i18n::Translations& texts, const api::BacktestHistoryWire& history,
                      const i18n::Fmt& fmt);

struct FigureRow {
    QString label;  // as the texts give it; the view upper-cases it
    QString value;
    FigureTone tone = FigureTone::strong;
    std::optional<QString> tip;

    friend bool operator==(const FigureRow&, const FigureRow&) = default;
};

// Return, max drawdown, trades, fees and held-back return, in that order.
std::vector<FigureRow> figureRows(const i18n::Translations& texts, const i18n::Fmt& fmt,
                                  const api::BacktestReportWire& report);

// "fast 10 · slow 2.50": each input's name and value, whole values without decimals.
QString sweepInputsText(const i18n::Fmt& fmt,
                        const core::InsertionOrderedMap<QString, double>& inputs);

// The sizes of the chart's two labels in the label style.
struct EquityLabelSizes {
    double heldBackWidth = 0;
    double killWidth = 0;
    double height = 0;
};

// Where the equity chart's parts go in an area of W × H. Points whose time or equity is not a
// finite number are left out of the range and the curves.
struct EquityLayout {
    std::optional<QRectF> shade;
    std::optional<QPointF> heldBackLabel;  // the label's top left
    std::optional<double> startY;
    QPolygonF hold;
    QPolygonF strategy;  // each empty when it has fewer than two points
    std::optional<double> killX;
    std::optional<QPointF> killLabel;  // the label's top left
};

EquityLayout equityLayout(const api::BacktestReportWire& report, double width, double height,
                          const EquityLabelSizes& labels = {});

}  // namespace pm::app::strategy
