#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/errors.h"

namespace pm::core {

// Integer arithmetic with the semantics the program's rules are written in: division by zero
// throws, the modulo is never negative, and doubles reach integers only through a clamp.

// Division rounding towards negative infinity: floorDiv(-7, 2) == -4. Throws
// IntegerDivisionByZero when `divisor` is 0. The one overflowing case, min / -1, wraps to min.
constexpr std::int64_t floorDiv(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) {
        throw IntegerDivisionByZero();
    }
    if (divisor == -1) {
        return dividend == std::numeric_limits<std::int64_t>::min() ? dividend : -dividend;
    }
    const std::int64_t quotient = dividend / divisor;
    const bool inexact = quotient * divisor != dividend;
    return inexact && ((dividend < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Division truncating towards zero. Throws IntegerDivisionByZero on 0.
constexpr std::int64_t truncDiv(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) {
        throw IntegerDivisionByZero();
    }
    if (divisor == -1) {
        return dividend == std::numeric_limits<std::int64_t>::min() ? dividend : -dividend;
    }
    return dividend / divisor;
}

// The modulo that is never negative, whatever the signs: euclidMod(-7, 3) == 2,
// euclidMod(-7, -3) == 2. Throws IntegerDivisionByZero on 0.
constexpr std::int64_t euclidMod(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) {
        throw IntegerDivisionByZero();
    }
    if (divisor == -1) {
        return 0;
    }
    const std::int64_t remainder = dividend % divisor;
    if (remainder >= 0) {
        return remainder;
    }
    return divisor < 0 ? remainder - divisor : remainder + divisor;
}

// The double truncated towards zero and clamped to the int64 range; NaN gives 0. For places that
// must not fail on odd input (a layout width, a count from a slider).
inline std::int64_t saturatingToInt(double value) {
    constexpr double upper = 9223372036854775808.0;  // 2^63, the first double above the range
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= upper) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -upper) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// A double as a whole number: truncates towards zero, clamps finite values to the int64 range and
// throws UnsupportedError on NaN and infinity.
inline std::int64_t truncateToInt64(double value) {
    if (!std::isfinite(value)) {
        throw UnsupportedError(std::isnan(value) ? "cannot convert NaN to an integer"
                                                 : "cannot convert infinity to an integer");
    }
    return saturatingToInt(value);
}

// The nearest whole number, halves rounded away from zero; throws like truncateToInt64.
inline std::int64_t roundToInt64(double value) {
    return truncateToInt64(std::round(value));
}

// The whole number at or below, and at or above, the value; throw like truncateToInt64.
inline std::int64_t floorToInt64(double value) {
    return truncateToInt64(std::floor(value));
}
inline std::int64_t ceilToInt64(double value) {
    return truncateToInt64(std::ceil(value));
}

}  // namespace pm::core
