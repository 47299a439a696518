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
#include "market/studies/vector_forms.h"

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

// Whether a window holds one value n times, asked of windows in increasing order: the newest
// run of equal values is kept, so that the window after the last one asked extends it with one
// comparison (a flat stretch asks at every bar) and any other scans back from its newest.
class FlatRun {
  public:
    bool flat(const double* first, int n) {
        const double* newest = first + n - 1;
        // No offset of the null pointer before the first window: that is undefined.
        const bool next = lastFirst_ != nullptr && first == lastFirst_ + 1;
        if (!(next && n > 1 && newest[-1] == *newest)) {
            start_ = newest;
            while (start_ > first && start_[-1] == *newest) {
                --start_;
            }
        }
        lastFirst_ = first;
        return start_ <= first;
    }

  private:
    const double* lastFirst_ = nullptr;
    const double* start_ = nullptr;  // where the newest run of equal values starts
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
    // The anchor and the plain sums about it: mean() = anchor + plain / n with `Squares`.
    double anchor() const { return anchor_; }
    double plainSum() const { return first_.value(); }
    double squaresSum() const { return second_.value(); }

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
        const double newest = first[n_ - 1];
        if (!flatWindows_.flat(first, n_)) {
            restart(first, mean());
        } else if (anchor_ != newest || first_.value() != 0 || second_.value() != 0 ||
                   weighted_.value() != 0) {
            restart(first, newest);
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
    double peak_ = 0;  // the largest sum of squares since the sums started
    FlatRun flatWindows_;
    Sum first_;
    Sum second_;
    Sum weighted_;
};

// How many of the n values from `first` are not finite (vectorised, as `rootsOf`).
std::int64_t countUnusable(const double* first, Index n);

// The bar after the run of usable values from `from`: whole blocks of values counted first,
// then one at a time.
inline Index endOfUsable(const double* x, Index from, Index size) {
    constexpr Index block = 128;
    Index i = from;
    while (i + block <= size && countUnusable(x + i, block) == 0) {
        i += block;
    }
    while (i < size && usable(x[i])) {
        ++i;
    }
    return i;
}

// Calls run(start, end) for every run [start, end) of usable values, in increasing order, and
// gap(from, to) for every range of bars with no window of n usable values, in the same order.
template <class Gap, class Run>
inline void forEachUsableRun(const double* x, Index size, int n, Gap& gap, Run run) {
    Index covered = 0;  // the bars before it are visited or given to `gap`
    Index start = 0;
    while (start < size) {
        while (start < size && !usable(x[start])) {
            ++start;
        }
        const Index end = endOfUsable(x, start, size);
        if (const Index firstWindow = std::min(end, start + n - 1); covered < firstWindow) {
            gap(covered, firstWindow);
        }
        covered = end;
        run(start, end);
        start = end;
    }
    if (covered < size) {
        gap(covered, size);
    }
}

template <bool Squares, bool Weights, class Sum, class Visit, class Gap>
void forEachWindowBy(View a, int n, Index period, double cancelling, Visit visit, Gap gap) {
    const Index size = std::ssize(a);
    WindowSums<Squares, Weights, Sum> sums(n, cancelling);
    const double* x = a.data();
    forEachUsableRun(x, size, n, gap, [&](Index start, Index end) {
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
    });
}

// The mean and spread of one window, for visitors of `forEachWindow<true, false>`.
struct MeanAndSpread {
    double m;
    double s;
    double mean() const { return m; }
    double spread() const { return s; }
};

// The plain sums of one window about an anchor, with the largest squares since they started.
struct PlainSpreadSums {
    double anchor = 0;
    double s1 = 0;
    double s2 = 0;
    double peak = 0;
};

inline PlainSpreadSums plainSpreadSums(const double* first, int n, double anchor) {
    PlainSpreadSums out{.anchor = anchor};
    for (int j = 0; j < n; ++j) {
        const double d = first[j] - anchor;
        out.s1 += d;
        out.s2 += d * d;
    }
    out.peak = out.s2;
    return out;
}

// As WindowSums::resettle, for a cancelled window.
[[gnu::noinline]] inline PlainSpreadSums resettledSpreadSums(PlainSpreadSums sums,
                                                             const double* first, int n,
                                                             FlatRun& flatRun) {
    const double newest = first[n - 1];
    if (!flatRun.flat(first, n)) {
        return plainSpreadSums(first, n, sums.anchor + sums.s1 * (1.0 / n));
    }
    if (sums.anchor != newest || sums.s1 != 0 || sums.s2 != 0) {
        return plainSpreadSums(first, n, newest);
    }
    return sums;
}

// The windows of a run of consecutive bars from `first`, by their sums about one anchor: of
// d = x - anchor and of d * d.
struct SpreadBlock {
    Index first;
    Index count;
    double anchor;
    double inverseN;  // 1 / n
    const double* sums;
    const double* squares;
    // Whether sums and squares hold the means and spreads themselves.
    bool finished = false;

    double mean(Index k) const { return finished ? sums[k] : anchor + sums[k] * inverseN; }
    // n times the variance.
    double spread(Index k) const {
        return finished ? squares[k] : squares[k] - sums[k] * sums[k] * inverseN;
    }
};

// The windows shorter than this take their sums afresh at every bar.
inline constexpr int kFreshSpread = 24;

// The means and spreads of the `count` windows of n < kFreshSpread values ending at `newest` and
// after, each from its own values (exact to rounding: a flat window's spread is 0), on whole
// vectors. Windows of 16 values or more take their sums from blocks of four about a value near
// the middle of every 32 windows, within 1e-13 of the spread about the window's oldest value; the
// shorter ones, and windows whose spread has cancelled against their squares (a flat one among
// them), take theirs about their oldest value.
void freshSpreads(const double* newest, Index count, int n, double* __restrict means,
                  double* __restrict spreads);

// The longest block of `forEachSpreadBlock`.
inline constexpr Index kSpreadBlock = 128;
// The first stretch of steps after a restart.
inline constexpr Index kFirstStretch = 16;

// For `count` bars from `newest` (each with the value n bars before it): d = x - anchor and
// dOld alike, the step of the plain sum dn - dOld and that of the squares step * (dn + dOld),
// on whole vectors.
void spreadSteps(const double* newest, Index count, int n, double anchor, double* __restrict steps,
                 double* __restrict squares);

// The running sums s1 and s2 with the steps of up to `count` bars in turn, each bar's into
// sums[k] and squares[k], and `peak` the largest s2 since they started. Stops at the first
// bar whose spread has cancelled (s2 - s1^2 / n <= cancelling * peak; its steps are in the
// sums) and returns how many bars came before it, or count.
Index addSpreadSteps(const double* steps, const double* squareSteps, Index count, double inverseN,
                     double cancelling, double& s1, double& s2, double& peak,
                     double* __restrict sums, double* __restrict squares);

// forEachWindowBy<true, false, PlainSum> with the sums in locals whose address is never taken,
// which the compiler keeps in registers (the same operations, so the same values): the loop of
// the standard deviation and the Bollinger bands. The steps of a stretch of bars come first, on
// whole vectors, so that the sums wait on one addition a bar, and the sums of a block of bars
// about one anchor go to visit(SpreadBlock) together, which turns them into values on whole
// vectors too. A restart (a new anchor) ends the block.
template <class VisitBlock, class Gap>
void forEachShortSpread(View a, int n, Index period, double cancelling, VisitBlock visit, Gap gap) {
    const Index size = std::ssize(a);
    const double* x = a.data();
    const double inverseN = 1.0 / n;
    FlatRun flatRun;
    double steps[kSpreadBlock];
    double squareSteps[kSpreadBlock];
    double sums[kSpreadBlock];
    double squares[kSpreadBlock];
    forEachUsableRun(x, size, n, gap, [&](Index start, Index end) {
        double anchor = 0;
        double s1 = 0;
        double s2 = 0;
        double peak = 0;
        Index first = 0;  // the block's first bar
        Index count = 0;  // its bars so far
        const auto flush = [&] {
            if (count > 0) {
                visit(SpreadBlock{first, count, anchor, inverseN, sums, squares});
                count = 0;
            }
        };
        const auto keep = [&](Index i) {
            first = count == 0 ? i : first;
            sums[count] = s1;
            squares[count] = s2;
            ++count;
        };
        const auto load = [&](const PlainSpreadSums& sums) {
            flush();  // the block's sums are about the old anchor
            anchor = sums.anchor;
            s1 = sums.s1;
            s2 = sums.s2;
            peak = sums.peak;
        };
        const auto cancelled = [&] {
            peak = std::max(peak, s2);
            return s2 - s1 * s1 * inverseN <= cancelling * peak;
        };
        const auto resettle = [&](Index i) {
            load(resettledSpreadSums({anchor, s1, s2, peak}, x + i - n + 1, n, flatRun));
        };
        bool fresh = true;
        for (Index i = start + n - 1; i < end;) {
            load(plainSpreadSums(x + i - n + 1, n, fresh ? x[i] : anchor + s1 * inverseN));
            fresh = false;
            if (cancelled()) {
                resettle(i);
            }
            keep(i);
            const Index stop = std::min(end, i + period);
            // The steps go a stretch ahead, short after a restart (another may come soon, as in
            // short windows drifting fast) and twice as long after each stretch without one.
            Index ahead = kFirstStretch;
            for (++i; i < stop;) {
                if (count == kSpreadBlock) {
                    flush();
                }
                first = count == 0 ? i : first;
                const Index stretch = std::min({ahead, kSpreadBlock - count, stop - i});
                spreadSteps(x + i, stretch, n, anchor, steps, squareSteps);
                const Index taken =
                    addSpreadSteps(steps, squareSteps, stretch, inverseN, cancelling, s1, s2, peak,
                                   sums + count, squares + count);
                count += taken;
                i += taken;
                ahead = std::min(2 * ahead, kSpreadBlock);
                if (taken < stretch) {
                    resettle(i);  // the steps after it are about the old anchor
                    keep(i);
                    ++i;
                    ahead = kFirstStretch;
                }
            }
        }
        flush();
    });
}

// How often the sums of long windows start afresh.
inline Index longPeriod(int n) {
    return std::max<Index>(4 * Index{n}, 2048);
}

// Calls visit(i, sums) for every bar i whose window of n values is all usable, in increasing
// order, with the sums of that window. The sums are started afresh at the first window after a
// gap, every few hundred bars (or window lengths), and (with `Squares`) wherever the variance
// has cancelled; the runs between unusable values are found first, so the loop over a run has
// no checks. Short windows restart often enough for plain sums to stay within about 1e-13
// (a restart reads one short window); long ones keep compensated sums between restarts.
// With `gap(from, to)` called, in the same increasing order, for every range of bars that has
// no such window, so that a caller can write its columns whole without a fill first.
template <bool Squares, bool Weights, class Visit, class Gap>
void forEachWindow(View a, int n, Visit visit, Gap gap) {
    if (n <= 0 || n > std::ssize(a)) {
        if (!a.empty()) {
            gap(Index{0}, std::ssize(a));
        }
        return;
    }
    if (n <= 64) {
        // Without squares nothing tells when the window has moved far from the anchor, so the
        // regression sums restart every few window lengths.
        const Index period = Squares ? 256 : std::max<Index>(4 * Index{n}, 32);
        if constexpr (Squares && !Weights) {
            forEachShortSpread(
                a, n, period, 1e-2,
                [&](const SpreadBlock& block) {
                    for (Index k = 0; k < block.count; ++k) {
                        visit(block.first + k, MeanAndSpread{block.mean(k), block.spread(k)});
                    }
                },
                gap);
        } else {
            forEachWindowBy<Squares, Weights, PlainSum>(a, n, period, 1e-2, visit, gap);
        }
    } else {
        forEachWindowBy<Squares, Weights, CompensatedSum>(a, n, longPeriod(n), 1e-3, visit, gap);
    }
}

template <bool Squares, bool Weights, class Visit>
void forEachWindow(View a, int n, Visit visit) {
    forEachWindow<Squares, Weights>(a, n, visit, [](Index, Index) {});
}

// As forEachWindow<true, false> (but for short windows, whose sums are taken afresh), with the
// windows given a block of consecutive bars at a time (long windows' a bar at a time, gathered
// in blocks).
template <class VisitBlock, class Gap>
void forEachSpreadBlock(View a, int n, VisitBlock visit, Gap gap) {
    if (n <= 0 || n > std::ssize(a)) {
        if (!a.empty()) {
            gap(Index{0}, std::ssize(a));
        }
        return;
    }
    if (n > 64) {
        double sums[kSpreadBlock];
        double squares[kSpreadBlock];
        SpreadBlock block{.first = 0,
                          .count = 0,
                          .anchor = 0,
                          .inverseN = 1.0 / n,
                          .sums = sums,
                          .squares = squares};
        const auto flush = [&] {
            if (block.count > 0) {
                visit(block);
                block.count = 0;
            }
        };
        forEachWindowBy<true, false, CompensatedSum>(
            a, n, longPeriod(n), 1e-3,
            [&](Index i, const auto& window) {
                if (block.count == kSpreadBlock || block.first + block.count != i ||
                    block.anchor != window.anchor()) {
                    flush();
                }
                if (block.count == 0) {
                    block.first = i;
                    block.anchor = window.anchor();
                }
                sums[block.count] = window.plainSum();
                squares[block.count] = window.squaresSum();
                ++block.count;
            },
            gap);
        flush();
        return;
    }
    if (n < kFreshSpread) {
        // Short windows restart every few bars, which would cut the blocks short: their sums are
        // taken afresh instead.
        double means[kSpreadBlock];
        double spreads[kSpreadBlock];
        forEachUsableRun(a.data(), std::ssize(a), n, gap, [&](Index start, Index end) {
            for (Index i = start + n - 1; i < end; i += kSpreadBlock) {
                const Index count = std::min(kSpreadBlock, end - i);
                freshSpreads(a.data() + i, count, n, means, spreads);
                visit(SpreadBlock{.first = i,
                                  .count = count,
                                  .anchor = 0,
                                  .inverseN = 1.0 / n,
                                  .sums = means,
                                  .squares = spreads,
                                  .finished = true});
            }
        });
        return;
    }
    forEachShortSpread(a, n, 256, 1e-2, visit, gap);
}

}  // namespace pm::market::ta::moments
