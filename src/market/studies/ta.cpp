#include "market/studies/ta.h"

#include "market/studies/ta_moments.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace pm::market::ta {

namespace {

using Index = std::ptrdiff_t;

// The longest window whose weighted average is summed afresh at every bar.
constexpr int kShortWeighted = 12;
// The same for the least-squares line.
constexpr int kShortRegression = 16;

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
    Series out = column(a.size(), kNaN);
    if (k < 0) {
        return out;
    }
    for (Index i = k; i < std::ssize(a); ++i) {
        out[i] = a[i - k];
    }
    return out;
}

Series change(View a, int k) {
    Series out = column(a.size(), kNaN);
    if (k < 1) {
        return out;
    }
    for (Index i = k; i < std::ssize(a); ++i) {
        out[i] = a[i] - a[i - k];
    }
    return out;
}

namespace {

// The moving mean, or the moving sum taken as the mean times n. An unusable value goes into
// the running sum as 0 (and into the count of unusable values), which adds exactly nothing and
// keeps the loop free of branches.
Series movingMean(View a, int n, bool timesLength) {
    const Index size = std::ssize(a);
    Series out = column(a.size(), kNaN);
    if (n <= 0) {
        return out;
    }
    // The mean by a product with 1 / n (within an ulp of the quotient), the sum as it is.
    const double scale = timesLength ? 1.0 : 1.0 / n;
    double sum = 0;
    Index bad = 0;
    const auto step = [&](double x, int sign) {
        const bool ok = usable(x);
        sum += sign * (ok ? x : 0.0);
        bad += sign * !ok;
    };
    for (Index i = 0; i < std::min<Index>(size, n - 1); ++i) {
        step(a[i], 1);
    }
    for (Index i = n - 1; i < size; ++i) {
        step(a[i], 1);
        if (i >= n) {
            step(a[i - n], -1);
        }
        out[i] = bad == 0 ? sum * scale : kNaN;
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

// divide(msum(a, n)[i], msum(b, n)[i]) for every bar, a's values read by `valueA(j)`: both sums
// in one branch-free pass, with one count for the bars where either value is unusable (the
// ratio has none in a window holding one), taken afresh from the window every 512 bars.
template <class ValueA, class Divide>
Series ratioOfSumsBy(Index size, ValueA valueA, View b, int n, Divide divide) {
    Series out = column(static_cast<std::size_t>(size), kNaN);
    if (n <= 0 || std::ssize(b) < size) {
        return out;
    }
    double sumA = 0;
    double sumB = 0;
    Index bad = 0;
    const auto step = [&](Index j, int sign) {
        const double x = valueA(j);
        const bool ok = usable(x) && usable(b[j]);
        sumA += sign * (ok ? x : 0.0);
        sumB += sign * (ok ? b[j] : 0.0);
        bad += sign * !ok;
    };
    for (Index i = 0; i < std::min<Index>(size, n - 1); ++i) {
        step(i, 1);
    }
    Index sinceExact = 0;
    for (Index i = n - 1; i < size; ++i) {
        step(i, 1);
        if (i >= n) {
            step(i - n, -1);
        }
        if (bad != 0) {
            continue;
        }
        if (++sinceExact >= 512) {
            sinceExact = 0;
            sumA = 0;
            sumB = 0;
            for (Index j = i - n + 1; j <= i; ++j) {
                sumA += valueA(j);
                sumB += b[j];
            }
        }
        out[i] = divide(sumA, sumB);
    }
    return out;
}

template <class Divide>
Series ratioOfSums(View a, View b, int n, Divide divide) {
    return ratioOfSumsBy(
        std::ssize(a), [a](Index j) { return a[j]; }, b, n, divide);
}

}  // namespace

Series sma(View a, int n) {
    return movingMean(a, n, false);
}

Series msum(View a, int n) {
    return movingMean(a, n, true);
}

Series movingRatio(View a, View b, int n) {
    return ratioOfSums(a, b, n, guardedDiv);
}

Series ema(View a, int n) {
    return seededAverage(a, SeededAverage::ema(n));
}

Series rma(View a, int n) {
    return seededAverage(a, SeededAverage::rma(n));
}

namespace {

// The weighted average of every window of N values, each from the window itself (N products
// with a fixed sum order, exact to rounding): for short windows this costs less than the
// running sums, and the loop over bars runs on whole vectors. A window with an unusable value
// sums to a non-finite value and has none.
template <int N>
PM_STUDIES_VECTOR_CLONES void shortWeighted(const double* a, Index size, double* __restrict out) {
    constexpr double scale = 2.0 / (N * (N + 1.0));
    std::fill(out, out + std::min<Index>(size, N - 1), kNaN);
    for (Index i = N - 1; i < size; ++i) {
        const double* first = a + i - (N - 1);
        double sum = 0;
#pragma GCC unroll 16
        for (int j = 0; j < N; ++j) {
            sum += (j + 1.0) * first[j];
        }
        // sum - sum is 0, or NaN for a non-finite sum: no branch, so the loop vectorises.
        out[i] = sum * scale + (sum - sum);
    }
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

}  // namespace

Series wma(View a, int n) {
    Series out = blankColumn(a.size());  // the short form writes every bar
    if (withShortLength<kShortWeighted>(n, [&](auto length) {
            shortWeighted<length()>(a.data(), std::ssize(a), out.data());
        })) {
        return out;
    }
    std::fill(out.begin(), out.end(), kNaN);
    // By a product with the reciprocal of the weights' sum (within an ulp of the quotient), as
    // the simple average does.
    const double scale = 2.0 / (static_cast<double>(n) * (n + 1.0));
    moments::forEachWindow<false, true>(
        a, n, [&](Index i, const auto& sums) { out[i] = sums.weightedSum() * scale; });
    return out;
}

Series swma(View a) {
    Series out = column(a.size(), kNaN);
    for (Index i = 3; i < std::ssize(a); ++i) {
        out[i] = (a[i - 3] + 2 * a[i - 2] + 2 * a[i - 1] + a[i]) / 6;
    }
    return out;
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
    return ratioOfSumsBy(
        std::ssize(a), [a, v](Index j) { return a[j] * v[j]; }, v, n,
        [](double x, double y) { return x / y; });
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

using Keys = std::int16_t __attribute__((vector_size(32)));
constexpr int kKeyLanes = 16;
constexpr std::int16_t kNaNKey = std::numeric_limits<std::int16_t>::max();

// Keys in 16 bits that keep the order of the values (x <= y gives key(x) <= key(y)), NaN above
// every other: a finite value by its place between the smallest and largest finite values, an
// infinity at either end.
PM_STUDIES_VECTOR_CLONES
void orderKeysOf(const double* a, Index size, std::int16_t* __restrict keys) {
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
        // (x - lo) * scale rounds monotonically; truncating a value from 0 up is its floor.
        const double place = std::clamp((x - lo) * scale, 0.0, 65530.0);
        const int finiteKey = -32767 + static_cast<int>(std::isfinite(x) ? place : 0.0);
        const int key = std::isnan(x)                                   ? kNaNKey
                        : x == -std::numeric_limits<double>::infinity() ? -32768
                        : x == std::numeric_limits<double>::infinity()  ? 32766
                                                                        : finiteKey;
        keys[i] = static_cast<std::int16_t>(key);
    }
}

// The counts from the keys, sixteen bars at a time, lane k of a vector holding bar i + k's:
// a window key below the bar's key is a smaller value, one above a larger; only an equal key
// leaves it open, and a bar with one in its window is counted again from the values (so without
// one, the keys below are the count).
PM_STUDIES_VECTOR_CLONES
void rankCountsByKeys(const double* a, const std::int16_t* keys, Index size, Index n,
                      double* __restrict counts) {
    Index i = n;
    for (; i + kKeyLanes <= size; i += kKeyLanes) {
        Keys x;
        std::memcpy(&x, keys + i, sizeof x);
        Keys below = {};
        Keys equal = {};
        const std::int16_t* window = keys + i - n;
        for (Index j = 0; j < n; ++j) {
            Keys v;
            std::memcpy(&v, window + j, sizeof v);
            below -= v < x;  // a true compare is -1 in every bit
            equal |= v == x;
        }
        for (int k = 0; k < kKeyLanes; ++k) {
            counts[i + k] = equal[k] != 0
                                ? static_cast<double>(countAtMost(a + i + k - n, n, a[i + k]))
                                : static_cast<double>(below[k]);
        }
    }
    if (i < size) {
        rankCounts(a, i, size, n, counts + i);
    }
}

// The bar loop of `percentrank`, compiled for the vector instructions too.
PM_STUDIES_VECTOR_CLONES
void percentrankInto(const double* a, Index size, int n, double* __restrict out) {
    for (Index i = n; i < size; ++i) {
        out[i] = std::isnan(a[i]) ? kNaN : out[i] * 100.0 / n;
    }
}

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
// value `at` places after the window's centre. As `shortWeighted`, for short windows, with no
// branch; a window with an unusable value has none.
template <int N, bool Line>
PM_STUDIES_VECTOR_CLONES void shortRegression(const double* a, Index size, double* __restrict out,
                                              double at) {
    constexpr double centre = (N - 1) / 2.0;
    constexpr double spreadX = N * (N * N - 1.0) / 12;
    std::fill(out, out + std::min<Index>(size, N - 1), kNaN);
    for (Index i = N - 1; i < size; ++i) {
        const double* first = a + i - (N - 1);
        const double anchor = first[N - 1];
        double cross = 0;
        double sum = 0;
#pragma GCC unroll 16
        for (int j = 0; j < N; ++j) {
            const double d = first[j] - anchor;
            cross += (j - centre) * d;
            sum += d;
        }
        const double slope = cross / spreadX;
        const double value = Line ? anchor + sum * (1.0 / N) + slope * at : slope;
        out[i] = value + (cross - cross) + (sum - sum);
    }
}

}  // namespace

Series linreg(View a, int n, int offset) {
    Series out = blankColumn(a.size());  // the short form writes every bar
    if (withShortLength<kShortRegression>(n, [&](auto length) {
            shortRegression<length(), true>(a.data(), std::ssize(a), out.data(),
                                            (n - 1.0) / 2 - offset);
        })) {
        return out;
    }
    std::fill(out.begin(), out.end(), kNaN);
    const double spreadX = positionSpread(n);
    const double at = (n - 1.0) / 2 - offset;  // where the line is read, from the window centre
    moments::forEachWindow<false, true>(a, n, [&](Index i, const auto& sums) {
        out[i] = sums.mean() + sums.cross() / spreadX * at;
    });
    return out;
}

Series linregSlope(View a, int n) {
    Series out = blankColumn(a.size());  // the short form writes every bar
    if (withShortLength<kShortRegression>(n, [&](auto length) {
            shortRegression<length(), false>(a.data(), std::ssize(a), out.data(), 0);
        })) {
        return out;
    }
    std::fill(out.begin(), out.end(), kNaN);
    const double spreadX = positionSpread(n);
    moments::forEachWindow<false, true>(
        a, n, [&](Index i, const auto& sums) { out[i] = sums.cross() / spreadX; });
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
    for (std::size_t i = 1; i < size; ++i) {
        const double range = high[i] - low[i];
        const double up = std::fabs(high[i] - close[i - 1]);
        const double down = std::fabs(low[i] - close[i - 1]);
        const bool none = std::isnan(range) || std::isnan(up) || std::isnan(down);
        const double widest = std::max(std::max(range, up), down);
        out[i] = none ? kNaN : widest;
    }
    return out;
}

Series atr(const BarColumns& bars, int n) {
    return rma(trueRange(bars), n);
}

namespace {

// The bar loop of `rsi`: the two averages step together, a block of bars at a time, and then
// the block's quotients are taken on whole vectors.
PM_STUDIES_VECTOR_CLONES
void rsiInto(const double* a, Index size, int n, double* __restrict out) {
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
