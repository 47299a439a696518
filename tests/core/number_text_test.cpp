#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <utility>

#include "core/errors.h"
#include "core/number_text.h"

using namespace pm::core;

TEST(DoubleToShortestString, WritesTheShortestTextThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {100.0, "100.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.125, "123456789.125"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e22, "1.5e+22"},
        {-1e21, "-1e+21"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {0.00012345, "0.00012345"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doubleToShortestString(c.value), c.text) << c.text;
    }
}

TEST(DoubleToFixedString, RoundsExactTiesAwayFromZero) {
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {0.125, 2, "0.13"},  // exact tie: away from zero (printf gives 0.12)
        {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {1.005, 2, "1.00"},  // 1.005 is 1.00499999999999989... in binary
        {1.45, 1, "1.4"},    // 1.4499999999999999556
        {1.55, 1, "1.6"},    // 1.5500000000000000444
        {123.456, 2, "123.46"},
        {9.995, 2, "9.99"},  // 9.9949999999999992184
        {9.9999, 2, "10.00"},
        {99.5, 0, "100"},
        {0.0, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {-0.0001, 2, "-0.00"},
        {1.0, 20, "1.00000000000000000000"},
        {0.1, 20, "0.10000000000000000555"},
        {1e20, 2, "100000000000000000000.00"},
        {1e21, 2, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
        {-std::numeric_limits<double>::infinity(), 2, "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doubleToFixedString(c.value, c.digits), c.text) << c.text;
    }
}

TEST(DoubleToFixedString, RejectsDigitsOutOfRange) {
    EXPECT_THROW(doubleToFixedString(1.0, -1), ArgumentError);
    EXPECT_THROW(doubleToFixedString(1.0, 21), ArgumentError);
}

TEST(NumberText, IgnoresTheCLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_NUMERIC, "C");
    }
    EXPECT_EQ(doubleToShortestString(1.5), "1.5");
    EXPECT_EQ(doubleToFixedString(1.25, 1), "1.3");
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(TwoDigits, PadsToAtLeastTwoDigits) {
    const std::pair<std::int64_t, QString> cases[] = {{0, "00"},  {7, "07"},    {12, "12"},
                                                      {59, "59"}, {123, "123"}, {-5, "-5"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(twoDigits(value), text) << value;
    }
}
