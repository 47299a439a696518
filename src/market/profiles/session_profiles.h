#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "market/bar.h"
#include "market/bar_series.h"

namespace pm::market {

// The session-break rule of a chart; no rule with breaks exists, so this is the only value.
struct NoSessionBreaks {
    friend bool operator==(const NoSessionBreaks&, const NoSessionBreaks&) = default;
};
inline constexpr NoSessionBreaks noSessionBreaks{};

// One session of a series: bars [first, end) that share a day key.
struct ProfileSession {
    std::int64_t dayKey = 0;
    int first = 0;
    int end = 0;

    friend bool operator==(const ProfileSession&, const ProfileSession&) = default;
};

// "ProfileSession(<dayKey>, [<first>, <end>))"
QString toString(const ProfileSession& session);

// Volume at price of a range of bars, split into up and down volume; row 0 at the bottom.
struct VolumeProfile {
    double low = 0.0;
    double rowSize = 1.0;
    std::vector<double> up;
    std::vector<double> down;
    int pocRow = 0;
    int valRow = 0;
    int vahRow = 0;

    int rows() const { return static_cast<int>(up.size()); }
    double val() const { return low + valRow * rowSize; }
    double vah() const { return low + (vahRow + 1) * rowSize; }
    // Largest up + down of any row; 0 when every row is empty.
    double maxRow() const;
};

// A run of consecutive rows, bottom first.
struct RowRun {
    int first = 0;
    int last = 0;
    friend bool operator==(const RowRun&, const RowRun&) = default;
};

// The market profile (time-price opportunities) of one session.
struct TpoProfile {
    double low = 0.0;  // the grid is aligned to multiples of the row size
    double rowSize = 1.0;
    // Per row, ascending and without repeats, the periods (0 = first) that traded in it.
    std::vector<std::vector<int>> letters;
    int periods = 0;  // highest period seen + 1
    int pocRow = 0;
    int valRow = 0;
    int vahRow = 0;
    double open = 0.0;
    double close = 0.0;
    double sessionHigh = 0.0;
    double sessionLow = 0.0;
    std::optional<double> ibLow;
    std::optional<double> ibHigh;
    std::optional<VolumeProfile> volume;

    int rows() const { return static_cast<int>(letters.size()); }
    int count(int row) const { return static_cast<int>(letters.at(row).size()); }
    double rowLow(int row) const { return low + row * rowSize; }
    double rowHigh(int row) const { return low + (row + 1) * rowSize; }
    int maxCount() const;
    double pocPrice() const { return low + (pocRow + 0.5) * rowSize; }
    double midpoint() const { return (sessionHigh + sessionLow) / 2; }
    double val() const { return low + valRow * rowSize; }
    double vah() const { return low + (vahRow + 1) * rowSize; }
    // Runs of consecutive rows holding exactly one letter, bottom first.
    std::vector<RowRun> singlePrints() const;
    bool poorLow() const { return !letters.empty() && letters.front().size() >= 2; }
    bool poorHigh() const { return !letters.empty() && letters.back().size() >= 2; }
};

// The most rows a profile grid holds, so that a tiny row size cannot allocate without bound.
inline constexpr int kMaxProfileRows = 5000;

using DayKeyFunction = std::function<std::int64_t(std::int64_t timeMs)>;
using RowTotal = std::function<double(int row)>;

// Cuts the series into maximal runs of consecutive bars with equal keys, oldest first. The key
// function is called once per bar.
std::vector<ProfileSession> splitSessions(const BarSeries& series, const DayKeyFunction& dayKey);

// A row size for session profiles: a 1-2-5 step (1-2-2.5-5 without a tick) at or above the
// upper median of the positive, finite ranges divided by 40, in whole ticks when a tick is given.
double autoRowSize(const std::vector<double>& ranges, std::optional<double> tick);

// The row with the largest total. A tie goes to the row strictly nearer the middle of the grid,
// the lower one at equal distance; NaN never wins.
int pointOfControl(int rows, const RowTotal& total);

// The value area around the POC row: grows by the up-to-two rows above or below, whichever
// side holds more (ties go up), until `percent` of the total is covered. (lowest, highest).
std::pair<int, int> valueAreaRows(int rows, int poc, const RowTotal& total, double percent);

struct VolumeProfileOptions {
    std::optional<int> rows;  // row count when no row size is given; 24 by default
    double valueArea = 70.0;  // percent
};

// The volume profile of bars [first, end) (clamped to the series). Nothing for an empty range,
// non-finite extremes, or no bar with volume. A bar whose low or high is not finite adds
// nothing. With a row size above 0 (and finite) the grid is aligned to it, else it has
// `rows` rows between the lowest low and the highest high.
std::optional<VolumeProfile> volumeProfile(const BarSeries& series, int first, int end,
                                           std::optional<double> rowSize,
                                           const VolumeProfileOptions& options = {});

// The market profile of bars [first, end). A bar's period is (time − sessionStart) / periodMs
// rounded towards zero, at least 0; the initial balance spans the periods below `ibPeriods`.
// Nothing for an empty range, a row size not above 0 or non-finite extremes. Throws
// core::IntegerDivisionByZero for a period length of 0 and core::ArgumentError below 0.
std::optional<TpoProfile> tpoProfile(const BarSeries& series, int first, int end, int ibPeriods,
                                     std::int64_t periodMs, std::int64_t sessionStart,
                                     double rowSize, double valueArea);

}  // namespace pm::market

template <>
struct std::hash<pm::market::ProfileSession> {
    std::size_t operator()(const pm::market::ProfileSession& s) const noexcept {
        std::size_t seed = 0;
        pm::market::hashCombineValue(seed, s.dayKey);
        pm::market::hashCombineValue(seed, s.first);
        pm::market::hashCombineValue(seed, s.end);
        return seed;
    }
};
