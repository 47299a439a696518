#include "market/studies/ta.h"

#include "market/studies/ta_moments.h"
#include "market/studies/window_blocks.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace pm::market::ta {

namespace {

using Index = std::ptrdiff_t;

// The longest window whose plain sum is taken afresh at every bar.
constexpr int kShortSum = 16;
// The same for the weighted average.
constexpr int kShortWeighted = 12;
// The same for the least-squares line.
constexpr int kShortRegression = 25;

Series copyOf(View a) {
    Series out = blankColumn(a.size());
    std::copy(a.begin(), a.end(), out.begin());
    return out;
}

// The plain sum of the window of n values ending at i, or NaN when one is not usable.
double windowSum(View a, Index i, int n) {
    double sum = 0;
    for (Index j = i - n + 1; j <= i; ++j) {
        if (!usable(a[j])) {
            return kNaN;
        }
        sum += a[j];
    }
    return sum;
}

// f(std::integral_constant<int, n>{}) for a window length n of 1 ... sizeof...(N); false (and
// no call) for any other.
template <class F, int... N>
bool withShortLength(int n, F f, std::integer_sequence<int, N...>) {
    return ((n == N + 1 ? (f(std::integral_constant<int, N + 1>{}), true) : false) || ...);
}

template <int Longest, class F>
bool withShortLength(int n, F f) {
    return withShortLength(n, f, std::make_integer_sequence<int, Longest>{});
}

Series seededAverage(View a, SeededAverage average) {
    Series out = blankColumn(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = average.step(a[i]);
    }
    return out;
}

Index integerSqrt(int n) {
    Index r = static_cast<Index>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) {
        --r;
    }
    while ((r + 1) * (r + 1) <= n) {
        ++r;
    }
    return r;
}

}  // namespace

Series closes(const BarColumns& bars) {
    return copyOf(bars.close);
}
Series opens(const BarColumns& bars) {
    return copyOf(bars.open);
}
Series highs(const BarColumns& bars) {
    return copyOf(bars.high);
}
Series lows(const BarColumns& bars) {
    return copyOf(bars.low);
}
Series volumes(const BarColumns& bars) {
    return copyOf(bars.volume);
}
Series nans(std::size_t n) {
    return column(n, kNaN);
}

Series cum(View a) {
    Series out = blankColumn(a.size());
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (usable(a[i])) {
            sum += a[i];
        }
        out[i] = sum;
    }
    return out;
}

Series fixnan(View a) {
    Series out = blankColumn(a.size());
    double last = kNaN;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!std::isnan(a[i])) {
            last = a[i];
        }
        out[i] = last;
    }
    return out;
}

Series shift(View a, int k) {
    Series out = columnFrom(a.size(), k >= 0 ? std::size_t(k) : a.size());
    if (k < 0) {
        return out;
    }
    for (Index i = k; i < std::ssize(a); ++i) {
        out[i] = a[i - k];
    }
    return out;
}

namespace {

// a[i] - a[i - k] for bars k .. size - 1: an element-wise composite.
PM_STUDIES_KERNEL void changesIntoBody(const double* a, Index size, Index k,
                                       double* __restrict out) {
    for (Index i = k; i < size; ++i) {
        out[i] = a[i] - a[i - k];
    }
}
PM_STUDIES_FORMS(changesInto, stream, changesIntoBody);

}  // namespace

Series change(View a, int k) {
    Series out = columnFrom(a.size(), k >= 1 ? std::size_t(k) : a.size());
    if (k < 1) {
        return out;
    }
    changesInto(a.data(), std::ssize(a), k, out.data());
    return out;
}

namespace {

// The gap callback of `moments::forEachWindow` for a column whose every window it writes: NaN
// over the bars that have none, so the column needs no fill first.
auto nanGapsOf(Series& out) {
    return [&out](Index from, Index to) { std::fill(out.begin() + from, out.begin() + to, kNaN); };
}

// x when it is usable, else 0 (which adds exactly nothing).
inline double valueOrZero(double x) {
    return usable(x) ? x : 0.0;
}

// The sum of every window of N values times `scale`, each window summed afresh from its oldest
// value (the order of `windowSum`, so exact to rounding and free of drift); `Weighted` weighs the
// j-th oldest value by j + 1 (N products with a fixed sum order). For short windows this costs
// less than the running sums, and the loop over bars runs on whole vectors. A window with an
// unusable value sums to a non-finite value and has none.
template <int N, bool Weighted = false>
PM_STUDIES_KERNEL void shortSumsBody(const double* a, Index size, double* __restrict out,
                                     double scale) {
    std::fill(out, out + std::min<Index>(size, N - 1), kNaN);
    for (Index i = N - 1; i < size; ++i) {
        const double* first = a + i - (N - 1);
        // From the oldest value rather than 0 + it (1 * x is x): the two differ only in the sign
        // of a zero, which the value below loses (+ (sum - sum) is +0 for a finite sum).
        double sum = first[0];
#pragma GCC unroll 16
        for (int j = 1; j < N; ++j) {
            if constexpr (Weighted) {
                sum += (j + 1.0) * first[j];
            } else {
                sum += first[j];
            }
        }
        // sum - sum is 0, or NaN for a non-finite sum: no branch, so the loop vectorises.
        out[i] = sum * scale + (sum - sum);
    }
}
template <int N, bool Weighted = false>
PM_STUDIES_FORMS(shortSums, compute, shortSumsBody<N, Weighted>);

constexpr Index kMeanBlock = 256;

// For each of `count` bars from `in`: the value that enters less the one that leaves, n bars
// earlier (0 for an unusable one), and the change in the count of unusable values. Selections
// on the bits of the doubles, so the loop runs on whole vectors.
PM_STUDIES_KERNEL void meanStepsBody(const double* in, Index count, int n, double* __restrict steps,
                                     double* __restrict badSteps) {
    for (Index k = 0; k < count; ++k) {
        const std::uint64_t ok = usableMask(in[k]);
        const std::uint64_t okOld = usableMask(in[k - n]);
        steps[k] = kept(in[k], ok) - kept(in[k - n], okOld);
        badSteps[k] = kept(1.0, okOld) - kept(1.0, ok);
    }
}
PM_STUDIES_FORMS(meanSteps, compute, meanStepsBody);

// The moving mean, or the moving sum taken as the mean times n. An unusable value goes into
// the running sum as 0 (and into the count of unusable values), which adds exactly nothing and
// keeps the loop free of branches.
Series movingMean(View a, int n, bool timesLength) {
    const Index size = std::ssize(a);
    // The mean by a product with 1 / n (within an ulp of the quotient), the sum as it is.
    const double scale = timesLength ? 1.0 : 1.0 / n;
    Series out = blankColumn(a.size());  // the short form writes every bar
    if (withShortLength<kShortSum>(
            n, [&](auto length) { shortSums<length()>(a.data(), size, out.data(), scale); }) ||
        blocks::sumsInto(a.data(), size, n, scale, out.data())) {
        return out;
    }
    if (n <= 0) {
        std::fill(out.begin(), out.end(), kNaN);
        return out;
    }
    std::fill(out.begin(), out.begin() + std::min<Index>(size, n - 1), kNaN);
    double sum = 0;
    Index bad = 0;
    for (Index i = 0; i < std::min<Index>(size, n); ++i) {
        sum += valueOrZero(a[i]);
        bad += !usable(a[i]);
    }
    if (size >= n) {
        out[n - 1] = bad == 0 ? sum * scale : kNaN;
    }
    // The bar in less the bar out, then one addition: the running sum waits on one addition a
    // bar instead of two. The steps of a block of bars come first, in a loop over whole vectors.
    double steps[kMeanBlock];
    double badSteps[kMeanBlock];
    for (Index from = n; from < size; from += kMeanBlock) {
        const Index count = std::min(kMeanBlock, size - from);
        meanSteps(a.data() + from, count, n, steps, badSteps);
        for (Index k = 0; k < count; ++k) {
            sum += steps[k];
            bad += static_cast<Index>(badSteps[k]);
            out[from + k] = bad == 0 ? sum * scale : kNaN;
        }
    }
    // The running sum drifts; every 500th bar gets the exact window sum. The running sum
    // itself is left alone, so the bars between keep their running values.
    for (Index i = static_cast<Index>(n) - 1 + 500; i < size; i += 500) {
        const double exact = windowSum(a, i, n);
        if (!std::isnan(exact)) {
            out[i] = exact * scale;
        }
    }
    return out;
}

// The bars of one block of the moving ratio: the sums wait on one addition a bar in a loop of
// their own, between two loops over whole vectors (the steps before, the quotients after).
constexpr Index kRatioBlock = 256;

constexpr std::uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFu;

struct SumSteps {
    double a[kRatioBlock];
    double b[kRatioBlock];
    std::int64_t bad[kRatioBlock];
};

// Bar i's value of the numerator: a[i], or a[i] * weight[i] with `Weighted`.
template <bool Weighted>
inline double numeratorAt(const double* a, const double* weight, Index i) {
    return Weighted ? a[i] * weight[i] : a[i];
}

// For the bars from `from` on (at least n), the numerator and b that enter less those that
// leave (0 for a bar where either is unusable), and the change in the count of such bars.
template <bool Weighted>
PM_STUDIES_KERNEL void sumStepsBody(const double* a, const double* weight, const double* b,
                                    Index from, Index count, int n, SumSteps& steps) {
    for (Index k = 0; k < count; ++k) {
        const Index i = from + k;
        const double x = numeratorAt<Weighted>(a, weight, i);
        const double xOld = numeratorAt<Weighted>(a, weight, i - n);
        const std::uint64_t ok = usableMask(x) & usableMask(b[i]);
        const std::uint64_t okOld = usableMask(xOld) & usableMask(b[i - n]);
        steps.a[k] = kept(x, ok) - kept(xOld, okOld);
        steps.b[k] = kept(b[i], ok) - kept(b[i - n], okOld);
        // One more where a bad bar enters, one fewer where one leaves.
        steps.bad[k] = static_cast<std::int64_t>(okOld & 1) - static_cast<std::int64_t>(ok & 1);
    }
}
template <bool Weighted>
PM_STUDIES_FORMS(sumSteps, compute, sumStepsBody<Weighted>);

// numerator[k] / denominator[k] in place; with `Guarded`, NaN where the denominator is 0 or NaN.
template <bool Guarded>
PM_STUDIES_KERNEL void quotientsBody(double* __restrict numerator,
                                     const double* __restrict denominator, Index count) {
    for (Index k = 0; k < count; ++k) {
        const double q = numerator[k] / denominator[k];
        if constexpr (Guarded) {
            // A zero (of either sign) or NaN denominator gives NaN.
            const std::uint64_t d = bitsOf(denominator[k]) & kMagnitude;
            const std::uint64_t none = d == 0 || d > kExponentBits ? ~std::uint64_t{0} : 0;
            numerator[k] = std::bit_cast<double>((bitsOf(q) & ~none) | (bitsOf(kNaN) & none));
        } else {
            numerator[k] = q;
        }
    }
}
template <bool Guarded>
PM_STUDIES_FORMS(quotients, compute, quotientsBody<Guarded>);

// The plain sums of the numerator and of b over the window of n values ending at i.
template <bool Weighted>
[[gnu::noinline]] std::pair<double, double> windowSums(const double* a, const double* weight,
                                                       const double* b, Index i, int n) {
    double sumA = 0;
    double sumB = 0;
    for (Index j = i - n + 1; j <= i; ++j) {
        sumA += numeratorAt<Weighted>(a, weight, j);
        sumB += b[j];
    }
    return {sumA, sumB};
}

// msum(a * weight, n)[i] / msum(b, n)[i] for every bar (a alone without `Weighted`), both sums
// in one pass with one count for the bars where either value is unusable (the ratio has none
// in a window holding one); the sums are taken afresh from the window every 512 bars that have
// a ratio. With `Guarded` the quotient is `guardedDiv`, else the plain division.
template <bool Weighted, bool Guarded>
Series ratioOfSums(const double* a, const double* weight, View b, Index size, int n) {
    Series out = blankColumn(static_cast<std::size_t>(size));
    if (n <= 0 || n > size || std::ssize(b) < size) {
        std::fill(out.begin(), out.end(), kNaN);
        return out;
    }
    std::fill(out.begin(), out.begin() + (n - 1), kNaN);
    double sumA = 0;
    double sumB = 0;
    std::int64_t bad = 0;
    for (Index i = 0; i < n; ++i) {
        const double x = numeratorAt<Weighted>(a, weight, i);
        const bool ok = usable(x) && usable(b[i]);
        sumA += ok ? x : 0.0;
        sumB += ok ? b[i] : 0.0;
        bad += !ok;
    }
    double denominator[kRatioBlock];
    out[n - 1] = bad == 0 ? sumA : kNaN;
    denominator[0] = sumB;
    quotients<Guarded>(&out[n - 1], denominator, 1);
    Index sinceExact = bad == 0 ? 1 : 0;  // bars with a ratio since the sums were fresh
    SumSteps steps;
    for (Index from = n; from < size; from += kRatioBlock) {
        const Index count = std::min(kRatioBlock, size - from);
        sumSteps<Weighted>(a, weight, b.data(), from, count, n, steps);
        double* numerator = out.data() + from;
        for (Index k = 0; k < count; ++k) {
            sumA += steps.a[k];
            sumB += steps.b[k];
            bad += steps.bad[k];
            sinceExact += bad == 0;
            if (sinceExact >= 512 && bad == 0) [[unlikely]] {
                sinceExact = 0;
                const auto [freshA, freshB] =
                    windowSums<Weighted>(a, weight, b.data(), from + k, n);
                sumA = freshA;
                sumB = freshB;
            }
            numerator[k] = bad == 0 ? sumA : kNaN;
            denominator[k] = sumB;
        }
        quotients<Guarded>(numerator, denominator, count);
    }
    return out;
}

}  // namespace

Series sma(View a, int n) {
    return movingMean(a, n, false);
}

Series msum(View a, int n) {
    return movingMean(a, n, true);
}

Series movingRatio(View a, View b, int n) {
    return ratioOfSums<false, true>(a.data(), nullptr, b, std::ssize(a), n);
}

Series ema(View a, int n) {
    return seededAverage(a, SeededAverage::ema(n));
}

Series rma(View a, int n) {
    return seededAverage(a, SeededAverage::rma(n));
}

Series wma(View a, int n) {
    Series out = blankColumn(a.size());  // the short form writes every bar
    if (withShortLength<kShortWeighted>(n, [&](auto length) {
            constexpr double scale = 2.0 / (length() * (length() + 1.0));
            shortSums<length(), true>(a.data(), std::ssize(a), out.data(), scale);
        })) {
        return out;
    }
    // By a product with the reciprocal of the weights' sum (within an ulp of the quotient), as
    // the simple average does.
    const double scale = 2.0 / (static_cast<double>(n) * (n + 1.0));
    moments::forEachWindow<false, true>(
        a, n, [&](Index i, const auto& sums) { out[i] = sums.weightedSum() * scale; },
        nanGapsOf(out));
    return out;
}

PM_STUDIES_KERNEL Series swmaBody(View a) {
    Series out = columnFrom(a.size(), 3);
    for (Index i = 3; i < std::ssize(a); ++i) {
        out[i] = (a[i - 3] + 2 * a[i - 2] + 2 * a[i - 1] + a[i]) / 6;
    }
    return out;
}

Series swma(View a) {
    return kernels::Kernel<swmaBody, kernels::Family::compute, false>::run(a);
}

Series vwma(View a, View volume, int n) {
    Series padded;  // a shorter volume reads as NaN
    if (volume.size() < a.size()) {
        padded.assign(a.size(), kNaN);
        std::copy(volume.begin(), volume.end(), padded.begin());
    }
    const View v = padded.empty() ? volume : View(padded);
    // The price times volume of each bar as the pass reads it (no column of products), and the
    // quotient of the two sums as they are (a zero volume gives what the division gives).
    Series out = blankColumn(a.size());  // the short form writes every bar
    if (blocks::volumeWeightedInto(a.data(), v.data(), std::ssize(a), n, out.data())) {
        return out;
    }
    ColumnPool::giveToLocal(std::move(out));
    return ratioOfSums<true, false>(a.data(), v.data(), v, std::ssize(a), n);
}

Series hma(View a, int n) {
    // 2 wma(n / 2) - wma(n) into the first column, then its weighted average.
    Scratch diff = wma(a, n / 2);
    {
        const Scratch full = wma(a, n);
        for (std::size_t i = 0; i < diff.size(); ++i) {
            diff[i] = 2 * diff[i] - full[i];
        }
    }
    return wma(diff, static_cast<int>(integerSqrt(std::max(n, 0))));
}

Series alma(View a, int n, double offset, double sigma) {
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    if (n <= 0 || n > size) {
        return out;
    }
    const double m = offset * (n - 1);
    const double s = n / sigma;
    std::vector<double> weights(n);
    double norm = 0;
    for (int j = 0; j < n; ++j) {
        weights[j] = std::exp(-(j - m) * (j - m) / (2 * s * s));
        norm += weights[j];
    }
    Index bad = 0;
    for (Index i = 0; i < size; ++i) {
        bad += !usable(a[i]);
        if (i >= n) {
            bad -= !usable(a[i - n]);
        }
        if (i < n - 1 || bad != 0) {
            continue;
        }
        double sum = 0;
        const Index first = i - n + 1;
        for (int j = 0; j < n; ++j) {
            sum += weights[j] * a[first + j];
        }
        out[i] = sum / norm;
    }
    return out;
}

Series maByName(std::string_view name, View a, int n, View volume) {
    if (name == "EMA") {
        return ema(a, n);
    }
    if (name == "SMMA (RMA)" || name == "RMA") {
        return rma(a, n);
    }
    if (name == "WMA") {
        return wma(a, n);
    }
    if (name == "VWMA") {
        return vwma(a, volume, n);
    }
    return sma(a, n);
}

Series dev(View a, int n) {
    Series out = sma(a, n);
    for (Index i = 0; i < std::ssize(a); ++i) {
        const double mean = out[i];
        if (std::isnan(mean)) {
            continue;
        }
        double sum = 0;
        for (Index j = i - n + 1; j <= i; ++j) {
            sum += std::fabs(a[j] - mean);
        }
        out[i] = sum / n;
    }
    return out;
}

namespace {

// The bar loop of `percentrank`, compiled for the vector instructions too.
PM_STUDIES_KERNEL
void percentrankIntoBody(const double* a, Index size, int n, double* __restrict out) {
    for (Index i = n; i < size; ++i) {
        out[i] = std::isnan(a[i]) ? kNaN : out[i] * 100.0 / n;
    }
}
PM_STUDIES_FORMS(percentrankInto, compute, percentrankIntoBody);

}  // namespace

Series percentrank(View a, int n) {
    Series out = column(a.size(), kNaN);
    if (n > 0) {
        rankCountsOf(a, n, out.data());
        percentrankInto(a.data(), std::ssize(a), n, out.data());
    }
    return out;
}

namespace {

// The sum of (j - (n - 1) / 2)^2 over a window, j = 0 ... n - 1: the regression's spread of x.
double positionSpread(int n) {
    const double dn = n;
    return dn * (dn * dn - 1) / 12;
}

}  // namespace

namespace {

// The least-squares line of every window of N values from the window itself, about its newest
// value (exact to rounding; a flat window's slope is exactly 0): its slope, or with `Line` its
// value `at` places after the window's centre. As the weighted `shortSums`, for short windows, with
// no branch; a window with an unusable value has none.
template <int N, bool Line>
PM_STUDIES_KERNEL void shortRegressionBody(const double* a, Index size, double* __restrict out,
                                           double at) {
    constexpr double centre = (N - 1) / 2.0;
    // The slope by a product with the reciprocal of the spread of x (within an ulp of the
    // quotient): a division per bar would cost more than the sums.
    const double perCross = 1.0 / (N * (N * N - 1.0) / 12);
    const double lineAt = at * perCross;
    std::fill(out, out + std::min<Index>(size, N - 1), kNaN);
    for (Index i = N - 1; i < size; ++i) {
        const double* first = a + i - (N - 1);
        const double anchor = first[N - 1];
        double cross = 0;
        double sum = 0;
        // Places j and N - 1 - j in one term of the cross sum (their weights are opposite), which
        // halves its products; the middle place of an odd window weighs 0 and enters as 0 * x,
        // which is 0, or NaN when x is not finite.
#pragma GCC unroll 32
        for (int j = 0; j < N / 2; ++j) {
            cross += (j - centre) * (first[j] - first[N - 1 - j]);
        }
        if constexpr (N % 2 == 1) {
            cross += 0.0 * first[N / 2];
        }
        if constexpr (Line) {
#pragma GCC unroll 32
            for (int j = 0; j < N; ++j) {
                sum += first[j] - anchor;
            }
        }
        const double value = Line ? anchor + sum * (1.0 / N) + cross * lineAt : cross * perCross;
        out[i] = value + (cross - cross) + (sum - sum);
    }
}
template <int N, bool Line>
PM_STUDIES_WIDE_FORMS(shortRegression, compute, shortRegressionBody<N, Line>);

}  // namespace

Series linreg(View a, int n, int offset) {
    Series out = blankColumn(a.size());  // the short forms write every bar
    if (blocks::lineInto(a.data(), std::ssize(a), n, (n - 1.0) / 2 - offset, out.data())) {
        return out;
    }
    // The windows too short for blocks (lineInto takes those from 4 bars on).
    if (withShortLength<3>(n, [&](auto length) {
            shortRegression<length(), true>(a.data(), std::ssize(a), out.data(),
                                            (n - 1.0) / 2 - offset);
        })) {
        return out;
    }
    // Where the line is read, from the window centre, over the spread of x: one product a bar.
    const double lineAt = ((n - 1.0) / 2 - offset) / positionSpread(n);
    moments::forEachWindow<false, true>(
        a, n, [&](Index i, const auto& sums) { out[i] = sums.mean() + sums.cross() * lineAt; },
        nanGapsOf(out));
    return out;
}

Series linregSlope(View a, int n) {
    Series out = blankColumn(a.size());  // the short form writes every bar
    if (withShortLength<kShortRegression>(n, [&](auto length) {
            shortRegression<length(), false>(a.data(), std::ssize(a), out.data(), 0);
        })) {
        return out;
    }
    const double perCross = 1.0 / positionSpread(n);
    moments::forEachWindow<false, true>(
        a, n, [&](Index i, const auto& sums) { out[i] = sums.cross() * perCross; }, nanGapsOf(out));
    return out;
}

Series trendCorrelation(View a, int n) {
    Series out = column(a.size(), kNaN);
    const double spreadX = positionSpread(n);
    if (!(spreadX > 0)) {
        return out;
    }
    moments::forEachWindow<true, true>(a, n, [&](Index i, const auto& sums) {
        const double spread = sums.spread();
        if (spread > 0) {
            out[i] = sums.cross() / std::sqrt(spread * spreadX);
        }
    });
    return out;
}

namespace {

// trueRangeOf for bars 1 .. size - 1, on whole vectors: whether a part is NaN is an unordered
// compare of doubles, which every form has (a compare of the bits as 64-bit integers needs
// SSE4.2, and the SSE2 form would stay scalar), and the choice is made on its mask.
PM_STUDIES_KERNEL void trueRangesIntoBody(const double* high, const double* low,
                                          const double* close, std::size_t size,
                                          double* __restrict out) {
    for (std::size_t i = 1; i < size; ++i) {
        const double range = high[i] - low[i];
        const double up = std::fabs(high[i] - close[i - 1]);
        const double down = std::fabs(low[i] - close[i - 1]);
        const bool gap = std::isunordered(range, up) | std::isnan(down);
        const double widest = std::max(std::max(range, up), down);
        out[i] = gap ? kNaN : widest;
    }
}
PM_STUDIES_FORMS(trueRangesInto, stream, trueRangesIntoBody);

}  // namespace

Series trueRange(const BarColumns& bars) {
    const std::size_t size = bars.size();
    Series out = blankColumn(size);
    if (size == 0) {
        return out;
    }
    const double* high = bars.high.data();
    const double* low = bars.low.data();
    const double* close = bars.close.data();
    out[0] = high[0] - low[0];
    trueRangesInto(high, low, close, size, out.data());
    return out;
}

namespace {

// By the exponent bits, which are all ones exactly for infinities and NaN: a count rather than
// a flag, as the sum of whole vectors of counts vectorises.
PM_STUDIES_KERNEL
std::uint64_t unusableInColumnBody(View a) {
    std::uint64_t found = 0;
    for (const double x : a) {
        found += unusableBit(x);
    }
    return found;
}
PM_STUDIES_KERNEL std::uint64_t unusableByTwosInColumnBody(View a) {
    return static_cast<std::uint64_t>(unusableByTwos(a.data(), std::ssize(a)));
}
PM_STUDIES_SPLIT_FORMS(unusableInColumn, compute, unusableByTwosInColumnBody, unusableInColumnBody);

}  // namespace

bool holdsUnusable(View a) {
    return unusableInColumn(a) != 0;
}

std::ptrdiff_t endOfUnusable(View a) {
    std::uint64_t left = unusableInColumn(a);
    std::ptrdiff_t end = 0;
    while (left != 0) {
        left -= !usable(a[static_cast<std::size_t>(end++)]);
    }
    return end;
}

PM_STUDIES_KERNEL void scaledLogsBody(std::span<double> values, double scale) {
    // ln x = k ln 2 + ln(1 + f) with x = 2^k (1 + f), sqrt(2) / 2 <= 1 + f < sqrt(2), and
    // ln(1 + f) = f - (f^2 / 2 - s (f^2 / 2 + R(s^2))) for s = f / (2 + f); R's coefficients and
    // the split of ln 2 are the usual minimax ones of the C libraries (error below one ulp).
    constexpr double lg1 = 6.666666666666735130e-01;
    constexpr double lg2 = 3.999999999940941908e-01;
    constexpr double lg3 = 2.857142874366239149e-01;
    constexpr double lg4 = 2.222219843214978396e-01;
    constexpr double lg5 = 1.818357216161805012e-01;
    constexpr double lg6 = 1.531383769920937332e-01;
    constexpr double lg7 = 1.479819860511658591e-01;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr std::uint64_t mantissaBits = 0x000f'ffff'ffff'ffffULL;
    constexpr std::uint64_t infinityBits = 0x7ff0'0000'0000'0000ULL;
    constexpr std::uint64_t oneBits = 0x3ff0'0000'0000'0000ULL;
    constexpr std::uint64_t twoTo52Bits = 0x4330'0000'0000'0000ULL;
    const auto choose = [](std::uint64_t mask, std::uint64_t yes, std::uint64_t no) {
        return (yes & mask) | (no & ~mask);
    };
    // The value is classed by its bits and every choice is a mask: comparisons and selects of
    // doubles could raise flags, so the compiler would keep them behind branches and the loop
    // off whole vectors.
    for (double& v : values) {
        const auto raw = std::bit_cast<std::uint64_t>(v);
        const std::uint64_t finitePositive = -std::uint64_t{raw - 1 < infinityBits - 1};
        // Subnormals (and zero) are scaled into the normal range first, by 2^54.
        const std::uint64_t tiny = raw >> 52 == 0;
        const double factor = std::bit_cast<double>(oneBits + (tiny * 54 << 52));
        const auto bits = std::bit_cast<std::uint64_t>(v * factor);
        const std::uint64_t mantissa = bits & mantissaBits;
        // Whether the mantissa is at least sqrt(2): then it is halved and k goes up by one.
        const std::uint64_t half = (mantissa + 0x0009'5f64'0000'0000ULL) & 0x0010'0000'0000'0000ULL;
        const double m = std::bit_cast<double>(mantissa | (half ^ oneBits));
        // k as a double, exactly: exponents written into the mantissa of 2^52.
        const std::uint64_t biased = (bits >> 52) + (half >> 52);
        const double k = std::bit_cast<double>(twoTo52Bits | biased) -
                         std::bit_cast<double>(twoTo52Bits | (1023 + tiny * 54));
        const double f = m - 1.0;
        const double s = f / (2.0 + f);
        const double z = s * s;
        const double w = z * z;
        const double t1 = w * (lg2 + w * (lg4 + w * lg6));
        const double t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
        const double r = t2 + t1;
        const double hfsq = 0.5 * f * f;
        const double ln = k * ln2Hi - ((hfsq - (s * (hfsq + r) + k * ln2Lo)) - f);
        // ln 0 = -infinity, ln infinity = infinity, NaN for the rest.
        const std::uint64_t zero = -std::uint64_t{raw << 1 == 0};
        const std::uint64_t infinite = -std::uint64_t{raw == infinityBits};
        const std::uint64_t other =
            choose(zero | infinite, choose(zero, infinityBits | 1ULL << 63, infinityBits),
                   std::bit_cast<std::uint64_t>(kNaN));
        v = std::bit_cast<double>(choose(finitePositive, std::bit_cast<std::uint64_t>(ln), other)) *
            scale;
    }
}

void scaledLogs(std::span<double> values, double scale) {
    kernels::Kernel<scaledLogsBody, kernels::Family::compute, false>::run(values, scale);
}

Series atr(const BarColumns& bars, int n) {
    return rma(trueRange(bars), n);
}

namespace {

// The bar loop of `rsi`: the two averages step together, a block of bars at a time, and then
// the block's quotients are taken on whole vectors.
PM_STUDIES_KERNEL
void rsiIntoBody(const double* a, Index size, int n, double* __restrict out) {
    constexpr Index kBlock = 256;
    RsiStep step(n);
    double up[kBlock];
    double down[kBlock];
    for (Index start = 0; start < size; start += kBlock) {
        const Index count = std::min(kBlock, size - start);
        for (Index k = 0; k < count; ++k) {
            const RsiStep::Averages averages = step.step(a[start + k]);
            up[k] = averages.up;
            down[k] = averages.down;
        }
        rsiOfEach(up, down, count, out + start);
    }
}
PM_STUDIES_FORMS(rsiInto, compute, rsiIntoBody);

}  // namespace

Series rsi(View a, int n) {
    // The two averages step together in one pass: the same operations as smoothing the two
    // columns of moves separately.
    Series out = blankColumn(a.size());
    rsiInto(a.data(), std::ssize(a), n, out.data());
    return out;
}

}  // namespace pm::market::ta

// --- Shared by the oscillator, channel, volatility and trend studies ---------------------------

namespace pm::market::ta {

Series divide(View a, View b) {
    return zip(a, b, guardedDiv);
}

Series standardError(View a, int n) {
    Series out = column(a.size(), kNaN);
    if (n <= 2) {
        return out;
    }
    const double spreadX = positionSpread(n);
    moments::forEachWindow<true, true>(a, n, [&](Index i, const auto& sums) {
        const double cross = sums.cross();
        out[i] = sums.spread() - cross * cross / spreadX;
    });
    moments::rootsOf(out, 1.0 / (n - 2.0));
    return out;
}

}  // namespace pm::market::ta
