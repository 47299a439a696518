#pragma once

// The plain scalar forms the studies are measured against: each study's definition as a C
// library of indicators writes it, in one pass over the bars with running sums where the window
// allows and products with reciprocals for divisions by a constant, into an array it is given,
// with no vectors and no care for gaps (the bench bars have none). The `Versus/<study>/plain` rows
// of libraries_bench.cpp time them the way they time a library: into a buffer of their own, then
// placed at their bars. Benchmarks only.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "market/studies/study.h"

namespace pm::market::bench::plain {

using Index = std::ptrdiff_t;

// Each form writes out[begin .. size) for the bars of b and returns begin, its first value.

inline Index medianPrice(const BarColumns& b, double* out) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        out[i] = (b.high[i] + b.low[i]) / 2.0;
    }
    return 0;
}

inline Index typicalPrice(const BarColumns& b, double* out) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        out[i] = (b.high[i] + b.low[i] + b.close[i]) * (1.0 / 3.0);
    }
    return 0;
}

inline Index averagePrice(const BarColumns& b, double* out) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        out[i] = (b.open[i] + b.high[i] + b.low[i] + b.close[i]) / 4.0;
    }
    return 0;
}

inline Index weightedClose(const BarColumns& b, double* out) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        out[i] = (b.high[i] + b.low[i] + b.close[i] * 2.0) / 4.0;
    }
    return 0;
}

inline Index trueRange(const BarColumns& b, double* out) {
    out[0] = b.high[0] - b.low[0];
    for (std::size_t i = 1; i < b.size(); ++i) {
        const double range = b.high[i] - b.low[i];
        const double up = std::fabs(b.high[i] - b.close[i - 1]);
        const double down = std::fabs(b.low[i] - b.close[i - 1]);
        out[i] = std::max(range, std::max(up, down));
    }
    return 0;
}

inline Index momentum(const double* x, Index size, int n, double* out) {
    for (Index i = n; i < size; ++i) {
        out[i] = x[i] - x[i - n];
    }
    return n;
}

inline Index movingAverage(const double* x, Index size, int n, double* out) {
    const double scale = 1.0 / n;
    double sum = 0;
    for (Index i = 0; i < size; ++i) {
        sum += x[i];
        if (i >= n) {
            sum -= x[i - n];
        }
        if (i >= n - 1) {
            out[i] = sum * scale;
        }
    }
    return n - 1;
}

// An EMA fed a value at a time, seeded with the mean of its first n values.
struct Ema {
    int n;
    double alpha = 2.0 / (n + 1);
    int count = 0;
    double value = 0;

    // Whether it has a value after x.
    bool step(double x) {
        if (count == n) {
            value = (x - value) * alpha + value;
            return true;
        }
        value += x;
        if (++count < n) {
            return false;
        }
        value /= n;
        return true;
    }
};

inline Index volumeWeighted(const BarColumns& b, int n, double* out) {
    double weighted = 0;
    double volume = 0;
    for (Index i = 0; i < static_cast<Index>(b.size()); ++i) {
        weighted += b.close[i] * b.volume[i];
        volume += b.volume[i];
        if (i >= n) {
            weighted -= b.close[i - n] * b.volume[i - n];
            volume -= b.volume[i - n];
        }
        if (i >= n - 1) {
            out[i] = weighted / volume;
        }
    }
    return n - 1;
}

// The least-squares line of each window read `ahead` bars past its newest (0: the line's value
// there, 1: the forecast), by running sums of y and x * y, x = 1 at the oldest bar.
inline Index regressionLine(const double* y, Index size, int n, double ahead, double* out) {
    const double sumX = n * (n + 1) / 2.0;
    const double sumXX = n * (n + 1) * (2.0 * n + 1) / 6.0;
    const double perSpread = 1.0 / (n * sumXX - sumX * sumX);
    const double perN = 1.0 / n;
    double sumY = 0;
    double sumXY = 0;
    for (Index i = 0; i < n - 1; ++i) {
        sumY += y[i];
        sumXY += (i + 1) * y[i];
    }
    for (Index i = n - 1; i < size; ++i) {
        sumY += y[i];
        sumXY += n * y[i];
        const double slope = (n * sumXY - sumX * sumY) * perSpread;
        const double intercept = (sumY - slope * sumX) * perN;
        out[i] = intercept + slope * (n + ahead);
        // Every value moves one place older for the next window, and the oldest leaves.
        sumXY -= sumY;
        sumY -= y[i - n + 1];
    }
    return n - 1;
}

// The upper band (the one compared) and, when given, the basis and lower band: the mean and
// population deviation from running sums of x and x * x.
inline Index bollinger(const double* x, Index size, int n, double mult, double* upper,
                       double* basis = nullptr, double* lower = nullptr) {
    const double scale = 1.0 / n;
    double sum = 0;
    double squares = 0;
    for (Index i = 0; i < size; ++i) {
        sum += x[i];
        squares += x[i] * x[i];
        if (i >= n) {
            sum -= x[i - n];
            squares -= x[i - n] * x[i - n];
        }
        if (i >= n - 1) {
            const double mean = sum * scale;
            const double deviation = std::sqrt(squares * scale - mean * mean);
            upper[i] = mean + mult * deviation;
            if (basis != nullptr) {
                basis[i] = mean;
                lower[i] = mean - mult * deviation;
            }
        }
    }
    return n - 1;
}

// The bands' width in percent of the basis, and its highest and lowest over `extremes` bars
// (rescanned when the extreme leaves the window).
inline Index bandWidth(const double* x, Index size, int n, double mult, int extremes,
                       double* width) {
    static std::vector<double> basis, upper, lower, highest, lowest;
    for (std::vector<double>* column : {&basis, &upper, &lower, &highest, &lowest}) {
        column->resize(size);
    }
    const Index begin = bollinger(x, size, n, mult, upper.data(), basis.data(), lower.data());
    for (Index i = begin; i < size; ++i) {
        width[i] = (upper[i] - lower[i]) / basis[i] * 100;
    }
    const auto extreme = [&](double* into, bool high) {
        Index at = -1;
        for (Index i = begin + extremes - 1; i < size; ++i) {
            const Index first = i - extremes + 1;
            if (at < first) {
                at = first;
                for (Index j = first + 1; j <= i; ++j) {
                    at = (high ? width[j] >= width[at] : width[j] <= width[at]) ? j : at;
                }
            } else if (high ? width[i] >= width[at] : width[i] <= width[at]) {
                at = i;
            }
            into[i] = width[at];
        }
    };
    extreme(highest.data(), true);
    extreme(lowest.data(), false);
    return begin;
}

// Wilder's parabolic stop and reverse, the trend taken from the first two bars.
inline Index parabolicSar(const BarColumns& b, double start, double increment, double maximum,
                          double* out) {
    const double* high = b.high.data();
    const double* low = b.low.data();
    bool up = b.close[1] > b.close[0];
    double ep = up ? high[1] : low[1];
    double sar = up ? low[0] : high[0];
    double af = start;
    for (std::size_t i = 1; i < b.size(); ++i) {
        sar = sar + af * (ep - sar);
        bool reversed = false;
        if (up && sar > low[i]) {
            up = false;
            reversed = true;
            sar = std::max(high[i], ep);
            ep = low[i];
            af = start;
        } else if (!up && sar < high[i]) {
            up = true;
            reversed = true;
            sar = std::min(low[i], ep);
            ep = high[i];
            af = start;
        }
        if (!reversed) {
            if (up && high[i] > ep) {
                ep = high[i];
                af = std::min(af + increment, maximum);
            } else if (!up && low[i] < ep) {
                ep = low[i];
                af = std::min(af + increment, maximum);
            }
        }
        sar = up ? std::min({sar, low[i - 1], i > 1 ? low[i - 2] : low[i - 1]})
                 : std::max({sar, high[i - 1], i > 1 ? high[i - 2] : high[i - 1]});
        out[i] = sar;
    }
    return 1;
}

// Kaufman's adaptive average: the efficiency of the last n moves, the volatility a running sum.
inline Index kaufman(const double* x, Index size, int n, double* out) {
    const double fast = 2.0 / 3 - 2.0 / 31;
    const double slow = 2.0 / 31;
    double volatility = 0;
    for (Index i = 1; i <= n; ++i) {
        volatility += std::fabs(x[i] - x[i - 1]);
    }
    double average = x[n];
    out[n] = average;
    for (Index i = n + 1; i < size; ++i) {
        volatility += std::fabs(x[i] - x[i - 1]) - std::fabs(x[i - n] - x[i - n - 1]);
        const double change = std::fabs(x[i] - x[i - n]);
        const double ratio = volatility == 0 ? 0.0 : change / volatility;
        const double sc = (ratio * fast + slow) * (ratio * fast + slow);
        average = average + sc * (x[i] - average);
        out[i] = average;
    }
    return n;
}

// The EMA of a value, its EMA and (for TEMA) that one's, stepped together.
inline Index doubleEma(const double* x, Index size, int n, double* out) {
    Ema e1{n};
    Ema e2{n};
    Index i = 0;
    while (i < size && !(e1.step(x[i]) && e2.step(e1.value))) {
        ++i;
    }
    const Index begin = i;
    for (; i < size; ++i) {
        if (i > begin) {
            e1.step(x[i]);
            e2.step(e1.value);
        }
        out[i] = 2 * e1.value - e2.value;
    }
    return begin;
}

inline Index tripleEma(const double* x, Index size, int n, double* out) {
    Ema e1{n};
    Ema e2{n};
    Ema e3{n};
    Index i = 0;
    while (i < size && !(e1.step(x[i]) && e2.step(e1.value) && e3.step(e2.value))) {
        ++i;
    }
    const Index begin = i;
    for (; i < size; ++i) {
        if (i > begin) {
            e1.step(x[i]);
            e2.step(e1.value);
            e3.step(e2.value);
        }
        out[i] = 3 * (e1.value - e2.value) + e3.value;
    }
    return begin;
}

// The accumulation/distribution line: each bar's volume times its close location, summed.
inline Index accumulation(const BarColumns& b, double* out) {
    double total = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double range = b.high[i] - b.low[i];
        if (range != 0) {
            total += (2 * b.close[i] - b.low[i] - b.high[i]) / range * b.volume[i];
        }
        out[i] = total;
    }
    return 0;
}

// The accumulation/distribution line's fast EMA less its slow one.
inline Index chaikinOscillator(const BarColumns& b, int fast, int slow, double* out) {
    Ema shortAverage{fast};
    Ema longAverage{slow};
    double total = 0;
    Index begin = -1;
    for (Index i = 0; i < static_cast<Index>(b.size()); ++i) {
        const double range = b.high[i] - b.low[i];
        if (range != 0) {
            total += (2 * b.close[i] - b.low[i] - b.high[i]) / range * b.volume[i];
        }
        const bool shortReady = shortAverage.step(total);  // both averages take every value
        const bool longReady = longAverage.step(total);
        if (shortReady && longReady) {
            begin = begin < 0 ? i : begin;
            out[i] = shortAverage.value - longAverage.value;
        }
    }
    return begin;
}

// The rate of change over `lookback` bars of the EMA of the bars' ranges, in percent.
inline Index chaikinVolatility(const BarColumns& b, int n, int lookback, double* out) {
    static std::vector<double> average;
    average.resize(b.size());
    Ema e{n};
    for (Index i = 0; i < static_cast<Index>(b.size()); ++i) {
        e.step(b.high[i] - b.low[i]);
        average[i] = e.value;
        if (i >= n - 1 + lookback) {
            const double before = average[i - lookback];
            out[i] = (e.value - before) / before * 100;
        }
    }
    return n - 1 + lookback;
}

// The fast EMA of the volume less its slow one, in percent of the slow one.
inline Index volumeOscillator(const BarColumns& b, int fast, int slow, double* out) {
    Ema shortAverage{fast};
    Ema longAverage{slow};
    Index begin = -1;
    for (Index i = 0; i < static_cast<Index>(b.size()); ++i) {
        const bool shortReady = shortAverage.step(b.volume[i]);  // both take every value
        const bool longReady = longAverage.step(b.volume[i]);
        if (shortReady && longReady) {
            begin = begin < 0 ? i : begin;
            out[i] = (shortAverage.value - longAverage.value) / longAverage.value * 100;
        }
    }
    return begin;
}

}  // namespace pm::market::bench::plain
