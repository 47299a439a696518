// The rank correlation index from exact integer rank sums kept up to date as the window slides,
// by one of two methods with the same values: a scan of the shared bars on whole vectors for
// short windows, a rank tree for long ones.

#include "market/studies/rank_correlation.h"

#include "market/studies/vector_forms.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace pm::market {

namespace {

using namespace ta;

// Counts and sums of bar indices by value rank, for "how many values are greater" and "the sum
// of the bars whose values are smaller" in O(log n).
class RankTree {
  public:
    explicit RankTree(std::size_t ranks) : count_(ranks + 1), barSum_(ranks + 1) {}

    void add(std::size_t rank, std::int64_t bar, int sign) {
        for (std::size_t i = rank + 1; i < count_.size(); i += i & (~i + 1)) {
            count_[i] += sign;
            barSum_[i] += sign * bar;
        }
    }
    // Count and bar sum of the ranks below `rank`.
    std::pair<std::int64_t, std::int64_t> below(std::size_t rank) const {
        std::int64_t count = 0;
        std::int64_t sum = 0;
        for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) {
            count += count_[i];
            sum += barSum_[i];
        }
        return {count, sum};
    }

  private:
    std::vector<std::int64_t> count_;
    std::vector<std::int64_t> barSum_;
};

// Ranking every window afresh costs O(length) per bar at best; here the sum of squared rank
// differences is kept up to date as bars enter and leave, exactly, in integers, at O(log n) per
// bar whatever the length:
//   S = sum (time rank - price rank)^2 = 2A - T - (t + 1) n (n + 1) + Q
// where A = sum of k^2 for k = 1..n, T = sum (e^3 - e) / 12 over groups of e equal prices (so
// that the squared price ranks sum to A - T), and Q = 2 * sum (bar * price rank) over the window
// (the time rank of a bar b at bar t is t - b + 1, and both kinds of rank sum to n (n + 1) / 2).
Series rciByRankTree(View src, int length) {
    const std::ptrdiff_t size = std::ssize(src);
    Series out = column(src.size(), kNaN);
    if (length < 2 || length > size) {
        return out;
    }
    std::vector<double> values;
    for (const double x : src) {
        if (usable(x)) {
            values.push_back(x);
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const auto rankOf = [&](double x) {
        return static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), x) -
                                        values.begin());
    };
    RankTree tree(values.size());
    std::vector<std::int64_t> equalCount(values.size());
    std::vector<std::int64_t> equalBarSum(values.size());
    std::int64_t members = 0;
    std::int64_t q = 0;       // 2 * sum (bar * price rank)
    std::int64_t ties12 = 0;  // 12 T
    // The change of Q from bar b (rank r) joining, or leaving, the other members.
    const auto pairTerms = [&](std::int64_t b, std::size_t r) {
        const auto [lowerCount, lowerBars] = tree.below(r);
        const std::int64_t greater = members - lowerCount - equalCount[r];
        return 2 * b + 2 * b * greater + 2 * lowerBars + b * equalCount[r] + equalBarSum[r];
    };
    const std::int64_t n = length;
    const std::int64_t a24 = 4 * n * (n + 1) * (2 * n + 1);  // 24 A
    const double scale = 6.0 / (static_cast<double>(n) * (static_cast<double>(n) * n - 1));
    std::ptrdiff_t bad = 0;
    for (std::ptrdiff_t t = 0; t < size; ++t) {
        if (t >= n) {
            const std::ptrdiff_t b = t - n;
            if (usable(src[b])) {
                const std::size_t r = rankOf(src[b]);
                tree.add(r, b, -1);
                --equalCount[r];
                equalBarSum[r] -= b;
                --members;
                q -= pairTerms(b, r);
                const std::int64_t e = equalCount[r];
                ties12 -= 3 * e * e + 3 * e;
            } else {
                --bad;
            }
        }
        if (usable(src[t])) {
            const std::size_t r = rankOf(src[t]);
            q += pairTerms(t, r);
            const std::int64_t e = equalCount[r];
            ties12 += 3 * e * e + 3 * e;
            tree.add(r, t, 1);
            ++equalCount[r];
            equalBarSum[r] += t;
            ++members;
        } else {
            ++bad;
        }
        if (t < n - 1 || bad != 0) {
            continue;
        }
        const std::int64_t s12 = a24 - ties12 - 12 * (t + 1) * n * (n + 1) + 12 * q;
        out[t] = (1 - scale * (static_cast<double>(s12) / 12)) * 100;
    }
    return out;
}

// The scan of short windows. With p = j - t + n the place of bar j in the window of bar t (1
// the oldest, n the newest), it keeps
//   R = 8V - 4T,  V = sum of p * price rank over the window's usable bars
// (price rank 1 the highest, T as above), so that for a whole window 4S = 8A - 4n (n + 1)^2 + R
// (the time rank is n + 1 - p). When the window moves on a bar, with c usable bars shared by the
// two windows, m = c + 1 if the leaving bar is usable (else c), l and e the counts of shared bars
// below and equal to the leaving (old) or joining (new) value and L and E the sums of their
// places, both V and T change by sums over the shared bars alone:
//   8 dV = 4 (2 (Lnew - Lold) + Enew - Eold - m (m + 1))
//          + 4n (2 + 2 (c - lnew - enew) + enew)        (only if the joining bar is usable)
//   4 dT = enew^2 + enew - eold^2 - eold
// Every term is an integer below a few n^3: exact in integers and in doubles alike, so the sums
// of whole vectors of bars give the same values as a bar at a time.

// A shared bar's count and place packed into one integer, p * 2^16 + 1, so that one sum holds
// both (windows of up to 2^16 - 1 bars whose places sum below 2^47).
constexpr int kCountBits = 16;
constexpr std::int64_t kCountMask = (std::int64_t{1} << kCountBits) - 1;
constexpr std::int64_t kPlace = std::int64_t{1} << kCountBits;

// The packed sums over the shared bars below and equal to the leaving and the joining value.
struct PackedTerms {
    std::int64_t lowerOld = 0;
    std::int64_t equalOld = 0;
    std::int64_t lowerNew = 0;
    std::int64_t equalNew = 0;
};

// The terms of bar t, any t: no leaving bar before the first window is whole. Unusable bars are
// NaN in v, which compares as neither below nor equal.
PackedTerms termsAt(const double* v, std::int64_t t, std::int64_t n) {
    const double xOld = t >= n ? v[t - n] : kNaN;
    const double xNew = v[t];
    PackedTerms p;
    for (std::int64_t j = std::max<std::int64_t>(0, t - n + 1); j < t; ++j) {
        const std::int64_t key = (j - t + n) * kPlace + 1;
        p.lowerOld += -static_cast<std::int64_t>(v[j] < xOld) & key;
        p.equalOld += -static_cast<std::int64_t>(v[j] == xOld) & key;
        p.lowerNew += -static_cast<std::int64_t>(v[j] < xNew) & key;
        p.equalNew += -static_cast<std::int64_t>(v[j] == xNew) & key;
    }
    return p;
}

double rciValue(double fourS, double scale) {
    return (1 - scale * (fourS * 0.25)) * 100;
}

// The running state of the scan and its step for any bar.
struct ScanSums {
    explicit ScanSums(std::int64_t length)
        : n(length),
          offset(
              static_cast<double>(4 * n * (n + 1) * (2 * n + 1) / 3 - 4 * n * (n + 1) * (n + 1))),
          scale(6.0 / (static_cast<double>(n) * (static_cast<double>(n) * n - 1))) {}

    const std::int64_t n;
    const double offset;  // 8A - 4n (n + 1)^2: 4S = offset + r
    const double scale;
    std::int64_t r = 0;
    std::int64_t shared = 0;  // usable bars among t - n + 1 ... t - 1, for the next bar t

    // Takes bar t in (and bar t - n out) and gives its value, NaN unless its window is whole.
    double step(const double* v, std::int64_t t, const PackedTerms& p) {
        const bool oldUsable = t >= n && usable(v[t - n]);
        const bool newUsable = usable(v[t]);
        const std::int64_t lowerNew = p.lowerNew & kCountMask;
        const std::int64_t equalNew = p.equalNew & kCountMask;
        const std::int64_t equalOld = p.equalOld & kCountMask;
        const std::int64_t places = 2 * ((p.lowerNew >> kCountBits) - (p.lowerOld >> kCountBits)) +
                                    (p.equalNew >> kCountBits) - (p.equalOld >> kCountBits);
        const std::int64_t m = shared + (oldUsable ? 1 : 0);
        const std::int64_t joining =
            newUsable ? n * (2 + 2 * (shared - lowerNew - equalNew) + equalNew) : 0;
        r += 4 * (places - m * (m + 1) + joining) - (equalNew * equalNew + equalNew) +
             (equalOld * equalOld + equalOld);
        const bool complete = shared + (newUsable ? 1 : 0) == n;
        shared += (newUsable ? 1 : 0) - (t - n + 1 >= 0 && usable(v[t - n + 1]) ? 1 : 0);
        return complete ? rciValue(offset + static_cast<double>(r), scale) : kNaN;
    }
};

// The fast path takes at most this many bars at a time.
constexpr std::int64_t kRankBlock = 256;

// Vectors of W bars' values and packed sums: W = 8 fills an AVX-512 register, W = 4 an AVX2
// one, W = 2 an SSE2 one.
template <int W>
struct Lanes;
template <>
struct Lanes<2> {
    using Doubles = double __attribute__((vector_size(16)));
    using Counts = std::int64_t __attribute__((vector_size(16)));
    using Bits = std::uint64_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<4> {
    using Doubles = double __attribute__((vector_size(32)));
    using Counts = std::int64_t __attribute__((vector_size(32)));
    using Bits = std::uint64_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
    using Doubles = double __attribute__((vector_size(64)));
    using Counts = std::int64_t __attribute__((vector_size(64)));
    using Bits = std::uint64_t __attribute__((vector_size(64)));
};

// The packed terms of the bars t ... t + W - 1, one lane each: lane k compares
// v[t + k - n + 1 + i] with the leaving and joining values of bar t + k, so one load serves
// every lane's bar (t >= n).
template <int W>
struct PackedLanes {
    typename Lanes<W>::Counts lowerOld = {};
    typename Lanes<W>::Counts equalOld = {};
    typename Lanes<W>::Counts lowerNew = {};
    typename Lanes<W>::Counts equalNew = {};
};

template <int W>
[[gnu::always_inline]] inline PackedLanes<W> lanesAt(const double* v, std::int64_t t,
                                                     std::int64_t n) {
    using Doubles = typename Lanes<W>::Doubles;
    using Counts = typename Lanes<W>::Counts;
    Doubles xOld;
    Doubles xNew;
    std::memcpy(&xOld, v + t - n, sizeof xOld);
    std::memcpy(&xNew, v + t, sizeof xNew);
    const double* shared = v + t - n + 1;
    Counts key = Counts{} + (kPlace + 1);
    PackedLanes<W> p;
    for (std::int64_t i = 0; i < n - 1; ++i) {
        Doubles x;
        std::memcpy(&x, shared + i, sizeof x);
        if constexpr (W == 8) {
            // Selected sums: one masked add each in AVX-512.
            p.lowerOld = x < xOld ? p.lowerOld + key : p.lowerOld;
            p.equalOld = x == xOld ? p.equalOld + key : p.equalOld;
            p.lowerNew = x < xNew ? p.lowerNew + key : p.lowerNew;
            p.equalNew = x == xNew ? p.equalNew + key : p.equalNew;
        } else {
            // Sums of masked keys: no masked adds before AVX-512.
            p.lowerOld += (x < xOld) & key;
            p.equalOld += (x == xOld) & key;
            p.lowerNew += (x < xNew) & key;
            p.equalNew += (x == xNew) & key;
        }
        key += kPlace;
    }
    return p;
}

// Exact for |c| < 2^51: the integer added into the mantissa of 2^52 + 2^51.
template <class Counts>
[[gnu::always_inline]] inline auto toDoubles(Counts c) {
    using Doubles = typename Lanes<sizeof(Counts) / 8>::Doubles;
    constexpr std::int64_t kOffsetBits = 0x4338'0000'0000'0000;
    return std::bit_cast<Doubles>(c + kOffsetBits) - 0x1.8p52;
}

// The inverse, for doubles that hold integers.
template <class Doubles>
[[gnu::always_inline]] inline auto toCounts(Doubles d) {
    using Counts = typename Lanes<sizeof(Doubles) / 8>::Counts;
    constexpr std::int64_t kOffsetBits = 0x4338'0000'0000'0000;
    return std::bit_cast<Counts>(d + 0x1.8p52) - kOffsetBits;
}

template <class Counts>
[[gnu::always_inline]] inline Counts placesOf(Counts packed) {
    using Bits = typename Lanes<sizeof(Counts) / 8>::Bits;
    return std::bit_cast<Counts>(std::bit_cast<Bits>(packed) >> kCountBits);
}

// Bars first ... up to last (first >= n, at most a block) whose windows, and the bar each
// drops, are all usable, in whole vectors: their changes of R first, a vector of bars at a time,
// then the running sum, then the values. Returns the first bar not taken.
template <int W>
[[gnu::always_inline]] inline std::int64_t wholeWindows(const double* v, std::int64_t first,
                                                        std::int64_t last, ScanSums& sums,
                                                        double* out) {
    using Doubles = typename Lanes<W>::Doubles;
    using Counts = typename Lanes<W>::Counts;
    const std::int64_t n = sums.n;
    const double fourN = static_cast<double>(4 * n);
    const double slide = static_cast<double>(4 * n * (n - 1));
    const std::int64_t count = std::min(last - first, kRankBlock) / W * W;
    std::int64_t changes[kRankBlock];
    for (std::int64_t k = 0; k < count; k += W) {
        const PackedLanes<W> p = lanesAt<W>(v, first + k, n);
        const Counts places = 2 * (placesOf(p.lowerNew) - placesOf(p.lowerOld)) +
                              placesOf(p.equalNew) - placesOf(p.equalOld);
        const Doubles equalNew = toDoubles(p.equalNew & kCountMask);
        const Doubles equalOld = toDoubles(p.equalOld & kCountMask);
        const Doubles below = toDoubles(2 * (p.lowerNew & kCountMask) + (p.equalNew & kCountMask));
        const Doubles change = 4 * toDoubles(places) + slide - fourN * below -
                               (equalNew - equalOld) * (equalNew + equalOld + 1);
        const Counts exact = toCounts(change);
        std::memcpy(changes + k, &exact, sizeof exact);
    }
    // The running sum in the integer units, which leave the vector units to the counts.
    std::int64_t r = sums.r;
    for (std::int64_t k = 0; k < count; ++k) {
        r += changes[k];
        changes[k] = r;
    }
    sums.r = r;
    for (std::int64_t k = 0; k < count; k += W) {
        Counts running;
        std::memcpy(&running, changes + k, sizeof running);
        const Doubles value = (1 - sums.scale * ((sums.offset + toDoubles(running)) * 0.25)) * 100;
        std::memcpy(out + first + k, &value, sizeof value);
    }
    sums.shared = n - 1;
    return first + count;
}

// Bars first ... last - 1 one at a time, their terms a vector of bars at a time wherever the
// series holds a whole vector of them (those past `last` are counted and left).
template <int W>
[[gnu::always_inline]] inline void anyWindows(const double* v, std::int64_t size,
                                              std::int64_t first, std::int64_t last, ScanSums& sums,
                                              double* out) {
    const std::int64_t n = sums.n;
    std::int64_t t = first;
    for (; t >= n && t < last && t + W <= size; t += W) {
        const PackedLanes<W> p = lanesAt<W>(v, t, n);
        for (int k = 0; k < W && t + k < last; ++k) {
            out[t + k] =
                sums.step(v, t + k, {p.lowerOld[k], p.equalOld[k], p.lowerNew[k], p.equalNew[k]});
        }
    }
    for (; t < last; ++t) {
        out[t] = sums.step(v, t, termsAt(v, t, n));
    }
}

// O(length) a bar, but with a small constant and no branches. Runs of bars whose windows (and
// the bars they drop) hold no unusable value take the fast path of `wholeWindows`.
template <int W>
[[gnu::always_inline]] inline Series scanOf(View src, int length) {
    const std::int64_t size = std::ssize(src);
    Series out = blankColumn(src.size());
    const bool gaps = holdsUnusable(src);
    const Scratch clean =
        gaps ? map1(src, [](double x) { return usable(x) ? x : kNaN; }) : Series{};
    const double* v = gaps ? clean.data() : src.data();
    const std::int64_t n = length;
    ScanSums sums(n);
    anyWindows<W>(v, size, 0, n, sums, out.data());
    // The first unusable bar at or after `from`, asked in rising order (each bar is read once).
    std::int64_t unusable = gaps ? 0 : size;
    const auto unusableFrom = [&](std::int64_t from) {
        unusable = std::max(unusable, std::min(from, size));
        while (unusable < size && usable(v[unusable])) {
            ++unusable;
        }
        return unusable;
    };
    std::int64_t t = n;
    while (t < size) {
        std::int64_t bad = unusableFrom(t - n);
        if (bad > t) {
            while (t < bad) {
                const std::int64_t stop = std::min(bad, t + kRankBlock);
                const std::int64_t taken = wholeWindows<W>(v, t, stop, sums, out.data());
                anyWindows<W>(v, size, taken, stop, sums, out.data());
                t = stop;
            }
            continue;
        }
        // The bars whose windows, or the bars they drop, hold an unusable one: up to n + 1 bars
        // past the last of a run of unusable bars less than that apart.
        std::int64_t end = bad + n + 1;
        while ((bad = unusableFrom(bad + 1)) <= end && bad < size) {
            end = bad + n + 1;
        }
        end = std::min(end, size);
        anyWindows<W>(v, size, t, end, sums, out.data());
        t = end;
    }
    return out;
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx512f")]] Series scanInAvx512(View src, int length) {
    return scanOf<8>(src, length);
}
[[gnu::target("avx2")]] Series scanInAvx2(View src, int length) {
    return scanOf<4>(src, length);
}
#endif

// The lanes of the scan in the form chosen for this processor.
int scanWidth() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kernels::runsAvx512(kernels::Family::compute)) {
        return 8;
    }
    return kernels::formOf(kernels::Family::compute) == kernels::Form::avx2 ? 4 : 2;
#else
    return 2;
#endif
}

// The scan in that form (the library never contracts to fused multiply-adds, and the sums are
// of integers: every form gives the same values).
Series rciByScan(View src, int length) {
#if defined(__x86_64__) && defined(__GNUC__)
    switch (scanWidth()) {
        case 8:
            return scanInAvx512(src, length);
        case 4:
            return scanInAvx2(src, length);
        default:
            break;
    }
#endif
    return scanOf<2>(src, length);
}

}  // namespace

// Both are exact (integer rank sums), so the choice changes only the cost: the scan's grows with
// length / lanes, the tree's with log(length) but from a far larger start (its lookups miss the
// cache), and they cross near 300 bars a lane.
Series rciOf(View src, int length) {
    if (length < 2 || length > std::ssize(src)) {
        return column(src.size(), kNaN);
    }
    return length <= 250 * scanWidth() ? rciByScan(src, length) : rciByRankTree(src, length);
}

}  // namespace pm::market
