#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/int_math.h"

using namespace pm::core;

namespace {
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
}  // namespace

TEST(IntMath, FloorDivisionAndModuloOfAllSigns) {
    struct Case {
        std::int64_t a, b, floor, trunc, mod;
    };
    const Case cases[] = {
        {7, 2, 3, 3, 1},
        {-7, 2, -4, -3, 1},
        {7, -2, -4, -3, 1},
        {-7, -2, 3, 3, 1},
        {-6, 3, -2, -2, 0},
        {0, 5, 0, 0, 0},
        {-1, 86400000, -1, 0, 86399999},
        {int64Min, -1, int64Min, int64Min, 0},
        {int64Min, 2, int64Min / 2, int64Min / 2, 0},
        {int64Max, -1, -int64Max, -int64Max, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floorDiv(c.a, c.b), c.floor) << c.a << " / " << c.b;
        EXPECT_EQ(truncDiv(c.a, c.b), c.trunc) << c.a << " ~/ " << c.b;
        EXPECT_EQ(euclidMod(c.a, c.b), c.mod) << c.a << " % " << c.b;
    }
    EXPECT_EQ(euclidMod(-7, 3), 2);
    EXPECT_EQ(euclidMod(-7, -3), 2);
}

TEST(IntMath, DivisionByZeroThrows) {
    EXPECT_THROW(floorDiv(1, 0), IntegerDivisionByZero);
    EXPECT_THROW(truncDiv(1, 0), IntegerDivisionByZero);
    EXPECT_THROW(euclidMod(1, 0), IntegerDivisionByZero);
}

TEST(IntMath, DoublesReachIntegersOnlyThroughAClamp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(saturatingToInt(nan), 0);
    EXPECT_EQ(saturatingToInt(inf), int64Max);
    EXPECT_EQ(saturatingToInt(-inf), int64Min);
    EXPECT_EQ(saturatingToInt(1e300), int64Max);
    EXPECT_EQ(saturatingToInt(9223372036854775808.0), int64Max);
    EXPECT_EQ(saturatingToInt(-9223372036854775808.0), int64Min);
    EXPECT_EQ(saturatingToInt(-2.9), -2);
    EXPECT_EQ(truncateToInt64(2.9), 2);
    EXPECT_EQ(truncateToInt64(-1e300), int64Min);
    EXPECT_THROW(truncateToInt64(nan), UnsupportedError);
    EXPECT_THROW(truncateToInt64(inf), UnsupportedError);
    EXPECT_EQ(roundToInt64(2.5), 3);
    EXPECT_EQ(roundToInt64(-2.5), -3);
    EXPECT_EQ(floorToInt64(-0.5), -1);
    EXPECT_EQ(ceilToInt64(-0.5), 0);
}
