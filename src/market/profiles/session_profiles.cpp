/*
 * Builds price-row histograms over a range of bars, one weighted by volume and one by the time
 * periods that touched each row. Both lay a grid from the range's low to its high, spread the bars
 * over it, then let pointOfControl pick the fullest row and valueAreaRows grow outwards from that
 * row. The time-period profile also carries a volume profile built with the same row size.
 * Splitting into sessions and choosing a row size are separate steps that can supply the range and
 * the grid. No state is kept between calls.
 */
#include "market/profiles/session_profiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/int_math.h"

namespace pm::market {

namespace {

// The first 1-2-5 (or given) step times a power of ten that reaches x.
double niceUp(std::initializer_list<double> steps, double x) {
    // The decade is the power of ten at or below x, so x must be finite and above 0. For steps 1,
    // 2, 5, x = 0.03 gives decade 0.01 and result 0.05; x = 7 passes every step and gives 10.
    const double decade = std::pow(10.0, std::floor(std::log10(x)));
    for (const double step : steps) {
        if (step * decade >= x * 0.999999999) {
            return step * decade;
        }
    }
    return 10 * decade;
}

// Row count of a grid from `low` up to `high`, capped; computed in doubles so that no
// out-of-range value is converted.
int gridRows(double low, double high, double rowSize) {
    // The small addend keeps a quotient that lands just under a whole number from losing a row:
    // 0.3 / 0.1 is 2.9999999999999996 in doubles. The + 1 counts the row that starts at or below
    // `high`, so 10 to 11 by 0.5 makes 3 rows.
    const double rows = std::floor((high - low) / rowSize + 1e-9) + 1;
    if (!(rows >= 1)) {
        return 1;
    }
    return static_cast<int>(std::min(rows, static_cast<double>(kMaxProfileRows)));
}

// The row that holds price p, clamped to the grid.
int rowOf(double p, double low, double rowSize, int rows) {
    const double row = std::floor((p - low) / rowSize + 1e-9);
    if (!(row > 0)) {
        return 0;  // below the grid, or NaN
    }
    // Compared while still a double, so a huge row is never cast. It also takes in the top edge of
    // an evenly divided range: with 24 rows the high computes as row 24 and belongs in row 23.
    if (row >= rows - 1) {
        return rows - 1;
    }
    return static_cast<int>(row);
}

bool finiteRange(double low, double high) {
    return std::isfinite(low) && std::isfinite(high);
}

// Bars without an open/close move count with the close before them: up when it held or rose.
bool isUpBar(const BarSeries& s, int i) {
    const double o = s.open(i);
    const double c = s.close(i);
    if (o < c) {
        return true;
    }
    if (o > c) {
        return false;
    }
    // The index is the series' own, so for the first bar of a profile this reads the close before
    // the profiled range. Only the very first bar of the series has none and counts as up.
    return i == 0 || c >= s.close(i - 1);
}

// The result can be empty or inverted, so callers must test first >= end before they read any bar.
void clampRange(const BarSeries& series, int& first, int& end) {
    first = std::max(first, 0);
    end = std::min(end, series.length());
}

}  // namespace

QString toString(const ProfileSession& s) {
    return QStringLiteral("ProfileSession(%1, [%2, %3))").arg(s.dayKey).arg(s.first).arg(s.end);
}

double VolumeProfile::maxRow() const {
    double best = 0;
    for (std::size_t r = 0; r < up.size(); ++r) {
        best = std::max(best, up[r] + down[r]);
    }
    return best;
}

int TpoProfile::maxCount() const {
    std::size_t best = 0;
    for (const auto& row : letters) {
        best = std::max(best, row.size());
    }
    return static_cast<int>(best);
}

// Joins neighbouring rows touched by exactly one period into inclusive runs: letter counts 1, 1,
// 2, 1 give {0, 0 to 1} as one run and row 3 as another.
std::vector<RowRun> TpoProfile::singlePrints() const {
    std::vector<RowRun> runs;
    const int n = rows();
    for (int r = 0; r < n; ++r) {
        if (letters[r].size() != 1) {
            continue;
        }
        if (!runs.empty() && runs.back().last == r - 1) {
            runs.back().last = r;
        } else {
            runs.push_back({r, r});
        }
    }
    return runs;
}

std::vector<ProfileSession> splitSessions(const BarSeries& series, const DayKeyFunction& dayKey) {
    std::vector<ProfileSession> sessions;
    const int n = series.length();
    for (int i = 0; i < n; ++i) {
        const std::int64_t key = dayKey(series.timeMs(i));
        if (sessions.empty() || sessions.back().dayKey != key) {
            if (!sessions.empty()) {
                sessions.back().end = i;
            }
            // The end is provisionally the series length and is corrected when the next session
            // opens, so the last one needs no closing step. Keys 5, 5, 6 give [0, 2) and [2, 3).
            // Only neighbours are compared: a key that returns later opens a new session.
            sessions.push_back({key, i, n});
        }
    }
    return sessions;
}

double autoRowSize(const std::vector<double>& ranges, std::optional<double> tick) {
    std::vector<double> kept;
    for (const double r : ranges) {
        if (std::isfinite(r) && r > 0) {
            kept.push_back(r);
        }
    }
    if (kept.empty()) {
        return tick.value_or(1.0);
    }
    std::sort(kept.begin(), kept.end());
    // The median, the upper one for an even count, keeps one extreme session from setting the
    // size; a range of that height spans about 40 rows before rounding up.
    const double b = kept[kept.size() / 2] / 40;
    if (tick && *tick > 0) {
        // Rounding is done in ticks so that the row is a whole number of them. A median of 10
        // gives b = 0.25; with tick 0.1 that is 2.5 ticks, rounded up to 5, so 0.5.
        return b > *tick ? niceUp({1, 2, 5}, b / *tick) * *tick : *tick;
    }
    return niceUp({1, 2, 2.5, 5}, b);
}

int pointOfControl(int rows, const RowTotal& total) {
    const double middle = (rows - 1) / 2.0;
    int best = 0;
    double bestTotal = -std::numeric_limits<double>::infinity();
    for (int r = 0; r < rows; ++r) {
        const double t = total(r);
        if (t > bestTotal) {
            best = r;
            // Ties go to the row nearer the middle of the grid: five equal rows give row 2. At
            // equal distance the lower row stays, as the test is strict.
            bestTotal = t;
        } else if (t == bestTotal && std::abs(r - middle) < std::abs(best - middle)) {
            best = r;
        }
    }
    return best;
}

// Grows the area from poc, which must be a valid row, by up to two rows a pass on the side with
// the larger sum. Totals 1, 2, 6, 4, 1 with poc 2 and 70 percent have a target of 9.8: above adds
// 5 against 3 below, so 11 is covered and the result is {2, 4}.
std::pair<int, int> valueAreaRows(int rows, int poc, const RowTotal& total, double percent) {
    double sum = 0;
    for (int r = 0; r < rows; ++r) {
        sum += total(r);
    }
    const double target = sum * percent / 100;
    int lo = poc;
    int hi = poc;
    double covered = total(poc);
    while (covered < target && (lo > 0 || hi < rows - 1)) {
        double above = 0;
        int upRows = 0;
        for (int r = hi + 1; r <= hi + 2 && r < rows; ++r, ++upRows) {
            above += total(r);
        }
        double below = 0;
        int downRows = 0;
        for (int r = lo - 1; r >= lo - 2 && r >= 0; --r, ++downRows) {
            below += total(r);
        }
        // Equal sums go up. With no row left above, the other branch runs, and the loop condition
        // then guarantees a row below, so each pass moves an edge and the loop ends.
        if (upRows > 0 && (lo == 0 || above >= below)) {
            hi += upRows;
            covered += above;
        } else {
            lo -= downRows;
            covered += below;
        }
    }
    return {lo, hi};
}

std::optional<VolumeProfile> volumeProfile(const BarSeries& series, int first, int end,
                                           std::optional<double> rowSize,
                                           const VolumeProfileOptions& options) {
    clampRange(series, first, end);
    if (first >= end) {
        return std::nullopt;
    }
    const BarExtremes range = series.extremes(first, end);
    const double lo = *range.low;
    const double hi = *range.high;
    if (!finiteRange(lo, hi)) {
        return std::nullopt;
    }
    VolumeProfile profile;
    int rows;
    if (rowSize && *rowSize > 0 && std::isfinite(*rowSize)) {
        profile.rowSize = *rowSize;
        // A given row size snaps the grid to its multiples, so profiles of different ranges share
        // row edges: a low of 10.3 with rows of 0.5 starts at 10.0.
        profile.low = std::floor(lo / *rowSize + 1e-9) * *rowSize;
        rows = gridRows(profile.low, hi, *rowSize);
    } else {
        rows = std::clamp(options.rows.value_or(24), 1, kMaxProfileRows);
        profile.low = lo;
        // A flat range would make the row size 0, which rowOf divides by; 1.0 stands in.
        profile.rowSize = hi > lo ? (hi - lo) / rows : 1.0;
    }
    profile.up.assign(static_cast<std::size_t>(rows), 0.0);
    profile.down.assign(static_cast<std::size_t>(rows), 0.0);

    bool any = false;
    for (int i = first; i < end; ++i) {
        const double volume = series.volume(i);
        const double low = series.low(i);
        const double high = series.high(i);
        if (!(volume > 0) || !finiteRange(low, high)) {
            continue;
        }
        any = true;
        auto& side = isUpBar(series, i) ? profile.up : profile.down;
        const int lowRow = rowOf(low, profile.low, profile.rowSize, rows);
        // A flat bar has no height to spread over, and the share below divides by that height.
        if (!(high > low)) {
            side[static_cast<std::size_t>(lowRow)] += volume;
            continue;
        }
        const int highRow = rowOf(high, profile.low, profile.rowSize, rows);
        for (int r = lowRow; r <= highRow; ++r) {
            const double overlap = std::min(high, profile.low + (r + 1) * profile.rowSize) -
                                   std::max(low, profile.low + r * profile.rowSize);
            if (overlap > 0) {
                // Each row gets volume in proportion to the part of the bar inside it: a bar from
                // 10 to 14 with volume 8 puts 4 into the row from 10 to 12.
                side[static_cast<std::size_t>(r)] += volume * overlap / (high - low);
            }
        }
    }
    if (!any) {
        return std::nullopt;
    }
    const RowTotal total = [&profile](int r) {
        return profile.up[static_cast<std::size_t>(r)] + profile.down[static_cast<std::size_t>(r)];
    };
    profile.pocRow = pointOfControl(rows, total);
    std::tie(profile.valRow, profile.vahRow) =
        valueAreaRows(rows, profile.pocRow, total, options.valueArea);
    return profile;
}

namespace {

void addLetter(std::vector<int>& row, int period) {
    if (row.empty() || row.back() < period) {
        row.push_back(period);
        return;
    }
    // Rows stay ascending without duplicates. Bars in time order take the append above; here the
    // last letter is at or after `period`, so the search always lands on an element.
    const auto at = std::lower_bound(row.begin(), row.end(), period);
    if (*at != period) {
        row.insert(at, period);
    }
}

int periodOf(std::int64_t timeMs, std::int64_t sessionStart, std::int64_t periodMs) {
    std::int64_t offset;
    if (__builtin_sub_overflow(timeMs, sessionStart, &offset)) {
        // The difference does not fit 64 bits, but its sign is known, so it saturates to that
        // side.
        offset = timeMs < sessionStart ? std::numeric_limits<std::int64_t>::min()
                                       : std::numeric_limits<std::int64_t>::max();
    }
    const std::int64_t period = core::truncDiv(offset, periodMs);
    // Bars before the session start count in period 0. With 30-minute periods, a bar 45 minutes in
    // falls in period 1.
    return static_cast<int>(std::clamp<std::int64_t>(period, 0, std::numeric_limits<int>::max()));
}

}  // namespace

std::optional<TpoProfile> tpoProfile(const BarSeries& series, int first, int end, int ibPeriods,
                                     std::int64_t periodMs, std::int64_t sessionStart,
                                     double rowSize, double valueArea) {
    if (periodMs < 0) {
        throw core::ArgumentError("tpoProfile: the period length must be above 0");
    }
    clampRange(series, first, end);
    if (first >= end || !(rowSize > 0) || !std::isfinite(rowSize)) {
        return std::nullopt;
    }
    const BarExtremes range = series.extremes(first, end);
    if (!finiteRange(*range.low, *range.high)) {
        return std::nullopt;
    }
    TpoProfile profile;
    profile.rowSize = rowSize;
    profile.sessionLow = *range.low;
    profile.sessionHigh = *range.high;
    profile.low = std::floor(profile.sessionLow / rowSize + 1e-9) * rowSize;
    const int rows = gridRows(profile.low, profile.sessionHigh, rowSize);
    profile.letters.resize(static_cast<std::size_t>(rows));

    int maxPeriod = -1;
    for (int i = first; i < end; ++i) {
        const int period = periodOf(series.timeMs(i), sessionStart, periodMs);
        const double low = series.low(i);
        const double high = series.high(i);
        if (!finiteRange(low, high)) {
            continue;  // a broken bar marks no row
        }
        // The ib range stays unset when no bar with finite prices falls in the first ibPeriods
        // periods.
        if (period < ibPeriods) {
            profile.ibLow = profile.ibLow ? std::min(*profile.ibLow, low) : low;
            profile.ibHigh = profile.ibHigh ? std::max(*profile.ibHigh, high) : high;
        }
        const int lowRow = rowOf(low, profile.low, rowSize, rows);
        const int highRow = rowOf(high, profile.low, rowSize, rows);
        for (int r = lowRow; r <= highRow; ++r) {
            addLetter(profile.letters[static_cast<std::size_t>(r)], period);
        }
        maxPeriod = std::max(maxPeriod, period);
    }
    profile.periods = maxPeriod + 1;
    const RowTotal total = [&profile](int r) {
        return static_cast<double>(profile.letters[static_cast<std::size_t>(r)].size());
    };
    profile.pocRow = pointOfControl(rows, total);
    std::tie(profile.valRow, profile.vahRow) =
        valueAreaRows(rows, profile.pocRow, total, valueArea);
    profile.open = series.open(first);
    profile.close = series.close(end - 1);
    // The same range and row size lead to the same low and row count there, so row r means the
    // same prices in both profiles. It is empty when no bar has usable volume.
    profile.volume = volumeProfile(series, first, end, rowSize);
    return profile;
}

}  // namespace pm::market
