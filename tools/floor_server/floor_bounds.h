#pragma once

// The bounds of every price and size the floor takes in, wherever it comes from: a trader's
// order, the control endpoint, a bot, the catalog, the state file or a history file. Each lies
// far past any contract's real figures, and low enough that the floor's arithmetic on them stays
// inside 64 bits: a price times a size, and the market's sums over a day. A figure past its
// bound is refused where it enters, with the refusal that entry gives (an order's, the control
// endpoint's 400, a file that does not read).

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace pm::floor {

// The highest price in whole ticks: a billion (Bitcoin, whose tick is 1, at a billion; the euro,
// whose tick is 0.00005, at 50,000).
inline constexpr std::int64_t kMaxPriceTicks = 1'000'000'000;
// The most contracts of one order, position, fill or lot, and the highest position limit.
inline constexpr std::int64_t kMaxContracts = 1'000'000;

// The simulated market: a contract trades at most this often a second at speed 1, the floor runs
// at most this fast, and a step (a quarter of a second) prints at most this many trades (the
// liveliest contract at the fastest speed prints 250 on average), each of at most this many
// contracts.
inline constexpr double kMaxTradesPerSecond = 10;
inline constexpr double kMaxSpeed = 100;
inline constexpr int kMaxPrintsPerStep = 500;
inline constexpr std::int64_t kMaxPrintContracts = 50;
// The most contracts a print of the control endpoint takes: what one step of the market prints
// at most.
inline constexpr std::int64_t kMaxControlPrintContracts = kMaxPrintsPerStep * kMaxPrintContracts;
// The most a minute of it trades, four steps a second; and a day.
inline constexpr std::int64_t kMaxMinuteContracts = 240 * kMaxPrintsPerStep * kMaxPrintContracts;
inline constexpr std::int64_t kMaxDayContracts = 1440 * kMaxMinuteContracts;
// A day's turnover at every bound (8.64e18 ticks times contracts) stays inside 64 bits.
static_assert(kMaxDayContracts <= std::numeric_limits<std::int64_t>::max() / kMaxPriceTicks);
static_assert(kMaxContracts <= std::numeric_limits<std::int64_t>::max() / kMaxPriceTicks / 1000);

// The most contracts a position may hold: the contract's own limit (none when it is 0), within
// the floor's.
inline std::int64_t positionLimitWithin(std::int64_t own) {
    return own > 0 && own < kMaxContracts ? own : kMaxContracts;
}

// The highest of the floor's own counts that the state file keeps (order and trade numbers, a
// trader's trades version), far past what a floor counts to.
inline constexpr std::int64_t kMaxCount = std::int64_t{1} << 53;

// A price in price units as whole ticks, or none when it is no price the floor takes: not a
// number, not above zero, or past kMaxPriceTicks once rounded to the nearest tick.
inline std::optional<std::int64_t> priceTicks(double price, double tickSize) {
    const double ticks = std::round(price / tickSize);
    if (!(ticks >= 1) || !(ticks <= static_cast<double>(kMaxPriceTicks))) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(ticks);
}

// `a + b`, or the nearest the 64 bits hold past it: the market's and the accounts' running sums,
// which the bounds keep far below, add so.
inline std::int64_t addWithin(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

}  // namespace pm::floor
