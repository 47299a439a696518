// The strategy language's 49 built-in functions on columns: the chart's own kernels where there
// is one, small kernels of our own for the rest. NaN is na throughout.

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "floor_server/strategy_eval.h"
#include "market/studies/ta.h"

namespace pm::floor {

namespace sl = strategy_language;
namespace ta = market::ta;

namespace {

using Series = std::vector<double>;
using Args = std::vector<Series>;

bool na(double x) {
    return std::isnan(x);
}

struct Call {
    const sl::CallOpExpr& e;
    const Args& args;
    const BarColumnsOf& bars;

    std::size_t n() const { return bars.size(); }
    const Series& s(std::size_t k) const { return args.at(k); }
    // A length, count or constant argument: a constant column, read at its last value.
    double constant(std::size_t k) const {
        if (k < args.size() && !args[k].empty()) {
            return args[k].back();
        }
        const auto& params = e.function->params;
        if (k < params.size() && params[k].defaultValue) {
            return *params[k].defaultValue;
        }
        return kNa;
    }
    int length(std::size_t k) const {
        const double v = constant(k);
        return na(v) ? 0 : static_cast<int>(std::lround(v));
    }
};

Series map2(const Series& a, const Series& b, const std::function<double(double, double)>& f) {
    Series out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = f(a[i], b[i]);
    return out;
}

Series rising(const Series& a, int n, bool up) {
    Series out(a.size(), kNa);
    for (std::size_t i = static_cast<std::size_t>(std::max(n, 1)); i < a.size(); ++i) {
        bool all = true;
        bool known = true;
        for (int k = 0; k < n; ++k) {
            const double x = a[i - k], y = a[i - k - 1];
            if (na(x) || na(y)) {
                known = false;
                break;
            }
            if (up ? !(x > y) : !(x < y))
                all = false;
        }
        out[i] = known ? (all ? 1 : 0) : kNa;
    }
    return out;
}

Series cross(const Series& a, const Series& b, int which) {  // 1 over, -1 under, 0 either
    Series out(a.size(), kNa);
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (na(a[i]) || na(b[i]) || na(a[i - 1]) || na(b[i - 1]))
            continue;
        const bool over = a[i] > b[i] && a[i - 1] <= b[i - 1];
        const bool under = a[i] < b[i] && a[i - 1] >= b[i - 1];
        out[i] = (which == 1 ? over : which == -1 ? under : over || under) ? 1 : 0;
    }
    return out;
}

Series barssince(const Series& c) {
    Series out(c.size(), kNa);
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == 1)
            last = i;
        if (last)
            out[i] = static_cast<double>(i - *last);
    }
    return out;
}

Series valuewhen(const Series& c, const Series& src, int occurrence) {
    Series out(c.size(), kNa);
    std::vector<double> hits;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] == 1)
            hits.push_back(src[i]);
        if (static_cast<int>(hits.size()) > occurrence) {
            out[i] = hits[hits.size() - 1 - static_cast<std::size_t>(occurrence)];
        }
    }
    return out;
}

// The pivot's value, known `right` bars after it, at the bar where it becomes known.
Series pivot(const Series& a, int left, int right, bool high) {
    Series out(a.size(), kNa);
    for (std::size_t i = static_cast<std::size_t>(left + right); i < a.size(); ++i) {
        const std::size_t p = i - static_cast<std::size_t>(right);
        const double v = a[p];
        if (na(v))
            continue;
        bool is = true;
        for (std::size_t k = p - static_cast<std::size_t>(left); k <= i && is; ++k) {
            if (k == p)
                continue;
            if (na(a[k]) || (high ? a[k] >= v : a[k] <= v))
                is = false;
        }
        if (is)
            out[i] = v;
    }
    return out;
}

Series stoch(const Series& src, const Series& high, const Series& low, int n) {
    const Series hh = ta::highest(high, n);
    const Series ll = ta::lowest(low, n);
    Series out(src.size(), kNa);
    for (std::size_t i = 0; i < src.size(); ++i) {
        out[i] = 100 * ta::guardedDiv(src[i] - ll[i], hh[i] - ll[i]);
    }
    return out;
}

Series cci(const Series& src, int n) {
    const Series mean = ta::sma(src, n);
    const Series d = ta::dev(src, n);
    Series out(src.size(), kNa);
    for (std::size_t i = 0; i < src.size(); ++i) {
        out[i] = ta::guardedDiv(src[i] - mean[i], 0.015 * d[i]);
    }
    return out;
}

Series mfi(const Series& src, const BarColumnsOf& b, int n) {
    const std::size_t size = src.size();
    Series up(size, 0), down(size, 0);
    for (std::size_t i = 1; i < size; ++i) {
        const double flow = src[i] * b.volume[i];
        if (src[i] > src[i - 1])
            up[i] = flow;
        if (src[i] < src[i - 1])
            down[i] = flow;
    }
    const Series u = ta::msum(up, n), d = ta::msum(down, n);
    Series out(size, kNa);
    for (std::size_t i = static_cast<std::size_t>(n); i < size; ++i) {
        out[i] = 100 - 100 / (1 + ta::guardedDiv(u[i], d[i]));
        if (d[i] == 0 && u[i] > 0)
            out[i] = 100;
    }
    return out;
}

Series obv(const BarColumnsOf& b) {
    Series out(b.size(), kNa);
    double sum = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i > 0) {
            sum += b.close[i] > b.close[i - 1]   ? b.volume[i]
                   : b.close[i] < b.close[i - 1] ? -b.volume[i]
                                                 : 0;
        }
        out[i] = sum;
    }
    return out;
}

// The day's volume-weighted typical price, from 00:00 UTC.
Series vwap(const BarColumnsOf& b) {
    Series out(b.size(), kNa);
    double pv = 0, v = 0;
    std::int64_t day = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto d = static_cast<std::int64_t>(std::floor(b.time[i] / 86'400'000.0));
        if (d != day) {
            day = d;
            pv = 0;
            v = 0;
        }
        pv += (b.high[i] + b.low[i] + b.close[i]) / 3 * b.volume[i];
        v += b.volume[i];
        out[i] = ta::guardedDiv(pv, v);
    }
    return out;
}

Series wpr(const BarColumnsOf& b, int n) {
    const Series hh = ta::highest(b.high, n), ll = ta::lowest(b.low, n);
    Series out(b.size(), kNa);
    for (std::size_t i = 0; i < b.size(); ++i) {
        out[i] = -100 * ta::guardedDiv(hh[i] - b.close[i], hh[i] - ll[i]);
    }
    return out;
}

market::BarColumns barsOf(const BarColumnsOf& b) {
    return market::BarColumns{b.time, b.open, b.high, b.low, b.close, b.volume};
}

Series supertrend(const BarColumnsOf& b, double factor, int n, bool direction) {
    const Series atr = ta::atr(barsOf(b), n);
    Series line(b.size(), kNa), dir(b.size(), kNa);
    double upper = kNa, lower = kNa;
    int d = 1;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (na(atr[i]))
            continue;
        const double mid = (b.high[i] + b.low[i]) / 2;
        double up = mid + factor * atr[i], lo = mid - factor * atr[i];
        if (!na(lower) && i > 0 && (lo < lower && b.close[i - 1] > lower))
            lo = lower;
        if (!na(upper) && i > 0 && (up > upper && b.close[i - 1] < upper))
            up = upper;
        if (!na(upper)) {
            if (d == 1 && b.close[i] < lower)
                d = -1;
            else if (d == -1 && b.close[i] > upper)
                d = 1;
        }
        upper = up;
        lower = lo;
        // Direction -1 is an up trend, as the charting convention has it.
        line[i] = d == 1 ? lower : upper;
        dir[i] = d == 1 ? -1 : 1;
    }
    return direction ? dir : line;
}

Series dmi(const BarColumnsOf& b, int diLength, int adxSmoothing, const QString& output) {
    const std::size_t size = b.size();
    Series plusDm(size, kNa), minusDm(size, kNa);
    for (std::size_t i = 1; i < size; ++i) {
        const double up = b.high[i] - b.high[i - 1], down = b.low[i - 1] - b.low[i];
        plusDm[i] = up > down && up > 0 ? up : 0;
        minusDm[i] = down > up && down > 0 ? down : 0;
    }
    const Series tr = ta::rma(ta::trueRange(barsOf(b)), diLength);
    const Series p = ta::rma(plusDm, diLength), m = ta::rma(minusDm, diLength);
    Series plus(size, kNa), minus(size, kNa), dx(size, kNa);
    for (std::size_t i = 0; i < size; ++i) {
        plus[i] = 100 * ta::guardedDiv(p[i], tr[i]);
        minus[i] = 100 * ta::guardedDiv(m[i], tr[i]);
        dx[i] = 100 * ta::guardedDiv(std::abs(plus[i] - minus[i]), plus[i] + minus[i]);
    }
    if (output == u"plus")
        return plus;
    if (output == u"minus")
        return minus;
    return ta::rma(dx, adxSmoothing);
}

Series macd(const Series& src, int fast, int slow, int signal, const QString& output) {
    const Series f = ta::ema(src, fast), s = ta::ema(src, slow);
    Series line(src.size());
    for (std::size_t i = 0; i < src.size(); ++i)
        line[i] = f[i] - s[i];
    if (output == u"macd" || output.isEmpty())
        return line;
    const Series sig = ta::ema(line, signal);
    if (output == u"signal")
        return sig;
    Series hist(src.size());
    for (std::size_t i = 0; i < src.size(); ++i)
        hist[i] = line[i] - sig[i];
    return hist;
}

Series bb(const Series& src, int n, double mult, const QString& output) {
    const Series basis = ta::sma(src, n);
    if (output == u"basis" || output.isEmpty())
        return basis;
    const Series sd = ta::stdev(src, n);
    Series out(src.size());
    const double sign = output == u"upper" ? 1 : -1;
    for (std::size_t i = 0; i < src.size(); ++i)
        out[i] = basis[i] + sign * mult * sd[i];
    return out;
}

Series math1(const Series& a, double (*f)(double)) {
    Series out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double y = na(a[i]) ? kNa : f(a[i]);
        out[i] = std::isfinite(y) ? y : kNa;
    }
    return out;
}

using Kernel = std::function<Series(const Call&)>;

const QHash<QString, Kernel>& kernels() {
    static const QHash<QString, Kernel> table = {
        {"ta.sma", [](const Call& c) { return ta::sma(c.s(0), c.length(1)); }},
        {"ta.ema", [](const Call& c) { return ta::ema(c.s(0), c.length(1)); }},
        {"ta.rma", [](const Call& c) { return ta::rma(c.s(0), c.length(1)); }},
        {"ta.wma", [](const Call& c) { return ta::wma(c.s(0), c.length(1)); }},
        {"ta.hma", [](const Call& c) { return ta::hma(c.s(0), c.length(1)); }},
        {"ta.vwma", [](const Call& c) { return ta::vwma(c.s(0), c.bars.volume, c.length(1)); }},
        {"ta.alma",
         [](const Call& c) { return ta::alma(c.s(0), c.length(1), c.constant(2), c.constant(3)); }},
        {"ta.linreg", [](const Call& c) { return ta::linreg(c.s(0), c.length(1), c.length(2)); }},
        {"ta.stdev", [](const Call& c) { return ta::stdev(c.s(0), c.length(1)); }},
        {"ta.variance",
         [](const Call& c) {
             Series sd = ta::stdev(c.s(0), c.length(1));
             for (double& x : sd)
                 x *= x;
             return sd;
         }},
        {"ta.dev", [](const Call& c) { return ta::dev(c.s(0), c.length(1)); }},
        {"ta.highest", [](const Call& c) { return ta::highest(c.s(0), c.length(1)); }},
        {"ta.lowest", [](const Call& c) { return ta::lowest(c.s(0), c.length(1)); }},
        {"ta.change", [](const Call& c) { return ta::change(c.s(0), std::max(1, c.length(1))); }},
        {"ta.mom", [](const Call& c) { return ta::change(c.s(0), c.length(1)); }},
        {"ta.roc",
         [](const Call& c) {
             const Series before = ta::shift(c.s(0), c.length(1));
             return map2(c.s(0), before,
                         [](double a, double b) { return 100 * ta::guardedDiv(a - b, b); });
         }},
        {"ta.rsi", [](const Call& c) { return ta::rsi(c.s(0), c.length(1)); }},
        {"ta.atr", [](const Call& c) { return ta::atr(barsOf(c.bars), c.length(0)); }},
        {"ta.tr", [](const Call& c) { return ta::trueRange(barsOf(c.bars)); }},
        {"ta.percentrank", [](const Call& c) { return ta::percentrank(c.s(0), c.length(1)); }},
        {"ta.correlation",
         [](const Call& c) { return ta::correlation(c.s(0), c.s(1), c.length(2)); }},
        {"ta.crossover", [](const Call& c) { return cross(c.s(0), c.s(1), 1); }},
        {"ta.crossunder", [](const Call& c) { return cross(c.s(0), c.s(1), -1); }},
        {"ta.cross", [](const Call& c) { return cross(c.s(0), c.s(1), 0); }},
        {"ta.rising", [](const Call& c) { return rising(c.s(0), c.length(1), true); }},
        {"ta.falling", [](const Call& c) { return rising(c.s(0), c.length(1), false); }},
        {"ta.barssince", [](const Call& c) { return barssince(c.s(0)); }},
        {"ta.valuewhen", [](const Call& c) { return valuewhen(c.s(0), c.s(1), c.length(2)); }},
        {"ta.pivothigh",
         [](const Call& c) { return pivot(c.s(0), c.length(1), c.length(2), true); }},
        {"ta.pivotlow",
         [](const Call& c) { return pivot(c.s(0), c.length(1), c.length(2), false); }},
        {"ta.macd",
         [](const Call& c) {
             return macd(c.s(0), c.length(1), c.length(2), c.length(3), c.e.output);
         }},
        {"ta.bb", [](const Call& c) { return bb(c.s(0), c.length(1), c.constant(2), c.e.output); }},
        {"ta.stoch", [](const Call& c) { return stoch(c.s(0), c.s(1), c.s(2), c.length(3)); }},
        {"ta.cci", [](const Call& c) { return cci(c.s(0), c.length(1)); }},
        {"ta.mfi", [](const Call& c) { return mfi(c.s(0), c.bars, c.length(1)); }},
        {"ta.obv", [](const Call& c) { return obv(c.bars); }},
        {"ta.vwap", [](const Call& c) { return vwap(c.bars); }},
        {"ta.supertrend",
         [](const Call& c) {
             return supertrend(c.bars, c.constant(0), c.length(1), c.e.output == u"direction");
         }},
        {"ta.wpr", [](const Call& c) { return wpr(c.bars, c.length(0)); }},
        {"ta.dmi", [](const Call& c) { return dmi(c.bars, c.length(0), c.length(1), c.e.output); }},
        {"math.abs",
         [](const Call& c) { return math1(c.s(0), [](double x) { return std::abs(x); }); }},
        {"math.log",
         [](const Call& c) { return math1(c.s(0), [](double x) { return std::log(x); }); }},
        {"math.sqrt",
         [](const Call& c) { return math1(c.s(0), [](double x) { return std::sqrt(x); }); }},
        {"math.round",
         [](const Call& c) { return math1(c.s(0), [](double x) { return std::round(x); }); }},
        {"math.min",
         [](const Call& c) {
             return map2(c.s(0), c.s(1),
                         [](double a, double b) { return na(a) || na(b) ? kNa : std::min(a, b); });
         }},
        {"math.max",
         [](const Call& c) {
             return map2(c.s(0), c.s(1),
                         [](double a, double b) { return na(a) || na(b) ? kNa : std::max(a, b); });
         }},
        {"math.pow",
         [](const Call& c) {
             return map2(c.s(0), c.s(1), [](double a, double b) {
                 const double y = std::pow(a, b);
                 return std::isfinite(y) ? y : kNa;
             });
         }},
    };
    return table;
}

}  // namespace

std::vector<double> callBuiltin(const sl::CallOpExpr& e,
                                const std::vector<std::vector<double>>& args,
                                const BarColumnsOf& bars) {
    const auto it = kernels().constFind(e.function->name);
    if (it == kernels().constEnd() || bars.size() == 0) {
        return std::vector<double>(bars.size(), kNa);
    }
    for (const Series& a : args) {
        if (a.size() != bars.size()) {
            return std::vector<double>(bars.size(), kNa);
        }
    }
    return (*it)(Call{e, args, bars});
}

}  // namespace pm::floor
