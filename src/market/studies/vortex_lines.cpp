// The vortex lines, a block of bars at a time.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"
#include "market/studies/vortex_lines.h"

namespace pm::market {

namespace {

using namespace ta;
using Index = std::ptrdiff_t;

// The window sums start afresh from their window this often, as the other running sums of the
// trend studies do.
constexpr Index kVortexFreshSums = 512;

constexpr Index kVortexBlock = 256;

// The movements and the true range of bars from .. from + count - 1 (from >= 1), each unusable
// one as 0 with its flag of a gap set, as the sums take them: on the bits of the values, so that
// the loop runs on whole vectors.
struct VortexMoves {
    double plus[kVortexBlock];
    double minus[kVortexBlock];
    double range[kVortexBlock];
    Index badPlus[kVortexBlock];
    Index badMinus[kVortexBlock];
};

PM_STUDIES_KERNEL void vortexMovesOfBody(const BarColumns& bars, Index from, Index count,
                                         VortexMoves& moves) {
    const double* high = bars.high.data() + from;
    const double* low = bars.low.data() + from;
    const double* close = bars.close.data() + from;
    for (Index k = 0; k < count; ++k) {
        const double p = std::fabs(high[k] - low[k - 1]);
        const double m = std::fabs(low[k] - high[k - 1]);
        // trueRangeOf: unusable where one of its three parts is (a NaN among them gives NaN,
        // an infinity an infinite widest), else the widest.
        const double range = high[k] - low[k];
        const double up = std::fabs(high[k] - close[k - 1]);
        const double down = std::fabs(low[k] - close[k - 1]);
        const double r = std::max(std::max(range, up), down);
        const std::uint64_t okRange = usableMask(range) & usableMask(up) & usableMask(down);
        const std::uint64_t okPlus = usableMask(p) & okRange;
        const std::uint64_t okMinus = usableMask(m) & okRange;
        moves.plus[k] = kept(p, okPlus);
        moves.minus[k] = kept(m, okMinus);
        moves.range[k] = kept(r, okRange);
        moves.badPlus[k] = static_cast<Index>(~okPlus & 1);
        moves.badMinus[k] = static_cast<Index>(~okMinus & 1);
    }
}
PM_STUDIES_FORMS(vortexMovesOf, compute, vortexMovesOfBody);

// Both lines of a block from its sums (a line's sum NaN where its window has a gap), on whole
// vectors.
PM_STUDIES_KERNEL void vortexLinesOfBody(const double* plusSums, const double* minusSums,
                                         const double* ranges, Index count, double* __restrict plus,
                                         double* __restrict minus) {
    for (Index k = 0; k < count; ++k) {
        plus[k] = guardedDiv(plusSums[k], ranges[k]);
        minus[k] = guardedDiv(minusSums[k], ranges[k]);
    }
}
PM_STUDIES_FORMS(vortexLinesOf, compute, vortexLinesOfBody);

// The vortex lines: both movements and the true range of each bar, and their three window sums,
// each moved by the bar in less the bar out. A line has no value in a window where its movement
// or the true range is unusable (counted per line; an unusable value adds 0). The first bar has
// no movement, so windows start at bar 1. The sums start afresh from their window every 512
// bars. A block of bars at a time: the moves of the bars in and of the bars out worked out
// beforehand on whole vectors, then the sums bar by bar, then the block's quotients.
}  // namespace

StudyOutput vortexLines(const BarColumns& bars, int n) {
    const Index size = std::ssize(bars.close);
    // Every bar from n on is written below.
    const std::size_t warmUp = n >= 1 && n < size ? std::size_t(n) : bars.size();
    Series plus = columnFrom(bars.size(), warmUp);
    Series minus = columnFrom(bars.size(), warmUp);
    struct Sums {
        double plus, minus, range;
        Index badPlus, badMinus;
    };
    Sums sums{0, 0, 0, 0, 0};
    VortexMoves in;
    VortexMoves out;
    VortexMoves window;
    const auto fresh = [&](Index last) {
        sums = {0, 0, 0, 0, 0};
        for (Index j = last - n + 1; j <= last; j += kVortexBlock) {
            const Index count = std::min(kVortexBlock, last + 1 - j);
            vortexMovesOf(bars, j, count, window);
            for (Index k = 0; k < count; ++k) {
                sums.plus += window.plus[k];
                sums.minus += window.minus[k];
                sums.range += window.range[k];
                sums.badPlus += window.badPlus[k];
                sums.badMinus += window.badMinus[k];
            }
        }
    };
    double plusSums[kVortexBlock];
    double minusSums[kVortexBlock];
    double ranges[kVortexBlock];
    const auto keep = [&](Index k) {
        plusSums[k] = sums.badPlus == 0 ? sums.plus : kNaN;
        minusSums[k] = sums.badMinus == 0 ? sums.minus : kNaN;
        ranges[k] = sums.range;
    };
    if (n >= 1 && n < size) {
        fresh(n);
        Index untilFresh = kVortexFreshSums - 1;  // bar n is the first of them
        keep(0);
        vortexLinesOf(plusSums, minusSums, ranges, 1, plus.data() + n, minus.data() + n);
        for (Index from = n + 1; from < size; from += kVortexBlock) {
            const Index count = std::min(kVortexBlock, size - from);
            vortexMovesOf(bars, from, count, in);
            vortexMovesOf(bars, from - n, count, out);
            for (Index k = 0; k < count; ++k) {
                sums.plus += in.plus[k] - out.plus[k];
                sums.minus += in.minus[k] - out.minus[k];
                sums.range += in.range[k] - out.range[k];
                sums.badPlus += in.badPlus[k] - out.badPlus[k];
                sums.badMinus += in.badMinus[k] - out.badMinus[k];
                if (--untilFresh == 0) {
                    untilFresh = kVortexFreshSums;
                    fresh(from + k);
                }
                keep(k);
            }
            vortexLinesOf(plusSums, minusSums, ranges, count, plus.data() + from,
                          minus.data() + from);
        }
    }
    StudyOutput result;
    result.values["plus"] = std::move(plus);
    result.values["minus"] = std::move(minus);
    return result;
}

}  // namespace pm::market
