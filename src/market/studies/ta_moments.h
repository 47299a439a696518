#pragma once

// The running sums behind every one-pass window statistic of the toolkit: the mean, the
// variance, the least-squares line and the standard error of a window all come from the sums of
// d = x - anchor, d * d and j * d (j = 0 at the window's oldest bar) over it. The sums are
// compensated, taken about a window value near the mean, and started afresh from the window
// itself every few window lengths and wherever the squares have come to cancel, which keeps
// every derived value within about 1e-13 of the two-pass form however long the history.
//
// `rootsOf` takes the square roots of a column in place after the pass (vectorised, with the
// widest instructions the processor has).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "market/studies/ta.h"

// A function whose loops run on whole vectors of doubles: compiled twice, for AVX2 and for the
// baseline, and picked by the processor at load time. AVX2 brings no FMA, so no value changes.
#if defined(__x86_64__) && defined(__GNUC__)
#define PM_STUDIES_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PM_STUDIES_VECTOR_CLONES
#endif

namespace pm::market::ta::moments {

using Index = std::ptrdiff_t;

// A compensated sum: the exact rounding error of every step (Knuth's branch-free two-sum) is
// kept and added back.
struct CompensatedSum {
    double sum = 0;
    double carry = 0;

    void add(double x) {
        const double t = sum + x;
        const double z = t - sum;
        carry += (sum - (t - z)) + (x - z);
        sum = t;
    }
    double value() const { return sum + carry; }
};

// The value of the n values from `first` nearest their mean: the anchor that makes the shifted
// sums start small and a flat window sum to exactly 0.
inline double nearestToMean(const double* first, int n) {
    CompensatedSum total;
    for (int j = 0; j < n; ++j) {
        total.add(first[j]);
    }
    const double mean = total.value() / n;
    double anchor = first[n - 1];
    for (int j = 0; j < n; ++j) {
        if (std::fabs(first[j] - mean) < std::fabs(anchor - mean)) {
            anchor = first[j];
        }
    }
    return anchor;
}

// The sums over one window of n values, slid a bar at a time. `Squares` keeps the sum of d * d
// (variance), `Weights` the sum of j * d (regression).
// The roots of max(0, v) * scale, times `times`, for every v of the column; NaN stays NaN.
void rootsOf(std::span<double> values, double scale, double times = 1.0);

struct PlainSum {
    double sum = 0;
    void add(double x) { sum += x; }
    double value() const { return sum; }
};

template <bool Squares, bool Weights, class Sum = CompensatedSum>
class WindowSums {
  public:
    // `cancelling`: the share of the largest squares since the sums started below which the
    // spread counts as cancelled.
    WindowSums(int n, double cancelling)
        : n_(n),
          inverseN_(1.0 / n),
          centre_((n - 1) / 2.0),
          last_(static_cast<double>(n - 1)),
          cancelling_(cancelling) {}

    // The sums of the window of n values from `first`, afresh, about `anchor` (a value near
    // the window's mean keeps the sums small).
    void restart(const double* first, double anchor) {
        if constexpr (!Squares) {
            flatRun_ = 1;
            while (flatRun_ < n_ && first[n_ - 1 - flatRun_] == first[n_ - 1]) {
                ++flatRun_;
            }
            newest_ = first[n_ - 1];
        }
        anchor_ = anchor;
        first_ = {};
        second_ = {};
        weighted_ = {};
        for (int j = 0; j < n_; ++j) {
            const double d = first[j] - anchor_;
            first_.add(d);
            if constexpr (Squares) {
                second_.add(d * d);
            }
            if constexpr (Weights) {
                weighted_.add(j * d);
            }
        }
        peak_ = second_.value();
    }

    // After a slide: where the spread has cancelled against the largest squares the sums held
    // since they started (the window has moved far from the anchor against its own spread, or
    // larger values have left it with their rounding), the sums start afresh from the window
    // (`first`, its oldest value) about its mean. A flat window always cancels so (its spread
    // is 0 but for rounding); its sums start afresh about its value, which makes every one of
    // them exactly 0, and they stay so while it stays flat.
    void settle(const double* first) {
        const double second = second_.value();
        peak_ = std::max(peak_, second);
        const double s1 = first_.value();
        if (second - s1 * s1 * inverseN_ <= cancelling_ * peak_) [[unlikely]] {
            resettle(first);
        }
    }

    // One bar in, one out. The square terms go in as one product (dn^2 - do^2 as the difference
    // times the sum), which halves the additions and rounds no worse.
    void slide(double newest, double oldest) {
        if constexpr (!Squares) {
            flatRun_ = newest == newest_ ? flatRun_ + 1 : 1;
            newest_ = newest;
        }
        const double dn = newest - anchor_;
        const double dOld = oldest - anchor_;
        if constexpr (Weights) {
            // Every remaining value moves one place older: the weighted sum loses the plain sum
            // of those values, and the newest comes in at weight n - 1.
            weighted_.add(last_ * dn - (first_.value() - dOld));
        }
        const double step = dn - dOld;
        first_.add(step);
        if constexpr (Squares) {
            second_.add(step * (dn + dOld));
        }
    }

    double mean() const { return flat() ? newest_ : anchor_ + first_.value() * inverseN_; }
    double sum() const { return anchor_ * n_ + first_.value(); }

    // Without squares: whether the window holds one value n times, so that its cross term is
    // exactly 0 whatever rounding the running sums carry. (With squares the sums of a flat
    // window are exactly 0 anyway.)
    bool flat() const {
        if constexpr (Squares) {
            return false;
        } else {
            return flatRun_ >= n_;
        }
    }

    // n times the variance: sum d^2 - (sum d)^2 / n.
    double spread() const {
        const double s1 = first_.value();
        return second_.value() - s1 * s1 * inverseN_;
    }
    // The sum of (j - (n - 1) / 2) * (x_j - mean): the regression's cross term.
    double cross() const { return flat() ? 0.0 : weighted_.value() - first_.value() * centre_; }
    // The weighted sum of the values, weight j + 1 for place j.
    double weightedSum() const {
        return weighted_.value() + first_.value() + anchor_ * (n_ * (n_ + 1.0) / 2);
    }

  private:
    void resettle(const double* first) {
        const double* newest = first + n_ - 1;
        // The newest run of equal values: the bar after the last resettle extends it with one
        // comparison (a flat stretch resettles at every bar), any other starts a scan.
        if (first == lastFirst_ + 1 && n_ > 1 && newest[-1] == *newest) {
            // runStart_ stays
        } else {
            runStart_ = newest;
            while (runStart_ > first && runStart_[-1] == *newest) {
                --runStart_;
            }
        }
        lastFirst_ = first;
        if (runStart_ > first) {
            restart(first, mean());
        } else if (anchor_ != *newest || first_.value() != 0 || second_.value() != 0 ||
                   weighted_.value() != 0) {
            restart(first, *newest);
        }
    }

    int n_;
    double inverseN_;
    double centre_;
    double last_;
    double cancelling_;
    int flatRun_ = 0;  // without squares: how many of the newest values equal the newest
    double newest_ = 0;
    double anchor_ = 0;
    double peak_ = 0;                    // the largest sum of squares since the sums started
    const double* lastFirst_ = nullptr;  // the window of the last resettle
    const double* runStart_ = nullptr;   // where its newest run of equal values starts
    Sum first_;
    Sum second_;
    Sum weighted_;
};

// The bar after the run of usable values from `from`: 16 at a time, a value finite when its
// magnitude is at most the largest double (NaN compares false), counted in 64 bits like the
// doubles compared, which the compiler vectorises with the baseline instructions.
inline Index endOfUsable(const double* x, Index from, Index size) {
    constexpr double largest = std::numeric_limits<double>::max();
    Index i = from;
    for (; i + 16 <= size; i += 16) {
        std::int64_t unusable = 0;
        for (int k = 0; k < 16; ++k) {
            unusable += !(std::fabs(x[i + k]) <= largest);
        }
        if (unusable != 0) {
            break;
        }
    }
    while (i < size && usable(x[i])) {
        ++i;
    }
    return i;
}

template <bool Squares, bool Weights, class Sum, class Visit>
void forEachWindowBy(View a, int n, Index period, double cancelling, Visit visit) {
    const Index size = std::ssize(a);
    WindowSums<Squares, Weights, Sum> sums(n, cancelling);
    const double* x = a.data();
    Index start = 0;
    while (start < size) {
        while (start < size && !usable(x[start])) {
            ++start;
        }
        const Index end = endOfUsable(x, start, size);
        bool fresh = true;  // no sums yet in this run: the first restart anchors at its newest
        for (Index i = start + n - 1; i < end;) {
            sums.restart(x + i - n + 1, fresh ? x[i] : sums.mean());
            fresh = false;
            if constexpr (Squares) {
                sums.settle(x + i - n + 1);
            }
            visit(i, sums);
            const Index stop = std::min(end, i + period);
            for (++i; i < stop; ++i) {
                sums.slide(x[i], x[i - n]);
                if constexpr (Squares) {
                    sums.settle(x + i - n + 1);
                }
                visit(i, sums);
            }
        }
        start = end;
    }
}

// Calls visit(i, sums) for every bar i whose window of n values is all usable, in increasing
// order, with the sums of that window. The sums are started afresh at the first window after a
// gap, every few hundred bars (or window lengths), and (with `Squares`) wherever the variance
// has cancelled; the runs between unusable values are found first, so the loop over a run has
// no checks. Short windows restart often enough for plain sums to stay within about 1e-13
// (a restart reads one short window); long ones keep compensated sums between restarts.
template <bool Squares, bool Weights, class Visit>
void forEachWindow(View a, int n, Visit visit) {
    if (n <= 0 || n > std::ssize(a)) {
        return;
    }
    if (n <= 64) {
        // Without squares nothing tells when the window has moved far from the anchor, so the
        // regression sums restart every few window lengths.
        const Index period = Squares ? 256 : std::max<Index>(4 * Index{n}, 32);
        forEachWindowBy<Squares, Weights, PlainSum>(a, n, period, 1e-2, visit);
    } else {
        forEachWindowBy<Squares, Weights, CompensatedSum>(a, n, std::max<Index>(4 * Index{n}, 2048),
                                                          1e-3, visit);
    }
}

}  // namespace pm::market::ta::moments
