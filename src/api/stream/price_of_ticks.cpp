#include "api/stream/price_of_ticks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace pm::api {

namespace {

constexpr double kScale = 1e6;
constexpr double kTwoTo52 = 4503599627370496.0;

// The exact-text route for values whose millionths no longer fit a double's integers: format with
// six digits, push an exact binary tie away from zero, and read the text back.
double roundViaText(double value) {
    std::array<char, 64> text{};
    auto [end, ec] = std::to_chars(text.data(), text.data() + text.size() - 1, value,
                                   std::chars_format::fixed, 6);
    if (ec != std::errc()) {
        return value;
    }
    // x * 10^6 ends in exactly .5 when x * 2^7 is an odd integer (10^6 = 2^6 * 15625, and 15625 is
    // odd). to_chars then rounded the tie to even; when that went down, step the last digit up.
    const double scaled = std::ldexp(value, 7);
    const bool tie = std::floor(scaled) == scaled && std::fmod(scaled, 2.0) != 0.0;
    if (tie) {
        std::array<char, 64> wider{};
        auto [wideEnd, wideEc] = std::to_chars(wider.data(), wider.data() + wider.size() - 1, value,
                                               std::chars_format::fixed, 7);
        (void)wideEnd;
        // With seven digits the text is exact; the six-digit text went down when its digits equal
        // the seven-digit text without its final 5.
        const auto sixLength = static_cast<size_t>(end - text.data());
        const bool roundedDown = wideEc == std::errc() &&
                                 std::equal(text.data(), end, wider.data()) &&
                                 wider[sixLength] == '5';
        if (roundedDown) {
            char* const first = text.data() + (text[0] == '-' ? 1 : 0);
            char* digit = end - 1;
            bool carry = true;
            while (carry && digit >= first) {
                if (*digit == '.') {
                    --digit;
                } else if (*digit == '9') {
                    *digit-- = '0';
                } else {
                    ++*digit;
                    carry = false;
                }
            }
            if (carry) {
                std::copy_backward(first, end, end + 1);
                *first = '1';
                ++end;
            }
        }
    }
    double parsed = value;
    std::from_chars(text.data(), end, parsed);
    return parsed;
}

}  // namespace

double roundTo6Places(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e21) {
        return value;
    }
    const double scaled = value * kScale;
    if (std::fabs(scaled) >= kTwoTo52) {
        return roundViaText(value);
    }
    // Half away from zero, on the integer part (exact below 2^52; a plain conversion, where
    // std::round and std::trunc are library calls on this target). The product was rounded
    // once, so only when it landed exactly on a half can the exact product lie on the other
    // side of that half: the fused multiply-add gives the exact error of the product and
    // settles it.
    const auto whole = static_cast<std::int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);  // exact
    double rounded = static_cast<double>(whole);
    if (fraction == 0.5 || fraction == -0.5) [[unlikely]] {
        rounded += fraction > 0 ? 1.0 : -1.0;
        const double error = std::fma(value, kScale, -scaled);
        if (scaled > 0 && error < 0) {
            rounded -= 1.0;
        } else if (scaled < 0 && error > 0) {
            rounded += 1.0;
        }
    } else if (fraction > 0.5) {
        rounded += 1.0;
    } else if (fraction < -0.5) {
        rounded -= 1.0;
    } else if (whole == 0) {
        rounded = std::copysign(0.0, scaled);  // a small negative value rounds to -0
    }
    // Both operands are exact, so the quotient is the double nearest to the decimal text.
    return rounded / kScale;
}

double priceOfTicks(std::int64_t ticks, double tickSize) {
    return roundTo6Places(static_cast<double>(ticks) * tickSize);
}

}  // namespace pm::api
