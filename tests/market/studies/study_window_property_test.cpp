// The one-pass functions of the toolkit and the studies that chain them, against a per-window
// recompute straight from their definitions, on hostile bars (gaps in every column but volume).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "market/studies/study_families.h"
#include "market/studies/ta.h"
#include "study_test_support.h"
#include "window_reference.h"

using namespace pm::market;
using namespace pm::market::testing;
using namespace pm::market::testing::windows;

namespace {

struct OnePassCase {
    const char* name;
    std::function<V(const TestBars&, int n)> actual;
    std::function<V(const TestBars&, int n)> expected;
    double floor = 1e-6;
    bool absolute = false;
    bool squared = false;
};

V studyLine(const StudyList& list, const char* id, const char* plot, const TestBars& bars,
            Json saved) {
    return run(studyIn(list, id), bars, saved).values.at(plot);
}

// The directional indices and the ADX from their definitions: Wilder averages of the moves and
// of the true range (none at the first bar), each index carried over bars without one.
struct DirectionalRef {
    V plus, minus, adx;
};

DirectionalRef directionalRef(const TestBars& b, int diLen, int adxLen) {
    const std::size_t size = b.size();
    V plusDm(size, NaN);
    V minusDm(size, NaN);
    for (std::size_t i = 1; i < size; ++i) {
        const double up = b.high[i] - b.high[i - 1];
        const double down = -(b.low[i] - b.low[i - 1]);
        plusDm[i] = std::isnan(up) ? NaN : up > down && up > 0 ? up : 0.0;
        minusDm[i] = std::isnan(down) ? NaN : down > up && down > 0 ? down : 0.0;
    }
    V tr = trueRangeRef(b);
    tr[0] = NaN;
    const V range = seededRef(tr, diLen, 1.0L / diLen);
    const V up = seededRef(plusDm, diLen, 1.0L / diLen);
    const V down = seededRef(minusDm, diLen, 1.0L / diLen);
    DirectionalRef out{V(size, NaN), V(size, NaN), {}};
    V dx(size, NaN);
    double plus = NaN;
    double minus = NaN;
    for (std::size_t i = 0; i < size; ++i) {
        const double p = ratioRef(100 * up[i], range[i]);
        const double m = ratioRef(100 * down[i], range[i]);
        out.plus[i] = plus = std::isnan(p) ? plus : p;
        out.minus[i] = minus = std::isnan(m) ? minus : m;
        const double sum = plus + minus;
        dx[i] = std::fabs(plus - minus) / (sum == 0 ? 1 : sum);
    }
    out.adx = map1Ref(seededRef(dx, adxLen, 1.0L / adxLen), [](double x) { return 100 * x; });
    return out;
}

// The ultimate oscillator from its definition, for the fast, middle and slow lengths.
V ultimateRef(const TestBars& b, const std::array<int, 3>& lengths) {
    V pressure(b.size(), NaN);
    V range(b.size(), NaN);
    for (std::size_t i = 1; i < b.size(); ++i) {
        const double pc = b.close[i - 1];
        if (std::isnan(pc) || std::isnan(b.low[i]) || std::isnan(b.high[i])) {
            continue;
        }
        pressure[i] = b.close[i] - std::min(b.low[i], pc);
        range[i] = std::max(b.high[i], pc) - std::min(b.low[i], pc);
    }
    const V f = sumRatioRef(pressure, range, lengths[0]);
    const V m = sumRatioRef(pressure, range, lengths[1]);
    const V s = sumRatioRef(pressure, range, lengths[2]);
    V out(b.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = (4 * f[i] + 2 * m[i] + s[i]) * 100 / 7;
    }
    return out;
}

// The accumulation/distribution line from its definition, totalled in long double: each bar's
// share of its volume that closed toward the high, a bar without range or usable flow adding 0.
V accumulationRef(const TestBars& b) {
    V out(b.size());
    long double total = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const long double range = b.high[i] - b.low[i];
        const long double flow =
            range == 0 ? 0
                       : ((b.close[i] - b.low[i]) - (b.high[i] - b.close[i])) / range * b.volume[i];
        total += std::isfinite(static_cast<double>(flow)) ? flow : 0;
        out[i] = static_cast<double>(total);
    }
    return out;
}

// The money flow index from its definition: the flows (volume times typical price) of bars
// whose typical price rose, and of those whose fell (a bar without a move on both sides), summed
// over each window in long double.
V moneyFlowRef(const TestBars& b, int n) {
    V up(b.size());
    V down(b.size());
    double previous = NaN;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double typical = (b.high[i] + b.low[i] + b.close[i]) / 3;
        const double move = typical - previous;
        previous = typical;
        up[i] = move > 0 || std::isnan(move) ? b.volume[i] * typical : 0.0;
        down[i] = move < 0 || std::isnan(move) ? b.volume[i] * typical : 0.0;
    }
    return zipRef(perWindow(up, n, sumOf), perWindow(down, n, sumOf), [](double u, double d) {
        return d == 0 ? (u == 0 || std::isnan(u) ? NaN : 100.0) : 100 - 100 / (u / d + 1);
    });
}

const std::vector<OnePassCase>& onePassCases() {
    static const std::vector<OnePassCase> cases = {
        {"highestAndLowest highest",
         [](const TestBars& b, int n) {
             return ta::highestAndLowest(b.high, b.low, n).highest.release();
         },
         [](const TestBars& b, int n) { return extremeRef(b.high, n, true, false); }},
        {"highestAndLowest lowest",
         [](const TestBars& b, int n) {
             return ta::highestAndLowest(b.high, b.low, n).lowest.release();
         },
         [](const TestBars& b, int n) { return extremeRef(b.low, n, false, false); }},
        {"sma", [](const TestBars& b, int n) { return ta::sma(b.close, n); },
         [](const TestBars& b, int n) { return meanRef(b.close, n); }},
        {"sma of hlcc4",
         [](const TestBars& b, int n) {
             return studyLine(maStudies(), "sma", "ma", b, {{"length", n}, {"source", "hlcc4"}});
         },
         [](const TestBars& b, int n) {
             V hlcc4(b.size());
             for (std::size_t i = 0; i < hlcc4.size(); ++i) {
                 hlcc4[i] = (b.high[i] + b.low[i] + b.close[i] * 2) / 4;
             }
             return meanRef(hlcc4, n);
         }},
        {"msum", [](const TestBars& b, int n) { return ta::msum(b.close, n); },
         [](const TestBars& b, int n) { return perWindow(b.close, n, sumOf); }},
        {"wma", [](const TestBars& b, int n) { return ta::wma(b.close, n); },
         [](const TestBars& b, int n) {
             return perWindow(b.close, n, [](const LongV& w) {
                 long double s = 0;
                 for (std::size_t j = 0; j < w.size(); ++j) {
                     s += (j + 1) * w[j];
                 }
                 return s / (w.size() * (w.size() + 1) / 2.0L);
             });
         }},
        {"linreg", [](const TestBars& b, int n) { return ta::linreg(b.close, n); },
         [](const TestBars& b, int n) {
             return n < 2
                        ? V(b.size(), NaN)
                        : perWindow(b.close, n, [n](const LongV& w) { return fitOf(w).at(n - 1); });
         }},
        {"linreg offset 3", [](const TestBars& b, int n) { return ta::linreg(b.close, n, 3); },
         [](const TestBars& b, int n) {
             return n < 2
                        ? V(b.size(), NaN)
                        : perWindow(b.close, n, [n](const LongV& w) { return fitOf(w).at(n - 4); });
         }},
        {"linregSlope", [](const TestBars& b, int n) { return ta::linregSlope(b.close, n); },
         [](const TestBars& b, int n) {
             return n < 2 ? V(b.size(), NaN)
                          : perWindow(b.close, n, [](const LongV& w) { return fitOf(w).slope; });
         }},
        {"lsma",
         [](const TestBars& b, int n) {
             return studyLine(maStudies(), "lsma", "ma", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             return n < 2
                        ? V(b.size(), NaN)
                        : perWindow(b.close, n, [n](const LongV& w) { return fitOf(w).at(n - 1); });
         }},
        {"lrslope",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "lrslope", "slope", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             return n < 2 ? V(b.size(), NaN)
                          : perWindow(b.close, n, [](const LongV& w) { return fitOf(w).slope; });
         }},
        {"standardError", [](const TestBars& b, int n) { return ta::standardError(b.close, n); },
         [](const TestBars& b, int n) {
             return n < 3 ? V(b.size(), NaN) : perWindow(b.close, n, [](const LongV& w) {
                 return std::sqrt(std::max(0.0L, fitOf(w).residual / (w.size() - 2)));
             });
         },
         1e-2, false, true},
        {"trendstrength",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "trendstrength", "tsi", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V index(b.size());
             for (std::size_t i = 0; i < index.size(); ++i) {
                 index[i] = static_cast<double>(i);
             }
             return correlationRef(b.close, index, std::max(n, 2));  // the input's minimum
         },
         1, true},
        {"movingRatio",
         [](const TestBars& b, int n) { return ta::movingRatio(b.high, b.close, n); },
         [](const TestBars& b, int n) { return sumRatioRef(b.high, b.close, n); }, 1, true},
        {"vwma", [](const TestBars& b, int n) { return ta::vwma(b.close, b.volume, n); },
         [](const TestBars& b, int n) {
             return sumRatioRef(zipRef(b.close, b.volume, std::multiplies<>()), b.volume, n);
         }},
        {"trueRange", [](const TestBars& b, int) { return ta::trueRange(b.columns()); },
         [](const TestBars& b, int) { return trueRangeRef(b); }},
        {"rsi", [](const TestBars& b, int n) { return ta::rsi(b.close, n); },
         [](const TestBars& b, int n) { return rsiRef(b.close, n); }, 1, true},
        {"bb upper",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "bb", "upper", b, {{"length", n}});
         },
         [](const TestBars& b, int n) { return bandsRef(b.close, n, 2).upper; }},
        {"bb basis",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "bb", "basis", b, {{"length", n}});
         },
         [](const TestBars& b, int n) { return bandsRef(b.close, n, 2).basis; }},
        {"bb lower",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "bb", "lower", b, {{"length", n}, {"mult", 1.5}});
         },
         [](const TestBars& b, int n) { return bandsRef(b.close, n, 1.5).lower; }},
        {"bbw",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "bbw", "bbw", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const BandsRef r = bandsRef(b.close, n, 2);
             return zipRef(zipRef(r.upper, r.lower, std::minus<>()), r.basis,
                           [](double w, double m) { return ratioRef(w, m) * 100; });
         },
         1, true},
        {"ao",
         [](const TestBars& b, int) { return studyLine(oscillatorStudies(), "ao", "ao", b, {}); },
         [](const TestBars& b, int) {
             const V hl2 = zipRef(b.high, b.low, [](double h, double l) { return (h + l) / 2; });
             return zipRef(meanRef(hl2, 5), meanRef(hl2, 34), std::minus<>());
         },
         1e-4},
        {"seb middle",
         [](const TestBars& b, int n) {
             return studyLine(channelStudies(), "seb", "middle", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const int length = std::max(n, 3);  // the input's minimum
             const V line = perWindow(b.close, length,
                                      [length](const LongV& w) { return fitOf(w).at(length - 1); });
             return meanRef(line, 3);
         }},
        {"rvi",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "rvi", "rvi", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const V sd = stdevRef(b.close, n, true);
             V u(b.size());
             V d(b.size());
             for (std::size_t i = 0; i < b.size(); ++i) {
                 const double c = i > 0 ? b.close[i] - b.close[i - 1] : NaN;
                 u[i] = !std::isnan(c) && !(c > 0) ? 0.0 : sd[i];
                 d[i] = c > 0 ? 0.0 : sd[i];
             }
             return zipRef(seededRef(u, 14, 2.0L / 15), seededRef(d, 14, 2.0L / 15),
                           [](double x, double y) { return x / (x + y) * 100; });
         },
         1, true},
        {"stdev study",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "stdev", "stdev", b,
                              {{"periods", n}, {"deviations", 1.5}});
         },
         [](const TestBars& b, int n) {
             return map1Ref(stdevRef(b.close, n, true), [](double s) { return s * 1.5; });
         }},
        {"hv",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "hv", "hv", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const double factor = std::sqrt(365.0L) * 100;
             return map1Ref(stdevRef(logReturnsRef(b), n, true),
                            [factor](double s) { return s * factor; });
         },
         1e-6, true},
        {"volcc",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volcc", "vol", b, {{"periods", n}});
         },
         [](const TestBars& b, int n) {
             const double annual = std::sqrt(252.0L) * 100;
             return map1Ref(stdevRef(logReturnsRef(b), std::max(n, 2), false),
                            [annual](double s) { return s * annual; });
         },
         1e-6, true},
        {"volztcc",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volztcc", "vol", b, {{"periods", n}});
         },
         [](const TestBars& b, int n) {
             const V r = logReturnsRef(b);
             V q(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 const long double years = (b.times[i] - b.times[i - 1]) / 86'400'000.0L / 252;
                 q[i] = static_cast<double>(r[i] * r[i] / years);
             }
             return perWindow(q, n, [n](const LongV& w) { return std::sqrt(sumOf(w) / n) * 100; });
         },
         100, true, true},
        {"volohlc",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volohlc", "vol", b, {{"periods", n}});
         },
         [](const TestBars& b, int n) { return ohlcVolatilityRef(b, n, 0); }, 1e-6, true},
        {"volohlc closed hours",
         [](const TestBars& b, int n) {
             return studyLine(volatilityStudies(), "volohlc", "vol", b,
                              {{"periods", n}, {"marketClosedPercentage", 0.3}});
         },
         [](const TestBars& b, int n) { return ohlcVolatilityRef(b, n, 0.3); }, 1e-6, true},
        {"macd",
         [](const TestBars& b, int) {
             return studyLine(oscillatorStudies(), "macd", "hist", b, {});
         },
         [](const TestBars& b, int) {
             const V macd = zipRef(seededRef(b.close, 12, 2.0L / 13),
                                   seededRef(b.close, 26, 2.0L / 27), std::minus<>());
             return zipRef(macd, seededRef(macd, 9, 2.0L / 10), std::minus<>());
         },
         1e-4},
        {"ad", [](const TestBars& b, int) { return studyLine(volumeStudies(), "ad", "ad", b, {}); },
         [](const TestBars& b, int) { return accumulationRef(b); }, 100, true},
        {"chaikinosc",
         [](const TestBars& b, int n) {
             return studyLine(volumeStudies(), "chaikinosc", "osc", b,
                              {{"fast", n}, {"slow", 2 * n + 1}});
         },
         [](const TestBars& b, int n) {
             const V ad = accumulationRef(b);
             return zipRef(seededRef(ad, n, 2.0L / (n + 1)),
                           seededRef(ad, 2 * n + 1, 2.0L / (2 * n + 2)), std::minus<>());
         },
         100, true},
        {"mfi",
         [](const TestBars& b, int n) {
             return studyLine(volumeStudies(), "mfi", "mf", b, {{"length", n}});
         },
         [](const TestBars& b, int n) { return moneyFlowRef(b, n); }, 1, true},
        {"ppo over EMAs",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "ppo", "po", b,
                              {{"short", n}, {"long", 2 * n + 1}, {"exp", true}});
         },
         [](const TestBars& b, int n) {
             const V s = seededRef(b.close, n, 2.0L / (n + 1));
             const V l = seededRef(b.close, 2 * n + 1, 2.0L / (2 * n + 2));
             return zipRef(zipRef(s, l, std::minus<>()), l,
                           [](double d, double l) { return ratioRef(d, l) * 100; });
         },
         1e-2, true},  // a percentage of a difference: read against a hundredth of a percent
        {"uo",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "uo", "uo", b,
                              {{"fast", n}, {"middle", 2 * n}, {"slow", 4 * n}});
         },
         [](const TestBars& b, int n) {
             return ultimateRef(b, {n, 2 * n, 4 * n});
         },
         1, true},
        {"uo with the longest in the middle",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "uo", "uo", b,
                              {{"fast", n + 1}, {"middle", 3 * n}, {"slow", n}});
         },
         [](const TestBars& b, int n) {
             return ultimateRef(b, {n + 1, 3 * n, n});
         },
         1, true},
        {"percentrank", [](const TestBars& b, int n) { return ta::percentrank(b.close, n); },
         [](const TestBars& b, int n) { return percentrankRef(b.close, n); }, 1, true},
        {"crsi",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "crsi", "crsi", b, {{"rocLength", n}});
         },
         [](const TestBars& b, int n) {
             V roc(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 roc[i] = ratioRef((b.close[i] - b.close[i - 1]) * 100, b.close[i - 1]);
             }
             const V a = rsiRef(b.close, 3);
             const V s = rsiRef(streakRef(b.close), 2);
             const V c = percentrankRef(roc, n);
             V out(b.size());
             for (std::size_t i = 0; i < out.size(); ++i) {
                 out[i] = (a[i] + s[i] + c[i]) / 3;
             }
             return out;
         },
         1, true},
        {"crsi rsi lengths",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "crsi", "crsi", b,
                              {{"rsiLength", n}, {"updownLength", n + 1}, {"rocLength", 20}});
         },
         [](const TestBars& b, int n) {
             V roc(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 roc[i] = ratioRef((b.close[i] - b.close[i - 1]) * 100, b.close[i - 1]);
             }
             const V a = rsiRef(b.close, n);
             const V s = rsiRef(streakRef(b.close), n + 1);
             const V c = percentrankRef(roc, 20);
             V out(b.size());
             for (std::size_t i = 0; i < out.size(); ++i) {
                 out[i] = (a[i] + s[i] + c[i]) / 3;
             }
             return out;
         },
         1, true},
        {"chop",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "chop", "chop", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const V trSum = perWindow(trueRangeRef(b), n, sumOf);
             const V hh = extremeRef(b.high, n, true, false);
             const V ll = extremeRef(b.low, n, false, false);
             V out(b.size(), NaN);
             for (std::size_t i = 0; i < out.size(); ++i) {
                 const double ratio = ratioRef(trSum[i], hh[i] - ll[i]);
                 out[i] = ratioRef(100 * std::log10(ratio), std::log10(static_cast<double>(n)));
             }
             return out;
         },
         1, true},
        {"adx",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "adx", "adx", b, {{"diLen", n}, {"adxLen", n}});
         },
         [](const TestBars& b, int n) { return directionalRef(b, n, n).adx; }, 1, true},
        {"dmi adx",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "dmi", "adx", b,
                              {{"diLen", n}, {"adxLen", std::min(n, 50)}});
         },
         [](const TestBars& b, int n) { return directionalRef(b, n, std::min(n, 50)).adx; }, 1,
         true},
        {"dmi plus",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "dmi", "plus", b, {{"diLen", n}});
         },
         [](const TestBars& b, int n) { return directionalRef(b, n, 14).plus; }, 1, true},
        {"dmi minus",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "dmi", "minus", b, {{"diLen", n}});
         },
         [](const TestBars& b, int n) { return directionalRef(b, n, 14).minus; }, 1, true},
        {"trix",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "trix", "trix", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             const V logs = map1Ref(b.close, [](double c) { return std::log(c); });
             const long double alpha = 2.0L / (n + 1);
             const V e = seededRef(seededRef(seededRef(logs, n, alpha), n, alpha), n, alpha);
             V out(b.size(), NaN);
             for (std::size_t i = 1; i < out.size(); ++i) {
                 out[i] = (e[i] - e[i - 1]) * 10000;
             }
             return out;
         },
         1, true},
        {"vortex plus",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "vortex", "plus", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V move(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 move[i] = std::fabs(b.high[i] - b.low[i - 1]);
             }
             return sumRatioRef(move, trueRangeRef(b), std::max(n, 2));
         },
         1, true},
        {"vortex minus",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "vortex", "minus", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V move(b.size(), NaN);
             for (std::size_t i = 1; i < b.size(); ++i) {
                 move[i] = std::fabs(b.low[i] - b.high[i - 1]);
             }
             return sumRatioRef(move, trueRangeRef(b), std::max(n, 2));
         },
         1, true},
        {"cks short",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "cks", "short", b, {{"p", n}, {"x", 2}, {"q", n}});
         },
         [](const TestBars& b, int n) {
             const V atr = seededRef(trueRangeRef(b), n, 1.0L / n);
             const V stop = zipRef(extremeRef(b.high, n, true, false), atr,
                                   [](double h, double a) { return h - 2 * a; });
             return extremeRef(stop, n, true, false);
         }},
        {"cks long",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "cks", "long", b, {{"p", n}, {"x", 2}, {"q", n}});
         },
         [](const TestBars& b, int n) {
             const V atr = seededRef(trueRangeRef(b), n, 1.0L / n);
             const V stop = zipRef(extremeRef(b.low, n, false, false), atr,
                                   [](double l, double a) { return l + 2 * a; });
             return extremeRef(stop, n, false, false);
         }},
        {"ichimoku base",
         [](const TestBars& b, int n) {
             return studyLine(trendStudies(), "ichimoku", "base", b, {{"base", n}});
         },
         [](const TestBars& b, int n) {
             return zipRef(extremeRef(b.low, n, false, false), extremeRef(b.high, n, true, false),
                           [](double l, double h) { return (l + h) / 2; });
         }},
        {"stoch d",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "stoch", "d", b,
                              {{"periodK", n}, {"smoothK", 3}, {"periodD", 3}});
         },
         [](const TestBars& b, int n) {
             const V hh = extremeRef(b.high, n, true, false);
             const V ll = extremeRef(b.low, n, false, false);
             V raw(b.size());
             for (std::size_t i = 0; i < raw.size(); ++i) {
                 raw[i] = ratioRef((b.close[i] - ll[i]) * 100, hh[i] - ll[i]);
             }
             return meanRef(meanRef(raw, 3), 3);
         },
         1, true},
        {"stochrsi k",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "stochrsi", "k", b, {{"lengthStoch", n}});
         },
         [](const TestBars& b, int n) {
             // The stochastic of the toolkit's own RSI (checked by the "rsi" row): a nearly flat
             // RSI would turn its last digits into the ratio's first.
             const V r = ta::rsi(b.close, 14);
             const V hh = extremeRef(r, n, true, false);
             const V ll = extremeRef(r, n, false, false);
             V raw(b.size());
             for (std::size_t i = 0; i < raw.size(); ++i) {
                 raw[i] = ratioRef((r[i] - ll[i]) * 100, hh[i] - ll[i]);
             }
             return meanRef(raw, 3);
         },
         1, true},
        {"kst signal",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "kst", "signal", b, {{"sma1", n}});
         },
         [](const TestBars& b, int n) {
             const int rocs[] = {10, 15, 20, 30};
             const int smas[] = {n, 10, 10, 15};
             V kst(b.size(), 0.0);
             for (int k = 0; k < 4; ++k) {
                 V roc(b.size(), NaN);
                 for (std::size_t i = rocs[k]; i < b.size(); ++i) {
                     roc[i] =
                         ratioRef((b.close[i] - b.close[i - rocs[k]]) * 100, b.close[i - rocs[k]]);
                 }
                 const V r = meanRef(roc, smas[k]);
                 for (std::size_t i = 0; i < kst.size(); ++i) {
                     kst[i] += (k + 1) * r[i];
                 }
             }
             return meanRef(kst, 9);
         },
         1, true},
        {"cci",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "cci", "cci", b, {{"length", n}});
         },
         [](const TestBars& b, int n) {
             V hlc3(b.size());
             for (std::size_t i = 0; i < hlc3.size(); ++i) {
                 hlc3[i] = (b.high[i] + b.low[i] + b.close[i]) / 3;
             }
             // The index divides by the deviation, which can be tiny beside the prices, so it
             // reads the toolkit's own mean (checked by the "sma" row): the row checks the
             // deviations and the index made from them.
             const V mean = ta::sma(hlc3, n);
             V out(b.size(), NaN);
             for (std::size_t i = 0; i < out.size(); ++i) {
                 const auto w = windowAt(hlc3, static_cast<int>(i), n);
                 if (!w || std::isnan(mean[i])) {
                     continue;
                 }
                 long double deviation = 0;
                 for (const double x : *w) {
                     deviation += std::fabs(x - static_cast<long double>(mean[i]));
                 }
                 out[i] = ratioRef(hlc3[i] - mean[i], static_cast<double>(0.015L * deviation / n));
             }
             return out;
         },
         1, true},
        {"rci",
         [](const TestBars& b, int n) {
             return studyLine(oscillatorStudies(), "rci", "rci", b, {{"length", n}});
         },
         [](const TestBars& b, int n) { return rciRef(b.close, std::max(n, 2)); }, 1, true},
    };
    return cases;
}

}  // namespace

TEST(WindowProperty, OnePassFunctionsAndStudiesMatchEveryWindow) {
    for (const Walk walk : kWalks) {
        const TestBars bars = hostileBars(walk.seed, 2500, walk.level);
        for (const OnePassCase& c : onePassCases()) {
            for (const int n : kLengths) {
                SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(walk.seed) +
                             ", length " + std::to_string(n));
                V actual = c.actual(bars, n);
                V expected = c.expected(bars, n);
                double floor = c.absolute ? c.floor : c.floor * walk.level;
                if (c.squared) {
                    for (double& x : actual) {
                        x *= x;
                    }
                    for (double& x : expected) {
                        x *= x;
                    }
                    floor *= floor;
                }
                // Equal infinities match (the tolerance test cannot read them).
                for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
                    if (std::isinf(expected[i]) && actual[i] == expected[i]) {
                        actual[i] = expected[i] = 0;
                    }
                }
                EXPECT_TRUE(close(actual, expected, floor));
            }
        }
    }
}

TEST(WindowProperty, MassIndexIsTheSumOfItsAveragesRatio) {
    for (const Walk walk : kWalks) {
        const TestBars bars = hostileBars(walk.seed + 60, 2500, walk.level);
        for (const int n : kLengths) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            const V e1 = ta::ema(ta::minus(bars.high, bars.low), 9);
            const V e2 = ta::ema(e1, 9);
            EXPECT_TRUE(
                bitIdentical(studyLine(trendStudies(), "massindex", "mi", bars, {{"length", n}}),
                             ta::msum(ta::divide(e1, e2), n)));
        }
    }
}

// The zone of a slope from the angle formula: acos(1 / sqrt(y^2 + 1)) in whole degrees, negative
// for a rising average, against the zone thresholds.
std::uint8_t zoneOfSlope(double y) {
    if (std::isnan(y)) {
        return 8;
    }
    double angle = std::round(std::acos(1 / std::sqrt(y * y + 1)) * 180 / M_PI);
    angle = y > 0 ? -angle : angle;
    return angle >= 5       ? 0
           : angle >= 3.57  ? 1
           : angle >= 2.14  ? 2
           : angle >= 0.71  ? 3
           : angle <= -5    ? 4
           : angle <= -3.57 ? 5
           : angle <= -2.14 ? 6
           : angle <= -0.71 ? 7
                            : 8;
}

TEST(WindowProperty, ChopZoneColoursFollowTheirRecipe) {
    for (const Walk walk : kWalks) {
        SCOPED_TRACE("seed " + std::to_string(walk.seed));
        const TestBars bars = hostileBars(walk.seed, 2500, walk.level);
        const V hh = extremeRef(bars.high, 30, true, false);
        const V ll = extremeRef(bars.low, 30, false, false);
        const V e = pm::market::ta::ema(bars.close, 34);
        std::vector<std::uint8_t> expected(bars.size(), 8);
        for (std::size_t i = 1; i < bars.size(); ++i) {
            const double range = hh[i] - ll[i];
            const double k = range == 0 || std::isnan(range) ? NaN : 25 / range;
            const double typical = (bars.high[i] + bars.low[i] + bars.close[i]) / 3;
            expected[i] = zoneOfSlope((e[i - 1] - e[i]) / typical * (k * ll[i]));
        }
        // The walks reach zones on both sides, not only the flat one.
        EXPECT_GT(std::count(expected.begin(), expected.end(), 0), 10);
        EXPECT_GT(std::count(expected.begin(), expected.end(), 4), 10);
        const StudyOutput out = run(studyIn(trendStudies(), "chopzone"), bars, {});
        EXPECT_EQ(out.colors.at("zone"), expected);
    }
}

TEST(WindowProperty, ChopZoneColoursOnTheirEdges) {
    // 34 flat bars, then one whose close puts its slope near a zone's edge (where the rounded
    // angle steps: near the tangents of 0.5, 2.5, 3.5 and 4.5 degrees, either sign), or a
    // billionth either side of one: closes 128 ulps apart across 2e-11 of the slope, then
    // every ulp around the step. Each is coloured as the formula colours the slope the study
    // takes (its one division). The low is set so that the close moves 30 away from the
    // average, where an ulp of the close moves the slope by a few ulps.
    constexpr double flat = 100;
    constexpr double high = 200;
    const double alpha = 2.0 / 35;
    const V seed(34, flat);
    const double e = pm::market::ta::ema(seed, 34).back();
    for (const double degrees : {0.5, 2.5, 3.5, 4.5}) {
        for (const double sign : {1.0, -1.0}) {
            for (const double hair : {0.0, 1e-9, -1e-9}) {
                SCOPED_TRACE(std::to_string(degrees) + " degrees, sign " + std::to_string(sign) +
                             ", hair " + std::to_string(hair));
                const double target = sign * std::tan(degrees * M_PI / 180) * (1 + hair);
                // y = k (e - c) / (high + low + c) with k = 75 alpha low / (high - low).
                double low = 1;
                for (int round = 0; round < 50; ++round) {
                    const double k = target * (high + low + flat - 30 * sign) / (30 * sign);
                    low = k * high / (75 * alpha + k);
                }
                const double k = 75 * alpha * low / (high - low);
                const double centre = (k * e - target * (high + low)) / (target + k);
                const double ulp = std::nextafter(centre, 1000.0) - centre;
                // The zone of the bars with this last close, checked against the formula's.
                const auto zoneAt = [&](double close) {
                    TestBars bars;
                    for (int i = 0; i < 34; ++i) {
                        bars.add(flat, high, low, flat, 1);
                    }
                    bars.add(flat, high, low, close, 1);
                    const V average = pm::market::ta::ema(bars.close, 34);
                    const double slope = (average[33] - average[34]) * (75 * low) /
                                         ((high + low + close) * (high - low));
                    const std::uint8_t expected = zoneOfSlope(slope);
                    const StudyOutput out = run(studyIn(trendStudies(), "chopzone"), bars, {});
                    EXPECT_EQ(out.colors.at("zone").back(), expected) << "close " << close;
                    return expected;
                };
                std::optional<double> step;
                std::uint8_t last = zoneAt(centre - 300 * 128 * ulp);
                for (int j = -299; j <= 300; ++j) {
                    const double close = centre + j * 128 * ulp;
                    const std::uint8_t zone = zoneAt(close);
                    if (zone != last) {
                        step = close;
                    }
                    last = zone;
                }
                EXPECT_EQ(step.has_value(), hair == 0);
                if (step) {
                    double close = *step - 200 * ulp;
                    for (int j = 0; j < 200; ++j) {
                        zoneAt(close = std::nextafter(close, 1000.0));
                    }
                }
            }
        }
    }
}

TEST(WindowProperty, DirectionalLinesOverLongRunsWithoutGaps) {
    // Gaps only every few thousand bars: whole blocks of bars without one take the unchecked
    // steps, and the lines pick up again after each gap.
    for (const Walk walk : kWalks) {
        const V closes = sparseGapWalk(walk.seed + 40, 20'000, walk.level, 0);
        TestBars bars;
        for (std::size_t i = 0; i < closes.size(); ++i) {
            const double reach = walk.level * 5e-3 * (1 + (i % 5) / 5.0);
            const double open = i > 0 ? closes[i - 1] : closes[i];
            bars.add(open, closes[i] + reach, closes[i] - reach * (1 + (i % 3)) / 3, closes[i], 1);
        }
        for (const int n : {1, 14, 100}) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            const DirectionalRef expected = directionalRef(bars, n, std::min(n, 50));
            const StudyOutput out = run(studyIn(trendStudies(), "dmi"), bars,
                                        {{"diLen", n}, {"adxLen", std::min(n, 50)}});
            EXPECT_TRUE(close(out.values.at("adx"), expected.adx, 1));
            EXPECT_TRUE(close(out.values.at("plus"), expected.plus, 1));
            EXPECT_TRUE(close(out.values.at("minus"), expected.minus, 1));
        }
    }
}

TEST(WindowProperty, ConnorsRsiOfAPrefixIsThePrefixOfTheWhole) {
    // Each bar's value reads only the bars up to it, so a shorter series must give exactly the
    // first values of the longer one: prefixes that end inside a group of four bars and a block of
    // 256, on a walk with gaps and on one with a tick (equal changes, so ties in the ranks).
    const V walks[] = {hostileWalk(7, 1100, 100), sparseGapWalk(8, 1100, 100, 0.5)};
    for (const V& closes : walks) {
        const V whole = studyLine(oscillatorStudies(), "crsi", "crsi", TestBars::fromCloses(closes),
                                  {{"rocLength", 30}});
        for (const int size : {255, 257, 513, 1001, 1002, 1003}) {
            SCOPED_TRACE("prefix " + std::to_string(size));
            const V prefix(closes.begin(), closes.begin() + size);
            const V part = studyLine(oscillatorStudies(), "crsi", "crsi",
                                     TestBars::fromCloses(prefix), {{"rocLength", 30}});
            for (int i = 0; i < size; ++i) {
                EXPECT_TRUE(std::isnan(whole[i]) ? std::isnan(part[i]) : part[i] == whole[i])
                    << "bar " << i << ": " << part[i] << " against " << whole[i];
            }
        }
    }
}

TEST(WindowProperty, AwesomeOscillatorWithoutGaps) {
    // Every median usable: the pass that steps its slow sums four bars at a time.
    for (const Walk walk : kWalks) {
        V closes = sparseGapWalk(walk.seed + 30, 5000, walk.level, 0);
        for (std::size_t i = 0; i < closes.size(); ++i) {
            if (!std::isfinite(closes[i])) {
                closes[i] = i > 0 ? closes[i - 1] : walk.level;  // no gaps here
            }
        }
        TestBars bars;
        for (std::size_t i = 0; i < closes.size(); ++i) {
            const double reach = walk.level * 5e-3 * (1 + (i % 7) / 7.0);
            bars.add(closes[i], closes[i] + reach, closes[i] - reach / 2, closes[i], 1);
        }
        SCOPED_TRACE("seed " + std::to_string(walk.seed));
        const V hl2 = zipRef(bars.high, bars.low, [](double h, double l) { return (h + l) / 2; });
        EXPECT_TRUE(close(studyLine(oscillatorStudies(), "ao", "ao", bars, {}),
                          zipRef(meanRef(hl2, 5), meanRef(hl2, 34), std::minus<>()),
                          1e-4 * walk.level));
    }
}

TEST(WindowProperty, RankCorrelationOverLongCleanRuns) {
    // Gaps only every few thousand bars and prices on a tick: most windows take the scan's pass
    // for runs without gaps, with many ties.
    for (const Walk walk : kWalks) {
        const V closes = sparseGapWalk(walk.seed + 40, 4000, walk.level, walk.level * 1e-3);
        const TestBars bars = TestBars::fromCloses(closes);
        for (const int n : {2, 3, 9, 10, 17, 64, 100}) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            EXPECT_TRUE(close(studyLine(oscillatorStudies(), "rci", "rci", bars, {{"length", n}}),
                              rciRef(closes, n), 1));
        }
    }
}

// Bars on a long walk with a gap only every few thousand bars, so that the running sums go for
// thousands of bars between fresh starts.
TestBars sparseGapBars(std::uint32_t seed, double level) {
    const V closes = sparseGapWalk(seed, 6000, level, 0);
    TestBars bars;
    for (std::size_t i = 0; i < closes.size(); ++i) {
        const double reach = level * 5e-3 * (1 + (i % 7) / 7.0);
        bars.add(closes[i], closes[i] + reach, closes[i] - reach / 2, closes[i], 1);
    }
    return bars;
}

TEST(WindowProperty, BandsAndUltimateOscillatorOverLongRuns) {
    for (const Walk walk : kWalks) {
        const TestBars bars = sparseGapBars(walk.seed + 40, walk.level);
        for (const int n : {2, 7, 20, 64, 65, 300}) {
            SCOPED_TRACE("seed " + std::to_string(walk.seed) + ", length " + std::to_string(n));
            const StudyOutput bb = run(studyIn(channelStudies(), "bb"), bars, {{"length", n}});
            const BandsRef r = bandsRef(bars.close, n, 2);
            EXPECT_TRUE(close(bb.values.at("basis"), r.basis, 1e-6 * walk.level));
            EXPECT_TRUE(close(bb.values.at("upper"), r.upper, 1e-6 * walk.level));
            EXPECT_TRUE(close(bb.values.at("lower"), r.lower, 1e-6 * walk.level));
            EXPECT_TRUE(close(studyLine(oscillatorStudies(), "uo", "uo", bars,
                                        {{"fast", n}, {"middle", 2 * n}, {"slow", 3 * n}}),
                              ultimateRef(bars, {n, 2 * n, 3 * n}), 1));
        }
    }
}

TEST(WindowProperty, UltimateOscillatorWithoutGaps) {
    // No bar after the first without values: the pass that reads no gap counts.
    for (const Walk walk : kWalks) {
        TestBars bars;
        double price = walk.level;
        for (int i = 0; i < 3000; ++i) {
            const double next = price * (1 + 0.01 * std::sin(i * 0.37) + 0.002 * (i % 5 - 2));
            const double reach = walk.level * 4e-3 * (1 + (i % 3));
            bars.add(price, std::max(price, next) + reach, std::min(price, next) - reach, next, 1);
            price = next;
        }
        SCOPED_TRACE("seed " + std::to_string(walk.seed));
        for (const std::array<int, 3> lengths :
             {std::array{7, 14, 28}, std::array{1, 1, 1}, std::array{5, 300, 2}}) {
            EXPECT_TRUE(close(
                studyLine(oscillatorStudies(), "uo", "uo", bars,
                          {{"fast", lengths[0]}, {"middle", lengths[1]}, {"slow", lengths[2]}}),
                ultimateRef(bars, lengths), 1));
        }
    }
}

TEST(WindowProperty, MacdColoursFollowTheirRecipe) {
    for (const Walk walk : kWalks) {
        const TestBars bars = hostileBars(walk.seed, 2500, walk.level);
        for (const char* type : {"EMA", "SMA"}) {
            SCOPED_TRACE(std::string(type) + ", seed " + std::to_string(walk.seed));
            const StudyOutput out = run(studyIn(oscillatorStudies(), "macd"), bars,
                                        {{"oscType", type}, {"sigType", type}});
            const V& hist = out.values.at("hist");
            std::vector<std::uint8_t> expected(hist.size(), 0);
            for (std::size_t i = 1; i < hist.size(); ++i) {
                if (std::isnan(hist[i])) {
                    continue;
                }
                const bool fallingOrFlat = !std::isnan(hist[i - 1]) && hist[i - 1] >= hist[i];
                expected[i] = hist[i] >= 0 ? (fallingOrFlat ? 1 : 0) : (fallingOrFlat ? 3 : 2);
            }
            EXPECT_GT(std::count(expected.begin(), expected.end(), 3), 10);
            EXPECT_EQ(out.colors.at("hist"), expected);
        }
    }
}
