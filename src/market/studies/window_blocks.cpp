// Short windows summed from blocks (window_blocks.h): the volume-weighted average and the
// least-squares line. Each kernel takes the windows ending at a chunk of bars at a time: the
// block sums of the chunk's values first, into arrays on the stack, then the windows from them,
// each step a loop over whole vectors of bars.

#include "market/studies/window_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "market/studies/vector_forms.h"

namespace pm::market::ta::blocks {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The windows ending at one chunk of bars.
constexpr Index kWindowChunk = 256;

constexpr int floorRoot(int n) {
    int m = 1;
    while ((m + 1) * (m + 1) <= n) {
        ++m;
    }
    return m;
}

// f(std::integral_constant<int, n>{}) for a window length n of First ... Last; false (and no
// call) for any other.
template <int First, class F, int... K>
bool withBlockedLength(int n, F f, std::integer_sequence<int, K...>) {
    return ((n == First + K ? (f(std::integral_constant<int, First + K>{}), true) : false) || ...);
}

template <int First, int Last, class F>
bool withBlockedLength(int n, F f) {
    return withBlockedLength<First>(n, f, std::make_integer_sequence<int, Last - First + 1>{});
}

// For every k < count: blocks[k] = x[k] + ... + x[k + M - 1], and with R > 0 rest[k] = x[k] + ...
// + x[k + R - 1] (the first R of the same additions), in that order.
template <int M, int R>
[[gnu::always_inline]] inline void blockSums(const double* x, Index count,
                                             double* __restrict blocks, double* __restrict rest) {
    for (Index k = 0; k < count; ++k) {
        double sum = x[k];
#pragma GCC unroll 16
        for (int t = 1; t < M; ++t) {
            if (t == R) {
                rest[k] = sum;
            }
            sum += x[k + t];
        }
        blocks[k] = sum;
    }
}

// --- The volume-weighted average ---------------------------------------------------------------

// A window of N values: its R oldest, then Q blocks of M.
template <int N>
struct SumSplit {
    static constexpr int M = floorRoot(N);
    static constexpr int Q = N / M;
    static constexpr int R = N - Q * M;
};

// The sum of the window of N values from place k of the block sums.
template <int N>
[[gnu::always_inline]] inline double windowSum(const double* blocks, const double* rest, Index k) {
    using S = SumSplit<N>;
    double sum = S::R > 0 ? rest[k] + blocks[k + S::R] : blocks[k];
#pragma GCC unroll 16
    for (int b = 1; b < S::Q; ++b) {
        sum += blocks[k + S::R + b * S::M];
    }
    return sum;
}

// Four bars on one vector: lane t holds bar k + t.
using Four = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Four fourFrom(const double* x) {
    Four four;
    std::memcpy(&four, x, sizeof four);
    return four;
}

// The products and volumes of the window of N values from place j, as blockSums and windowSum
// add them, for one bar.
template <int N>
[[gnu::always_inline]] inline std::pair<double, double> volumeWindowAt(const double* a,
                                                                       const double* v, Index j) {
    using S = SumSplit<N>;
    const auto run = [&](Index from, int length) {
        double w = a[from] * v[from];
        double sum = v[from];
        for (int t = 1; t < length; ++t) {
            w += a[from + t] * v[from + t];
            sum += v[from + t];
        }
        return std::pair{w, sum};
    };
    auto [w, sum] = run(j + S::R, S::M);
    if constexpr (S::R > 0) {
        const auto [restW, restSum] = run(j, S::R);
        w = restW + w;
        sum = restSum + sum;
    }
    for (int b = 1; b < S::Q; ++b) {
        const auto [blockW, blockSum] = run(j + S::R + b * S::M, S::M);
        w += blockW;
        sum += blockSum;
    }
    return {w, sum};
}

// The windows of N values whose blocks are four long (N from 16 to 24), four bars on one vector
// at a time in one pass: each bar's block sums are worked out once, when the newest window that
// holds them comes, and stay in registers for the windows after it; so the blocks' additions run
// beside the divisions, and nothing goes through memory but the bars and the averages.
template <int N>
PM_STUDIES_KERNEL void volumeWeightedByFoursBody(const double* a, const double* v, Index size,
                                                 double* __restrict out) {
    using S = SumSplit<N>;
    static_assert(S::M == 4);
    constexpr int Q = S::Q;
    constexpr int R = S::R;
    std::fill(out, out + std::min<Index>(size, N - 1), kNoValue);
    // The sums of `length` products and of as many volumes from place j, lane t from j + t.
    const auto sums = [&](Index j, int length, Four& w, Four& sum) {
        w = fourFrom(a + j) * fourFrom(v + j);
        sum = fourFrom(v + j);
#pragma GCC unroll 4
        for (int t = 1; t < length; ++t) {
            w += fourFrom(a + j + t) * fourFrom(v + j + t);
            sum += fourFrom(v + j + t);
        }
    };
    Four weighted[Q];
    Four volume[Q];
    Index j = 0;  // the oldest bar of the windows
    if (size >= N + 3) {
#pragma GCC unroll 8
        for (int b = 0; b + 1 < Q; ++b) {
            sums(R + 4 * b, 4, weighted[b], volume[b]);
        }
        for (; j + N + 3 <= size; j += 4) {
            sums(j + R + 4 * (Q - 1), 4, weighted[Q - 1], volume[Q - 1]);
            Four w = weighted[0];
            Four sum = volume[0];
            if constexpr (R > 0) {
                Four restW;
                Four restSum;
                sums(j, R, restW, restSum);
                w = restW + w;
                sum = restSum + sum;
            }
#pragma GCC unroll 8
            for (int b = 1; b < Q; ++b) {
                w += weighted[b];
                sum += volume[b];
            }
            const Four average = w / sum + (w - w) + (sum - sum);
            std::memcpy(out + j + N - 1, &average, sizeof average);
#pragma GCC unroll 8
            for (int b = 0; b + 1 < Q; ++b) {
                weighted[b] = weighted[b + 1];
                volume[b] = volume[b + 1];
            }
        }
    }
    for (; j + N <= size; ++j) {
        const auto [w, sum] = volumeWindowAt<N>(a, v, j);
        out[j + N - 1] = w / sum + (w - w) + (sum - sum);
    }
}

// The sums of the windows of N values (N from 16 to 24) times `scale`, four bars on one vector
// at a time as volumeWeightedByFours takes them.
template <int N>
PM_STUDIES_KERNEL void sumsByFoursBody(const double* a, Index size, double scale,
                                       double* __restrict out) {
    using S = SumSplit<N>;
    static_assert(S::M == 4);
    constexpr int Q = S::Q;
    constexpr int R = S::R;
    std::fill(out, out + std::min<Index>(size, N - 1), kNoValue);
    const auto sumOf = [&](Index j, int length) {
        Four sum = fourFrom(a + j);
#pragma GCC unroll 4
        for (int t = 1; t < length; ++t) {
            sum += fourFrom(a + j + t);
        }
        return sum;
    };
    Four blocks[Q];
    Index j = 0;  // the oldest bar of the windows
    if (size >= N + 3) {
#pragma GCC unroll 8
        for (int b = 0; b + 1 < Q; ++b) {
            blocks[b] = sumOf(R + 4 * b, 4);
        }
        for (; j + N + 3 <= size; j += 4) {
            blocks[Q - 1] = sumOf(j + R + 4 * (Q - 1), 4);
            Four sum = blocks[0];
            if constexpr (R > 0) {
                sum = sumOf(j, R) + sum;
            }
#pragma GCC unroll 8
            for (int b = 1; b < Q; ++b) {
                sum += blocks[b];
            }
            // sum - sum is 0, or NaN for a sum that is not finite.
            const Four value = sum * scale + (sum - sum);
            std::memcpy(out + j + N - 1, &value, sizeof value);
#pragma GCC unroll 8
            for (int b = 0; b + 1 < Q; ++b) {
                blocks[b] = blocks[b + 1];
            }
        }
    }
    for (; j + N <= size; ++j) {
        const auto run = [&](Index from, int length) {
            double sum = a[from];
            for (int t = 1; t < length; ++t) {
                sum += a[from + t];
            }
            return sum;
        };
        double sum = run(j + R, 4);
        if constexpr (R > 0) {
            sum = run(j, R) + sum;
        }
        for (int b = 1; b < Q; ++b) {
            sum += run(j + R + 4 * b, 4);
        }
        out[j + N - 1] = sum * scale + (sum - sum);
    }
}

template <int N>
PM_STUDIES_KERNEL void volumeWeightedBody(const double* a, const double* v, Index size,
                                          double* __restrict out) {
    using S = SumSplit<N>;
    constexpr Index kSpan = kWindowChunk + N - 1;
    std::fill(out, out + std::min<Index>(size, N - 1), kNoValue);
    alignas(64) double products[kSpan];
    alignas(64) double weighted[kSpan];
    alignas(64) double weightedRest[kSpan];
    alignas(64) double volume[kSpan];
    alignas(64) double volumeRest[kSpan];
    for (Index from = N - 1; from < size; from += kWindowChunk) {
        const Index count = std::min(kWindowChunk, size - from);
        const Index first = from - (N - 1);
        const Index span = count + N - 1;
        for (Index k = 0; k < span; ++k) {
            products[k] = a[first + k] * v[first + k];
        }
        blockSums<S::M, S::R>(products, span - S::M + 1, weighted, weightedRest);
        blockSums<S::M, S::R>(v + first, span - S::M + 1, volume, volumeRest);
        for (Index k = 0; k < count; ++k) {
            const double w = windowSum<N>(weighted, weightedRest, k);
            const double sum = windowSum<N>(volume, volumeRest, k);
            // w - w is 0, or NaN for a sum that is not finite: no branch.
            out[from + k] = w / sum + (w - w) + (sum - sum);
        }
    }
}
template <int N>
PM_STUDIES_WIDE_FORMS(volumeWeighted, compute, volumeWeightedBody<N>);

// The windows of blocks of four take the same sums in the same order from arrays in the forms of
// short vectors, where the wide forms' registers would not hold them.
template <int N>
PM_STUDIES_SPLIT_FORMS(volumeWeightedByFours, blocks, volumeWeightedBody<N>,
                       volumeWeightedByFoursBody<N>);

// sumsByFours from arrays, as volumeWeighted takes its sums.
template <int N>
PM_STUDIES_KERNEL void sumsByBlocksBody(const double* a, Index size, double scale,
                                        double* __restrict out) {
    using S = SumSplit<N>;
    std::fill(out, out + std::min<Index>(size, N - 1), kNoValue);
    alignas(64) double blocks[kWindowChunk + N - 1];
    alignas(64) double rest[kWindowChunk + N - 1];
    for (Index from = N - 1; from < size; from += kWindowChunk) {
        const Index count = std::min(kWindowChunk, size - from);
        const Index first = from - (N - 1);
        blockSums<S::M, S::R>(a + first, count + N - S::M, blocks, rest);
        for (Index k = 0; k < count; ++k) {
            const double sum = windowSum<N>(blocks, rest, k);
            // sum - sum is 0, or NaN for a sum that is not finite.
            out[from + k] = sum * scale + (sum - sum);
        }
    }
}
template <int N>
PM_STUDIES_SPLIT_FORMS(sumsByFours, blocks, sumsByBlocksBody<N>, sumsByFoursBody<N>);

// --- The least-squares line --------------------------------------------------------------------

// A window of N values: K blocks of M, a middle block of R, K blocks of M. Each block of the
// older half has its mirror in the newer one, at the same distance from the window's centre.
template <int N>
struct LineSplit {
    static constexpr int M = floorRoot(N);
    static constexpr int K = N / (2 * M);
    static constexpr int R = N - 2 * K * M;
};

// For every k < count, of the L values from place k: their sum about the chunk's anchor (from
// d = x - anchor) and their cross sum sum (t - (L - 1) / 2) x_t, from x itself: places t and
// L - 1 - t in one term (their weights are opposite), so that equal values give exactly 0.
template <int L>
[[gnu::always_inline]] inline void lineBlocks(const double* x, const double* d, Index count,
                                              double* __restrict sums, double* __restrict crosses) {
    for (Index k = 0; k < count; ++k) {
        double sum = d[k];
#pragma GCC unroll 16
        for (int t = 1; t < L; ++t) {
            sum += d[k + t];
        }
        // From the first term rather than 0 + it: the two differ only in the sign of a zero,
        // which the window's value loses (it ends with + (cross - cross), +0 for a finite cross).
        double cross = L / 2 > 0 ? (0 - (L - 1) / 2.0) * (x[k] - x[k + L - 1]) : 0.0;
#pragma GCC unroll 16
        for (int t = 1; t < L / 2; ++t) {
            cross += (t - (L - 1) / 2.0) * (x[k + t] - x[k + L - 1 - t]);
        }
        sums[k] = sum;
        crosses[k] = cross;
    }
}

// How many of the n values from `first` are 0 (of either sign), two on one vector: a loop of
// compares of doubles into a count would stay scalar in the forms of short vectors.
[[gnu::always_inline]] inline Index zerosIn(const double* first, Index n) {
    using Two = double __attribute__((vector_size(16)));
    using TwoCounts = std::int64_t __attribute__((vector_size(16)));
    TwoCounts counts[2] = {};
    Index j = 0;
    for (; j + 4 <= n; j += 4) {
#pragma GCC unroll 2
        for (int g = 0; g < 2; ++g) {
            Two v;
            std::memcpy(&v, first + j + 2 * g, sizeof v);
            counts[g] -= v == 0.0;  // a true compare is -1 in every bit
        }
    }
    Index zeros = counts[0][0] + counts[0][1] + counts[1][0] + counts[1][1];
    for (; j < n; ++j) {
        zeros += first[j] == 0;
    }
    return zeros;
}

// Whether the n values from `first` all equal the newest.
bool allEqual(const double* first, int n) {
    for (int j = 0; j < n - 1; ++j) {
        if (first[j] != first[n - 1]) {
            return false;
        }
    }
    return true;
}

template <int N>
PM_STUDIES_KERNEL void lineOfBody(const double* a, Index size, double at, double* __restrict out) {
    using S = LineSplit<N>;
    constexpr int M = S::M;
    constexpr int K = S::K;
    constexpr int R = S::R;
    constexpr bool kOwnMiddle = R > 0 && R != M;  // a middle block of its own length
    constexpr Index kSpan = kWindowChunk + N - 1;
    // The line from the centre by a product with the reciprocal of the spread of x (within an
    // ulp of the quotient).
    const double lineAt = at * (1.0 / (N * (N * N - 1.0) / 12));
    std::fill(out, out + std::min<Index>(size, N - 1), kNoValue);
    double d[kSpan];
    double sums[kSpan];
    double crosses[kSpan];
    double middleSums[kOwnMiddle ? kSpan : 1];
    double middleCrosses[kOwnMiddle ? kSpan : 1];
    double windowCrosses[kWindowChunk];
    for (Index from = N - 1; from < size; from += kWindowChunk) {
        const Index count = std::min(kWindowChunk, size - from);
        const double* x = a + (from - (N - 1));
        const Index span = count + N - 1;
        // The chunk's sums are about its first finite value, which keeps them small.
        const double* finite = std::find_if(x, x + span, [](double y) { return std::isfinite(y); });
        const double anchor = finite < x + span ? *finite : 0.0;
        for (Index k = 0; k < span; ++k) {
            d[k] = x[k] - anchor;
        }
        lineBlocks<M>(x, d, span - M + 1, sums, crosses);
        if constexpr (kOwnMiddle) {
            lineBlocks<R>(x + K * M, d + K * M, count, middleSums, middleCrosses);
        }
        const double* midSums = kOwnMiddle ? middleSums : sums + K * M;
        const double* midCrosses = kOwnMiddle ? middleCrosses : crosses + K * M;
        double* into = out + from;
        for (Index k = 0; k < count; ++k) {
            // As in lineBlocks, from the first block rather than 0 + it.
            double sum = sums[k];
            double cross = crosses[k];
#pragma GCC unroll 8
            for (int b = 1; b < K; ++b) {
                sum += sums[k + b * M];
                cross += crosses[k + b * M];
            }
            if constexpr (R > 0) {
                sum += midSums[k];
                cross += midCrosses[k];
            }
#pragma GCC unroll 8
            for (int b = 0; b < K; ++b) {
                sum += sums[k + K * M + R + b * M];
                cross += crosses[k + K * M + R + b * M];
            }
            // A block of the older half against its mirror, at b M + (M - 1) / 2 from the
            // window's start.
#pragma GCC unroll 8
            for (int b = 0; b < K; ++b) {
                const double weight = b * M + (M - 1) / 2.0 - (N - 1) / 2.0;
                cross += weight * (sums[k + b * M] - sums[k + N - (b + 1) * M]);
            }
            const double value = anchor + sum * (1.0 / N) + cross * lineAt;
            into[k] = value + (cross - cross) + (sum - sum);
            windowCrosses[k] = cross;
        }
        // A window of equal values has a cross sum of exactly 0 and reads its value exactly (its
        // plain sum about the anchor may round); such sums are rare elsewhere.
        const Index zeros = zerosIn(windowCrosses, count);
        for (Index k = 0; zeros > 0 && k < count; ++k) {
            if (windowCrosses[k] == 0 && allEqual(x + k, N)) {
                into[k] = x[k + N - 1];
            }
        }
    }
}
template <int N>
PM_STUDIES_WIDE_FORMS(lineOf, compute, lineOfBody<N>);

}  // namespace

bool volumeWeightedInto(const double* a, const double* v, Index size, int n, double* out) {
    return withBlockedLength<1, kLongestVolumeWeighted>(n, [&](auto length) {
        if constexpr (SumSplit<length()>::M == 4) {
            volumeWeightedByFours<length()>(a, v, size, out);
        } else {
            volumeWeighted<length()>(a, v, size, out);
        }
    });
}

bool sumsInto(const double* a, Index size, int n, double scale, double* out) {
    return withBlockedLength<kShortestSum, kLongestSum>(
        n, [&](auto length) { sumsByFours<length()>(a, size, scale, out); });
}

bool lineInto(const double* a, Index size, int n, double at, double* out) {
    return withBlockedLength<4, kLongestLine>(
        n, [&](auto length) { lineOf<length()>(a, size, at, out); });
}

}  // namespace pm::market::ta::blocks
