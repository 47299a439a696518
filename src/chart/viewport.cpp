#include "chart/viewport.h"

#include <algorithm>
#include <cmath>

namespace pm::chart {

double ChartViewport::clampBarWidth(double width) {
    if (std::isnan(width)) {
        return kMinBarWidth;
    }
    return std::clamp(width, kMinBarWidth, kMaxBarWidth);
}

void ChartViewport::zoomAt(double anchorX, double plotRight, double factor) {
    const double oldWidth = barWidth;
    const double newWidth = clampBarWidth(oldWidth * factor);
    const double offset = plotRight - anchorX;
    rightEdge = rightEdge - offset / oldWidth + offset / newWidth;
    barWidth = newWidth;
    touch();
}

void ChartViewport::panBy(double dx) {
    rightEdge -= dx / barWidth;
    touch();
}

void ChartViewport::clampRightEdge(double limit) {
    const double high = std::max(1.0, limit);
    rightEdge = std::clamp(rightEdge, 1.0, high);
    touch();
}

void ChartViewport::zoomPrice(double anchorY, double paneTop, double paneHeight, double factor) {
    const double range = priceHigh - priceLow;
    const double newRange = std::max(range * factor, kMinPriceRange);
    const double anchorPrice = priceHigh - (anchorY - paneTop) / paneHeight * range;
    priceHigh = anchorPrice + (priceHigh - anchorPrice) / range * newRange;
    priceLow = priceHigh - newRange;
    autoFit = false;
    touch();
}

void ChartViewport::panPrice(double delta) {
    autoFit = false;
    priceLow += delta;
    priceHigh += delta;
    touch();
}

void ChartViewport::autoFitPrice(double lo, double hi, double stripReserve) {
    if (!(lo < hi)) {
        hi = lo + 1;
    }
    const double strip =
        std::isnan(stripReserve) ? 0.0 : std::clamp(stripReserve, 0.0, kMaxStripReserve);
    const double total = (hi - lo) / (kFitShare - strip);
    const double newHigh = hi + total * kFitPad;
    const double newLow = lo - (strip + kFitPad) * total;
    const double tolerance = std::fabs(newHigh - newLow) * 1e-9 + 1e-12;
    if (std::fabs(priceLow - newLow) < tolerance && std::fabs(priceHigh - newHigh) < tolerance) {
        return;
    }
    priceLow = newLow;
    priceHigh = newHigh;
    touch();
}

double priceAxisStep(std::optional<double> tickSize, double paneHeight, double range) {
    if (!(range > 0) || !(paneHeight > 0)) {
        return 1;
    }
    const double raw = range * 28 / paneHeight;
    if (!std::isfinite(raw)) {
        return raw;
    }
    const bool useTick = tickSize.has_value() && *tickSize > 0;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)) - 1);
    constexpr double kMultipliers[] = {1, 2, 2.5, 5};
    for (int decade = 0; decade < 12; ++decade) {
        for (const double multiplier : kMultipliers) {
            const double candidate = multiplier * magnitude;
            if (candidate < 0.999999999 * raw) {
                continue;
            }
            if (!useTick) {
                return candidate;
            }
            const double ticks = candidate / *tickSize;
            if (std::fabs(ticks - std::round(ticks)) < 1e-6) {
                return candidate;
            }
        }
        magnitude *= 10;
    }
    return raw;
}

int stepDecimals(double step) {
    double scale = 1;
    for (int i = 0; i <= 8; ++i) {
        const double scaled = step * scale;
        if (std::fabs(scaled - std::round(scaled)) <= std::fabs(scaled) * 1e-7 + 1e-9) {
            return i;
        }
        scale *= 10;
    }
    return 8;
}

}  // namespace pm::chart
