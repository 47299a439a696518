#include "chart/chart_paint_context.h"

#include "market/bar_series.h"

namespace pm::chart {

double ChartPaintContext::priceOf(int part, double price) const {
    if (priceOverrides) {
        if (const auto it = priceOverrides->find(part); it != priceOverrides->end()) {
            return it->second;
        }
    }
    return price;
}

QString ChartPaintContext::money(const QString& text) const {
    if (currency && !currency->isEmpty()) {
        return text + QLatin1Char(' ') + *currency;
    }
    return text;
}

std::optional<double> ChartPaintContext::barHigh(int index) const {
    if (!bars || index < 0 || index >= bars->length()) {
        return std::nullopt;
    }
    return bars->high(index);
}

std::optional<double> ChartPaintContext::barLow(int index) const {
    if (!bars || index < 0 || index >= bars->length()) {
        return std::nullopt;
    }
    return bars->low(index);
}

}  // namespace pm::chart
