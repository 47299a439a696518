#pragma once

#include <QColor>

#include <optional>

namespace pm::app::terminal {

// The three gradient stops (base, highlight, base) of a placeholder at a shimmer phase from 0 to
// 1: the highlight band sweeps from beyond the left edge to beyond the right edge once per cycle.
// The parked phase (none: no scope) puts every stop at 0.
struct ShimmerStops {
    double first = 0;
    double middle = 0;
    double last = 0;

    friend bool operator==(const ShimmerStops&, const ShimmerStops&) = default;
};

ShimmerStops shimmerStops(std::optional<double> phase);

struct ShimmerColors {
    QColor base;
    QColor highlight;
};

// The muted text colour at 16 % and 30 % on dark themes, 20 % and 34 % on light ones.
ShimmerColors shimmerColors(QColor textMuted, bool dark);

}  // namespace pm::app::terminal
