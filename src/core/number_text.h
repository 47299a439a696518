#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace pm::core {

// Number texts in the forms the program shows and stores. They never depend on the C locale and
// never go through printf.

// The shortest text that reads back as the same double, with ".0" on whole numbers and an
// exponent from 1e21 up and below 1e-6: "100.0", "0.1", "-0.0", "1e+21", "1.5e-7", "0.000001",
// "NaN", "Infinity", "-Infinity".
std::string doubleToShortestString(double value);
QString doubleToShortestQString(double value);

// Fixed-point text: `fractionDigits` (0..20) digits after the point, exact binary ties
// rounded away from zero (0.125 -> "0.13", 2.5 -> "3"). Magnitudes from 1e21 up give
// doubleToShortestString's text. Throws ArgumentError for digits outside 0..20.
std::string doubleToFixedString(double value, int fractionDigits);
QString doubleToFixedQString(double value, int fractionDigits);

// The sign a figure shows when written with that many decimals (0..20, others clamped) as
// doubleToFixedString rounds it: 1 or -1, and 0 for a value whose text reads as zero, for zero
// itself and for NaN. A figure that shows as zero carries no sign.
int shownSign(double value, int decimals);

// At least two digits, zero-padded on the left, as clock times show hours, minutes and seconds:
// 7 -> "07", 12 -> "12", 123 -> "123".
QString twoDigits(std::int64_t value);

}  // namespace pm::core
