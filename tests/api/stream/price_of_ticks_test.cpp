// Live prices are rounded to six decimal places from the exact binary value of the product, with
// exact ties away from zero. Expected values are worked out by hand from the exact decimal
// expansion of each double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "api/stream/price_of_ticks.h"

namespace {

using pm::api::priceOfTicks;
using pm::api::roundTo6Places;

struct RoundCase {
    double value;
    double expected;
    const char* why;
};

TEST(RoundTo6Places, MatchesTheSixDigitTextOfTheExactValue) {
    const RoundCase cases[] = {
        {0.30000000000000004, 0.3, "binary noise of 0.1 * 3 goes away"},
        {0.0078125, 0.007813, "1/128 is an exact tie: away from zero, not to even"},
        {-0.0078125, -0.007813, "negative tie goes away from zero too"},
        {0.0234375, 0.023438, "3/128, a tie whose even neighbour is below"},
        {5e-7, 0.0, "5e-7 is 4.99999999999999977e-7 exactly: below the half"},
        {1.0000005, 1.000001, "1.0000005 is 1.00000050000000007 exactly: above the half"},
        {0.0000015, 0.000002, "1.5e-6 is slightly above its half"},
        {308.5, 308.5, "already six places"},
        {-1e-9, -0.0, "a tiny negative reads back as negative zero"},
        {8589934592.0078125, 8589934592.007813, "a tie beyond 2^52 millionths"},
        {4503599627.5, 4503599627.5, "large and exact"},
        {1e21, 1e21, "no fixed-point text: unchanged"},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(roundTo6Places(c.value), c.expected) << c.why;
    }
    EXPECT_TRUE(std::signbit(roundTo6Places(-1e-9)));
}

TEST(RoundTo6Places, KeepsNonFiniteValues) {
    EXPECT_TRUE(std::isnan(roundTo6Places(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(roundTo6Places(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

TEST(PriceOfTicks, MultipliesThenRounds) {
    EXPECT_EQ(priceOfTicks(12345, 0.01), 123.45);
    EXPECT_EQ(priceOfTicks(3, 0.1), 0.3);
    EXPECT_EQ(priceOfTicks(-7, 0.25), -1.75);
    EXPECT_EQ(priceOfTicks(0, 0.5), 0.0);
    EXPECT_EQ(priceOfTicks(1, 0.0078125), 0.007813);
}

// The straightforward form of the rounding below 2^52 millionths: the library's half-away
// rounding of the product, then the exact error of the product settles a landing on a half.
double referenceRound(double value) {
    const double scaled = value * 1e6;
    double rounded = std::round(scaled);
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        const double error = std::fma(value, 1e6, -scaled);
        if (scaled > 0 && error < 0) {
            rounded -= 1.0;
        } else if (scaled < 0 && error > 0) {
            rounded += 1.0;
        }
    }
    return rounded / 1e6;
}

TEST(RoundTo6Places, FastPathMatchesTheStraightforwardRounding) {
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> wide(-4e9, 4e9);
    std::uniform_real_distribution<double> small(-2.0, 2.0);
    const double ticks[] = {0.01, 0.25, 0.0078125, 0.1, 0.05, 1e-6, 0.5};
    for (int i = 0; i < 20000; ++i) {
        double value = 0;
        switch (i % 4) {
            case 0:
                value = wide(random);
                break;
            case 1:
                value = small(random) * 1e-6;  // around the first place, zero and its sign
                break;
            case 2:  // exact halves of a millionth and their neighbours
                value = std::nextafter(
                    (static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) +
                     0.5) / 1e6,
                    i % 3 == 0 ? 0.0 : (i % 3 == 1 ? 1e9 : -1e9));
                break;
            default:
                value = static_cast<double>(static_cast<std::int64_t>(random() % 4000001) -
                                            2000000) * ticks[random() % std::size(ticks)];
        }
        const double expected = referenceRound(value);
        const double got = roundTo6Places(value);
        ASSERT_EQ(got, expected) << value;
        ASSERT_EQ(std::signbit(got), std::signbit(expected)) << value;
    }
}

}  // namespace
