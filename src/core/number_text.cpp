/*
 * Turns doubles into text in two ways. The shortest form takes the digits and exponent from
 * std::to_chars, then lays them out as a decimal or with an exponent. The fixed form writes out
 * the exact decimal expansion and rounds it as text, so no second binary rounding creeps in. The
 * sign is handled apart from the digits in both, and shownSign reads the fixed text to agree with
 * what is displayed.
 */
#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/errors.h"

namespace pm::core {
namespace {

// Shortest round-trip digits of a finite positive double and the position of the decimal point:
// value == 0.<digits> * 10^pointPosition.
struct ShortestDigits {
    std::string digits;
    int pointPosition = 0;
};

ShortestDigits shortestDigits(double magnitude) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(), result.ptr - buffer.data());
    const auto exponentAt = text.find('e');
    ShortestDigits out;
    for (const char c : text.substr(0, exponentAt)) {
        if (c != '.') {
            out.digits.push_back(c);
        }
    }
    int exponent = 0;
    const auto exponentText = text.substr(exponentAt + 1);
    // from_chars accepts a minus but no plus, so parsing has to start behind a '+'; otherwise it
    // would fail and leave the exponent at 0.
    const char* first = exponentText.data() + (exponentText.front() == '+' ? 1 : 0);
    std::from_chars(first, exponentText.data() + exponentText.size(), exponent);
    out.pointPosition = exponent + 1;
    return out;
}

std::string exponentialForm(const ShortestDigits& shortest) {
    std::string text(1, shortest.digits.front());
    if (shortest.digits.size() > 1) {
        text += '.';
        text += shortest.digits.substr(1);
    }
    const int exponent = shortest.pointPosition - 1;
    text += exponent < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(exponent));
    return text;
}

// The point falls before, behind or inside the digits. For "15", position -1 gives "0.015",
// position 3 gives "150.0" and position 1 gives "1.5".
std::string decimalForm(const ShortestDigits& shortest) {
    const int count = static_cast<int>(shortest.digits.size());
    const int point = shortest.pointPosition;
    if (point <= 0) {
        return "0." + std::string(-point, '0') + shortest.digits;
    }
    if (point >= count) {
        return shortest.digits + std::string(point - count, '0') + ".0";
    }
    return shortest.digits.substr(0, point) + "." + shortest.digits.substr(point);
}

// Adds one unit in the last place of a digit string; returns false when it overflows (all nines).
bool incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return true;
        }
        *it = '0';
    }
    // Every nine has become a zero by now, so the caller only has to put a 1 in front: "999" is
    // left as "000" and ends as "1000".
    return false;
}

}  // namespace

std::string doubleToShortestString(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    const std::string sign = std::signbit(value) ? "-" : "";
    // Zero must leave before shortestDigits, which expects a positive value. The sign comes from
    // signbit because -0.0 < 0 is false.
    if (value == 0) {
        return sign + "0.0";
    }
    const ShortestDigits shortest = shortestDigits(std::fabs(value));
    const int exponent = shortest.pointPosition - 1;
    const bool decimal = exponent >= -6 && exponent < 21;
    return sign + (decimal ? decimalForm(shortest) : exponentialForm(shortest));
}

QString doubleToShortestQString(double value) {
    return QString::fromStdString(doubleToShortestString(value));
}

// Decides by the rounded text instead of a threshold. With two decimals, -0.004 reads "0.00" and
// gives 0, while -0.006 reads "0.01" and gives -1.
int shownSign(double value, int decimals) {
    if (std::isnan(value) || value == 0) {
        return 0;
    }
    const double magnitude = std::fabs(value);
    // Only a magnitude below 1 can round to zero; its fixed text is short.
    if (magnitude < 1) {
        const std::string fixed =
            doubleToFixedString(magnitude, decimals < 0 ? 0 : std::min(decimals, 20));
        if (fixed.find_first_not_of("0.") == std::string::npos) {
            return 0;
        }
    }
    return value > 0 ? 1 : -1;
}

std::string doubleToFixedString(double value, int fractionDigits) {
    if (fractionDigits < 0 || fractionDigits > 20) {
        throw ArgumentError("doubleToFixedString: fraction digits must be in 0..20, got " +
                            std::to_string(fractionDigits));
    }
    // NaN needs its own test because it fails every comparison; infinities are caught by the
    // magnitude check.
    if (std::isnan(value) || std::fabs(value) >= 1e21) {
        return doubleToShortestString(value);
    }
    // The exact decimal expansion of a double below 1e21 has at most 21 integer digits and 1074
    // fraction digits, so this text is exact and the rounding below sees true ties.
    constexpr int exactFractionDigits = 1074;
    std::array<char, 21 + 1 + exactFractionDigits + 8> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                      std::chars_format::fixed, exactFractionDigits);
    const std::string_view exact(buffer.data(), result.ptr - buffer.data());
    const auto point = exact.find('.');
    std::string digits(exact.substr(0, point));
    digits += exact.substr(point + 1, fractionDigits);
    // One digit settles the rounding because the expansion is exact: 0.125 to two digits keeps
    // "012", sees '5' and becomes "013". The index is always valid, as 1074 fraction digits were
    // written and at most 20 are kept.
    if (exact[point + 1 + fractionDigits] >= '5' && !incrementDigits(digits)) {
        digits.insert(digits.begin(), '1');
    }
    // Counted from the right, since a carry can lengthen the integer part. 9.99 to one digit goes
    // from "99" to "00" to "100", and two integer digits give "10.0".
    const std::size_t integerDigits = digits.size() - fractionDigits;
    std::string text = digits.substr(0, integerDigits);
    if (fractionDigits > 0) {
        text += '.';
        text += digits.substr(integerDigits);
    }
    const bool negative = value < 0;  // -0.0 prints without a sign
    return negative ? "-" + text : text;
}

QString doubleToFixedQString(double value, int fractionDigits) {
    return QString::fromStdString(doubleToFixedString(value, fractionDigits));
}

QString twoDigits(std::int64_t value) {
    return QString::number(value).rightJustified(2, u'0');
}

}  // namespace pm::core
