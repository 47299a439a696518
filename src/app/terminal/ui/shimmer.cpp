#include "app/terminal/ui/shimmer.h"

#include <algorithm>

namespace pm::app::terminal {

ShimmerStops shimmerStops(std::optional<double> phase) {
    constexpr double kHalfBand = 0.18;
    if (!phase) {
        return {};
    }
    const double v = 1.8 * *phase - 0.4;
    const auto clamped = [](double x) { return std::clamp(x, 0.0, 1.0); };
    return {clamped(v - kHalfBand), clamped(v), clamped(v + kHalfBand)};
}

ShimmerColors shimmerColors(QColor textMuted, bool dark) {
    const auto at = [&](double opacity) {
        QColor c = textMuted;
        c.setAlphaF(opacity);
        return c;
    };
    return dark ? ShimmerColors{at(0.16), at(0.30)} : ShimmerColors{at(0.20), at(0.34)};
}

}  // namespace pm::app::terminal
