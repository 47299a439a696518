#pragma once

// The numeric toolkit of the study library. Every function is pure: it reads spans of doubles
// indexed by bar (index 0 the oldest) and returns a new array as long as its (first) input, on
// the storage of a spare column of the thread when there is one (column_pool.h). A study holds
// the steps it no longer needs as `Scratch`, which gives them back.
//
// NaN means "no value". A non-finite input (NaN or infinity) inside a window makes that window
// have no value, and running sums never take it in, so one infinite bar spoils only the windows
// that hold it instead of every later value (inf - inf would be NaN forever). Lengths of 0 or
// less give all-NaN arrays; nothing here throws.
//
// Rolling sums, extremes, the standard deviation and the regressions cost O(n) however long the
// window (ta_moments.h holds their running sums), except that the plain, weighted and
// volume-weighted sums and the regressions of short windows sum each window afresh in loops over
// whole vectors, which costs less there and is exact to rounding; functions
// whose definition needs every element of every window (dev, percentrank, alma)
// cost O(n * length).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "market/studies/column_pool.h"
#include "market/studies/study.h"

namespace pm::market::ta {

using Series = std::vector<double>;
using View = std::span<const double>;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A new column of n values, every one `fill`, on the storage of a spare one of this thread
// when there is one (see column_pool.h).
inline Series column(std::size_t n, double fill = kNaN) {
    return ColumnPool::local().take(n, fill);
}

// A new column of n values for a caller that writes every one of them (their values until then
// are unspecified).
inline Series blankColumn(std::size_t n) {
    return ColumnPool::local().takeBlank(n);
}

// A new column of n values for a caller that writes every one from bar `from` on: only the bars
// before it (all of them when `from` is past the end) are NaN.
inline Series columnFrom(std::size_t n, std::size_t from) {
    Series out = blankColumn(n);
    std::fill_n(out.begin(), std::min(from, n), kNaN);
    return out;
}

// An intermediate column of a study, given back to this thread's pool when it goes out of scope
// (`release` takes the values out instead, for a column that becomes an output).
class Scratch {
  public:
    Scratch(Series values) : values_(std::move(values)) {}
    Scratch(Scratch&&) = default;  // leaves the source empty
    Scratch& operator=(Scratch&&) = delete;
    ~Scratch() { ColumnPool::giveToLocal(std::move(values_)); }

    operator View() const { return values_; }
    double operator[](std::size_t i) const { return values_[i]; }
    double& operator[](std::size_t i) { return values_[i]; }
    std::size_t size() const { return values_.size(); }
    const double* data() const { return values_.data(); }
    double* data() { return values_.data(); }
    Series::const_iterator begin() const { return values_.begin(); }
    Series::const_iterator end() const { return values_.end(); }
    Series release() { return std::move(values_); }

  private:
    Series values_;
};

// A value a window can use: finite.
inline bool usable(double x) {
    return std::isfinite(x);
}

// Tests and selections on the bits of doubles: comparisons of doubles may trap on NaN, so the
// compiler keeps them as branches, but integer masks let loops run on whole vectors.
inline constexpr std::uint64_t kExponentBits = 0x7FF0000000000000u;

inline std::uint64_t bitsOf(double x) {
    return std::bit_cast<std::uint64_t>(x);
}
// 1 for an unusable x (infinite or NaN: all its exponent bits set), else 0; a count of them
// sums on whole vectors.
inline std::uint64_t unusableBit(double x) {
    return (bitsOf(x) & kExponentBits) == kExponentBits;
}
// All ones where x is usable, else 0.
inline std::uint64_t usableMask(double x) {
    return unusableBit(x) ? 0 : ~std::uint64_t{0};
}
// x where the mask is all ones, else 0.
inline double kept(double x, std::uint64_t mask) {
    return std::bit_cast<double>(bitsOf(x) & mask);
}

// How many of the n values from `first` are not usable, on vectors of two values: the count of
// the forms of short vectors, whose loops of compares the compiler keeps scalar.
[[gnu::always_inline]] inline std::int64_t unusableByTwos(const double* first, std::ptrdiff_t n) {
    using Two = double __attribute__((vector_size(16)));
    using TwoCounts = std::int64_t __attribute__((vector_size(16)));
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr std::int64_t magnitude = 0x7FFF'FFFF'FFFF'FFFF;
    // A finite value's magnitude is at most the largest double (NaN compares false); a true
    // compare is -1 in every bit.
    TwoCounts finite[2] = {};
    std::ptrdiff_t j = 0;
    for (; j + 4 <= n; j += 4) {
#pragma GCC unroll 2
        for (int g = 0; g < 2; ++g) {
            TwoCounts bits;
            std::memcpy(&bits, first + j + 2 * g, sizeof bits);
            finite[g] -= reinterpret_cast<Two>(bits & magnitude) <= largest;
        }
    }
    std::int64_t count = j - (finite[0][0] + finite[0][1] + finite[1][0] + finite[1][1]);
    for (; j < n; ++j) {
        count += !(std::fabs(first[j]) <= largest);
    }
    return count;
}

// Whether a holds a value that is not usable (one pass on whole vectors).
bool holdsUnusable(std::span<const double> a);
// The index after the last unusable value of a, 0 when there is none: a count on whole vectors,
// then a scan from the start that stops at the last one (at once after a warm-up of NaN).
std::ptrdiff_t endOfUnusable(std::span<const double> a);

// One seeded exponential average fed a bar at a time: the state behind `ema` and `rma`, for
// studies that run several averages (or a chain of them) in one pass. The seed is the mean of
// the first n consecutive usable values; an unusable value before it restarts the seed, one
// after it gives NaN for that bar and leaves the average as it was.
class SeededAverage {
  public:
    SeededAverage(int n, double alpha) : n_(n), alpha_(alpha), keep_(1 - alpha) {}
    static SeededAverage ema(int n) { return {n, 2.0 / (n + 1.0)}; }
    static SeededAverage rma(int n) { return {n, 1.0 / n}; }

    // The average after x, or NaN when this bar has none.
    double step(double x) {
        if (seeded_) {
            return stepSeeded(x);
        }
        if (n_ <= 0) {
            return kNaN;
        }
        if (!usable(x)) {
            count_ = 0;
            sum_ = 0;
            return kNaN;
        }
        sum_ += x;
        if (++count_ < n_) {
            return kNaN;
        }
        average_ = sum_ / n_;
        seeded_ = true;
        return average_;
    }

    bool seeded() const { return seeded_; }
    // The average and its weights, for loops that step several seeded averages together.
    double value() const { return average_; }
    double alpha() const { return alpha_; }
    double keep() const { return keep_; }
    // `step` once the average is seeded, for loops that know it is.
    [[gnu::always_inline]] double stepSeeded(double x) {
        if (!usable(x)) {
            return kNaN;
        }
        return stepUsable(x);
    }
    // `stepSeeded` for a value known to be usable (a block checked beforehand).
    [[gnu::always_inline]] double stepUsable(double x) {
        average_ = alpha_ * x + keep_ * average_;
        return average_;
    }

  private:
    int n_;
    double alpha_;
    double keep_;
    bool seeded_ = false;
    int count_ = 0;
    double sum_ = 0;
    double average_ = 0;
};

// Wilder's RSI of the smoothed up and down moves u and d, given `ratio` = 100 - 100 / (1 + u / d):
// NaN when either is NaN; 100 when d is 0 (so a flat window reads 100), 0 when u is.
[[gnu::always_inline]] inline double rsiOf(double u, double d, double ratio) {
    const double value = d == 0 ? 100.0 : u == 0 ? 0.0 : ratio;
    return std::isnan(u) || std::isnan(d) ? kNaN : value;
}

// rsiOf for n pairs into out, on whole vectors: the quotients of every pair first, then the
// choices (a quotient taken only where it is used would keep the loop scalar).
[[gnu::always_inline]] inline void rsiOfEach(const double* up, const double* down, std::ptrdiff_t n,
                                             double* __restrict out) {
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        out[k] = 100.0 - 100.0 / (1.0 + up[k] / down[k]);
    }
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        out[k] = rsiOf(up[k], down[k], out[k]);
    }
}

// Wilder's RSI fed a value at a time: the state behind `rsi`, for studies that run several in
// one pass. Both averages step as `rsi` smooths the columns of up and down moves.
class RsiStep {
  public:
    explicit RsiStep(int n) : up_(SeededAverage::rma(n)), down_(SeededAverage::rma(n)) {}

    struct Averages {
        double up, down;
    };
    // The smoothed up and down moves after x (NaN where this bar has none), whose `rsiOf` is
    // the RSI.
    [[gnu::always_inline]] Averages step(double x) { return stepWith<false>(x); }

    bool seeded() const { return up_.seeded() && down_.seeded(); }
    // `step` once both averages are seeded.
    [[gnu::always_inline]] Averages stepSeeded(double x) { return stepWith<true>(x); }

  private:
    template <bool Seeded>
    [[gnu::always_inline]] Averages stepWith(double x) {
        const double move = x - previous_;  // NaN at the first value
        previous_ = x;
        // max keeps a NaN move (NaN < 0 is false), so NaN stays NaN.
        double up = std::max(move, 0.0);
        double down = std::max(-move, 0.0);
#if defined(__GNUC__) && defined(__x86_64__)
        // Hides which of the two is 0: the compiler would branch on the move's sign, a guess
        // that random moves get wrong every other bar.
        asm("" : "+x"(up), "+x"(down));
#endif
        if constexpr (Seeded) {
            return {up_.stepSeeded(up), down_.stepSeeded(down)};
        }
        return {up_.step(up), down_.step(down)};
    }

    SeededAverage up_;
    SeededAverage down_;
    double previous_ = kNaN;
};

// How many of the n values from `first` are at most x (a NaN never is), one bar's count of
// `percentrank`.
[[gnu::always_inline]] inline std::int64_t countAtMost(const double* first, std::ptrdiff_t n,
                                                       double x) {
    std::int64_t count = 0;
    for (std::ptrdiff_t j = 0; j < n; ++j) {
        count += first[j] <= x;
    }
    return count;
}

// counts[k] = countAtMost(a + i - n, n, a[i]) for the bars i = from + k < to (from >= n): the
// counts of `percentrank` (whatever they are where a[i] is NaN). Sixteen bars at a time on whole
// vectors: lane k of a vector compares a[i - n + j] with a[i] for the bar i of that lane, so one
// load serves four bars and every count stays in its lane (no sums across lanes). The vector
// types lower to the widest vectors of the function this is inlined in.
[[gnu::always_inline]] inline void rankCounts(const double* a, std::ptrdiff_t from,
                                              std::ptrdiff_t to, std::ptrdiff_t n,
                                              double* __restrict counts) {
    using Doubles = double __attribute__((vector_size(32)));
    using Counts = std::int64_t __attribute__((vector_size(32)));
    constexpr int kWidth = 4;
    constexpr int kGroup = 4 * kWidth;
    std::ptrdiff_t i = from;
    for (; i + kGroup <= to; i += kGroup) {
        // Four vectors of bars; the loops over them unroll, so each stays in a register.
        Doubles x[4];
        Counts c[4] = {};
#pragma GCC unroll 4
        for (int g = 0; g < 4; ++g) {
            std::memcpy(&x[g], a + i + g * kWidth, sizeof x[g]);
        }
        const double* window = a + i - n;
        for (std::ptrdiff_t j = 0; j < n; ++j) {
#pragma GCC unroll 4
            for (int g = 0; g < 4; ++g) {
                Doubles v;
                std::memcpy(&v, window + j + g * kWidth, sizeof v);
                c[g] -= v <= x[g];  // a true compare is -1 in every bit
            }
        }
        double* out = counts + (i - from);
#pragma GCC unroll 4
        for (int g = 0; g < 4; ++g) {
            for (int k = 0; k < kWidth; ++k) {
                out[k + g * kWidth] = static_cast<double>(c[g][k]);
            }
        }
    }
    for (; i < to; ++i) {
        counts[i - from] = static_cast<double>(countAtMost(a + i - n, n, a[i]));
    }
}

// counts[i] = countAtMost(a + i - n, n, a[i]) for every bar i from n on (whatever it is where
// a[i] is NaN; n >= 1): the counts of `percentrank`, for the whole series at once.
void rankCountsOf(View a, int n, double* counts);

// Copies of the bar columns.
Series closes(const BarColumns& bars);
Series opens(const BarColumns& bars);
Series highs(const BarColumns& bars);
Series lows(const BarColumns& bars);
Series volumes(const BarColumns& bars);
Series nans(std::size_t n);

// The same on a column that is only a step: mapped in place, so no second column is needed.
template <class F>
Series map1(Series&& a, F f) {
    for (double& x : a) {
        x = f(x);
    }
    return std::move(a);
}

template <class F>
Series map1(View a, F f) {
    Series out = blankColumn(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = f(a[i]);
    }
    return out;
}

// f(a[i], b[i]) for every i of a; NaN where b is shorter.
template <class F>
Series zip(View a, View b, F f) {
    Series out = b.size() < a.size() ? column(a.size(), kNaN) : blankColumn(a.size());
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = f(a[i], b[i]);
    }
    return out;
}

// Element-wise a + b, a - b and (a + b) / 2; NaN where b is shorter.
inline Series plus(View a, View b) {
    return zip(a, b, [](double x, double y) { return x + y; });
}
inline Series minus(View a, View b) {
    return zip(a, b, [](double x, double y) { return x - y; });
}
inline Series midpoint(View a, View b) {
    return zip(a, b, [](double x, double y) { return (x + y) / 2; });
}

// Running sum from bar 0; non-finite elements count as 0.
Series cum(View a);
// a[i], or the last earlier non-NaN value; NaN before the first one.
Series fixnan(View a);
// a[i - k]; NaN for i < k (and everywhere for k < 0).
Series shift(View a, int k);
// a[i] - a[i - k]; NaN for i < k (and everywhere for k < 1).
Series change(View a, int k = 1);

// Moving averages.
Series sma(View a, int n);
Series msum(View a, int n);
// guardedDiv(msum(a, n), msum(b, n)) in one pass (within rounding of the separate sums).
Series movingRatio(View a, View b, int n);
Series ema(View a, int n);
Series rma(View a, int n);
Series wma(View a, int n);
Series swma(View a);
Series vwma(View a, View volume, int n);
Series hma(View a, int n);
Series alma(View a, int n, double offset, double sigma);
// "EMA", "SMMA (RMA)" or "RMA", "WMA", "VWMA"; any other name is the simple average.
Series maByName(std::string_view name, View a, int n, View volume);

// f(sma(a, n)[i], sma(b, n)[i]) for every bar, or of the moving sums (`msum`) when `sums`, with
// exactly the values of the separate calls: for studies that divide one moving average or sum
// by another. b must be as long as a (a shorter b reads as NaN).
template <class F>
Series combineMoving(View a, View b, int n, bool sums, F f) {
    const auto moving = [&](View v) { return Scratch(sums ? msum(v, n) : sma(v, n)); };
    const Scratch x = moving(a);
    Series padded;
    if (b.size() < a.size()) {
        padded.assign(a.size(), kNaN);
        std::copy(b.begin(), b.end(), padded.begin());
    }
    const Scratch y = moving(padded.empty() ? b : View(padded));
    Series out = blankColumn(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = f(x[i], y[i]);
    }
    return out;
}

// Windows over values. Highest and lowest make a window with an unusable value have none; the
// `OfUsable` forms pass over unusable values instead (NaN where the whole window is unusable).
Series highest(View a, int n);
Series lowest(View a, int n);
// highest(high, n) and lowest(low, n) in one pass (the same values as the two calls).
struct Range {
    Scratch highest, lowest;
};
Range highestAndLowest(View high, View low, int n);
Series highestOfUsable(View a, int n);
Series lowestOfUsable(View a, int n);
// Minus the bars back to the window's highest (lowest) value; ties go to the most recent bar.
Series extremeBars(View a, int n, bool highest);
// Aroon's line: 100 (length - bars back to the extreme) / length over the newest length + 1 bars.
Series aroonLine(View a, int length, bool highest);
Series dev(View a, int n);
// One pass over compensated sums, fresh often enough to stay within about 1e-13 of two passes;
// `times` multiplies every deviation in the same pass (a study's deviations input).
Series stdev(View a, int n, bool biased = true, double times = 1.0);
Series percentrank(View a, int n);
Series linreg(View a, int n, int offset = 0);
Series linregSlope(View a, int n);
// One pass, like stdev.
Series correlation(View a, View b, int n);

// ln(x) * scale for every x of the column, in place, within an ulp of std::log: the classic
// reduction to a mantissa near 1 and a polynomial in (m - 1) / (m + 1), without branches so
// the loop runs on whole vectors. NaN, zero, negative and infinite values give std::log's
// results times scale.
void scaledLogs(std::span<double> values, double scale);

// Bar functions.
// The true range of a bar after the first: the widest of high - low and the distances of both
// from the previous close; NaN when one of them is NaN.
inline double trueRangeOf(double high, double low, double previousClose) {
    const double range = high - low;
    const double up = std::fabs(high - previousClose);
    const double down = std::fabs(low - previousClose);
    const bool none = std::isnan(range) || std::isnan(up) || std::isnan(down);
    const double widest = std::max(std::max(range, up), down);
    return none ? kNaN : widest;
}
// The true range of bar i of the bars (the first bar's is its high - low).
inline double trueRangeAt(const BarColumns& bars, std::size_t i) {
    return i == 0 ? bars.high[0] - bars.low[0]
                  : trueRangeOf(bars.high[i], bars.low[i], bars.close[i - 1]);
}
Series trueRange(const BarColumns& bars);
Series atr(const BarColumns& bars, int n);
Series rsi(View a, int n);

}  // namespace pm::market::ta

// --- Shared by the oscillator, channel, volatility and trend studies ---------------------------

namespace pm::market::ta {

// a / b, NaN where b is 0 or NaN: a zero divisor never yields an infinity. The divisor is
// chosen before the division, which then always runs, so loops of these run on whole vectors.
inline double guardedDiv(double a, double b) {
    return a / (b == 0 ? kNaN : b);
}
// guardedDiv(a[i], b[i]) for every i of a.
Series divide(View a, View b);
// The standard error of the least-squares line through each window of n values (x the bar
// position), from centred sums: sqrt((Syy - Sxy^2 / Sxx) / (n - 2)). NaN for n <= 2 and where the
// window holds an unusable value. One pass, like stdev.
Series standardError(View a, int n);
// The Pearson correlation of each window of n values with the bar index: `correlation` of a
// and 0, 1, 2, ..., in one pass over running sums. NaN where the window's variance is 0.
Series trendCorrelation(View a, int n);

}  // namespace pm::market::ta
