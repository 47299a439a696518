#pragma once

// The floor's random draws from its engine: the values the standard library's distributions give
// on this platform, taken from the engine in the same order and number, so that every seed walks
// the path it always walked. The library's own distributions make each uniform draw of a double
// through a general form that computes two long-double logarithms of the engine's range each time
// (which g++ folds away and clang does not): a floor's history is some million minute bars, and
// those logarithms were a third of the time of the tests that make histories under clang.
// tests/floor_server/floor_random_test.cpp holds each draw to the library's, value for value.

#include <cmath>
#include <cstdint>
#include <random>

namespace pm::floor::draws {

// A double in [0, 1) from one draw of the 64-bit engine: the draw over 2^64, as the standard's
// canonical form makes it with one draw (the value next below 1 where rounding reaches 1).
inline double canonical(std::mt19937_64& engine) {
    const double value = static_cast<double>(engine() - std::mt19937_64::min()) * 0x1p-64;
    return value < 1.0 ? value : std::nextafter(1.0, 0.0);
}

// Standard normal values by the polar method: a point of the square taken until it falls inside
// the unit circle (its centre excluded) gives two values; the second is kept for the next call.
class Gaussian {
  public:
    double operator()(std::mt19937_64& engine) {
        if (saved_) {
            saved_ = false;
            return next_ * kDeviation + kMean;
        }
        double x = 0;
        double y = 0;
        double r2 = 0;
        do {
            x = 2.0 * canonical(engine) - 1.0;
            y = 2.0 * canonical(engine) - 1.0;
            r2 = x * x + y * y;
        } while (r2 > 1.0 || r2 == 0.0);
        const double scale = std::sqrt(-2 * std::log(r2) / r2);
        next_ = x * scale;
        saved_ = true;
        return y * scale * kDeviation + kMean;
    }

  private:
    // The standard form's mean and deviation, applied as it applies them (which turns -0 into 0).
    static constexpr double kMean = 0.0;
    static constexpr double kDeviation = 1.0;
    bool saved_ = false;
    double next_ = 0;
};

// One standard normal value of a fresh draw (what the second value would have been is dropped).
inline double gaussian(std::mt19937_64& engine) {
    return Gaussian()(engine);
}

// A Poisson count of the mean: for a small mean (below 12) by multiplying uniform draws until
// their product falls to e^-mean; a larger mean takes the library's rejection method.
template <typename Count>
Count poisson(std::mt19937_64& engine, double mean) {
    if (!(mean < 12.0)) {
        return std::poisson_distribution<Count>(mean)(engine);
    }
    const double floor = std::exp(-mean);
    Count count = 0;
    double product = 1.0;
    do {
        product *= canonical(engine);
        ++count;
    } while (product > floor);
    return count - 1;
}

}  // namespace pm::floor::draws
