#pragma once

// The walk behind the rolling extremes, by the block method of van Herk and Gil-Werman: the
// window of n bars starting at j is the tail of j's block of n bars (extremes kept from the
// right) joined to the head of the next block (a running extreme), so every bar costs a few
// comparisons whatever the window length and whatever the prices (monotonic runs cost the
// same as random ones). The tails of the next block are taken in the same loop as the heads
// over it, so the two chains of comparisons overlap instead of following each other.
//
// Studies that do their own work per bar beside the extremes (running sums, averages) run it
// in the callback, in one pass with the extremes; `GapCount` tells the windows that hold an
// unusable value.

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "market/studies/ta.h"

// For the callbacks of the walks, which compilers otherwise tend to call instead of inlining.
#if defined(__GNUC__)
#define PM_ALWAYS_INLINE __attribute__((always_inline))
#else
#define PM_ALWAYS_INLINE
#endif

namespace pm::market::ta::blocks {

using Index = std::ptrdiff_t;

// The larger (Highest) or smaller of a running extreme and x; the running one unless x beats it.
template <bool Highest>
inline double pick(double running, double x) {
    if constexpr (Highest) {
        return x > running ? x : running;
    } else {
        return x < running ? x : running;
    }
}

// The same with x winning ties, for the tails: they keep the earliest of equal values, which
// decides between -0 and +0 as the separate walks always have.
template <bool Highest>
inline double pickEarlier(double running, double x) {
    if constexpr (Highest) {
        return running > x ? running : x;
    } else {
        return running < x ? running : x;
    }
}

// For i = n - 1 .. size - 1 in increasing order, put(i, e) with e the extreme of key(a[j]) over
// j = i - n + 1 .. i. A window whose keys hold a NaN gets an unspecified value: callers either
// key NaN to a value or count the windows that hold one. Nothing for n < 1 or n > size.
template <bool Highest, class Key, class Put>
void forEachExtreme(const double* a, Index size, int n, Key key, Put&& put) {
    if (n < 1 || n > size) {
        return;
    }
    std::vector<double> buffer(2 * static_cast<std::size_t>(n));
    double* tail = buffer.data();
    double* nextTail = tail + n;
    double run = key(a[n - 1]);
    tail[n - 1] = run;
    for (Index k = n - 2; k >= 0; --k) {
        tail[k] = run = pickEarlier<Highest>(run, key(a[k]));
    }
    for (Index start = 0; start + n - 1 < size; start += n) {
        put(start + n - 1, tail[0]);
        const double* next = a + start + n;
        if (start + 2 * Index{n} - 1 < size) {
            double head = key(next[0]);
            run = key(next[n - 1]);
            nextTail[n - 1] = run;
            for (Index m = 0; m < n - 1; ++m) {
                head = pick<Highest>(head, key(next[m]));
                put(start + n + m, pick<Highest>(tail[m + 1], head));
                nextTail[n - 2 - m] = run = pickEarlier<Highest>(run, key(next[n - 2 - m]));
            }
            std::swap(tail, nextTail);
        } else {
            double head = size > start + n ? key(next[0]) : 0.0;
            for (Index m = 0; start + n + m < size; ++m) {
                head = pick<Highest>(head, key(next[m]));
                put(start + n + m, pick<Highest>(tail[m + 1], head));
            }
        }
    }
}

// The same for the highest of one series and the lowest of another in one walk:
// put(i, highest, lowest), values compared as they are.
template <class Put>
void forEachRange(const double* high, const double* low, Index size, int n, Put&& put) {
    if (n < 1 || n > size) {
        return;
    }
    std::vector<double> buffer(4 * static_cast<std::size_t>(n));
    double* tailHigh = buffer.data();
    double* tailLow = tailHigh + n;
    double* nextHigh = tailLow + n;
    double* nextLow = nextHigh + n;
    double runHigh = high[n - 1];
    double runLow = low[n - 1];
    tailHigh[n - 1] = runHigh;
    tailLow[n - 1] = runLow;
    for (Index k = n - 2; k >= 0; --k) {
        tailHigh[k] = runHigh = pickEarlier<true>(runHigh, high[k]);
        tailLow[k] = runLow = pickEarlier<false>(runLow, low[k]);
    }
    for (Index start = 0; start + n - 1 < size; start += n) {
        put(start + n - 1, tailHigh[0], tailLow[0]);
        const double* h = high + start + n;
        const double* l = low + start + n;
        if (start + 2 * Index{n} - 1 < size) {
            double headHigh = h[0];
            double headLow = l[0];
            runHigh = h[n - 1];
            runLow = l[n - 1];
            nextHigh[n - 1] = runHigh;
            nextLow[n - 1] = runLow;
            for (Index m = 0; m < n - 1; ++m) {
                headHigh = pick<true>(headHigh, h[m]);
                headLow = pick<false>(headLow, l[m]);
                put(start + n + m, pick<true>(tailHigh[m + 1], headHigh),
                    pick<false>(tailLow[m + 1], headLow));
                nextHigh[n - 2 - m] = runHigh = pickEarlier<true>(runHigh, h[n - 2 - m]);
                nextLow[n - 2 - m] = runLow = pickEarlier<false>(runLow, l[n - 2 - m]);
            }
            std::swap(tailHigh, nextHigh);
            std::swap(tailLow, nextLow);
        } else {
            double headHigh = size > start + n ? h[0] : 0.0;
            double headLow = size > start + n ? l[0] : 0.0;
            for (Index m = 0; start + n + m < size; ++m) {
                headHigh = pick<true>(headHigh, h[m]);
                headLow = pick<false>(headLow, l[m]);
                put(start + n + m, pick<true>(tailHigh[m + 1], headHigh),
                    pick<false>(tailLow[m + 1], headLow));
            }
        }
    }
}

// The bars among the last n where a or b is unusable, slid along as windows are reported:
// `add(i)` takes bar i in and bar i - n out. Windows past the last unusable value (every one,
// in series without any; all after the warm-up of a derived series) skip the counting.
class GapCount {
  public:
    GapCount(std::span<const double> a, std::span<const double> b, int n)
        : a_(a),
          b_(b),
          n_(n),
          until_(std::max(endOfUnusable(a), b.data() == a.data() ? 0 : endOfUnusable(b)) + n - 1) {
        for (Index j = 0; j < std::min<Index>({n - 1, std::ssize(a), until_}); ++j) {
            count_ += gapAt(j);
        }
    }
    void add(Index i) {
        if (i < until_) {
            count_ += gapAt(i) - (i >= n_ ? gapAt(i - n_) : 0);
        } else {
            count_ = 0;
        }
    }
    bool none() const { return count_ == 0; }

  private:
    Index gapAt(Index j) const { return !usable(a_[j]) || !usable(b_[j]); }

    std::span<const double> a_;
    std::span<const double> b_;
    Index n_;
    // The first window end whose window starts after the last unusable value.
    Index until_;
    Index count_ = 0;
};

}  // namespace pm::market::ta::blocks
