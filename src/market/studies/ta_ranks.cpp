// The rank counts behind `percentrank`: order-keeping keys of 16 bits compared on whole vectors,
// the values themselves only where a key ties.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market::ta {

namespace {

using Index = std::ptrdiff_t;
using Keys = std::int16_t __attribute__((vector_size(32)));
constexpr std::int16_t kNaNKey = std::numeric_limits<std::int16_t>::max();

// Keys in 16 bits that keep the order of the values (x <= y gives key(x) <= key(y)), NaN above
// every other: a finite value by its place between the smallest and largest finite values, an
// infinity at either end.
PM_STUDIES_KERNEL
void orderKeysOfBody(const double* a, Index size, std::int16_t* __restrict keys) {
    // The smallest and largest finite values, four lanes at a time (in any order: min and max
    // of the same values).
    using Doubles = double __attribute__((vector_size(32)));
    constexpr double inf = std::numeric_limits<double>::infinity();
    Doubles lo4 = {inf, inf, inf, inf};
    Doubles hi4 = -lo4;
    Index i = 0;
    for (; i + 4 <= size; i += 4) {
        Doubles v;
        std::memcpy(&v, a + i, sizeof v);
        const auto finite = v - v == 0;  // NaN for NaN and infinities
        const Doubles low = finite ? v : lo4;
        const Doubles high = finite ? v : hi4;
        lo4 = low < lo4 ? low : lo4;
        hi4 = high > hi4 ? high : hi4;
    }
    double lo = std::min({lo4[0], lo4[1], lo4[2], lo4[3]});
    double hi = std::max({hi4[0], hi4[1], hi4[2], hi4[3]});
    for (; i < size; ++i) {
        const bool finite = std::isfinite(a[i]);
        lo = finite && a[i] < lo ? a[i] : lo;
        hi = finite && a[i] > hi ? a[i] : hi;
    }
    double scale = hi > lo ? 65530.0 / (hi - lo) : 0.0;
    scale = std::isfinite(scale) ? scale : 0.0;
    for (i = 0; i < size; ++i) {
        const double x = a[i];
        // (x - lo) * scale rounds monotonically; truncating a value from 0 up is its floor. The
        // place of every value is chosen as a double (NaN, then the infinities, at either end),
        // so that the loop runs on whole vectors.
        double place = std::clamp((x - lo) * scale, 0.0, 65530.0);
        place = x == -inf ? -1.0 : place;
        place = x == inf ? 65533.0 : place;
        place = std::isnan(x) ? kNaNKey + 32767.0 : place;
        keys[i] = static_cast<std::int16_t>(static_cast<int>(place) - 32767);
    }
}
PM_STUDIES_FORMS(orderKeysOf, compute, orderKeysOfBody);

using FourCounts = std::int16_t __attribute__((vector_size(8)));
using FourWide = std::int32_t __attribute__((vector_size(16)));
using FourDoubles = double __attribute__((vector_size(32)));
using EightCounts = std::int16_t __attribute__((vector_size(16)));
using EightWide = std::int32_t __attribute__((vector_size(32)));
using EightDoubles = double __attribute__((vector_size(64)));

// The counts from the keys for the bars from i on, a vector K of keys' lanes of bars at a time,
// lane k holding bar i + k's: a window key below the bar's key is a smaller value, one above a
// larger; only an equal key leaves it open, and a bar with one in its window is counted again from
// the values (so without one, the keys below are the count). Two sets of sums take the window's
// keys in turn, so that their chains of dependent steps overlap. `Masked`: the compares give masks
// that choose an addition (AVX-512), and an equal key shows as a difference of 0, the least of
// the unsigned differences (of type Unsigned); else compares give vectors of -1. Returns the
// first bar left.
template <class K, class Unsigned, bool Masked>
[[gnu::always_inline]] inline Index countByKeys(const double* a, const std::int16_t* keys, Index i,
                                                Index size, Index n, double* __restrict counts) {
    constexpr int kLanes = sizeof(K) / sizeof(std::int16_t);
    for (; i + kLanes <= size; i += kLanes) {
        K x;
        std::memcpy(&x, keys + i, sizeof x);
        const K one = K{} + 1;
        K below[2] = {};
        K equal[2] = {};
        Unsigned nearest[2] = {Unsigned{} - 1, Unsigned{} - 1};
        const std::int16_t* window = keys + i - n;
        const auto visit = [&](int t, Index j) {
            K v;
            std::memcpy(&v, window + j, sizeof v);
            if constexpr (Masked) {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__OPTIMIZE__)
                // One load for both uses: folded into the compare as well, the unaligned load
                // (which mostly spans two cache lines) would be paid twice. (clang checks the
                // operand against this template's own baseline target, where a 512-bit vector
                // has no register, and refuses it; it is only a hint to g++, which has no
                // register for it either without its optimiser, in a Debug build.)
                asm("" : "+v"(v));
#endif
                below[t] = v < x ? below[t] + one : below[t];
                const Unsigned d = reinterpret_cast<Unsigned&>(v) - reinterpret_cast<Unsigned&>(x);
                nearest[t] = d < nearest[t] ? d : nearest[t];
            } else {
                below[t] -= v < x;  // a true compare is -1 in every bit
                equal[t] |= v == x;
            }
        };
        Index j = 0;
        for (; j + 2 <= n; j += 2) {
            visit(0, j);
            visit(1, j + 1);
        }
        if (j < n) {
            visit(0, j);
        }
        const K count = below[0] + below[1];
        K tie = equal[0] | equal[1];
        if constexpr (Masked) {
            const Unsigned least = nearest[0] < nearest[1] ? nearest[0] : nearest[1];
            tie = reinterpret_cast<const K&>(least) == 0;
        }
        // Widened to 32 bits first: the conversions to doubles then run on whole vectors (of
        // eight on AVX-512).
        using Counts = std::conditional_t<Masked, EightCounts, FourCounts>;
        using Wide = std::conditional_t<Masked, EightWide, FourWide>;
        using Doubles = std::conditional_t<Masked, EightDoubles, FourDoubles>;
        constexpr int kConverted = sizeof(Counts) / sizeof(std::int16_t);
        for (int k = 0; k < kLanes; k += kConverted) {
            Counts part;
            std::memcpy(&part, reinterpret_cast<const char*>(&count) + k * 2, sizeof part);
            const Doubles values =
                __builtin_convertvector(__builtin_convertvector(part, Wide), Doubles);
            std::memcpy(counts + i + k, &values, sizeof values);
        }
        std::uint64_t ties[sizeof(K) / 8];
        std::memcpy(ties, &tie, sizeof ties);
        std::uint64_t anyTie = 0;
        for (const std::uint64_t t : ties) {
            anyTie |= t;
        }
        if (anyTie != 0) {
            for (int k = 0; k < kLanes; ++k) {
                if (tie[k] != 0) {
                    counts[i + k] = static_cast<double>(countAtMost(a + i + k - n, n, a[i + k]));
                }
            }
        }
    }
    return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two bars at a time on AVX-512 (its compares give masks, which the vectors of 16 keys in
// the generic form below cannot use): called only where the processor has it.
[[gnu::target("arch=x86-64-v4")]] Index rankCountsWide(const double* a, const std::int16_t* keys,
                                                       Index size, Index n,
                                                       double* __restrict counts) {
    using WideKeys = std::int16_t __attribute__((vector_size(64)));
    using WideUnsigned = std::uint16_t __attribute__((vector_size(64)));
    return countByKeys<WideKeys, WideUnsigned, true>(a, keys, n, size, n, counts);
}
#endif

PM_STUDIES_KERNEL
void rankCountsByKeysBody(const double* a, const std::int16_t* keys, Index size, Index n,
                          double* __restrict counts) {
    Index i = n;
#if defined(__x86_64__) && defined(__GNUC__)
    // Every extension the wide form is compiled for.
    static const bool extensions =
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512cd");
    if (extensions && kernels::runsAvx512(kernels::Family::compute)) {
        i = rankCountsWide(a, keys, size, n, counts);
    }
#endif
    using Unsigned = std::uint16_t __attribute__((vector_size(32)));
    i = countByKeys<Keys, Unsigned, false>(a, keys, i, size, n, counts);
    if (i < size) {
        rankCounts(a, i, size, n, counts + i);
    }
}
PM_STUDIES_FORMS(rankCountsByKeys, compute, rankCountsByKeysBody);

}  // namespace

void rankCountsOf(View a, int n, double* counts) {
    const Index size = std::ssize(a);
    if (n < 1 || n >= size) {
        return;
    }
    // Counts in 16 bits: windows up to 32767 bars.
    if (n > 32767) {
        rankCounts(a.data(), n, size, n, counts + n);
        return;
    }
    thread_local std::vector<std::int16_t> keys;
    keys.resize(a.size());
    orderKeysOf(a.data(), size, keys.data());
    rankCountsByKeys(a.data(), keys.data(), size, n, counts);
}

}  // namespace pm::market::ta
