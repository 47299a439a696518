#pragma once

#include <cstdint>

namespace pm::api {

// A live price in price units: `ticks` whole ticks of `tickSize`, rounded to 6 decimal places.
// The result is the double nearest to the product written with six fraction digits, where an exact
// tie between two such texts goes away from zero (as the terminal's other number texts do), not to
// even as printf would. Never allocates: the hub prices thousands of values per snapshot.
double priceOfTicks(std::int64_t ticks, double tickSize);

// The same rounding of any double to 6 decimal places. NaN and infinities come back unchanged, and
// so do magnitudes of 1e21 and above, which have no fixed-point text.
double roundTo6Places(double value);

}  // namespace pm::api
