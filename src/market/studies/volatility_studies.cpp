// The volatility family: ten studies of how much price moves; nine in a pane, the Volatility
// Index as a stop line over the price.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "core/calendar.h"
#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "market/studies/ta_moments.h"

namespace pm::market {

namespace {

using namespace ta;
using namespace builders;

StudyMeta volatilityMeta(std::string id, std::string name, std::string shortName,
                         std::vector<StudyInput> inputs, StudyPlot plot,
                         std::optional<int> precision = 2) {
    return {.id = std::move(id),
            .name = std::move(name),
            .shortName = std::move(shortName),
            .inputs = std::move(inputs),
            .plots = {std::move(plot)},
            .precision = precision};
}

StudyPlot plainPlot(std::string key, Argb color) {
    return {.key = std::move(key), .label = "Plot", .color = color};
}

using Index = std::ptrdiff_t;

// The bars whose logarithms are taken in one loop over whole vectors, after which the few that
// need the library's logarithm get it.
constexpr Index kLogBlock = 256;

// 2 atanh(s) = ln((1 + s) / (1 - s)) for |s| <= 1/16, by its series up to s^13 (the rest is
// below 1e-18 of the sum).
inline double twoAtanh(double s) {
    const double z = s * s;
    const double series =
        1 + z * (1.0 / 3 + z * (1.0 / 5 + z * (1.0 / 7 + z * (1.0 / 9 + z * (1.0 / 11 + z / 13)))));
    return 2 * s * series;
}

// For ln(a / b): s = (a - b) / (a + b), so that ln(a / b) = 2 atanh(s). Where a is positive and
// |s| <= 1/16 (a within about 13% of b) the difference is exact and the series converges fast:
// the logarithm stays within a few ulps even for a ratio a hair from 1, where ln(a) - ln(b)
// keeps only about 12 digits. Any other pair (NaN and infinities included) is `far` and takes
// the library's logarithms instead.
inline double logShift(double a, double b) {
    return (a - b) / (a + b);
}
inline std::int64_t far(double a, double s) {
    return !((a > 0) & (std::fabs(s) <= 1.0 / 16));
}

// ln(close[i] / close[i - 1]) into out; NaN on bar 0.
PM_STUDIES_KERNEL
void logReturnsIntoBody(const double* close, Index size, double* __restrict out) {
    if (size > 0) {
        out[0] = kNaN;
    }
    for (Index start = 1; start < size; start += kLogBlock) {
        const Index end = std::min(size, start + kLogBlock);
        std::int64_t farCount = 0;
        for (Index i = start; i < end; ++i) {
            const double s = logShift(close[i], close[i - 1]);
            out[i] = twoAtanh(s);
            farCount += far(close[i], s);
        }
        for (Index i = start; farCount != 0 && i < end; ++i) {
            if (far(close[i], logShift(close[i], close[i - 1]))) {
                out[i] = std::log(close[i] / close[i - 1]);
            }
        }
    }
}
PM_STUDIES_FORMS(logReturnsInto, compute, logReturnsIntoBody);

// ln(close[i] / close[i - 1]); NaN on bar 0.
Series logReturns(const BarColumns& bars) {
    Series out = blankColumn(bars.size());
    logReturnsInto(bars.close.data(), std::ssize(out), out.data());
    return out;
}

// q[i] = (r[i] / sqrt(spacing / day / daysPerYear))^2 in place over the log returns, bar 0 left.
PM_STUDIES_KERNEL
void squaredPerYearInPlaceBody(const double* times, Index size, double daysPerYear, double* q) {
    for (Index i = 1; i < size; ++i) {
        const double scaled =
            q[i] / std::sqrt((times[i] - times[i - 1]) / core::millisecondsPerDay / daysPerYear);
        q[i] = scaled * scaled;
    }
}
PM_STUDIES_FORMS(squaredPerYearInPlace, compute, squaredPerYearInPlaceBody);

// v = sqrt(v / divisor) * times for every value, a negative v read as 0; NaN stays NaN, or with
// `NanAsZero` reads as 0 too (as std::max(0.0, v) does).
template <bool NanAsZero>
PM_STUDIES_KERNEL void rootsOfShareInPlaceBody(double* v, Index size, double divisor,
                                               double times) {
    for (Index i = 0; i < size; ++i) {
        const double x = NanAsZero ? std::max(0.0, v[i]) : v[i] < 0 ? 0.0 : v[i];
        v[i] = std::sqrt(x / divisor) * times;
    }
}
template <bool NanAsZero>
PM_STUDIES_FORMS(rootsOfShareInPlace, compute, rootsOfShareInPlaceBody<NanAsZero>);

// out[i] = the sum of t over the last p bars up to i (from bar 0 while there are fewer), for
// finite t. Up to `kDirectSum` bars every window is summed afresh (a window of zeros sums to
// exactly 0), a block of bars at a time so the loop runs on whole vectors; longer windows slide
// a running sum that starts afresh from its window every few hundred bars, so its rounding
// never builds up.
constexpr int kDirectSum = 32;
PM_STUDIES_KERNEL
void trailingSumsIntoBody(const double* t, Index size, int p, double* __restrict out) {
    const Index head = std::min<Index>(size, p - 1);
    double sum = 0;
    for (Index i = 0; i < head; ++i) {
        sum += t[i];
        out[i] = sum;
    }
    if (p <= kDirectSum) {
        constexpr Index block = 512;
        for (Index from = head; from < size; from += block) {
            const Index to = std::min(size, from + block);
            for (Index i = from; i < to; ++i) {
                out[i] = t[i];
            }
            for (int k = 1; k < p; ++k) {
                for (Index i = from; i < to; ++i) {
                    out[i] += t[i - k];
                }
            }
        }
        return;
    }
    const Index period = std::max<Index>(256, p);
    for (Index i = head; i < size; ++i) {
        if ((i - head) % period == 0) {
            sum = 0;
            for (Index j = i - p + 1; j <= i; ++j) {
                sum += t[j];
            }
        } else {
            sum += t[i] - t[i - p];
        }
        out[i] = sum;
    }
}
PM_STUDIES_FORMS(trailingSumsInto, compute, trailingSumsIntoBody);

// The Garman-Klass variance of a bar per second of its spacing, scaled to a year, from the logs
// of its ratios high / low, close / open and (with closed hours, f > 0) open / previous close.
template <bool Closed>
double ohlcVariance(double highLow, double closeOpen, double openPrevious, double f, double seconds,
                    double yearSeconds) {
    double g = 0.5 * highLow * highLow - (2 * std::numbers::ln2 - 1) * closeOpen * closeOpen;
    if constexpr (Closed) {
        g = 0.12 * openPrevious * openPrevious / f + 0.88 * g / (1 - f);
    }
    return g / seconds * yearSeconds;
}

// The O-H-L-C terms of every bar: the variance, or 0 where it is not usable (bar 0 has no
// spacing), so an infinite bar adds nothing when it enters the running sum or when it leaves.
template <bool Closed>
PM_STUDIES_KERNEL void ohlcTermsIntoBody(const BarColumns& bars, double f, double yearSeconds,
                                         double* __restrict out) {
    const Index size = std::ssize(bars.close);
    const double* t = bars.times.data();
    const double* o = bars.open.data();
    const double* h = bars.high.data();
    const double* l = bars.low.data();
    const double* c = bars.close.data();
    const auto term = [](double v) { return usable(v) ? v : 0.0; };
    if (size > 0) {
        out[0] = 0;
    }
    for (Index start = 1; start < size; start += kLogBlock) {
        const Index end = std::min(size, start + kLogBlock);
        std::int64_t farCount = 0;
        for (Index i = start; i < end; ++i) {
            const double highLow = logShift(h[i], l[i]);
            const double closeOpen = logShift(c[i], o[i]);
            const double openPrevious = Closed ? logShift(o[i], c[i - 1]) : 0.0;
            out[i] = term(ohlcVariance<Closed>(twoAtanh(highLow), twoAtanh(closeOpen),
                                               twoAtanh(openPrevious), f, (t[i] - t[i - 1]) / 1000,
                                               yearSeconds));
            farCount +=
                far(h[i], highLow) | far(c[i], closeOpen) | (Closed ? far(o[i], openPrevious) : 0);
        }
        for (Index i = start; farCount != 0 && i < end; ++i) {
            if (far(h[i], logShift(h[i], l[i])) | far(c[i], logShift(c[i], o[i])) |
                (Closed ? far(o[i], logShift(o[i], c[i - 1])) : 0)) {
                const double openPrevious = Closed ? std::log(o[i]) - std::log(c[i - 1]) : 0.0;
                out[i] = term(ohlcVariance<Closed>(std::log(h[i]) - std::log(l[i]),
                                                   std::log(c[i]) - std::log(o[i]), openPrevious, f,
                                                   (t[i] - t[i - 1]) / 1000, yearSeconds));
            }
        }
    }
}
template <bool Closed>
PM_STUDIES_FORMS(ohlcTermsInto, compute, ohlcTermsIntoBody<Closed>);

// The spacing of bar i from the previous bar in milliseconds (i >= 1).
double spacingMs(const BarColumns& bars, std::size_t i) {
    return bars.times[i] - bars.times[i - 1];
}

// Values before `first` removed.
Series from(Series values, std::size_t first) {
    std::fill(values.begin(),
              values.begin() + static_cast<std::ptrdiff_t>(std::min(first, values.size())), kNaN);
    return values;
}

std::size_t nonNegative(int n) {
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

StudyPtr atrStudy() {
    return lineStudy(
        volatilityMeta(
            "atr", "Average True Range", "ATR",
            {integerInput("length", "Length", 14),
             StudyInput::choice("smoothing", "Smoothing", "RMA", {"RMA", "SMA", "EMA", "WMA"})},
            {.key = "atr", .label = "ATR", .color = 0xFFB71C1C}, std::nullopt),
        [](const BarColumns& bars, const StudyArgs& args) {
            return maByName(args.choice("smoothing"), trueRange(bars), args.integer("length"),
                            bars.volume);
        });
}

StudyPtr historicalVolatilityStudy() {
    return lineStudy(
        volatilityMeta("hv", "Historical Volatility", "HV", {integerInput("length", "Length", 10)},
                       {.key = "hv", .label = "HV", .color = 0xFF2196F3}),
        [](const BarColumns& bars, const StudyArgs& args) {
            double step = std::numeric_limits<double>::infinity();
            for (std::size_t i = 1; i < bars.size(); ++i) {
                step = std::min(step, spacingMs(bars, i));
            }
            const double per = step > core::millisecondsPerDay ? 7 : 1;
            const double factor = std::sqrt(365 / per) * 100;
            return stdev(Scratch(logReturns(bars)), args.integer("length"), true, factor);
        });
}

StudyPtr standardDeviationStudy() {
    return lineStudy(
        volatilityMeta("stdev", "Standard Deviation", "Standard Deviation",
                       {integerInput("periods", "Periods", 5),
                        StudyInput::decimal("deviations", "Deviations", 1.0, 0, 1000000000)},
                       plainPlot("stdev", 0xFF089981)),
        [](const BarColumns& bars, const StudyArgs& args) {
            return stdev(bars.close, args.integer("periods"), true, args.decimal("deviations"));
        });
}

StudyPtr standardErrorStudy() {
    return lineStudy(
        volatilityMeta("stderr", "Standard Error", "Standard Error",
                       {integerInput("length", "Length", 14, 3)}, plainPlot("stderr", 0xFFFF6D00)),
        [](const BarColumns& bars, const StudyArgs& args) {
            return standardError(bars.close, args.integer("length"));
        });
}

// The rate of change over `lookback` bars of the EMA of the bars' ranges, in percent, in one
// pass: each bar's quotient is taken while the average steps, beside its recursion. Once the
// average is seeded, each block of bars steps it without the per-bar tests while it sums the
// ranges beside the recursion; a block whose sum is not finite (an unusable range, or an overflow)
// is stepped again from its start with the tests (a fifth fewer instructions per bar, which counts
// when the core's issue slots are shared).
Series chaikinVolatility(const BarColumns& bars, int periods, int lookback) {
    constexpr std::size_t kBlock = 512;
    const std::size_t size = bars.size();
    Scratch averages = blankColumn(size);
    Series out = columnFrom(size, lookback < 0 ? size : static_cast<std::size_t>(lookback));
    SeededAverage average = SeededAverage::ema(periods);
    const double* high = bars.high.data();
    const double* low = bars.low.data();
    std::size_t i = 0;
    for (; i < std::min(size, static_cast<std::size_t>(std::max(lookback, 0))); ++i) {
        averages[i] = average.step(high[i] - low[i]);
    }
    if (lookback < 0) {
        return out;
    }
    // A zero earlier average range gives no value rather than an infinity.
    const auto change = [&](std::size_t k, double now) {
        averages[k] = now;
        const double before = averages[k - lookback];
        out[k] = guardedDiv((now - before) * 100, before);
    };
    for (; i < size && !average.seeded(); ++i) {
        change(i, average.step(high[i] - low[i]));
    }
    for (; i < size; i += kBlock) {
        const std::size_t end = std::min(size, i + kBlock);
        const SeededAverage before = average;
        double checked = 0;
        for (std::size_t k = i; k < end; ++k) {
            const double range = high[k] - low[k];
            checked += range;
            change(k, average.stepUsable(range));
        }
        if (!usable(checked)) [[unlikely]] {
            average = before;
            for (std::size_t k = i; k < end; ++k) {
                change(k, average.stepSeeded(high[k] - low[k]));
            }
        }
    }
    return out;
}

StudyPtr chaikinVolatilityStudy() {
    StudyMeta meta = volatilityMeta("chaikinvol", "Chaikin Volatility", "Chaikin Volatility",
                                    {integerInput("periods", "Periods", 10),
                                     integerInput("rocLookback", "Rate of Change Lookback", 10)},
                                    plainPlot("chv", 0xFFAB47BC), std::nullopt);
    meta.bands = {{.key = "zero", .label = "Zero", .value = 0, .color = kGray}};
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        return chaikinVolatility(bars, args.integer("periods"), args.integer("rocLookback"));
    });
}

StudyPtr relativeVolatilityStudy() {
    StudyMeta meta = volatilityMeta("rvi", "Relative Volatility Index", "RVI",
                                    {integerInput("length", "StdDev Length", 10)},
                                    {.key = "rvi", .label = "RVI", .color = 0xFF7E57C2});
    meta.bands = {{.key = "upper", .label = "Upper Band", .value = 80, .color = kGray},
                  {.key = "middle", .label = "Middle Band", .value = 50, .color = 0x80787B86},
                  {.key = "lower", .label = "Lower Band", .value = 20, .color = kGray}};
    meta.fills = {{.from = "upper", .to = "lower", .color = withAlpha(0xFF7E57C2, 0.1)}};
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        // The deviations, then one pass: the change, the up and down deviations and their two
        // averages, stepping together (the steps of `ema`, so the same values).
        Series out = stdev(bars.close, args.integer("length"));
        SeededAverage upAverage = SeededAverage::ema(14);
        SeededAverage downAverage = SeededAverage::ema(14);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double c = i > 0 ? bars.close[i] - bars.close[i - 1] : kNaN;
            const double sd = out[i];
            const double up = upAverage.step(!std::isnan(c) && !(c > 0) ? 0.0 : sd);
            const double down = downAverage.step(c > 0 ? 0.0 : sd);
            // U + D = 0 (no movement over the smoothing) is 0 / 0: NaN.
            out[i] = up / (up + down) * 100;
        }
        return out;
    });
}

StudyPtr closeToCloseStudy() {
    return lineStudy(
        volatilityMeta("volcc", "Volatility Close-to-Close", "Volatility Close-to-Close",
                       {integerInput("periods", "Periods", 10, 2),
                        integerInput("daysPerYear", "Days Per Year", 252, 1, 366)},
                       plainPlot("vol", 0xFF2196F3)),
        [](const BarColumns& bars, const StudyArgs& args) {
            const int periods = args.integer("periods");
            const double annual = std::sqrt(static_cast<double>(args.integer("daysPerYear"))) * 100;
            // The sample standard deviation of the log returns. Every window before bar `periods`
            // holds bar 0, whose return is NaN, so it has no value.
            return stdev(Scratch(logReturns(bars)), periods, false, annual);
        });
}

StudyPtr zeroTrendStudy() {
    const char* name = "Volatility Zero Trend Close-to-Close";
    return lineStudy(volatilityMeta("volztcc", name, name,
                                    {integerInput("periods", "Periods", 10, 1, 10000),
                                     integerInput("daysPerYear", "Days Per Year", 252, 1, 5000)},
                                    plainPlot("vol", 0xFF2196F3)),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         const int periods = args.integer("periods");
                         const double daysPerYear =
                             static_cast<double>(args.integer("daysPerYear"));
                         Series returns = logReturns(bars);
                         squaredPerYearInPlace(bars.times.data(), std::ssize(returns), daysPerYear,
                                               returns.data());
                         const Scratch q(std::move(returns));
                         Series out = msum(q, periods);
                         // A sum of squares that the running sum's rounding takes a hair below
                         // zero is 0, not the NaN of its root.
                         rootsOfShareInPlace<false>(out.data(), std::ssize(out), periods, 100);
                         return from(std::move(out), nonNegative(periods));
                     });
}

StudyPtr ohlcVolatilityStudy() {
    const char* name = "Volatility O-H-L-C";
    return lineStudy(volatilityMeta("volohlc", name, name,
                                    {integerInput("periods", "Periods", 10),
                                     StudyInput::decimal("marketClosedPercentage",
                                                         "Market Closed Percentage", 0.0, 0, 0.999),
                                     integerInput("daysPerYear", "Days Per Year", 252, 1, 5000)},
                                    plainPlot("vol", 0xFFFF5252)),
                     [](const BarColumns& bars, const StudyArgs& args) {
                         const int periods = args.integer("periods");
                         const double f = args.decimal("marketClosedPercentage");
                         const double yearSeconds =
                             static_cast<double>(args.integer("daysPerYear")) * 86'400;
                         const Index size = std::ssize(bars.close);
                         const Scratch terms = [&] {
                             Series t = blankColumn(bars.size());
                             if (f > 0) {
                                 ohlcTermsInto<true>(bars, f, yearSeconds, t.data());
                             } else {
                                 ohlcTermsInto<false>(bars, f, yearSeconds, t.data());
                             }
                             return t;
                         }();
                         Series out = blankColumn(bars.size());
                         trailingSumsInto(terms.data(), size, periods, out.data());
                         rootsOfShareInPlace<true>(out.data(), size, periods, 100);
                         return out;
                     });
}

// The stop-and-reverse line that trails the swing's extreme close by a multiple of the ATR.
Series volatilityIndex(const BarColumns& bars, int n, double m, bool exponential) {
    const std::size_t size = bars.size();
    Series out = column(size, kNaN);
    std::int64_t k = 0;
    double prev = kNaN;
    double ext = kNaN;
    double stop = kNaN;
    bool isLong = true;
    double last = kNaN;
    double atr = kNaN;
    double e = kNaN;
    std::vector<double> ranges;
    double rangeSum = 0;  // of the first n entries of `ranges`, for the seed
    const auto nextAtr = [&](double tr) {
        if (!exponential) {
            return tr / n + (1 - 1.0 / n) * atr;
        }
        ranges.push_back(tr);
        if (std::ssize(ranges) <= n) {
            rangeSum += tr;
        }
        if (std::ssize(ranges) < n) {
            return kNaN;
        }
        e = std::isnan(e) ? rangeSum / n : (tr - e) * 2 / (n + 1) + e;
        return e;
    };
    for (std::size_t i = 0; i < size; ++i) {
        const double high = bars.high[i];
        const double low = bars.low[i];
        const double close = bars.close[i];
        // A bar without usable prices is a gap: no value, and the swing and the average true
        // range carry on past it instead of turning NaN (or infinite) for good.
        if (!usable(high) || !usable(low) || !usable(close)) {
            continue;
        }
        if (close == prev) {
            out[i] = last;
            continue;
        }
        const double tr =
            std::isnan(prev) ? kNaN : std::max(high - low, std::max(high - prev, prev - low));
        if (k == 1) {
            atr = high - low;
            ext = close;
        } else if (k < n) {
            atr = atr + tr;
            if (std::isnan(ext) || close > ext) {
                ext = close;
            }
        } else if (k == n) {
            atr = (atr + tr) / n;
            if (close > ext) {
                ext = close;
            }
            isLong = true;
            stop = ext - atr * m;
        } else {
            out[i] = last = stop;
            atr = nextAtr(tr);
            const double a = atr * m;
            if (isLong && !(close < stop)) {
                ext = std::isnan(ext) ? ext : std::max(ext, close);
                stop = ext - a;
            } else if (isLong) {
                stop = close + a;
                ext = close;
                isLong = false;
            } else if (close > stop) {
                stop = close - a;
                ext = close;
                isLong = true;
            } else {
                ext = std::isnan(ext) ? ext : std::min(ext, close);
                stop = ext + a;
            }
        }
        ++k;
        prev = close;
    }
    return out;
}

StudyPtr volatilityIndexStudy() {
    StudyMeta meta = volatilityMeta("volindex", "Volatility Index", "Volatility Index",
                                    {integerInput("periods", "Periods", 10),
                                     StudyInput::decimal("atrMult", "ATR Mult", 3.0, 0, 1000000000),
                                     StudyInput::choice("method", "Method", "Wilder Smoothing",
                                                        {"Exponential", "Wilder Smoothing"})},
                                    plainPlot("vi", 0xFFFF5252), std::nullopt);
    meta.overlay = true;
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        return volatilityIndex(bars, args.integer("periods"), args.decimal("atrMult"),
                               args.choice("method") == "Exponential");
    });
}

}  // namespace

const StudyList& volatilityStudies() {
    static const StudyList list = {
        atrStudy(),
        historicalVolatilityStudy(),
        standardDeviationStudy(),
        standardErrorStudy(),
        chaikinVolatilityStudy(),
        relativeVolatilityStudy(),
        closeToCloseStudy(),
        zeroTrendStudy(),
        ohlcVolatilityStudy(),
        volatilityIndexStudy(),
    };
    return list;
}

}  // namespace pm::market
