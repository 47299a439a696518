// Studies whose loops were rewritten for speed, against plain loops of their definitions, bit for
// bit: the volume profiles, VWAP, the vortex lines, the accumulative swing index, the marks of
// crossing lines, the true range and the symmetric average, the short moving sums,
// volume-weighted averages and least-squares lines, the parabolic stop and reverse, the Chaikin
// volatility, the accumulation/distribution line and the averages chained in one pass, the standard
// deviation and Bollinger bands of windows of 16 to 23 bars, on bars with dojis, gaps, bars without
// range or volume and bars that span several rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/calendar.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"
#include "window_reference.h"

namespace kernel_property_test {

using namespace pm::market;
using namespace pm::market::testing;
using Json = nlohmann::ordered_json;
using V = std::vector<double>;

// Prices on a coarse grid (equal opens and closes are common), wide and narrow bars, with gaps,
// zero and negative volumes and bars without range sprinkled in when `hostile`.
TestBars roughBars(std::uint32_t seed, int count, bool hostile) {
    // A fixed seed makes a failure repeatable. The extra draw for hostile bars shifts the later
    // ones, so the hostile and the plain series of one seed are different walks, not the same bars
    // with damage added.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> step(-4, 4);
    std::uniform_int_distribution<int> reach(0, 12);
    std::uniform_int_distribution<int> odd(0, 40);
    TestBars bars;
    double price = 100;
    for (int i = 0; i < count; ++i) {
        const double open = price;
        // Each bar opens at the walk's previous price, and the step of at most 1 lands on
        // multiples of 0.25, so a step of 0 gives a doji. The floor of 1 holds the price only; a
        // low may still reach below zero.
        price = std::max(1.0, price + step(gen) * 0.25);
        double high = std::max(open, price) + reach(gen) * 0.5;
        double low = std::min(open, price) - reach(gen) * 0.25;
        double volume = 1 + reach(gen) * 37.5;
        double close = price;
        if (hostile) {
            // Rolls 0 to 7 out of 41 damage a bar, about one in five, and each touches a single
            // field. Roll 5 removes the range by pulling the high down to the low, which can leave
            // the open and close above both.
            const int roll = odd(gen);
            volume = roll == 0 ? 0 : roll == 1 ? -5 : roll == 2 ? NaN : volume;
            high = roll == 3 ? NaN : roll == 5 ? low : high;
            low = roll == 4 ? NaN : low;
            // The damage goes into a copy of the price, so a NaN close stays in its own bar and
            // the next open is still a number.
            close = roll == 6 ? NaN : roll == 7 ? open : close;
        }
        bars.add(open, high, low, close, volume);
        bars.times.back() = i * 60'000.0;
    }
    return bars;
}

// Stricter than == in one way, since +0 and -0 differ, and looser in another, since two NaNs match
// whatever their payloads.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

// --- The volume profile, step by step as defined ------------------------------------------------

int rowRef(double price, double lo, double rowSize, int rows) {
    // Row of a price, held to 0 .. rows - 1: with lo 100 and rows of 0.5, the price 101.3 falls in
    // row 2. The highest price works out as row number `rows` and is pulled back into the last
    // one.
    const double row = std::floor((price - lo) / rowSize);
    // The negated test also sends NaN to row 0. Both bounds are checked on the double before the
    // cast, because converting a huge or infinite value to int is undefined.
    return !(row > 0) ? 0 : row >= rows - 1 ? rows - 1 : static_cast<int>(row);
}

// Profile of the bars first to last, both included. Volume is spread over price rows, the busiest
// row is found, the value area grows around it, and the rows become boxes. Results are compared by
// bits, so the order of the sums and products here is part of the definition.
StudyOutput profileRef(const TestBars& b, int first, int last, int rows, double valueArea,
                       const std::string& mode, bool right, double widthBars) {
    double lo = Inf;
    double hi = -Inf;
    for (int i = first; i <= last; ++i) {
        // A comparison with NaN is false, so a missing low or high leaves the bounds as they were.
        // If no bar has a usable one, they stay infinite and the profile is empty.
        lo = b.low[i] < lo ? b.low[i] : lo;
        hi = hi < b.high[i] ? b.high[i] : hi;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        return {};
    }
    // A range without height would give rows of size 0; 1 keeps the divisions by the row size
    // defined.
    const double rowSize = hi > lo ? (hi - lo) / rows : 1;
    V up(rows, 0.0);
    V down(rows, 0.0);
    for (int i = first; i <= last; ++i) {
        const double v = b.volume[i];
        // Skips NaN volumes as well as zero and negative ones.
        if (!(v > 0)) {
            continue;
        }
        // A doji takes its side from the close before it, which may lie before `first`; only bar 0
        // of the whole series has none and counts as up. A NaN close differs from the open but is
        // not above it, so that bar counts as down.
        const bool isUp = b.close[i] != b.open[i] ? b.close[i] > b.open[i]
                                                  : i == 0 || b.close[i] >= b.close[i - 1];
        V& side = isUp ? up : down;
        const double l = b.low[i];
        const double h = b.high[i];
        // Bars without range, with the low above the high or with a NaN bound cannot be spread, so
        // their whole volume goes to the row of the low.
        if (!(l < h)) {
            side[rowRef(l, lo, rowSize, rows)] += v;
            continue;
        }
        for (int r = rowRef(l, lo, rowSize, rows); r <= rowRef(h, lo, rowSize, rows); ++r) {
            // Each row gets the share of the volume that its part of the bar's range makes up.
            // With lo 100 and rows of 1, a bar from 100.5 to 102.5 with volume 40 puts 10, 20 and
            // 10 into rows 0, 1 and 2.
            const double overlap =
                std::min(h, lo + (r + 1) * rowSize) - std::max(l, lo + r * rowSize);
            // A high exactly on a row's lower edge reaches that row with an overlap of 0.
            if (overlap > 0) {
                side[r] += v * overlap / (h - l);
            }
        }
    }
    V total(rows);
    double sum = 0;
    int poc = 0;
    for (int r = 0; r < rows; ++r) {
        total[r] = up[r] + down[r];
        sum += total[r];
        // The strict comparison keeps the lowest of equally busy rows.
        poc = total[r] > total[poc] ? r : poc;
    }
    if (!(sum > 0)) {
        return {};
    }
    int lowRow = poc;
    int highRow = poc;
    double acc = total[poc];
    // Grows until the share of valueArea percent is reached or no row is left. With totals 1, 2,
    // 10, 4, 3 and 70 percent the goal is 14: row 2 gives 10, the two rows above hold 7 against 3
    // below, and the area ends as rows 2 to 4 with 17.
    while (acc < sum * valueArea / 100 && (lowRow > 0 || highRow < rows - 1)) {
        // Up to two rows are weighed on each side, fewer near the edges and none at an edge.
        const int a = std::min(2, rows - 1 - highRow);
        const int c = std::min(2, lowRow);
        double above = 0;
        double below = 0;
        for (int r = highRow + 1; r <= highRow + a; ++r) {
            above += total[r];
        }
        for (int r = lowRow - c; r < lowRow; ++r) {
            below += total[r];
        }
        // Equal sums go upward. With no row left above, the other branch runs, and the loop
        // condition then guarantees a row below, so each pass moves a bound and the loop ends.
        if (a > 0 && (lowRow == 0 || above >= below)) {
            highRow += a;
            acc += above;
        } else {
            lowRow -= c;
            acc += below;
        }
    }
    double largest = 0;
    for (int r = 0; r < rows; ++r) {
        // The widest row is measured in the quantity the mode draws, so Delta is scaled by the
        // largest difference and not by the largest total.
        largest = std::max(largest, mode == "Delta" ? std::abs(up[r] - down[r]) : up[r] + down[r]);
    }
    // The widest row becomes widthBars wide. In Delta mode the sides can cancel in each row;
    // dividing by 1 then avoids 0 / 0 and the widths stay 0.
    const double scale = widthBars / (largest > 0 ? largest : 1);
    const double anchor = right ? last : first;
    StudyOutput out;
    auto box = [&](double start, double w, int r, Argb color) {
        // Rows without width produce no box, so the number of boxes depends on the data. Boxes
        // placed right grow backward from the anchor, with fromIndex still the smaller end.
        if (w > 0) {
            out.boxes.push_back({.fromIndex = right ? start - w : start,
                                 .toIndex = right ? start : start + w,
                                 .low = lo + r * rowSize,
                                 .high = lo + (r + 1) * rowSize,
                                 .color = color});
        }
    };
    for (int r = 0; r < rows; ++r) {
        const double opacity = lowRow <= r && r <= highRow ? 0.7 : 0.3;
        const Argb upColor = withAlpha(0x1E88E5, opacity);
        const Argb downColor = withAlpha(0xFBC02D, opacity);
        if (mode == "Total") {
            box(anchor, (up[r] + down[r]) * scale, r, upColor);
        } else if (mode == "Delta") {
            box(anchor, std::abs(up[r] - down[r]) * scale, r,
                up[r] >= down[r] ? upColor : downColor);
        } else {
            box(anchor, up[r] * scale, r, upColor);
            // The down box starts where the up box ends. Placed right at anchor 100 with widths 6
            // and 4, up covers 94 to 100 and down 90 to 94.
            box(right ? anchor - up[r] * scale : anchor + up[r] * scale, down[r] * scale, r,
                downColor);
        }
    }
    // The line runs through the middle of the busiest row, half a row above its lower edge.
    const double mid = lo + (poc + 0.5) * rowSize;
    out.segments.push_back({.fromIndex = static_cast<double>(first),
                            .fromValue = mid,
                            .toIndex = static_cast<double>(last),
                            .toValue = mid,
                            .color = 0xFFFF0000,
                            .text = std::string("POC")});
    return out;
}

::testing::AssertionResult sameShapes(const StudyOutput& actual, const StudyOutput& expected) {
    // Sizes are compared first, because the loops below index both lists by the length of the
    // actual one.
    if (actual.boxes.size() != expected.boxes.size() ||
        actual.segments.size() != expected.segments.size()) {
        return ::testing::AssertionFailure()
               << actual.boxes.size() << " boxes, expected " << expected.boxes.size();
    }
    for (std::size_t k = 0; k < actual.boxes.size(); ++k) {
        const StudyBox& a = actual.boxes[k];
        const StudyBox& e = expected.boxes[k];
        if (!sameBits(a.fromIndex, e.fromIndex) || !sameBits(a.toIndex, e.toIndex) ||
            !sameBits(a.low, e.low) || !sameBits(a.high, e.high) || a.color != e.color) {
            return ::testing::AssertionFailure() << "box " << k << " differs";
        }
    }
    for (std::size_t k = 0; k < actual.segments.size(); ++k) {
        const StudySegment& a = actual.segments[k];
        const StudySegment& e = expected.segments[k];
        if (!sameBits(a.fromIndex, e.fromIndex) || !sameBits(a.fromValue, e.fromValue) ||
            !sameBits(a.toIndex, e.toIndex) || a.color != e.color || a.text != e.text) {
            return ::testing::AssertionFailure() << "segment " << k << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// The reference gets its value area of 70 percent, its widths of 70 and 30 percent and its right
// placement as literals, while the saved inputs leave them out. The test thus also fixes those
// defaults of the two studies.
TEST(KernelProperty, VolumeProfilesMatchTheirDefinition) {
    const Study& visible = studyIn(specialStudies(), "vpvr");
    const Study& fixed = studyIn(specialStudies(), "vpfr");
    for (const bool hostile : {false, true}) {
        const TestBars bars = roughBars(17 + hostile, 3000, hostile);
        const int n = static_cast<int>(bars.size());
        for (const int rows : {1, 2, 7, 24, 300}) {
            for (const char* mode : {"Up/Down", "Total", "Delta"}) {
                // The pairs are half-open ranges, while profileRef includes its last bar, hence to
                // - 1 below. The pair 500, 1700 covers 1200 bars and gives a widest row of 840
                // bars.
                for (const auto& [from, to] : {std::pair{0, n}, std::pair{1, n - 3},
                                               std::pair{500, 1700}, std::pair{0, 1}}) {
                    SCOPED_TRACE(::testing::Message() << "rows " << rows << " mode " << mode
                                                      << " hostile " << hostile << " " << from);
                    const Json saved{{"rows", rows}, {"volume", mode}, {"placement", "Left"}};
                    const StudyOutput out =
                        visible.compute(bars.columns(), StudyArgs(visible.meta(), saved, from, to));
                    EXPECT_TRUE(sameShapes(out, profileRef(bars, from, to - 1, rows, 70, mode,
                                                           false, (to - from) * 70 / 100.0)));
                }
                // Counting 2222 bars back from 3000 starts the profile at bar 778.
                const Json saved{{"rows", rows}, {"volume", mode}, {"barsBack", 2222}};
                EXPECT_TRUE(sameShapes(
                    run(fixed, bars, saved),
                    profileRef(bars, n - 2222, n - 1, rows, 70, mode, true, 2222 * 30 / 100.0)));
            }
        }
    }
    // Bars whose low is above their high, far outside the grid of the others.
    TestBars inverted = roughBars(41, 600, true);
    for (std::size_t i = 7; i < inverted.size(); i += 50) {
        // A low of 1e300 lies above its bar's high, so the whole volume goes to the top row after
        // clamping. The high of -1e300 goes to another bar, three further on, whose volume lands
        // in the row of its low. Neither value moves the bounds of the grid.
        inverted.low[i] = 1e300;
        inverted.high[i + 3] = -1e300;
    }
    for (const int rows : {3, 24}) {
        const Json saved{{"rows", rows}, {"volume", "Up/Down"}};
        const int n = static_cast<int>(inverted.size());
        EXPECT_TRUE(sameShapes(
            run(fixed, inverted, saved),
            profileRef(inverted, n - 150, n - 1, rows, 70, "Up/Down", true, 150 * 30 / 100.0)))
            << rows;
    }
    // A grid of subnormal prices, whose row size underflows to zero.
    TestBars tiny;
    // Multiples 0 to 3 of the smallest subnormal double. The whole range is 3 units, so one row
    // keeps a size of 3 units, while a 24th or a 1000th of it rounds to 0.
    const double prices[] = {0.0, 5e-324, 1e-323, 1.5e-323};
    for (int i = 0; i < 300; ++i) {
        // Bars with an even index add 0 to the low and have no range. With a row size of 0 they
        // are the ones that still contribute: the lowest price gives 0 / 0 and goes to row 0, a
        // higher one gives infinity and goes to the last row, while bars with a range find no
        // overlap.
        const double low = prices[i % 3];
        tiny.add(prices[(i + 1) % 4], low + prices[i % 2], low, prices[i % 4], 1 + i % 5);
    }
    for (const int rows : {1, 24, 1000}) {
        const Json saved{{"rows", rows}, {"volume", "Total"}};
        const int n = static_cast<int>(tiny.size());
        EXPECT_TRUE(
            sameShapes(run(fixed, tiny, saved),
                       profileRef(tiny, 150, n - 1, rows, 70, "Total", true, 150 * 30 / 100.0)))
            << rows;
    }
}

// --- VWAP, bar by bar ----------------------------------------------------------------------------

std::int64_t floorDivRef(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so 1 is taken off when the signs differ and there is a
    // remainder: -1 / 7 is 0, but the floor is -1. Without this, the days on both sides of the
    // epoch would share a key.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// A key per anchor period of a UTC day: equal keys share one VWAP.
std::int64_t periodRef(std::int64_t day, const std::string& anchor) {
    constexpr std::int64_t kDay = 86'400'000;
    if (anchor == "Session") {
        return day;
    }
    if (anchor == "Week") {
        // Day 0 was a Thursday, so the shift by 3 makes weeks begin on Monday: day 3, a Sunday,
        // gives 6 / 7 = 0 and day 4 gives 7 / 7 = 1.
        return floorDivRef(day + 3, 7);
    }
    const pm::core::UtcDateTime date = pm::core::utcFromMilliseconds(day * kDay);
    const std::int64_t month = date.month;
    // Keys only need to differ between neighbouring periods: December 2023 gives 24288 and January
    // 2024 gives 24289. The last branch takes any other anchor as a century, which begins in a
    // year ending in 00.
    return anchor == "Month"     ? date.year * 12 + month
           : anchor == "Quarter" ? date.year * 4 + (month - 1) / 3
           : anchor == "Year"    ? date.year
           : anchor == "Decade"  ? floorDivRef(date.year, 10)
                                 : floorDivRef(date.year, 100);
}

struct VwapRef {
    V vwap, width;
};

// Sums restart at each new period, and a bar that cannot be used, or that leaves the volume sum at
// 0, keeps NaN in both lines. The width is that of a single band; callers multiply it.
VwapRef vwapRef(const TestBars& b, const std::string& anchor, bool percentage) {
    const BarColumns bars = b.columns();
    const std::size_t n = b.size();
    VwapRef out{V(n, NaN), V(n, NaN)};
    double pv = 0;
    double v = 0;
    double p2v = 0;
    std::int64_t period = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t key = periodRef(floorDivRef(bars.timeMs(i), 86'400'000), anchor);
        // Any change of key starts over, also when time runs backward into an earlier period. This
        // comes before the check for unusable values, so a bar with a gap still opens its period.
        if (i == 0 || key != period) {
            period = key;
            pv = v = p2v = 0;
        }
        const double p = (b.high[i] + b.low[i] + b.close[i]) / 3;
        const double volume = b.volume[i];
        // Skipped before it reaches the sums, since one NaN in them would spoil the rest of the
        // period.
        if (!std::isfinite(p) || !std::isfinite(volume)) {
            continue;
        }
        pv += p * volume;
        v += volume;
        p2v += p * p * volume;
        // Zero volumes, or negative ones that cancel positive ones, can leave nothing to divide
        // by.
        if (v == 0) {
            continue;
        }
        out.vwap[i] = pv / v;
        // Rounding can push the variance slightly below zero, where the root would be NaN. Prices
        // 10 and 12 with equal volume give a VWAP of 11 and a variance of 122 - 121 = 1, so a
        // width of 1.
        out.width[i] = percentage ? out.vwap[i] * 0.01
                                  : std::sqrt(std::max(p2v / v - out.vwap[i] * out.vwap[i], 0.0));
    }
    return out;
}

// Times that step by minutes, hours or days, start before the epoch, hold fractions of a
// millisecond, go back now and then, and include a gap.
TestBars vwapBars(std::uint32_t seed, double startMs) {
    TestBars bars = roughBars(seed, 3000, true);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> pick(0, 30);
    double t = startMs;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const int roll = pick(gen);
        // Rolls 0 and 1 jump nine days ahead or an hour back, 2 to 5 step by an hour and half a
        // millisecond, and the rest by a minute.
        t += roll == 0   ? 9 * 86'400'000.0
             : roll == 1 ? -3'600'000.0
             : roll < 6  ? 3'600'000.5
                         : 60'000.0;
        // Only the stored time is NaN; t itself goes on, so the bars after the gap have usable
        // times.
        bars.times[i] = roll == 2 ? NaN : t;
        if (roll == 3) {
            bars.volume[i] = 0;
        }
    }
    return bars;
}

TEST(KernelProperty, VwapMatchesItsRunningSums) {
    const Study& study = studyIn(maStudies(), "vwap");
    // The starts are the epoch, just over five days before it, a present-day time with a fraction,
    // and one tens of thousands of years ahead.
    for (const double start : {0.0, -5 * 86'400'000.0 - 17, 1.7e12 + 0.25, 3e15}) {
        // The negative start divides to a fraction between -1 and 0, which truncates to 0, so the
        // conversion to unsigned stays defined.
        const TestBars bars = vwapBars(static_cast<std::uint32_t>(start / 1e9) + 5, start);
        for (const char* anchor :
             {"Session", "Week", "Month", "Quarter", "Year", "Decade", "Century"}) {
            for (const bool percentage : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "start " << start << " anchor " << anchor << " " << percentage);
                const StudyOutput out =
                    run(study, bars,
                        Json{{"anchor", anchor},
                             {"bandsMode", percentage ? "Percentage" : "Standard Deviation"},
                             {"show3", true}});
                const VwapRef ref = vwapRef(bars, anchor, percentage);
                EXPECT_TRUE(bitIdentical(out.values.at("vwap"), ref.vwap));
                // The third band is three widths above the line. It is built here with the same
                // order of operations, as another order could round differently.
                V upper(bars.size());
                for (std::size_t i = 0; i < bars.size(); ++i) {
                    upper[i] = ref.vwap[i] + ref.width[i] * 3;
                }
                EXPECT_TRUE(bitIdentical(out.values.at("upper3"), upper));
            }
        }
    }
}

// --- Vortex, bar by bar ----------------------------------------------------------------------

struct VortexRef {
    V plus, minus;
};

// Each bar's movements and true range, the window sums moved by the bar in less the bar out and
// started afresh every 512 bars, a line without value where its window holds an unusable part.
VortexRef vortexRef(const TestBars& b, int n) {
    // Signed, because the window arithmetic subtracts from indices.
    const auto size = static_cast<std::ptrdiff_t>(b.size());
    VortexRef out{V(b.size(), NaN), V(b.size(), NaN)};
    // A window needs n movements, and bar 0 has none, so the first value falls on bar n. With n
    // equal to the number of bars there is no such bar.
    if (n < 1 || n >= size) {
        return out;
    }
    // An unusable part is stored as 0 and counted as bad. A NaN added to a running sum could never
    // be subtracted again, whereas the count returns to 0 once the bar has left the window.
    struct Moves {
        double plus, minus, range;
        std::ptrdiff_t badPlus, badMinus;
    };
    const auto movesAt = [&](std::ptrdiff_t j) {
        const double p = std::fabs(b.high[j] - b.low[j - 1]);
        const double m = std::fabs(b.low[j] - b.high[j - 1]);
        const double range = b.high[j] - b.low[j];
        const double up = std::fabs(b.high[j] - b.close[j - 1]);
        const double down = std::fabs(b.low[j] - b.close[j - 1]);
        // NaN is tested for explicitly, since std::max keeps or drops one depending on the order
        // of its arguments.
        const bool none = std::isnan(range) || std::isnan(up) || std::isnan(down);
        const double r = none ? NaN : std::max(std::max(range, up), down);
        const bool okRange = std::isfinite(r);
        // Both lines divide by the range, so an unusable range spoils both, while an unusable
        // movement spoils only its own line.
        const bool okPlus = std::isfinite(p) && okRange;
        const bool okMinus = std::isfinite(m) && okRange;
        return Moves{okPlus ? p : 0.0, okMinus ? m : 0.0, okRange ? r : 0.0, !okPlus, !okMinus};
    };
    Moves sums{0, 0, 0, 0, 0};
    const auto fresh = [&](std::ptrdiff_t last) {
        sums = {0, 0, 0, 0, 0};
        // Adds from the oldest bar to the newest; another order could change the last bits.
        for (std::ptrdiff_t j = last - n + 1; j <= last; ++j) {
            const Moves in = movesAt(j);
            sums.plus += in.plus;
            sums.minus += in.minus;
            sums.range += in.range;
            sums.badPlus += in.badPlus;
            sums.badMinus += in.badMinus;
        }
    };
    fresh(n);
    // The first restart comes at bar n + 511, the next 512 bars later. Restarts clear accumulated
    // rounding error, so the study has to make them at the same bars to match by bits.
    int untilFresh = 512;
    for (std::ptrdiff_t i = n; i < size; ++i) {
        // The sums for bar n were already built in full by fresh(n).
        if (i > n) {
            const Moves in = movesAt(i);
            const Moves gone = movesAt(i - n);
            // The difference is taken first and then added; adding and subtracting in two steps
            // would round differently.
            sums.plus += in.plus - gone.plus;
            sums.minus += in.minus - gone.minus;
            sums.range += in.range - gone.range;
            sums.badPlus += in.badPlus - gone.badPlus;
            sums.badMinus += in.badMinus - gone.badMinus;
        }
        if (--untilFresh == 0) {
            untilFresh = 512;
            fresh(i);
        }
        // A window without any range has no ratio, so its zero becomes NaN instead of an infinity.
        const double r = sums.range == 0 ? NaN : sums.range;
        out.plus[i] = sums.badPlus == 0 ? sums.plus / r : NaN;
        out.minus[i] = sums.badMinus == 0 ? sums.minus / r : NaN;
    }
    return out;
}

TEST(KernelProperty, VortexMatchesItsRunningSums) {
    const Study& study = studyIn(trendStudies(), "vortex");
    for (const windows::Walk& walk : windows::kWalks) {
        const TestBars hostile = windows::hostileBars(walk.seed, 3000, walk.level);
        const TestBars rough = roughBars(walk.seed, 1500, false);
        for (const TestBars* bars : {&hostile, &rough}) {
            // On the 1500 rough bars a length of 1499 leaves one value, on the last bar, and 1500
            // leaves none.
            for (const int n : {2, 3, 14, 255, 256, 257, 300, 600, 1499, 1500}) {
                SCOPED_TRACE(::testing::Message() << "level " << walk.level << " n " << n);
                const StudyOutput out = run(study, *bars, Json{{"length", n}});
                const VortexRef ref = vortexRef(*bars, n);
                EXPECT_TRUE(bitIdentical(out.values.at("plus"), ref.plus));
                EXPECT_TRUE(bitIdentical(out.values.at("minus"), ref.minus));
            }
        }
    }
}

// --- Accumulative swing index, bar by bar -------------------------------------------------------

double swingRef(const TestBars& b, std::size_t i, double limit) {
    // Needs i >= 1, as it reads the bar before. With high 12, low 9, open 10, close 11 after a bar
    // of open 9 and close 10: d = 2, e = 1, f = 1, the range of 3 is widest, r = 3.25, and a limit
    // of 1 gives 50 * 1.75 / 3.25 * 2, about 53.85.
    const double h = b.high[i];
    const double l = b.low[i];
    const double c = b.close[i];
    const double o = b.open[i];
    const double c1 = b.close[i - 1];
    const double o1 = b.open[i - 1];
    const double d = std::fabs(h - c1);
    const double e = std::fabs(l - c1);
    const double f = std::fabs(c1 - o1);
    double r;
    // The largest of d, e and the bar's range picks the formula. A NaN makes the comparisons false
    // and reaches the last branch, from where it passes into the result.
    if (d >= e && d >= h - l) {
        r = d - e / 2 + f / 4;
    } else if (e >= d && e >= h - l) {
        r = e - d / 2 + f / 4;
    } else {
        r = (h - l) + f / 4;
    }
    // With r at 0 the price did not move at all; NaN marks the bar as having no swing.
    if (r == 0) {
        return NaN;
    }
    return 50 * (c - c1 + (c - o) / 2 + (c1 - o1) / 4) / r * std::max(d, e) / limit;
}

V swingTotalRef(const TestBars& b, double limit) {
    // Bar 0 has no predecessor, so its total is 0 and not NaN.
    V out(b.size(), 0.0);
    double total = 0;
    for (std::size_t i = 1; i < b.size(); ++i) {
        const double swing = swingRef(b, i, limit);
        // NaN and overflowing swings add 0, so the total goes on past a gap.
        total += std::isfinite(swing) ? swing : 0.0;
        out[i] = total;
    }
    return out;
}

TEST(KernelProperty, SwingIndexTotalMatchesItsDefinition) {
    const Study& study = studyIn(volumeStudies(), "asi");
    for (const windows::Walk& walk : windows::kWalks) {
        TestBars flat = roughBars(walk.seed, 1000, true);
        // Bars that open, close and range at the close before them: r = 0, no swing.
        for (std::size_t i = 1; i < flat.size(); i += 9) {
            const double c1 = flat.close[i - 1];
            flat.open[i] = flat.high[i] = flat.low[i] = flat.close[i] = c1;
            flat.open[i - 1] = c1;
        }
        // A const reference gives both pointers in the list below the same type, which the loop
        // needs to deduce one.
        const TestBars& flatBars = flat;
        const TestBars hostile = windows::hostileBars(walk.seed, 1000, walk.level);
        for (const TestBars* bars : {&flatBars, &hostile}) {
            for (const double limit : {1.0, 0.5, 3e-300, 1e300}) {
                SCOPED_TRACE(::testing::Message() << "level " << walk.level << " limit " << limit);
                EXPECT_TRUE(bitIdentical(run(study, *bars, Json{{"limit", limit}}).values.at("asi"),
                                         swingTotalRef(*bars, limit)));
            }
        }
    }
    // No bar, one bar, a block and one bar more.
    for (const int count : {0, 1, 2, 257, 258}) {
        const TestBars bars = roughBars(count, count, false);
        // No limit is saved here, so the reference has to use the study's default of 10000.
        EXPECT_TRUE(bitIdentical(run(study, bars).values.at("asi"), swingTotalRef(bars, 10000.0)));
    }
}

// --- Crosses of two lines ----------------------------------------------------------------------

V crossRef(const V& shortLine, const V& longLine) {
    // A mark sits on the bar where the short line is past the long one and was not before, at the
    // short line's value; the other bars stay NaN.
    V out(shortLine.size(), NaN);
    for (std::size_t i = 1; i < shortLine.size(); ++i) {
        const double s = shortLine[i];
        const double l = longLine[i];
        const double s1 = shortLine[i - 1];
        const double l1 = longLine[i - 1];
        // A gap in either line on either bar prevents a mark, so a cross that happens across a gap
        // is not shown.
        if (std::isnan(s) || std::isnan(l) || std::isnan(s1) || std::isnan(l1)) {
            continue;
        }
        // A touch counts as being on the other side. With the long line at 10, a short line of 11,
        // 10, 11 gets a mark on the last bar although it never went below; the touching bar itself
        // gets none.
        if ((s > l && s1 <= l1) || (s < l && s1 >= l1)) {
            out[i] = s;
        }
    }
    return out;
}

TEST(KernelProperty, CrossesMatchTheirDefinition) {
    struct Case {
        const char* id;
        Json saved;
    };
    for (const windows::Walk& walk : windows::kWalks) {
        // Closes on a coarse grid, so that the lines often meet and touch.
        const TestBars rough = roughBars(walk.seed, 2000, false);
        const TestBars hostile = windows::hostileBars(walk.seed, 2000, walk.level);
        for (const TestBars* bars : {&rough, &hostile}) {
            for (const Case& c : {Case{"ma_cross", Json::object()},
                                  Case{"ma_cross", Json{{"shortLen", 1}, {"longLen", 2}}},
                                  Case{"ema_cross", Json::object()},
                                  Case{"ma_ema_cross", Json{{"maLen", 3}, {"emaLen", 3}}}}) {
                SCOPED_TRACE(::testing::Message() << c.id << " level " << walk.level);
                const StudyOutput out = run(studyIn(maStudies(), c.id), *bars, c.saved);
                // The reference reads the study's own two lines, so this tests the marks alone and
                // not the averages.
                EXPECT_TRUE(bitIdentical(out.values.at("cross"),
                                         crossRef(out.values.at("short"), out.values.at("long"))));
            }
        }
    }
}

// --- True range and the symmetric average -------------------------------------------------------

TEST(KernelProperty, TrueRangeAndSymmetricAverageMatchTheirDefinitions) {
    for (const windows::Walk& walk : windows::kWalks) {
        TestBars bars = windows::hostileBars(walk.seed, 3000, walk.level);
        // Signed zeros, so that the widest of equal parts is the first of them.
        for (std::size_t i = 5; i < bars.size(); i += 37) {
            bars.high[i] = 0.0;
            bars.low[i] = i % 2 == 0 ? -0.0 : 0.0;
            bars.close[i - 1] = i % 3 == 0 ? -0.0 : 0.0;
        }
        V range(bars.size(), NaN);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // Bar 0 has no earlier close, so its range is the high less the low. The other bars
            // use the one-bar function as the reference for the whole-series one.
            range[i] = i == 0 ? bars.high[0] - bars.low[0]
                              : ta::trueRangeOf(bars.high[i], bars.low[i], bars.close[i - 1]);
        }
        SCOPED_TRACE(::testing::Message() << "level " << walk.level);
        EXPECT_TRUE(bitIdentical(ta::trueRange(bars.columns()), range));
        V symmetric(bars.size(), NaN);
        for (std::size_t i = 3; i < bars.size(); ++i) {
            const V& c = bars.close;
            // Weights 1, 2, 2, 1 over 6: closes 1, 2, 3, 4 give 15 / 6 = 2.5. The first three bars
            // have too few closes and stay NaN.
            symmetric[i] = (c[i - 3] + 2 * c[i - 2] + 2 * c[i - 1] + c[i]) / 6;
        }
        EXPECT_TRUE(bitIdentical(ta::swma(bars.close), symmetric));
    }
    // The symmetric average has its first value on the fourth bar, so these counts lie on both
    // sides of it. Only the sizes are checked.
    for (const int count : {0, 1, 2, 3, 4, 5}) {
        const TestBars bars = roughBars(count, count, true);
        EXPECT_EQ(ta::trueRange(bars.columns()).size(), bars.size());
        EXPECT_EQ(ta::swma(bars.close).size(), bars.size());
    }
}

// --- The parabolic stop and reverse, bar by bar
// ---------------------------------------------------

// Wilder's recursion over the usable bars (high, low and close finite), from the trend of the
// first two, the two usable bars before each one found by index.
V parabolicSarRef(const TestBars& b, double start, double increment, double maximum) {
    const std::size_t size = b.size();
    V sar(size, NaN);
    const auto usableBar = [&](std::size_t i) {
        return std::isfinite(b.high[i]) && std::isfinite(b.low[i]) && std::isfinite(b.close[i]);
    };
    bool started = false;
    bool up = true;
    double ep = 0;
    double s = 0;
    double af = start;
    // An index equal to size means no such bar yet.
    std::size_t previous = size;
    std::size_t beforePrevious = size;
    for (std::size_t i = 0; i < size; ++i) {
        // Unusable bars keep NaN and leave the trend, the stop and the two remembered bars
        // untouched.
        if (!usableBar(i)) {
            continue;
        }
        if (previous == size) {
            previous = i;
            continue;
        }
        // The starting bar counts as reversed, because its high or low has just become the extreme
        // and must not raise the acceleration as well.
        bool reversed = !started;
        if (!started) {
            // Equal closes start a downtrend.
            up = b.close[i] > b.close[previous];
            ep = up ? b.high[i] : b.low[i];
            s = up ? b.low[previous] : b.high[previous];
            af = start;
            started = true;
        }
        // Moves the stop toward the extreme by the share af: from 10 toward 12 at 0.02 gives
        // 10.04. The reversal test below uses this value, before it is bounded by the earlier
        // bars.
        s = s + af * (ep - s);
        if (up && s > b.low[i]) {
            up = false;
            // On a reversal the stop jumps to the old extreme, or to this bar's high if that is
            // higher, and ep restarts from the other end of the bar.
            s = std::max(b.high[i], ep);
            ep = b.low[i];
            af = start;
            reversed = true;
        } else if (!up && s < b.high[i]) {
            up = true;
            s = std::min(b.low[i], ep);
            ep = b.high[i];
            af = start;
            reversed = true;
        }
        if (!reversed && (up ? b.high[i] > ep : b.low[i] < ep)) {
            ep = up ? b.high[i] : b.low[i];
            // Acceleration rises only on a new extreme. The cap can also lower it: a start of 0.3
            // with a maximum of 0.1 drops to 0.1 at the first new extreme.
            af = std::min(af + increment, maximum);
        }
        // The stop may not pass the lows, or the highs in a downtrend, of the two usable bars
        // before. The order matters for the bits: std::min and std::max keep their first argument
        // on a tie, so it decides the sign of a zero.
        for (const std::size_t k : {previous, beforePrevious}) {
            if (k != size) {
                s = up ? std::min(s, b.low[k]) : std::max(s, b.high[k]);
            }
        }
        sar[i] = s;
        // Must run before `previous` is overwritten, or both would name the same bar.
        beforePrevious = previous;
        previous = i;
    }
    return sar;
}

TEST(KernelProperty, ParabolicSarMatchesItsRecursion) {
    const Study& study = studyIn(trendStudies(), "psar");
    struct Settings {
        double start, increment, maximum;
    };
    // Besides the usual values: no acceleration, so the stop stays unless a bar reverses or bounds
    // it; a tiny increment; a start above its maximum; and a factor that exceeds 1 and carries the
    // stop past the extreme.
    const Settings settings[] = {
        {0.02, 0.02, 0.2}, {0, 0, 0}, {0.1, 1e-9, 0.5}, {0.3, 0.05, 0.1}, {1, 1, 3}};
    for (const windows::Walk& walk : windows::kWalks) {
        TestBars rough = roughBars(walk.seed, 3000, true);
        // Signed zeros and equal lows and highs, so that the first of equal bounds counts.
        for (std::size_t i = 7; i < rough.size(); i += 41) {
            // Assignments run from right to left, so all three lows take the value of bar i - 2.
            rough.low[i] = rough.low[i - 1] = rough.low[i - 2];
            rough.high[i] = rough.high[i - 1];
        }
        // Bars of -1, -0, +0 and 1 only: ties everywhere, of zeros of either sign too.
        TestBars zeros;
        std::mt19937 gen(walk.seed);
        const double values[] = {-1.0, -0.0, 0.0, 1.0};
        for (int i = 0; i < 2000; ++i) {
            double a = values[gen() % 4];
            double b = values[gen() % 4];
            // Orders the pair so that the low is not above the high. Zeros of opposite sign
            // compare equal and stay as drawn, which lets a low of +0 stand under a high of -0.
            if (b < a) {
                std::swap(a, b);
            }
            zeros.add(a, b, a, values[gen() % 4], 1);
        }
        const TestBars hostile = windows::hostileBars(walk.seed, 3000, walk.level);
        for (const TestBars* bars : {&std::as_const(rough), &std::as_const(zeros), &hostile}) {
            for (const Settings& set : settings) {
                SCOPED_TRACE(::testing::Message() << "level " << walk.level << " start "
                                                  << set.start << " increment " << set.increment);
                const Json saved{
                    {"start", set.start}, {"increment", set.increment}, {"maximum", set.maximum}};
                EXPECT_TRUE(
                    bitIdentical(run(study, *bars, saved).values.at("sar"),
                                 parabolicSarRef(*bars, set.start, set.increment, set.maximum)));
            }
        }
    }
    // No bar, one, two and three, with and without gaps.
    for (const int count : {0, 1, 2, 3}) {
        for (const bool hostile : {false, true}) {
            const TestBars bars = roughBars(count + 7, count, hostile);
            // With no saved inputs the study uses its defaults, which the reference repeats as
            // 0.02, 0.02 and 0.2.
            EXPECT_TRUE(bitIdentical(run(study, bars).values.at("sar"),
                                     parabolicSarRef(bars, 0.02, 0.02, 0.2)));
        }
    }
}

// --- Chaikin volatility, step by step ------------------------------------------------------------

TEST(KernelProperty, ChaikinVolatilityMatchesItsSteps) {
    const Study& study = studyIn(volatilityStudies(), "chaikinvol");
    for (const windows::Walk& walk : windows::kWalks) {
        TestBars bars = windows::hostileBars(walk.seed, 2000, walk.level);
        // Bars without range, so that earlier averages of 0 come up.
        for (std::size_t i = 0; i < 300; ++i) {
            bars.high[i] = bars.low[i];
        }
        for (const int periods : {1, 10, 300}) {
            // Over 2000 bars a lookback of 1999 leaves only the last bar with an earlier average
            // to compare, and 2000 and 2500 reach past the start for each bar.
            for (const int lookback : {1, 10, 600, 1999, 2000, 2500}) {
                SCOPED_TRACE(::testing::Message() << "level " << walk.level << " periods "
                                                  << periods << " lookback " << lookback);
                const V ranges = ta::zip(bars.high, bars.low, std::minus<>());
                const V average = ta::ema(ranges, periods);
                const V before = ta::shift(average, lookback);
                V expected(bars.size());
                for (std::size_t i = 0; i < bars.size(); ++i) {
                    // Percentage change of the averaged range: from 2 to 3 gives (3 - 2) * 100 / 2
                    // = 50. It is multiplied before dividing, as the bits depend on it.
                    expected[i] = ta::guardedDiv((average[i] - before[i]) * 100, before[i]);
                }
                EXPECT_TRUE(bitIdentical(
                    run(study, bars, Json{{"periods", periods}, {"rocLookback", lookback}})
                        .values.at("chv"),
                    expected));
            }
        }
    }
}

// --- The accumulation/distribution line and averages chained in one pass -----------------------

V difference(const V& a, const V& b) {
    V out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = a[i] - b[i];
    }
    return out;
}

// The money-flow volumes totalled bar by bar, one without a usable value as 0.
V accumulationOf(const TestBars& bars) {
    V ad(bars.size());
    double total = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double h = bars.high[i];
        const double l = bars.low[i];
        // High 12, low 8, close 11 and volume 5 give (22 - 8 - 12) / 4 * 5 = 2.5. A bar without
        // range divides by 0, and the resulting NaN or infinity is counted as 0 below.
        const double flow = (2 * bars.close[i] - l - h) / (h - l) * bars.volume[i];
        total += std::isfinite(flow) ? flow : 0.0;
        ad[i] = total;
    }
    return ad;
}

TEST(KernelProperty, AccumulationAndChainedAveragesMatchTheirSteps) {
    // Returns a copy of one plot, because the output it comes from is a temporary that is gone
    // when the lambda returns.
    const auto line = [](const StudyList& list, const char* id, const TestBars& bars,
                         const Json& saved, const char* plot) {
        return run(studyIn(list, id), bars, saved).values.at(plot);
    };
    for (const windows::Walk& walk : windows::kWalks) {
        // Neither 2003 nor 1001 is a multiple of 4 or 8, so a loop working on blocks of either
        // size has bars left over at the end.
        const TestBars hostile = windows::hostileBars(walk.seed, 2003, walk.level);
        const TestBars rough = roughBars(walk.seed, 1001, true);
        for (const TestBars* bars : {&hostile, &rough}) {
            SCOPED_TRACE(::testing::Message()
                         << "level " << walk.level << " bars " << bars->size());
            const V ad = accumulationOf(*bars);
            EXPECT_TRUE(bitIdentical(line(volumeStudies(), "ad", *bars, {}, "ad"), ad));
            // A fast length of 40 exceeds the slow one of 10; the study is expected to take the
            // lengths as given and not to swap them.
            for (const int fast : {1, 3, 40}) {
                EXPECT_TRUE(bitIdentical(line(volumeStudies(), "chaikinosc", *bars,
                                              Json{{"fast", fast}, {"slow", 10}}, "osc"),
                                         difference(ta::ema(ad, fast), ta::ema(ad, 10))));
            }
            const V& c = bars->close;
            for (const int n : {1, 2, 9, 50}) {
                // Each average is fed the finished line of the one before, three separate passes
                // against which the chained form is checked.
                const V e1 = ta::ema(c, n);
                const V e2 = ta::ema(e1, n);
                const V e3 = ta::ema(e2, n);
                V dema(c.size());
                V tema(c.size());
                for (std::size_t i = 0; i < c.size(); ++i) {
                    dema[i] = 2 * e1[i] - e2[i];
                    // Equal in algebra to 3 * e1 - 3 * e2 + e3 but not in rounding, so the
                    // grouping must stay.
                    tema[i] = 3 * (e1[i] - e2[i]) + e3[i];
                }
                EXPECT_TRUE(
                    bitIdentical(line(maStudies(), "dema", *bars, {{"length", n}}, "ma"), dema));
                EXPECT_TRUE(
                    bitIdentical(line(maStudies(), "tema", *bars, {{"length", n}}, "ma"), tema));
            }
            // The study runs on its defaults here, so these lengths of 5 and 10 have to equal
            // them.
            const V fastVolume = ta::ema(bars->volume, 5);
            const V slowVolume = ta::ema(bars->volume, 10);
            V oscillator(c.size());
            for (std::size_t i = 0; i < c.size(); ++i) {
                oscillator[i] = (fastVolume[i] - slowVolume[i]) * 100 / slowVolume[i];
            }
            EXPECT_TRUE(
                bitIdentical(line(volumeStudies(), "volosc", *bars, {}, "osc"), oscillator));
        }
    }
    // Fewer bars than one vector of flows, one, and one more.
    for (const int count : {0, 1, 3, 4, 5, 8, 9}) {
        const TestBars bars = roughBars(count + 3, count, true);
        const V ad = accumulationOf(bars);
        EXPECT_TRUE(bitIdentical(line(volumeStudies(), "ad", bars, {}, "ad"), ad));
        // Uses the default lengths, which the reference gives as 3 and 10. Some of these series
        // are shorter than either, and still the output must match bar for bar.
        EXPECT_TRUE(bitIdentical(line(volumeStudies(), "chaikinosc", bars, {}, "osc"),
                                 difference(ta::ema(ad, 3), ta::ema(ad, 10))));
    }
}

}  // namespace kernel_property_test
