// The volatility family: ten studies of how much price moves; nine in a pane, the Volatility
// Index as a stop line over the price.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/calendar.h"
#include "market/studies/study_builders.h"
#include "market/studies/study_families.h"
#include "market/studies/ta.h"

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

// ln(close[i] / close[i - 1]); NaN on bar 0.
Series logReturns(const BarColumns& bars) {
    Series out = column(bars.size(), kNaN);
    for (std::size_t i = 1; i < out.size(); ++i) {
        out[i] = std::log(bars.close[i] / bars.close[i - 1]);
    }
    return out;
}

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
            return map1(stdev(logReturns(bars), args.integer("length")),
                        [factor](double s) { return s * factor; });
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

StudyPtr chaikinVolatilityStudy() {
    StudyMeta meta = volatilityMeta("chaikinvol", "Chaikin Volatility", "Chaikin Volatility",
                                    {integerInput("periods", "Periods", 10),
                                     integerInput("rocLookback", "Rate of Change Lookback", 10)},
                                    plainPlot("chv", 0xFFAB47BC), std::nullopt);
    meta.bands = {{.key = "zero", .label = "Zero", .value = 0, .color = kGray}};
    return lineStudy(std::move(meta), [](const BarColumns& bars, const StudyArgs& args) {
        const Scratch e = ema(zip(bars.high, bars.low, [](double h, double l) { return h - l; }),
                              args.integer("periods"));
        const Scratch p = shift(e, args.integer("rocLookback"));
        // A zero earlier average range gives no value rather than an infinity.
        return zip(e, p, [](double now, double before) {
            return guardedDiv((now - before) * 100, before);
        });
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
            // The sample standard deviation of the log returns.
            const Scratch s = stdev(logReturns(bars), periods, false);
            return from(map1(s, [annual](double x) { return x * annual; }), nonNegative(periods));
        });
}

StudyPtr zeroTrendStudy() {
    const char* name = "Volatility Zero Trend Close-to-Close";
    return lineStudy(
        volatilityMeta("volztcc", name, name,
                       {integerInput("periods", "Periods", 10, 1, 10000),
                        integerInput("daysPerYear", "Days Per Year", 252, 1, 5000)},
                       plainPlot("vol", 0xFF2196F3)),
        [](const BarColumns& bars, const StudyArgs& args) {
            const int periods = args.integer("periods");
            const double daysPerYear = static_cast<double>(args.integer("daysPerYear"));
            const Scratch r = logReturns(bars);
            Series q = column(r.size(), kNaN);
            for (std::size_t i = 1; i < q.size(); ++i) {
                const double scaled =
                    r[i] / std::sqrt(spacingMs(bars, i) / core::millisecondsPerDay / daysPerYear);
                q[i] = scaled * scaled;
            }
            return from(map1(msum(q, periods),
                             [periods](double s) { return std::sqrt(s / periods) * 100; }),
                        nonNegative(periods));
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
                         const std::size_t size = bars.size();
                         Series v = column(size, kNaN);
                         for (std::size_t i = 1; i < size; ++i) {
                             const double o = std::log(bars.open[i]);
                             const double h = std::log(bars.high[i]);
                             const double l = std::log(bars.low[i]);
                             const double c = std::log(bars.close[i]);
                             double g = 0.5 * (h - l) * (h - l) -
                                        (2 * std::numbers::ln2 - 1) * (c - o) * (c - o);
                             if (f > 0) {
                                 const double pc = std::log(bars.close[i - 1]);
                                 g = 0.12 * (o - pc) * (o - pc) / f + 0.88 * g / (1 - f);
                             }
                             v[i] = g / (spacingMs(bars, i) / 1000) * yearSeconds;
                         }
                         // An unusable term counts as 0 both when it enters and when it leaves the
                         // sum, so an infinite bar cannot spoil the rest of the line.
                         const auto term = [&](std::size_t i) { return usable(v[i]) ? v[i] : 0.0; };
                         Series out = column(size, kNaN);
                         double sum = 0;
                         for (std::size_t i = 0; i < size; ++i) {
                             sum += term(i);
                             if (periods >= 0 && i >= static_cast<std::size_t>(periods)) {
                                 sum -= term(i - static_cast<std::size_t>(periods));
                             }
                             out[i] = std::sqrt(std::max(0.0, sum) / periods) * 100;
                         }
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
