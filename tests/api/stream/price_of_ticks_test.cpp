// Live prices are rounded to six decimal places from the exact binary value of the product, with
// exact ties away from zero. Expected values are worked out by hand from the exact decimal
// expansion of each double.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace
