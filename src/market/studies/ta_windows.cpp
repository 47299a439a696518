// Rolling extremes and the rolling standard deviation: the windowed functions that studies call
// most, written for a few operations per bar whatever the window length.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "market/studies/ta.h"
#include "market/studies/ta_blocks.h"
#include "market/studies/ta_moments.h"

namespace pm::market::ta {

namespace {

using Index = std::ptrdiff_t;

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Whether x beats y strictly, for the highest (or the lowest) value.
template <bool Highest>
bool beats(double x, double y) {
    return Highest ? x > y : x < y;
}

template <bool Highest>
Series rollingExtreme(View a, int n) {
    // Every window's value is written below.
    Series out = columnFrom(a.size(), n > 0 ? std::size_t(n - 1) : a.size());
    if (n <= 0 || n > std::ssize(a)) {
        return out;
    }
    // A window holding an unusable value has no value, so values compare as they are.
    blocks::GapCount gaps(a, a, n);
    blocks::forEachExtreme<Highest>(
        a.data(), std::ssize(a), n, [](double x) { return x; },
        [&](Index i, double v) PM_ALWAYS_INLINE {
            gaps.add(i);
            out[i] = gaps.none() ? v : kNaN;
        });
    return out;
}

// The bars back to each window's extreme, passing over NaN only (infinities compare like any
// value), ties to the most recent bar, with a monotonic queue: the general form, for series that
// hold the value the block method uses for NaN.
template <bool Highest, typename Map>
Series extremeBarsByQueue(View a, int n, Map map) {
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    std::vector<Index> queue(a.size());
    Index head = 0;
    Index tail = 0;
    for (Index i = 0; i < size; ++i) {
        if (!std::isnan(a[i])) {
            while (tail > head && !beats<Highest>(a[queue[tail - 1]], a[i])) {
                --tail;
            }
            queue[tail++] = i;
        }
        while (tail > head && queue[head] <= i - n) {
            ++head;
        }
        if (i >= n - 1) {
            out[i] = map(std::isnan(a[i]) ? 0.0 : -static_cast<double>(i - queue[head]));
        }
    }
    return out;
}

// The block method with the bar of each extreme: from the right a strictly better value
// displaces (so the later of equals stays), from the left an equal one does, and where the two
// parts tie the later part wins. NaN reads as the worst value, which the series never holds,
// so it is never picked while the window's newest bar has a value. As in `forEachExtreme`, the
// next block's tails are taken in the loop over its heads, and every choice is a select.
template <bool Highest, bool WithNaN, typename Map>
Series extremeBarsByBlocks(View a, int n, Map map) {
    constexpr double worst = Highest ? -kInf : kInf;
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    const auto key = [](double x) { return WithNaN && std::isnan(x) ? worst : x; };
    const auto put = [&](Index i, Index bar) {
        out[i] = map(WithNaN && std::isnan(a[i]) ? 0.0 : -static_cast<double>(i - bar));
    };
    std::vector<double> values(2 * static_cast<std::size_t>(n));
    std::vector<Index> bars(2 * static_cast<std::size_t>(n));
    double* tailValue = values.data();
    double* nextValue = tailValue + n;
    Index* tailBar = bars.data();
    Index* nextBar = tailBar + n;
    // The tail run from the right over bars first .. first + n - 1, step k of n: writes slot
    // n - 1 - k.
    double runValue = 0;
    Index runBar = 0;
    const auto tailStep = [&](Index first, Index k, double* value, Index* bar) {
        const Index j = first + n - 1 - k;
        const double v = key(a[j]);
        const bool take = k == 0 || beats<Highest>(v, runValue);
        runValue = take ? v : runValue;
        runBar = take ? j : runBar;
        value[n - 1 - k] = runValue;
        bar[n - 1 - k] = runBar;
    };
    for (Index k = 0; k < n; ++k) {
        tailStep(0, k, tailValue, tailBar);
    }
    for (Index start = 0; start + n - 1 < size; start += n) {
        put(start + n - 1, tailBar[0]);
        const Index first = start + n;
        const bool whole = first + n - 1 < size;
        double headValue = worst;
        Index headBar = first;
        if (whole) {
            tailStep(first, 0, nextValue, nextBar);
        }
        for (Index m = 0; m < n - 1 && first + m < size; ++m) {
            const Index i = first + m;
            const double v = key(a[i]);
            const bool take = !beats<Highest>(headValue, v);
            headValue = take ? v : headValue;
            headBar = take ? i : headBar;
            put(i, beats<Highest>(tailValue[m + 1], headValue) ? tailBar[m + 1] : headBar);
            if (whole) {
                tailStep(first, m + 1, nextValue, nextBar);
            }
        }
        std::swap(tailValue, nextValue);
        std::swap(tailBar, nextBar);
    }
    return out;
}

// `map` takes each bar's count back (0 or less) to the value written.
template <bool Highest, typename Map>
Series extremeBarsOf(View a, int n, Map map) {
    if (n <= 0 || n > std::ssize(a)) {
        return column(a.size(), kNaN);
    }
    // One scan for the value the blocks read NaN as, counted so that it runs on whole vectors;
    // series without NaN skip its handling.
    constexpr double worst = Highest ? -kInf : kInf;
    std::ptrdiff_t worstCount = 0;
    for (const double x : a) {
        worstCount += x == worst;
    }
    if (worstCount != 0) {
        return extremeBarsByQueue<Highest>(a, n, map);
    }
    return holdsUnusable(a) ? extremeBarsByBlocks<Highest, true>(a, n, map)
                            : extremeBarsByBlocks<Highest, false>(a, n, map);
}

// The sums of da, db, da^2, db^2 and da * db over one window of two series, each shifted by its
// own anchor, slid a bar at a time.
struct PairMoments {
    double anchorA = 0;
    double anchorB = 0;
    moments::CompensatedSum a1, b1, aa, bb, ab;

    void add(double x, double y, double sign) {
        const double da = x - anchorA;
        const double db = y - anchorB;
        a1.add(sign * da);
        b1.add(sign * db);
        aa.add(sign * da * da);
        bb.add(sign * db * db);
        ab.add(sign * da * db);
    }
    void reanchor(View a, View b, Index last, int n) {
        anchorA = moments::nearestToMean(a.data() + last - n + 1, n);
        anchorB = moments::nearestToMean(b.data() + last - n + 1, n);
        a1 = b1 = aa = bb = ab = {};
        for (Index j = last - n + 1; j <= last; ++j) {
            add(a[j], b[j], 1);
        }
    }
};

}  // namespace

namespace {

PM_STUDIES_KERNEL void rootsOfBody(std::span<double> values, double scale, double times) {
    for (double& v : values) {
        // A spread rounded a hair below zero is a flat window.
        v = std::sqrt((v < 0 ? 0.0 : v) * scale) * times;
    }
}

PM_STUDIES_KERNEL void spreadStepsBody(const double* newest, Index count, int n, double anchor,
                                       double* __restrict steps, double* __restrict squares) {
    for (Index k = 0; k < count; ++k) {
        const double dn = newest[k] - anchor;
        const double dOld = newest[k - n] - anchor;
        const double step = dn - dOld;
        steps[k] = step;
        squares[k] = step * (dn + dOld);
    }
}

}  // namespace

void moments::rootsOf(std::span<double> values, double scale, double times) {
    kernels::Kernel<rootsOfBody, kernels::Family::compute, false>::run(values, scale, times);
}

void moments::spreadSteps(const double* newest, Index count, int n, double anchor,
                          double* __restrict steps, double* __restrict squares) {
    kernels::Kernel<spreadStepsBody, kernels::Family::compute, true>::run(newest, count, n, anchor,
                                                                          steps, squares);
}

namespace {

// As `rootsOf`, of the spreads of a block of windows into out (SpreadBlock's spread).
template <bool Finished>
PM_STUDIES_KERNEL void rootsIntoBody(const double* sums, const double* squares, Index count,
                                     double inverseN, double scale, double times,
                                     double* __restrict out) {
    for (Index k = 0; k < count; ++k) {
        const double spread = Finished ? squares[k] : squares[k] - sums[k] * sums[k] * inverseN;
        out[k] = std::sqrt((spread < 0 ? 0.0 : spread) * scale) * times;
    }
}
template <bool Finished>
PM_STUDIES_WIDE_FORMS(rootsInto, compute, rootsIntoBody<Finished>);

template <int N>
PM_STUDIES_KERNEL void freshSpreadsOfBody(const double* newest, Index count,
                                          double* __restrict means, double* __restrict spreads) {
    constexpr double inverseN = 1.0 / N;
    for (Index k = 0; k < count; ++k) {
        const double* first = newest + k - (N - 1);
        const double anchor = first[0];
        double s1 = 0;
        double s2 = 0;
#pragma GCC unroll 16
        for (int j = 1; j < N; ++j) {
            const double d = first[j] - anchor;
            s1 += d;
            s2 += d * d;
        }
        means[k] = anchor + s1 * inverseN;
        spreads[k] = s2 - s1 * s1 * inverseN;
    }
}
template <int N>
PM_STUDIES_WIDE_FORMS(freshSpreadsOf, compute, freshSpreadsOfBody<N>);

// The mean and spread of the window of N values from `first`, about its oldest value, as
// freshSpreadsOf takes them.
template <int N>
[[gnu::always_inline]] inline std::pair<double, double> freshSpreadAt(const double* first) {
    constexpr double inverseN = 1.0 / N;
    const double anchor = first[0];
    double s1 = 0;
    double s2 = 0;
    for (int j = 1; j < N; ++j) {
        const double d = first[j] - anchor;
        s1 += d;
        s2 += d * d;
    }
    return {anchor + s1 * inverseN, s2 - s1 * s1 * inverseN};
}

// Four windows on one vector: lane t is the window after lane t - 1.
using FourWindows = double __attribute__((vector_size(32)));
using FourMasks = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline FourWindows fourFrom(const double* x) {
    FourWindows four;
    std::memcpy(&four, x, sizeof four);
    return four;
}

// Two windows on one vector, for the forms of short vectors.
using TwoWindows = double __attribute__((vector_size(16)));
using TwoMasks = std::int64_t __attribute__((vector_size(16)));

[[gnu::always_inline]] inline TwoWindows twoFrom(const double* x) {
    TwoWindows two;
    std::memcpy(&two, x, sizeof two);
    return two;
}

// The windows of each chunk share one value near its middle as the anchor of their sums.
constexpr Index kSpreadChunk = 32;

// freshSpreadsOf for windows of N values whose blocks are four long (N from 16 to 23): each
// window's sums about its chunk's anchor, from the sums of its R oldest values and of Q blocks of
// four after them, four windows on one vector at a time. A block's sums are worked out once, for
// the newest window that holds it, and stay in registers for the next Q - 1 vectors of windows,
// so that a window costs about N / 4 + 8 additions instead of 2 N. The anchor is near the mean
// of every window of the chunk, which keeps the spread within 1e-13 of the sums' own; a window
// whose spread has cancelled against its squares (beyond 1/32 of them: a flat window, or one far
// from the anchor) is taken afresh as freshSpreadsOf does.
template <int N>
PM_STUDIES_KERNEL void blockedSpreadsOfBody(const double* newest, Index count,
                                            double* __restrict means, double* __restrict spreads) {
    constexpr int Q = N / 4;
    constexpr int R = N % 4;
    constexpr double inverseN = 1.0 / N;
    const double* x = newest - (N - 1);  // window k's oldest value is x[k]
    for (Index chunk = 0; chunk < count; chunk += kSpreadChunk) {
        const Index end = std::min(count, chunk + kSpreadChunk);
        const double anchor = x[(chunk + end + N - 1) / 2];
        // The sums of d = x - anchor and of d * d over `length` values from place j, lane t
        // from j + t, in order.
        const auto sums = [&](Index j, int length, FourWindows& s1, FourWindows& s2) {
            const FourWindows d = fourFrom(x + j) - anchor;
            s1 = d;
            s2 = d * d;
#pragma GCC unroll 4
            for (int t = 1; t < length; ++t) {
                const FourWindows e = fourFrom(x + j + t) - anchor;
                s1 += e;
                s2 += e * e;
            }
        };
        FourWindows blockSums[Q];
        FourWindows blockSquares[Q];
        FourMasks cancelled = {};
        std::int64_t flags[kSpreadChunk];
        Index k = chunk;
        if (end - chunk >= 4) {
#pragma GCC unroll 8
            for (int b = 0; b + 1 < Q; ++b) {
                sums(k + R + 4 * b, 4, blockSums[b], blockSquares[b]);
            }
            for (; k + 4 <= end; k += 4) {
                sums(k + R + 4 * (Q - 1), 4, blockSums[Q - 1], blockSquares[Q - 1]);
                FourWindows s1 = blockSums[0];
                FourWindows s2 = blockSquares[0];
                if constexpr (R > 0) {
                    FourWindows r1;
                    FourWindows r2;
                    sums(k, R, r1, r2);
                    s1 = r1 + s1;
                    s2 = r2 + s2;
                }
#pragma GCC unroll 8
                for (int b = 1; b < Q; ++b) {
                    s1 += blockSums[b];
                    s2 += blockSquares[b];
                }
                const FourWindows mean = anchor + s1 * inverseN;
                const FourWindows spread = s2 - s1 * s1 * inverseN;
                // Not above 1/32 of the squares (NaN included): taken afresh below.
                const FourMasks off = !(spread > s2 * (1.0 / 32));
                cancelled |= off;
                std::memcpy(flags + (k - chunk), &off, sizeof off);
                std::memcpy(means + k, &mean, sizeof mean);
                std::memcpy(spreads + k, &spread, sizeof spread);
#pragma GCC unroll 8
                for (int b = 0; b + 1 < Q; ++b) {
                    blockSums[b] = blockSums[b + 1];
                    blockSquares[b] = blockSquares[b + 1];
                }
            }
        }
        const Index vectorEnd = k;
        for (; k < end; ++k) {
            std::tie(means[k], spreads[k]) = freshSpreadAt<N>(x + k);
        }
        if ((cancelled[0] | cancelled[1] | cancelled[2] | cancelled[3]) != 0) [[unlikely]] {
            for (Index j = chunk; j < vectorEnd; ++j) {
                if (flags[j - chunk] != 0) {
                    std::tie(means[j], spreads[j]) = freshSpreadAt<N>(x + j);
                }
            }
        }
    }
}
// One chunk of narrowSpreadsOf: the `windows` windows (a multiple of four) whose oldest values
// are x[chunk] and after, about `anchor`. Each value's d and d * d are taken once, then each
// block's sums, then the windows' sums from them, each a loop over whole arrays.
template <int N, class Count>
[[gnu::always_inline]] inline void narrowSpreadChunk(const double* x, Index chunk, double anchor,
                                                     Count windows, double* __restrict means,
                                                     double* __restrict spreads) {
    constexpr int Q = N / 4;
    constexpr int R = N % 4;
    constexpr double inverseN = 1.0 / N;
    const double* y = x + chunk;
    // Block i: the four values from place R + i, its sums from d[i] to d[i + 3] (d = y[R + i] -
    // anchor and its square taken once), two blocks on one vector: blocks i and i + 1 from the
    // pairs of d at i, i + 2 and i + 4 and the two pairs across them, so that every load reads
    // a pair as it was stored (a load across two stores would wait for them to be written).
    const Index blocks = windows + 4 * (Q - 1);  // even
    alignas(16) double d[kSpreadChunk + 4 * Q + 2];
    alignas(16) double dd[kSpreadChunk + 4 * Q + 2];
    alignas(16) double blockSums[kSpreadChunk + 4 * Q];
    alignas(16) double blockSquares[kSpreadChunk + 4 * Q];
    double squares[kSpreadChunk];
    for (Index i = 0; i < blocks + 3; ++i) {
        d[i] = y[R + i] - anchor;
        dd[i] = d[i] * d[i];
    }
    d[blocks + 3] = 0;  // read, never used
    dd[blocks + 3] = 0;
    const auto fours = [](const double* v, Index i) {
        const TwoWindows a = twoFrom(v + i);
        const TwoWindows b = twoFrom(v + i + 2);
        const TwoWindows c = twoFrom(v + i + 4);
        return ((a + __builtin_shufflevector(a, b, 1, 2)) + b) +
               __builtin_shufflevector(b, c, 1, 2);
    };
    for (Index i = 0; i < blocks; i += 2) {
        const TwoWindows sums = fours(d, i);
        const TwoWindows squareSums = fours(dd, i);
        std::memcpy(blockSums + i, &sums, sizeof sums);
        std::memcpy(blockSquares + i, &squareSums, sizeof squareSums);
    }
    for (Index k = 0; k < windows; ++k) {
        double s1 = blockSums[k];
        double s2 = blockSquares[k];
        if constexpr (R > 0) {
            double r1 = y[k] - anchor;
            double r2 = r1 * r1;
#pragma GCC unroll 4
            for (int t = 1; t < R; ++t) {
                const double e = y[k + t] - anchor;
                r1 += e;
                r2 += e * e;
            }
            s1 = r1 + s1;
            s2 = r2 + s2;
        }
#pragma GCC unroll 8
        for (int b = 1; b < Q; ++b) {
            s1 += blockSums[k + 4 * b];
            s2 += blockSquares[k + 4 * b];
        }
        means[chunk + k] = anchor + s1 * inverseN;
        spreads[chunk + k] = s2 - s1 * s1 * inverseN;
        squares[k] = s2;
    }
    // Not above 1/32 of the squares (NaN included): taken afresh. Compared apart, two windows on
    // one vector (a compare of doubles in a loop would stay scalar: it may trap).
    TwoMasks off = {};
    for (Index k = 0; k < windows; k += 2) {
        off |= !(twoFrom(spreads + chunk + k) > twoFrom(squares + k) * (1.0 / 32));
    }
    if ((off[0] | off[1]) != 0) [[unlikely]] {
        for (Index k = 0; k < windows; ++k) {
            if (!(spreads[chunk + k] > squares[k] * (1.0 / 32))) {
                std::tie(means[chunk + k], spreads[chunk + k]) = freshSpreadAt<N>(x + chunk + k);
            }
        }
    }
}

// blockedSpreadsOf for short vectors, with the same additions in the same order: a chunk's block
// sums go into arrays first, each position's once, then every window adds its R oldest values
// and Q of them. Loops over arrays run on vectors of any width, where four-lane vectors held in
// registers would not fit two-lane ones (and their masks would go through memory lane by lane).
template <int N>
PM_STUDIES_KERNEL void narrowSpreadsOfBody(const double* newest, Index count,
                                           double* __restrict means, double* __restrict spreads) {
    const double* x = newest - (N - 1);
    for (Index chunk = 0; chunk < count; chunk += kSpreadChunk) {
        const Index end = std::min(count, chunk + kSpreadChunk);
        const double anchor = x[(chunk + end + N - 1) / 2];
        // The windows from `chunk` to `blocked` take their sums from blocks, the rest afresh.
        const Index blocked = end - chunk >= 4 ? chunk + (end - chunk) / 4 * 4 : chunk;
        // A whole chunk's loops have fixed counts, which the compiler lays out for them.
        if (blocked - chunk == kSpreadChunk) {
            narrowSpreadChunk<N>(x, chunk, anchor, std::integral_constant<Index, kSpreadChunk>{},
                                 means, spreads);
        } else if (blocked > chunk) {
            narrowSpreadChunk<N>(x, chunk, anchor, blocked - chunk, means, spreads);
        }
        for (Index k = blocked; k < end; ++k) {
            std::tie(means[k], spreads[k]) = freshSpreadAt<N>(x + k);
        }
    }
}

template <int N>
PM_STUDIES_SPLIT_FORMS(blockedSpreadsOf, blocks, narrowSpreadsOfBody<N>, blockedSpreadsOfBody<N>);

template <int... N>
void freshSpreadsBy(int n, const double* newest, Index count, double* means, double* spreads,
                    std::integer_sequence<int, N...>) {
    const auto one = [&](auto length) {
        if constexpr (length() >= 16) {
            blockedSpreadsOf<length()>(newest, count, means, spreads);
        } else {
            freshSpreadsOf<length()>(newest, count, means, spreads);
        }
    };
    ((n == N + 1 ? one(std::integral_constant<int, N + 1>{}) : void()), ...);
}

}  // namespace

moments::Index moments::addSpreadSteps(const double* steps, const double* squareSteps, Index count,
                                       double inverseN, double cancelling, double& s1, double& s2,
                                       double& peak, double* __restrict sums,
                                       double* __restrict squares) {
    // In locals, which stay in registers.
    double a1 = s1;
    double a2 = s2;
    double largest = peak;
    Index k = 0;
    for (; k < count; ++k) {
        a1 += steps[k];
        a2 += squareSteps[k];
        largest = std::max(largest, a2);
        sums[k] = a1;
        squares[k] = a2;
        if (a2 - a1 * a1 * inverseN <= cancelling * largest) [[unlikely]] {
            break;
        }
    }
    s1 = a1;
    s2 = a2;
    peak = largest;
    return k;
}

void moments::freshSpreads(const double* newest, Index count, int n, double* __restrict means,
                           double* __restrict spreads) {
    freshSpreadsBy(n, newest, count, means, spreads,
                   std::make_integer_sequence<int, kFreshSpread - 1>{});
}

namespace {

PM_STUDIES_KERNEL std::int64_t unusableValuesBody(const double* first, Index n) {
    // A value is finite when its magnitude is at most the largest double (NaN compares false);
    // the count is 64 bits wide like the doubles compared, so the loop runs on whole vectors.
    constexpr double largest = std::numeric_limits<double>::max();
    std::int64_t count = 0;
    for (Index j = 0; j < n; ++j) {
        count += !(std::fabs(first[j]) <= largest);
    }
    return count;
}

PM_STUDIES_KERNEL std::int64_t unusableByTwosBody(const double* first, Index n) {
    return unusableByTwos(first, n);
}

}  // namespace

std::int64_t moments::countUnusable(const double* first, Index n) {
    return kernels::SplitKernel<unusableByTwosBody, unusableValuesBody, kernels::Family::compute,
                                false>::run(first, n);
}

Series highest(View a, int n) {
    return rollingExtreme<true>(a, n);
}

Series lowest(View a, int n) {
    return rollingExtreme<false>(a, n);
}

Range highestAndLowest(View high, View low, int n) {
    if (low.size() != high.size()) {
        return {highest(high, n), lowest(low, n)};
    }
    const std::size_t warmUp = n > 0 ? std::size_t(n - 1) : high.size();
    Range out{columnFrom(high.size(), warmUp), columnFrom(low.size(), warmUp)};
    if (n <= 0 || n > std::ssize(high)) {
        return out;
    }
    // As in `rollingExtreme`: a window holding an unusable value has none.
    blocks::GapCount highGaps(high, high, n);
    blocks::GapCount lowGaps(low, low, n);
    blocks::forEachRange(high.data(), low.data(), std::ssize(high), n,
                         [&](Index i, double h, double l) PM_ALWAYS_INLINE {
                             highGaps.add(i);
                             lowGaps.add(i);
                             out.highest[i] = highGaps.none() ? h : kNaN;
                             out.lowest[i] = lowGaps.none() ? l : kNaN;
                         });
    return out;
}

Series highestOfUsable(View a, int n) {
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > std::ssize(a)) {
        return out;
    }
    const auto key = [](double x) { return usable(x) ? x : -kInf; };
    blocks::forEachExtreme<true>(a.data(), std::ssize(a), n, key,
                                 [&out](Index i, double v) { out[i] = v == -kInf ? kNaN : v; });
    return out;
}

Series lowestOfUsable(View a, int n) {
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > std::ssize(a)) {
        return out;
    }
    const auto key = [](double x) { return usable(x) ? x : kInf; };
    blocks::forEachExtreme<false>(a.data(), std::ssize(a), n, key,
                                  [&out](Index i, double v) { out[i] = v == kInf ? kNaN : v; });
    return out;
}

Series extremeBars(View a, int n, bool highest) {
    const auto back = [](double bars) { return bars; };
    return highest ? extremeBarsOf<true>(a, n, back) : extremeBarsOf<false>(a, n, back);
}

Series aroonLine(View a, int length, bool highest) {
    // Written as the bars are counted, so the line costs no pass of its own.
    const auto line = [length](double back) { return (back + length) * 100 / length; };
    const int window = static_cast<int>(std::min<std::int64_t>(std::int64_t{length} + 1, INT_MAX));
    return highest ? extremeBarsOf<true>(a, window, line) : extremeBarsOf<false>(a, window, line);
}

Series stdev(View a, int n, bool biased, double times) {
    Series out = blankColumn(a.size());
    double* values = out.data();
    const double scale = 1.0 / (biased ? n : n - 1.0);
    moments::forEachSpreadBlock(
        a, n,
        [values, scale, times](const moments::SpreadBlock& block) {
            const auto roots = block.finished ? rootsInto<true> : rootsInto<false>;
            roots(block.sums, block.squares, block.count, block.inverseN, scale, times,
                  values + block.first);
        },
        [values](Index from, Index to) { std::fill(values + from, values + to, kNaN); });
    return out;
}

Series correlation(View a, View b, int n) {
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    // A shorter b reads as NaN: its missing bars are gaps.
    Series padded;
    if (b.size() < a.size()) {
        padded.assign(a.size(), kNaN);
        std::copy(b.begin(), b.end(), padded.begin());
    }
    const View bFull = b.size() < a.size() ? View(padded) : b;
    const auto bad = [&](Index i) { return !usable(a[i]) || !usable(bFull[i]); };
    const double inverseN = 1.0 / n;
    // As in `stdev`: fresh sums every `period` bars and wherever either spread has come to
    // cancel in more than three digits, which also bounds the error of the co-spread.
    const Index period = std::max<Index>(n, 512);
    PairMoments m;
    Index badCount = 0;
    Index sinceFresh = period;
    const auto spreads = [&](double& saa, double& sbb, double& sab) {
        const double sa = m.a1.value();
        const double sb = m.b1.value();
        saa = m.aa.value() - sa * sa * inverseN;
        sbb = m.bb.value() - sb * sb * inverseN;
        sab = m.ab.value() - sa * sb * inverseN;
        return saa >= 1e-3 * m.aa.value() && sbb >= 1e-3 * m.bb.value();
    };
    for (Index i = 0; i < size; ++i) {
        badCount += bad(i);
        if (i >= n) {
            badCount -= bad(i - n);
        }
        if (i < n - 1 || badCount != 0) {
            sinceFresh = period;
            continue;
        }
        if (sinceFresh >= period) {
            m.reanchor(a, bFull, i, n);
            sinceFresh = 0;
        } else {
            m.add(a[i], bFull[i], 1);
            m.add(a[i - n], bFull[i - n], -1);
        }
        ++sinceFresh;
        double saa = 0;
        double sbb = 0;
        double sab = 0;
        if (!spreads(saa, sbb, sab)) {
            m.reanchor(a, bFull, i, n);
            sinceFresh = 1;
            spreads(saa, sbb, sab);
        }
        if (saa > 0 && sbb > 0) {
            out[i] = sab / std::sqrt(saa * sbb);
        }
    }
    return out;
}

}  // namespace pm::market::ta

void pm::market::kernels::detail::blocksProbe(Form form, const double* values, std::ptrdiff_t count,
                                              double* means, double* spreads) {
    constexpr int kLength = 20;
    if (count >= kLength) {
        SplitKernel<ta::narrowSpreadsOfBody<kLength>, ta::blockedSpreadsOfBody<kLength>,
                    Family::blocks, true>::in(form, values + kLength - 1, count - (kLength - 1),
                                              means, spreads);
    }
}
