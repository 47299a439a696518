#pragma once

#include <cmath>

namespace pm::market {

// max and min as the rest of the system computes them: a NaN argument gives NaN, instead of
// the argument-order-dependent result of std::max/std::min.
inline double nanMax(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return NAN;
    }
    return a > b ? a : b;
}

inline double nanMin(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return NAN;
    }
    return a < b ? a : b;
}

}  // namespace pm::market
