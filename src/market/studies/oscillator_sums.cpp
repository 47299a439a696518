#include "market/studies/oscillator_sums.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

using namespace ta;

namespace {

using Doubles = double __attribute__((vector_size(32)));
constexpr int kWidth = 4;

// The vectors go by reference: returned by value, their ABI would depend on the target.
void load(Doubles& v, const double* at) {
    std::memcpy(&v, at, sizeof v);
}

// The pass of `awesomeOf` over the median prices m (an unusable one as 0) into out: each
// running sum takes the bar that enters less the bar that leaves in one step, and both are taken
// afresh from their windows every 512 bars. `Gaps`: some median is unusable, and `bad` marks it
// with 1 (else 0); the windows holding one have no value.
template <bool Gaps>
void awesomePass(const double* m, const double* bad, std::ptrdiff_t size, double* out) {
    constexpr int kFast = 5;
    constexpr int kSlow = 34;
    if (size < kSlow) {
        return;
    }
    double fast = 0;
    double slow = 0;
    double badFast = 0;  // counts, exact in a double
    double badSlow = 0;
    for (std::ptrdiff_t i = 0; i < kSlow - 1; ++i) {
        slow += m[i];
        fast += i >= kSlow - 1 - kFast ? m[i] : 0.0;  // the bar that leaves first as well
        if constexpr (Gaps) {
            badSlow += bad[i];
            badFast += i >= kSlow - 1 - kFast ? bad[i] : 0.0;
        }
    }
    // Bar i's step; `leaving`: whether a bar leaves the slow window.
    const auto step = [&](std::ptrdiff_t i, bool leaving) {
        fast += m[i] - m[i - kFast];
        slow += m[i] - (leaving ? m[i - kSlow] : 0.0);
        if constexpr (Gaps) {
            badFast += bad[i] - bad[i - kFast];
            badSlow += bad[i] - (leaving ? bad[i - kSlow] : 0.0);
        }
    };
    const auto value = [&] {
        // By products with 1 / n, as in `sma`.
        const double v = fast * (1.0 / kFast) - slow * (1.0 / kSlow);
        if constexpr (Gaps) {
            return badFast == 0 && badSlow == 0 ? v : kNaN;
        }
        return v;
    };
    step(kSlow - 1, false);
    out[kSlow - 1] = value();
    // Every 512th bar of the pass, the window sums afresh.
    std::ptrdiff_t i = kSlow;
    for (std::ptrdiff_t fresh = kSlow - 1 + 511; i < size; fresh += 512) {
        for (const std::ptrdiff_t stop = std::min(size, fresh); i < stop; ++i) {
            step(i, true);
            out[i] = value();
        }
        if (i == size) {
            break;
        }
        step(i, true);
        fast = 0;
        slow = 0;
        for (std::ptrdiff_t j = i - kSlow + 1; j <= i; ++j) {
            slow += m[j];
            fast += j > i - kFast ? m[j] : 0.0;
        }
        out[i] = value();
        ++i;
    }
}

// The bars after the last whole vector of an awesome pass, each from its own windows.
[[gnu::always_inline]] inline void awesomeTail(const double* m, std::ptrdiff_t from,
                                               std::ptrdiff_t size, int fastLength, int slowLength,
                                               double* __restrict out) {
    for (std::ptrdiff_t i = from; i < size; ++i) {
        double fast = 0;
        double slowSum = 0;
        for (std::ptrdiff_t j = i - slowLength + 1; j <= i; ++j) {
            slowSum += m[j];
            fast += j > i - fastLength ? m[j] : 0.0;
        }
        out[i] = fast * (1.0 / fastLength) - slowSum * (1.0 / slowLength);
    }
}

// The pass of `awesomeOf` where every median price is usable: the slow sum stepped four bars at a
// time (lane k holds bar i + k's sum, which takes the four bars that enter it since bar i + k - 4
// less the four that leave), the fast sum of each bar from the same four and the bar before them,
// and all slow sums afresh from their windows every 512 bars. Everything runs on whole vectors.
PM_STUDIES_KERNEL
void awesomeVectorPassBody(const double* m, std::ptrdiff_t size, double* __restrict out) {
    constexpr int kFast = 5;
    constexpr int kSlow = 34;
    std::ptrdiff_t i = kSlow - 1;
    Doubles slow = {};
    const auto sumsOf = [m](std::ptrdiff_t at, int n, Doubles& sum) {
        load(sum, m + at - n + 1);
        for (int j = 1; j < n; ++j) {
            Doubles x;
            load(x, m + at - n + 1 + j);
            sum += x;
        }
    };
    // The four bars up to each lane's, as two pairs: three additions for four values.
    const auto foursOf = [m](std::ptrdiff_t at, Doubles& sum) {
        Doubles a, b, c, d;
        load(a, m + at - 3);
        load(b, m + at - 2);
        load(c, m + at - 1);
        load(d, m + at);
        sum = (a + b) + (c + d);
    };
    for (std::ptrdiff_t fresh = i; i + kWidth <= size; i += kWidth) {
        Doubles entering;
        foursOf(i, entering);
        if (i >= fresh) {
            fresh += 512;
            sumsOf(i, kSlow, slow);
        } else {
            Doubles leaving;
            foursOf(i - kSlow, leaving);
            slow += entering - leaving;
        }
        // The fast window is those four and the bar before them.
        Doubles before;
        load(before, m + i - kFast + 1);
        const Doubles fast = entering + before;
        // By products with 1 / n, as in `sma`.
        const Doubles value = fast * (1.0 / kFast) - slow * (1.0 / kSlow);
        std::memcpy(out + i, &value, sizeof value);
    }
    awesomeTail(m, i, size, kFast, kSlow, out);
}
// awesomeVectorPass with each vector of four bars as two of two, for the forms of short vectors:
// their compiler keeps a vector of four that lives from one step to the next in memory. Lane by
// lane the same operations.
PM_STUDIES_KERNEL
void awesomeNarrowPassBody(const double* m, std::ptrdiff_t size, double* __restrict out) {
    using Two = double __attribute__((vector_size(16)));
    constexpr int kFast = 5;
    constexpr int kSlow = 34;
    const auto at = [m](std::ptrdiff_t j) {
        Two v;
        std::memcpy(&v, m + j, sizeof v);
        return v;
    };
    std::ptrdiff_t i = kSlow - 1;
    Two slow[2] = {};
    for (std::ptrdiff_t fresh = i; i + kWidth <= size; i += kWidth) {
        const bool restart = i >= fresh;
        fresh += restart ? 512 : 0;
#pragma GCC unroll 2
        for (int g = 0; g < 2; ++g) {
            const std::ptrdiff_t j = i + 2 * g;
            const Two entering = (at(j - 3) + at(j - 2)) + (at(j - 1) + at(j));
            if (restart) {
                Two sum = at(j - kSlow + 1);
                for (int t = 1; t < kSlow; ++t) {
                    sum += at(j - kSlow + 1 + t);
                }
                slow[g] = sum;
            } else {
                const std::ptrdiff_t o = j - kSlow;
                const Two leaving = (at(o - 3) + at(o - 2)) + (at(o - 1) + at(o));
                slow[g] += entering - leaving;
            }
            const Two fast = entering + at(j - kFast + 1);
            const Two value = fast * (1.0 / kFast) - slow[g] * (1.0 / kSlow);
            std::memcpy(out + j, &value, sizeof value);
        }
    }
    awesomeTail(m, i, size, kFast, kSlow, out);
}
PM_STUDIES_SPLIT_FORMS(awesomeVectorPass, compute, awesomeNarrowPassBody, awesomeVectorPassBody);

// The median prices (an unusable one as 0) and how many are unusable: an integer count, which
// the loop can sum on whole vectors.
PM_STUDIES_KERNEL
std::int64_t mediansOfBody(const double* h, const double* l, std::ptrdiff_t size,
                           double* __restrict median) {
    std::int64_t unusable = 0;
    for (std::ptrdiff_t j = 0; j < size; ++j) {
        const double x = (h[j] + l[j]) / 2;
        const bool ok = usable(x);
        median[j] = ok ? x : 0.0;
        unusable += !ok;
    }
    return unusable;
}
// mediansOf two bars on one vector, for the forms of short vectors: their compiler keeps a loop
// of compares of doubles into a count scalar.
PM_STUDIES_KERNEL
std::int64_t mediansByTwosBody(const double* h, const double* l, std::ptrdiff_t size,
                               double* __restrict median) {
    using Two = double __attribute__((vector_size(16)));
    using TwoBits = std::int64_t __attribute__((vector_size(16)));
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr std::int64_t magnitude = 0x7FFF'FFFF'FFFF'FFFF;
    TwoBits usableCount = {};
    std::ptrdiff_t j = 0;
    for (; j + 2 <= size; j += 2) {
        Two high;
        Two low;
        std::memcpy(&high, h + j, sizeof high);
        std::memcpy(&low, l + j, sizeof low);
        const TwoBits x = reinterpret_cast<TwoBits>((high + low) / 2);
        // All ones where x is usable (its magnitude at most the largest double; NaN compares
        // false).
        const TwoBits ok =
            kernels::maskBits<TwoBits>(reinterpret_cast<Two>(x & magnitude) <= largest);
        const TwoBits kept = x & ok;
        std::memcpy(median + j, &kept, sizeof kept);
        usableCount -= ok;
    }
    const std::int64_t unusable = j - (usableCount[0] + usableCount[1]);
    return unusable + mediansOfBody(h + j, l + j, size - j, median + j);
}
PM_STUDIES_SPLIT_FORMS(mediansOf, stream, mediansByTwosBody, mediansOfBody);

// The buying pressure and true range of bar i >= 1, for the ultimate oscillator, and whether
// both have values.
struct Pressure {
    double bp, tr;
    bool ok;
};

inline Pressure pressureAt(const double* close, const double* low, const double* high,
                           std::ptrdiff_t i) {
    const double pc = close[i - 1];
    const double trueLow = std::min(low[i], pc);
    const double trueHigh = std::max(high[i], pc);
    const double bp = close[i] - trueLow;
    const double tr = trueHigh - trueLow;
    // min/max pass a NaN first argument through but drop a NaN second one.
    const bool ok =
        !std::isnan(pc) & !std::isnan(low[i]) & !std::isnan(high[i]) & usable(bp) & usable(tr);
    return {bp, tr, ok};
}

// The buying pressure and true range of the bars from `from` to `to` (0 where either has no
// value), on whole vectors; returns how many of them after bar 0 (which has none) have none.
PM_STUDIES_KERNEL
std::int64_t pressuresIntoBody(const double* close, const double* low, const double* high,
                               std::ptrdiff_t from, std::ptrdiff_t to, double* __restrict pressure,
                               double* __restrict range) {
    if (from == 0) {
        pressure[0] = 0;
        range[0] = 0;
        from = 1;
    }
    std::int64_t none = 0;
    for (std::ptrdiff_t i = from; i < to; ++i) {
        const Pressure p = pressureAt(close, low, high, i);
        pressure[i] = p.ok ? p.bp : 0.0;
        range[i] = p.ok ? p.tr : 0.0;
        none += !p.ok;
    }
    return none;
}
// pressuresInto two bars on one vector, for the forms of short vectors: their compiler keeps a
// loop of compares of doubles into a count scalar. The choices of min and max as they make them.
PM_STUDIES_KERNEL
std::int64_t pressuresByTwosBody(const double* close, const double* low, const double* high,
                                 std::ptrdiff_t from, std::ptrdiff_t to,
                                 double* __restrict pressure, double* __restrict range) {
    using Two = double __attribute__((vector_size(16)));
    using TwoBits = std::int64_t __attribute__((vector_size(16)));
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr std::int64_t magnitude = 0x7FFF'FFFF'FFFF'FFFF;
    const auto load = [](const double* at) {
        Two v;
        std::memcpy(&v, at, sizeof v);
        return v;
    };
    const auto finite = [](Two v) {
        return reinterpret_cast<Two>(reinterpret_cast<TwoBits>(v) & magnitude) <= largest;
    };
    if (from == 0) {
        pressure[0] = 0;
        range[0] = 0;
        from = 1;
    }
    TwoBits okCount = {};
    std::ptrdiff_t i = from;
    for (; i + 2 <= to; i += 2) {
        const Two pc = load(close + i - 1);
        const Two l = load(low + i);
        const Two h = load(high + i);
        const Two trueLow = pc < l ? pc : l;   // std::min(l, pc)
        const Two trueHigh = h < pc ? pc : h;  // std::max(h, pc)
        const Two bp = load(close + i) - trueLow;
        const Two tr = trueHigh - trueLow;
        // All ones where the bar has values (a true compare is all ones; NaN compares false).
        const auto mask = [](TwoBits compare) { return kernels::maskBits(compare); };
        const TwoBits ok =
            mask(pc == pc) & mask(l == l) & mask(h == h) & mask(finite(bp)) & mask(finite(tr));
        const TwoBits keptPressure = reinterpret_cast<TwoBits>(bp) & ok;
        const TwoBits keptRange = reinterpret_cast<TwoBits>(tr) & ok;
        std::memcpy(pressure + i, &keptPressure, sizeof keptPressure);
        std::memcpy(range + i, &keptRange, sizeof keptRange);
        okCount -= ok;
    }
    const std::int64_t none = (i - from) - (okCount[0] + okCount[1]);
    return none + pressuresIntoBody(close, low, high, i, to, pressure, range);
}
PM_STUDIES_SPLIT_FORMS(pressuresInto, compute, pressuresByTwosBody, pressuresIntoBody);

// The count of bars without values up to each bar from `from` to `to` into gaps[i + lead],
// after `lead` zeros.
void gapCountsInto(const BarColumns& bars, std::ptrdiff_t lead, std::ptrdiff_t from,
                   std::ptrdiff_t to, double* gaps) {
    if (from == 0) {
        std::fill(gaps, gaps + lead, 0.0);
        gaps[lead] = 1;  // bar 0
        from = 1;
    }
    double count = gaps[from - 1 + lead];  // exact in a double
    for (std::ptrdiff_t i = from; i < to; ++i) {
        count += pressureAt(bars.close.data(), bars.low.data(), bars.high.data(), i).ok ? 0 : 1;
        gaps[i + lead] = count;
    }
}

}  // namespace

// sma(hl2, 5) - sma(hl2, 34): the median prices first (an unusable one as 0), in a loop the
// compiler vectorises, then one branch-free pass over them; a column marking the unusable ones
// only where there are some.
Series awesomeOf(const BarColumns& bars) {
    const std::ptrdiff_t size = std::ssize(bars.close);
    if (std::ssize(bars.high) < size || std::ssize(bars.low) < size) {
        return column(bars.size(), kNaN);
    }
    Scratch median = blankColumn(bars.size());
    const std::int64_t unusable = mediansOf(bars.high.data(), bars.low.data(), size, median.data());
    if (unusable == 0) {
        Series out = blankColumn(bars.size());  // the pass writes every bar from 33 on
        std::fill(out.begin(), out.begin() + std::min<std::ptrdiff_t>(size, 33), kNaN);
        awesomeVectorPass(median.data(), size, out.data());
        return out;
    }
    Series out = column(bars.size(), kNaN);
    const double* h = bars.high.data();
    const double* l = bars.low.data();
    Scratch bad = blankColumn(bars.size());
    for (std::ptrdiff_t j = 0; j < size; ++j) {
        bad[j] = usable((h[j] + l[j]) / 2) ? 0.0 : 1.0;
    }
    awesomePass<true>(median.data(), bad.data(), size, out.data());
    return out;
}

namespace {

constexpr std::ptrdiff_t kUltimateBlock = 256;
constexpr std::ptrdiff_t kUltimateRestart = 2 * kUltimateBlock;

// The running sums of `ultimateOf` over a block of bars: the buying pressure and true range of
// the fast, middle and slow windows, in that order. Each holds first the step of its sum at
// each bar (the bar that enters less the one that leaves), then the sum.
struct UltimateSums {
    double sums[6][kUltimateBlock];
};

// The steps of the bars from `from` to `count` of the block that starts at bar `start`, on whole
// vectors: taken apart from the sums, each running sum waits on one addition a bar.
PM_STUDIES_KERNEL
void ultimateStepsBody(const double* bp, const double* tr, std::ptrdiff_t start,
                       std::ptrdiff_t from, std::ptrdiff_t count, const std::array<int, 3>& lengths,
                       UltimateSums& s) {
    const std::ptrdiff_t nf = lengths[0];
    const std::ptrdiff_t nm = lengths[1];
    const std::ptrdiff_t ns = lengths[2];
    for (std::ptrdiff_t k = from; k < count; ++k) {
        const std::ptrdiff_t i = start + k;
        s.sums[0][k] = bp[i] - bp[i - nf];
        s.sums[1][k] = tr[i] - tr[i - nf];
        s.sums[2][k] = bp[i] - bp[i - nm];
        s.sums[3][k] = tr[i] - tr[i - nm];
        s.sums[4][k] = bp[i] - bp[i - ns];
        s.sums[5][k] = tr[i] - tr[i - ns];
    }
}
PM_STUDIES_WIDE_FORMS(ultimateSteps, compute, ultimateStepsBody);

// The ratios of one block of bars' sums into out, on whole vectors (the quotients only after
// every sum of the block is known, so that they need not wait for each other). `gaps` (with
// `Gaps`): the count of bars without values up to each bar, from `longest` bars before the block;
// a window that holds one has no value.
template <bool Gaps>
PM_STUDIES_KERNEL void ultimateValuesBody(const UltimateSums& s, std::ptrdiff_t count,
                                          const double* gaps, std::ptrdiff_t longest,
                                          double* __restrict out) {
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const double r = 4 * guardedDiv(s.sums[0][k], s.sums[1][k]) +
                         2 * guardedDiv(s.sums[2][k], s.sums[3][k]) +
                         guardedDiv(s.sums[4][k], s.sums[5][k]);
        // The gap is added, not chosen: a division on only one side of a choice would keep
        // the loop scalar. -0 added to anything leaves it as it is.
        const double gap = Gaps && gaps[k + longest] != gaps[k] ? kNaN : -0.0;
        out[k] = (r + gap) * 100 / 7;
    }
}
template <bool Gaps>
PM_STUDIES_WIDE_FORMS(ultimateValues, compute, ultimateValuesBody<Gaps>);

// The sum of the window of n values that ends at i.
double windowSumAt(const double* a, std::ptrdiff_t i, std::ptrdiff_t n) {
    double sum = 0;
    for (std::ptrdiff_t j = i - n + 1; j <= i; ++j) {
        sum += a[j];
    }
    return sum;
}

// The running sums of blocks of bars: the first bar of every other block takes its sums afresh
// from its windows, every other bar adds its step.
void ultimateSums(const double* bp, const double* tr, std::ptrdiff_t start, std::ptrdiff_t count,
                  bool fresh, const std::array<int, 3>& lengths, double (&sums)[6],
                  UltimateSums& block) {
    ultimateSteps(bp, tr, start, fresh ? 1 : 0, count, lengths, block);
    if (fresh) {
        for (int w = 0; w < 6; ++w) {
            sums[w] = windowSumAt(w % 2 == 0 ? bp : tr, start, lengths[w / 2]);
            block.sums[w][0] = sums[w];
        }
    }
    // Each window's sums by name, so they stay in registers.
    double fp = sums[0], fr = sums[1], mp = sums[2], mr = sums[3], sp = sums[4], sr = sums[5];
    for (std::ptrdiff_t k = fresh ? 1 : 0; k < count; ++k) {
        block.sums[0][k] = fp += block.sums[0][k];
        block.sums[1][k] = fr += block.sums[1][k];
        block.sums[2][k] = mp += block.sums[2][k];
        block.sums[3][k] = mr += block.sums[3][k];
        block.sums[4][k] = sp += block.sums[4][k];
        block.sums[5][k] = sr += block.sums[5][k];
    }
    sums[0] = fp, sums[1] = fr, sums[2] = mp, sums[3] = mr, sums[4] = sp, sums[5] = sr;
}

}  // namespace

// (4 r(fast) + 2 r(middle) + r(slow)) * 100 / 7, r(n) the moving sum of the buying pressure over
// that of the true range, all three ratios in one pass: each running sum takes the bar that
// enters less the bar that leaves in one step, and every 512 bars all sums start afresh from
// their windows. A window holding a bar without values has none. The sums of a block of bars go
// to a buffer whose ratios are then taken on whole vectors.
Series ultimateOf(const BarColumns& bars, const std::array<int, 3>& lengths) {
    using Index = std::ptrdiff_t;
    const Index size = std::ssize(bars.close);
    const int longest = std::max({lengths[0], lengths[1], lengths[2]});
    if (std::min({lengths[0], lengths[1], lengths[2]}) <= 0 || longest > size ||
        std::ssize(bars.low) < size || std::ssize(bars.high) < size) {
        return column(bars.size(), kNaN);
    }
    Series out = blankColumn(bars.size());  // the blocks write every bar from longest - 1 on
    std::fill(out.begin(), out.begin() + (longest - 1), kNaN);
    Scratch pressure = blankColumn(bars.size());
    Scratch range = blankColumn(bars.size());
    // Where some bar after bar 0 has no values, the counts of those, `longest` zeros first.
    std::optional<Scratch> gaps;
    Index done = 0;  // the bars whose pressures are in
    // The pressures go in a block at a time, just before their sums read them.
    const auto pressuresUpTo = [&](Index to) {
        if (pressuresInto(bars.close.data(), bars.low.data(), bars.high.data(), done, to,
                          pressure.data(), range.data()) > 0 &&
            !gaps) {
            gaps.emplace(blankColumn(size + longest));
            gapCountsInto(bars, longest, 0, done, gaps->data());
        }
        if (gaps) {
            gapCountsInto(bars, longest, done, to, gaps->data());
        }
        done = to;
    };
    double sums[6] = {};
    UltimateSums block;
    for (Index start = longest - 1; start < size; start += kUltimateBlock) {
        const Index count = std::min(kUltimateBlock, size - start);
        const bool fresh = (start - (longest - 1)) % kUltimateRestart == 0;
        pressuresUpTo(start + count);
        ultimateSums(pressure.data(), range.data(), start, count, fresh, lengths, sums, block);
        if (gaps) {
            ultimateValues<true>(block, count, gaps->data() + start, longest, out.data() + start);
        } else {
            ultimateValues<false>(block, count, nullptr, longest, out.data() + start);
        }
    }
    out[longest - 1] = kNaN;  // its windows hold bar 0, which has no values
    return out;
}

namespace {

// v += |x - mean|, lane by lane.
void addDistance(Doubles& v, const double* at, const Doubles& mean) {
    using Bits = std::uint64_t __attribute__((vector_size(32)));
    Doubles x;
    load(x, at);
    x -= mean;
    Bits bits;
    std::memcpy(&bits, &x, sizeof x);
    bits &= ~(std::uint64_t{1} << 63);  // the sign
    std::memcpy(&x, &bits, sizeof x);
    v += x;
}

// The pass of `cciOf`: each bar's sum of |x - mean| over its window in the order `dev` takes it,
// eight bars at a time, lane k of a vector holding bar i + k's sum (one load serves four bars;
// each lane adds its own window's terms in order, so the sums are those of `dev`).
PM_STUDIES_KERNEL
void cciPassBody(const double* src, const double* mean, std::ptrdiff_t size, int n,
                 double* __restrict out) {
    std::ptrdiff_t i = n - 1;
    for (; i + 2 * kWidth <= size; i += 2 * kWidth) {
        Doubles m0;
        Doubles m1;
        load(m0, mean + i);
        load(m1, mean + i + kWidth);
        Doubles sum0 = {};
        Doubles sum1 = {};
        const double* window = src + i - n + 1;
        for (int j = 0; j < n; ++j) {
            addDistance(sum0, window + j, m0);
            addDistance(sum1, window + j + kWidth, m1);
        }
        for (int k = 0; k < kWidth; ++k) {
            out[i + k] = sum0[k] / n;
            out[i + k + kWidth] = sum1[k] / n;
        }
    }
    for (; i < size; ++i) {
        double sum = 0;
        for (std::ptrdiff_t j = i - n + 1; j <= i; ++j) {
            sum += std::fabs(src[j] - mean[i]);
        }
        out[i] = sum / n;
    }
    // The deviations become the index; a NaN mean has made its deviation NaN already.
    for (std::ptrdiff_t k = n - 1; k < size; ++k) {
        out[k] = guardedDiv(src[k] - mean[k], 0.015 * out[k]);
    }
}
PM_STUDIES_FORMS(cciPass, compute, cciPassBody);

}  // namespace

// The mean by `sma`, then the deviations and the index in one pass.
Series cciOf(View src, int n) {
    const std::ptrdiff_t size = std::ssize(src);
    Series out = column(src.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    const Scratch mean = sma(src, n);
    cciPass(src.data(), mean.data(), size, n, out.data());
    return out;
}

namespace {

// The steps of `sma` (and `msum`) a bar at a time, bars in order from 0, with exactly its
// values: an unusable value goes into the running sum as 0 and into a count, the bar that
// enters is added before the one that leaves is taken away, and every 500th bar from n - 1 on
// reads its window's plain sum instead of the running one. Studies run several in one loop, so
// that their chains of dependent additions overlap.
class MovingMean {
  public:
    MovingMean(const double* a, int n, bool sums = false)
        : a_(a), n_(n), scale_(sums ? 1.0 : 1.0 / n), exactAt_(n - 1 + 500) {}

    [[gnu::always_inline]] double at(std::ptrdiff_t i) {
        if (n_ <= 0) {
            return kNaN;
        }
        enter(a_[i], 1);
        if (i >= n_) {
            enter(a_[i - n_], -1);
        }
        if (i < n_ - 1) {
            return kNaN;
        }
        double value = bad_ == 0 ? sum_ * scale_ : kNaN;
        if (i == exactAt_) {
            exactAt_ += 500;
            const double exact = windowSum(i);
            value = std::isnan(exact) ? value : exact * scale_;
        }
        return value;
    }

  private:
    [[gnu::always_inline]] void enter(double x, int sign) {
        const bool ok = usable(x);
        sum_ += sign * (ok ? x : 0.0);
        bad_ += sign * !ok;
    }
    double windowSum(std::ptrdiff_t i) const {
        double sum = 0;
        for (std::ptrdiff_t j = i - n_ + 1; j <= i; ++j) {
            if (!usable(a_[j])) {
                return kNaN;
            }
            sum += a_[j];
        }
        return sum;
    }

    const double* a_;
    std::ptrdiff_t n_;
    double scale_;
    std::ptrdiff_t exactAt_;
    double sum_ = 0;
    std::ptrdiff_t bad_ = 0;
};

// The change over `length` bars in percent of the older value, NaN before bar `length` and where
// that value is 0.
PM_STUDIES_KERNEL
void rocIntoBody(const double* src, std::ptrdiff_t size, int length, double* __restrict out) {
    const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(length, 0, size);
    std::fill(out, out + first, kNaN);
    if (length < 1) {
        std::fill(out, out + size, kNaN);
        return;
    }
    for (std::ptrdiff_t i = first; i < size; ++i) {
        const double before = src[i - length];
        out[i] = guardedDiv((src[i] - before) * 100, before);
    }
}
PM_STUDIES_FORMS(rocInto, compute, rocIntoBody);

}  // namespace

namespace {

// The longest window whose mean `smaTwice` sums afresh at every bar.
constexpr int kShortMean = 16;

// The mean of every window of n values summed afresh in order (exact to rounding, where the
// running sum of `sma` drifts by a few ulps), four bars at a time with one lane per bar. A
// window with an unusable value sums to a non-finite value and has none.
PM_STUDIES_KERNEL
void shortMeanIntoBody(const double* a, std::ptrdiff_t size, int n, double* __restrict out) {
    const double scale = 1.0 / n;  // as in `sma`
    std::fill(out, out + std::min<std::ptrdiff_t>(size, n - 1), kNaN);
    std::ptrdiff_t i = n - 1;
    for (; i + kWidth <= size; i += kWidth) {
        const double* window = a + i - n + 1;
        Doubles sum;
        load(sum, window);
        for (int j = 1; j < n; ++j) {
            Doubles x;
            load(x, window + j);
            sum += x;
        }
        // sum - sum is 0, or NaN for a non-finite sum.
        const Doubles value = sum * scale + (sum - sum);
        std::memcpy(out + i, &value, sizeof value);
    }
    for (; i < size; ++i) {
        double sum = a[i - n + 1];
        for (int j = 1; j < n; ++j) {
            sum += a[i - n + 1 + j];
        }
        out[i] = sum * scale + (sum - sum);
    }
}
PM_STUDIES_FORMS(shortMeanInto, compute, shortMeanIntoBody);

}  // namespace

namespace {

// kst[i] = ((0 + 1 r1[i]) + 2 r2[i]) + 3 r3[i]) + 4 r4[i]: the weighted sum from 0 in this order,
// as the averages are added one by one.
PM_STUDIES_KERNEL
void weightedSumIntoBody(const std::array<Scratch, 4>& r, std::ptrdiff_t size,
                         double* __restrict out) {
    const double* r1 = r[0].data();
    const double* r2 = r[1].data();
    const double* r3 = r[2].data();
    const double* r4 = r[3].data();
    for (std::ptrdiff_t i = 0; i < size; ++i) {
        out[i] = (((0.0 + 1 * r1[i]) + 2 * r2[i]) + 3 * r3[i]) + 4 * r4[i];
    }
}
PM_STUDIES_FORMS(weightedSumInto, compute, weightedSumIntoBody);

}  // namespace

// The four rates of change first (loops that vectorise); then, for short windows, each average
// summed afresh on whole vectors, else the five averages in one pass.
KstLines kstOf(View close, const std::array<int, 4>& rocLengths,
               const std::array<int, 4>& smaLengths, int signal) {
    const std::ptrdiff_t size = std::ssize(close);
    std::array<Scratch, 4> rocs = {blankColumn(close.size()), blankColumn(close.size()),
                                   blankColumn(close.size()), blankColumn(close.size())};
    for (int k = 0; k < 4; ++k) {
        rocInto(close.data(), size, rocLengths[k], rocs[k].data());
    }
    KstLines out{blankColumn(close.size()), blankColumn(close.size())};
    const auto isShort = [](int n) { return n >= 1 && n <= kShortMean; };
    if (std::all_of(smaLengths.begin(), smaLengths.end(), isShort) && isShort(signal)) {
        std::array<Scratch, 4> means = {blankColumn(close.size()), blankColumn(close.size()),
                                        blankColumn(close.size()), blankColumn(close.size())};
        for (int k = 0; k < 4; ++k) {
            shortMeanInto(rocs[k].data(), size, smaLengths[k], means[k].data());
        }
        weightedSumInto(means, size, out.kst.data());
        shortMeanInto(out.kst.data(), size, signal, out.signal.data());
        return out;
    }
    MovingMean r1(rocs[0].data(), smaLengths[0]);
    MovingMean r2(rocs[1].data(), smaLengths[1]);
    MovingMean r3(rocs[2].data(), smaLengths[2]);
    MovingMean r4(rocs[3].data(), smaLengths[3]);
    MovingMean line(out.kst.data(), signal);
    for (std::ptrdiff_t i = 0; i < size; ++i) {
        out.kst[i] = (((0.0 + 1 * r1.at(i)) + 2 * r2.at(i)) + 3 * r3.at(i)) + 4 * r4.at(i);
        out.signal[i] = line.at(i);
    }
    return out;
}

// Short windows summed afresh on whole vectors; otherwise both running means in one pass.
SmoothedTwice smaTwice(View raw, int first, int second) {
    const std::ptrdiff_t size = std::ssize(raw);
    SmoothedTwice out{blankColumn(raw.size()), blankColumn(raw.size())};
    if (first >= 1 && first <= kShortMean && second >= 1 && second <= kShortMean) {
        shortMeanInto(raw.data(), size, first, out.once.data());
        shortMeanInto(out.once.data(), size, second, out.twice.data());
        return out;
    }
    MovingMean once(raw.data(), first);
    MovingMean twice(out.once.data(), second);
    for (std::ptrdiff_t i = 0; i < size; ++i) {
        out.once[i] = once.at(i);
        out.twice[i] = twice.at(i);
    }
    return out;
}

}  // namespace pm::market
